// Where a data set lives: links at or around the container, names that are
// not what they should be, and new containers moved into place.
#include "platform/os/files.h"
#include "store/datasets/datasetlist.h"
#include "store/datasets/handle.h"
#include "store/datasets/locks.h"
#include "store/engine/tables.h"
#include "store/maintenance/maketables.h"
#include "tests/store/store_support.h"
#include "tests/support/folder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace store;

namespace {

QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct AdminRun {
    int code = -1;
    QString err;
};

class LocationTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME/"));
    QString a = tmp.filePath(QStringLiteral("A/"));
    QString b = tmp.filePath(QStringLiteral("B/"));

    void SetUp() override {
        for (const QString& f : {home, a, b})
            QDir().mkpath(f);
    }
    void TearDown() override {
        platform::setBeforeMoveHook({});
        platform::forceLinkMove(false);
    }

    void makeDataSet(const QString& folder) {
        ASSERT_EQ(makeTables({folder, home, QDate(2024, 3, 11)}, {}), MakeOutcome::Done);
    }

    // A folder given as bytes that are not UTF-8 reaches the program decoded,
    // as the system's arguments do.
    AdminRun admin(const QString& command, const QByteArray& dir) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_HOME"), home);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLON_ADMIN), {command, QFile::decodeName(dir)});
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()).trimmed()};
    }
    AdminRun admin(const QString& command, const QString& dir) {
        return admin(command, QFile::encodeName(dir));
    }
};

TEST_F(LocationTest, ALinkedContainerCannotGetRoundTheUseLock) {
    makeDataSet(a);
    storetest::Holder user;
    ASSERT_EQ(user.start({QStringLiteral("use-shared"), a}), QStringLiteral("locked"));

    // B holds a link to A's container; C is a link to the folder A itself.
    ASSERT_TRUE(QFile::link(a + QStringLiteral("Quillon.DBC"), b + QStringLiteral("Quillon.DBC")));
    const QString c = tmp.filePath(QStringLiteral("C"));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("A")), c));

    const AdminRun viaLink = admin(QStringLiteral("pack"), b);
    EXPECT_EQ(viaLink.code, 1);
    EXPECT_TRUE(viaLink.err.contains(QStringLiteral("is a symbolic link")))
        << viaLink.err.toStdString();
    EXPECT_THROW(DataSetLocation::resolve(b), LocationError);

    // Through a linked folder the holds are A's own: the pack is refused.
    EXPECT_EQ(DataSetLocation::resolve(c).folder(), DataSetLocation::resolve(a).folder());
    const AdminRun viaFolder = admin(QStringLiteral("pack"), c);
    EXPECT_EQ(viaFolder.code, 1);
    EXPECT_TRUE(viaFolder.err.contains(QStringLiteral("another workstation has the data set open")))
        << viaFolder.err.toStdString();

    // A second name for the same file (a hard link) is refused as well.
    QFile::remove(b + QStringLiteral("Quillon.DBC"));
    ASSERT_EQ(::link(QFile::encodeName(a + QStringLiteral("Quillon.DBC")).constData(),
                     QFile::encodeName(b + QStringLiteral("Quillon.DBC")).constData()),
              0);
    const AdminRun hard = admin(QStringLiteral("pack"), b);
    EXPECT_EQ(hard.code, 1);
    EXPECT_TRUE(hard.err.contains(QStringLiteral("has other names"))) << hard.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral("LOCKED.DCT")));
    EXPECT_EQ(user.finish(), 0);
}

TEST_F(LocationTest, CreateNeverWritesThroughADanglingLink) {
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere.db"));
    ASSERT_TRUE(QFile::link(elsewhere, a + QStringLiteral("Quillon.DBC")));
    const AdminRun r = admin(QStringLiteral("create"), a);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is a symbolic link"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_THROW(Database::create(a + QStringLiteral("Quillon.DBC")), Error);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

// Each refusal says what is really wrong.
TEST_F(LocationTest, RefusalsSayWhatIsWrong) {
    makeDataSet(a);
    const struct {
        const char* name;
        const char* command;
        QString makeFolder; // a folder made where a file belongs
        QByteArray dir;
        const char* said;
    } cases[] = {
        {"marker folder", "pack", QStringLiteral("LOCKED.DCT"), QFile::encodeName(a),
         "LOCKED.DCT is a folder where the data set's lock file belongs"},
        {"use folder", "pack", QStringLiteral("Quillon.USE"), QFile::encodeName(a),
         "Quillon.USE is a folder where the data set's lock file belongs"},
        {"container folder", "check", QStringLiteral("Quillon.DBC"), QFile::encodeName(b),
         "Quillon.DBC is a folder, not a data set container"},
        {"not UTF-8", "check", QString(), QFile::encodeName(tmp.path()) + "/D\xff\xfe",
         "the folder name is not valid UTF-8"},
    };
    // The folder whose name is not UTF-8 exists.
    ASSERT_EQ(::mkdir(cases[3].dir.constData(), 0777), 0);
    for (const auto& c : cases) {
        const QString folder = QFile::decodeName(c.dir);
        if (!c.makeFolder.isEmpty()) {
            QFile::remove(folder + c.makeFolder);
            ASSERT_TRUE(QDir().mkpath(folder + c.makeFolder)) << c.name;
        }
        const AdminRun r = admin(QLatin1String(c.command), c.dir);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << c.name << ": " << r.err.toStdString();
        if (!c.makeFolder.isEmpty())
            QDir(folder + c.makeFolder).removeRecursively();
    }
    ::rmdir(cases[3].dir.constData()); // beyond QTemporaryDir, which goes by decoded names
}

TEST_F(LocationTest, AStaleMarkerThatCannotBeRemovedIsNotCalledHeld) {
    makeDataSet(a);
    QFile(a + QStringLiteral("LOCKED.DCT")).open(QIODevice::WriteOnly);
    // Nothing may be removed from the folder; as root only the immutable
    // attribute does that.
    const bool root = ::geteuid() == 0;
    const int made = root ? QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), a})
                          : (QFile::setPermissions(a, QFile::ReadOwner | QFile::ExeOwner) ? 0 : 1);
    if (made != 0)
        GTEST_SKIP() << "the folder cannot be made unchangeable here";
    const AdminRun r = admin(QStringLiteral("pack"), a);
    if (root)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), a});
    else
        QFile::setPermissions(a, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot be removed"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("held"))) << r.err.toStdString();
}

// Something that takes the container's name just before the new one is moved
// into place keeps it.
TEST_F(LocationTest, ANameTakenDuringTheMoveIsNeverReplaced) {
    for (const bool linkMove : {false, true}) {
        SCOPED_TRACE(linkMove ? "link and unlink" : "rename");
        platform::forceLinkMove(linkMove);
        const QString folder = tmp.filePath(linkMove ? QStringLiteral("L/") : QStringLiteral("R/"));
        QDir().mkpath(folder);
        const QString container = folder + QStringLiteral("Quillon.DBC");
        platform::setBeforeMoveHook([&] {
            QFile theirs(container);
            theirs.open(QIODevice::WriteOnly);
            theirs.write("theirs");
        });
        EXPECT_THROW(makeTables({folder, home, QDate(2024, 3, 11)}, {}), Error);
        EXPECT_EQ(contentsOf(container), QByteArray("theirs"));
        EXPECT_FALSE(QFileInfo::exists(container + QStringLiteral(".new")));
        EXPECT_FALSE(testsupport::markerPresent(folder));

        // The data-set list's container, the same way.
        const DataSetList list(folder, QStringLiteral("QlonFiles"));
        QFile::remove(list.containerFile());
        const QString listFile = list.containerFile();
        platform::setBeforeMoveHook([&] {
            QFile theirs(listFile);
            theirs.open(QIODevice::WriteOnly);
            theirs.write("theirs");
        });
        list.create();
        EXPECT_EQ(contentsOf(listFile), QByteArray("theirs"));
        platform::setBeforeMoveHook({});

        // Without anything in the way, the move is made.
        QFile::remove(container);
        EXPECT_EQ(makeTables({folder, home, QDate(2024, 3, 11)}, {}), MakeOutcome::Done);
        EXPECT_TRUE(DataSetLocation::resolve(folder).hasContainer());
        EXPECT_EQ(platform::otherNames(container), 0);
    }
}

// The handle reads the two names at every call: changing them is what
// changes the data set, while the same names keep the folder they were first
// resolved to (the one the loop holds), even when a link on the way is moved.
TEST_F(LocationTest, AHandleFollowsItsNamesAndKeepsWhatTheyFirstResolvedTo) {
    makeDataSet(a);
    makeDataSet(b);
    const QString canonicalA = QFileInfo(a).canonicalFilePath() + u'/';
    const QString canonicalB = QFileInfo(b).canonicalFilePath() + u'/';
    const QString link = tmp.filePath(QStringLiteral("L"));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("A")), link));

    QString datalocation;
    QString systemname = QStringLiteral("Quillon");
    DataSetHandle handle(datalocation, systemname);
    handle.select(link);
    EXPECT_TRUE(handle.hasFolder());
    EXPECT_EQ(handle.entry(), link + u'/');
    EXPECT_EQ(handle.location().folder(), canonicalA);

    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("B")), link));
    EXPECT_EQ(handle.location().folder(), canonicalA);

    handle.select(b);
    EXPECT_EQ(handle.location().folder(), canonicalB);
    EXPECT_NO_THROW(handle.open());
    systemname = QStringLiteral("Other");
    EXPECT_EQ(handle.location().container(), canonicalB + QStringLiteral("Other.DBC"));
    EXPECT_THROW(handle.open(), Error) << "no Other.DBC in B";
}

// The screens' shared connection serves while the data set stays the one
// named; another name, or a container replaced under it (a restore), gets a
// connection of its own.
TEST_F(LocationTest, TheSharedConnectionServesUntilTheNamesChangeOrTheContainerIsReplaced) {
    QUILLON_SQLITE_ONLY();
    makeDataSet(a);
    makeDataSet(b);
    QString datalocation;
    QString systemname = QStringLiteral("Quillon");
    DataSetHandle handle(datalocation, systemname);
    handle.select(a);
    const auto holidays = [&] { return Table(handle.shared(), dataSetTable(QStringLiteral("POPHOL"))); };
    holidays().append({{"HDATE", QDate(2024, 1, 1)}});
    EXPECT_EQ(holidays().count(), 1);

    handle.select(b);
    EXPECT_EQ(holidays().count(), 0);
    holidays().append({{"HDATE", QDate(2024, 1, 1)}});
    holidays().append({{"HDATE", QDate(2024, 1, 2)}});
    EXPECT_EQ(holidays().count(), 2);

    handle.select(a);
    EXPECT_EQ(holidays().count(), 1);
    const QString container = DataSetLocation::resolve(a).container();
    ASSERT_TRUE(QFile::remove(container));
    ASSERT_TRUE(QFile::copy(DataSetLocation::resolve(b).container(), container));
    EXPECT_EQ(holidays().count(), 2) << "the connection to the removed file served";

    handle.closeShared();
    EXPECT_EQ(holidays().count(), 2);
}

// A folder not made yet is only made absolute: it is resolved again once it
// exists, so a link on its way is followed then.
TEST_F(LocationTest, AHandleResolvesAFolderAgainUntilItExists) {
    const QString link = tmp.filePath(QStringLiteral("L"));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("A")), link));
    QString datalocation;
    const QString systemname = QStringLiteral("Quillon");
    DataSetHandle handle(datalocation, systemname);
    handle.select(link + QStringLiteral("/NEW"));
    EXPECT_EQ(datalocation, link + QStringLiteral("/NEW")) << "the global is written";
    EXPECT_EQ(handle.location().folder(), datalocation + u'/');
    ASSERT_TRUE(QDir().mkpath(a + QStringLiteral("NEW")));
    EXPECT_EQ(handle.location().folder(),
              QFileInfo(a).canonicalFilePath() + QStringLiteral("/NEW/"));
}

} // namespace
