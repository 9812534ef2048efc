// The data-set list store: uniqueness, single-row changes, maintenance only
// while nobody else has the list open, and two workstations writing at once.
#include "store/datasets/datasetlist.h"
#include "tests/support/child.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using store::AddOutcome;
using store::DataSetList;
using store::ListUse;
using store::UpdateOutcome;

QStringList descriptions(const DataSetList& list) {
    QStringList out;
    for (const store::ListEntry& e : list.entries())
        out << e.desc;
    return out;
}

// `tmp` is declared before `list` because the list takes its path on construction; in the other
// order it would read a folder not yet made. It is also destroyed last.
class DataSetListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(list.create());
    }
    QTemporaryDir tmp;
    DataSetList list{tmp.path()};
};

TEST_F(DataSetListTest, NewContainerIsEmptyAndCreatingAgainKeepsIt) {
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("QlonFiles.DBC"))));
    EXPECT_TRUE(list.usable());
    EXPECT_TRUE(list.entries().isEmpty());
    // The row is added before the second create() so that a container made anew would show up as
    // an empty list.
    ASSERT_EQ(list.add(QStringLiteral("ACME"), QStringLiteral("/a/")), AddOutcome::Added);
    EXPECT_TRUE(list.create()); // another workstation was first: its file stays
    EXPECT_EQ(descriptions(list), QStringList{QStringLiteral("ACME")});
    // The container has to be the only file in the folder, with no journal or work file left
    // beside it.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("QlonFiles.DBC")});
}

TEST_F(DataSetListTest, AddRefusesATakenDescriptionOrPath) {
    // Starts at 0 so that the check below proves add() filled it in.
    qint64 recno = 0;
    ASSERT_EQ(list.add(QStringLiteral("ACME"), QStringLiteral("/data/a/"), &recno),
              AddOutcome::Added);
    EXPECT_GT(recno, 0);
    // The cases run in order against one list. Three are refused and LOWER is added, which
    // together with the first ACME gives the two entries counted afterwards.
    struct Case {
        const char* desc;
        const char* path;
        AddOutcome outcome;
    } cases[] = {
        {"ACME", "/data/b/", AddOutcome::DescriptionTaken},
        {"ACME   ", "/data/c/", AddOutcome::DescriptionTaken}, // trailing blanks do not count
        {"OTHER", "/data/a/", AddOutcome::PathTaken},
        {"LOWER", "/DATA/A/", AddOutcome::Added}, // paths keep their case
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.add(QString::fromLatin1(c.desc), QString::fromLatin1(c.path)), c.outcome)
            << c.desc << " " << c.path;
    EXPECT_EQ(list.entries().size(), 2);
    // A deleted row no longer holds its description or path.
    list.remove(recno);
    EXPECT_EQ(list.add(QStringLiteral("ACME"), QStringLiteral("/data/a/")), AddOutcome::Added);
}

TEST_F(DataSetListTest, EntriesComeInByteOrderOfTheDescription) {
    for (const char* d : {"beta", "_X", "BETA", "ALPHA", "A B"})
        list.add(QString::fromLatin1(d), QStringLiteral("/%1/").arg(QString::fromLatin1(d)));
    // Byte values decide: the blank (0x20) puts "A B" before ALPHA, and the underscore (0x5F)
    // falls between the capitals and the small letters.
    EXPECT_EQ(descriptions(list), (QStringList{"A B", "ALPHA", "BETA", "_X", "beta"}));
    const store::ListEntry first = list.entries().first();
    EXPECT_EQ(first.path, QStringLiteral("/A B/")); // read back without the blank fill
    ASSERT_TRUE(list.findDescription(QStringLiteral("BETA")));
    EXPECT_EQ(list.findDescription(QStringLiteral("BETA"))->path, QStringLiteral("/BETA/"));
    // A lookup needs the whole description; the start of one does not match.
    EXPECT_FALSE(list.findDescription(QStringLiteral("BET")));
}

TEST_F(DataSetListTest, UpdateRefusesAnotherRowsDescriptionButAllowsAPathChange) {
    qint64 acme = 0;
    list.add(QStringLiteral("ACME"), QStringLiteral("/a/"), &acme);
    list.add(QStringLiteral("BETA"), QStringLiteral("/b/"));
    EXPECT_EQ(list.update(acme, QStringLiteral("BETA"), QStringLiteral("/x/")),
              UpdateOutcome::DescriptionTaken);
    // A refused update stores nothing, so the path /x/ given along with the taken description is
    // not kept either.
    EXPECT_EQ(list.entry(acme)->path, QStringLiteral("/a/"));
    // The row's own description does not count as taken, and /b/ may now stand in two rows. add()
    // would have refused that path.
    EXPECT_EQ(list.update(acme, QStringLiteral("ACME"), QStringLiteral("/b/")),
              UpdateOutcome::Saved); // the path alone is stored, not checked
    EXPECT_EQ(list.entry(acme)->path, QStringLiteral("/b/"));
    EXPECT_EQ(list.update(acme, QStringLiteral("GAMMA"), QStringLiteral("/g/")),
              UpdateOutcome::Saved);
    EXPECT_EQ(descriptions(list), (QStringList{"BETA", "GAMMA"}));
}

TEST_F(DataSetListTest, PlaceholderIsMadeOnce) {
    const qint64 a = list.placeholder();
    // The second call finds the row of the first and returns its number instead of adding another.
    EXPECT_EQ(list.placeholder(), a);
    const auto e = list.entry(a);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->desc, QStringLiteral("<NEW DATABASE>"));
    EXPECT_TRUE(e->path.isEmpty());
    EXPECT_EQ(list.entries().size(), 1);
}

TEST_F(DataSetListTest, DeletedRowsLeaveTheFileOnlyWhenNobodyElseHasTheListOpen) {
    qint64 acme = 0;
    list.add(QStringLiteral("ACME"), QStringLiteral("/a/"), &acme);
    list.add(QStringLiteral("BETA"), QStringLiteral("/b/"));
    // ListUse::open fills the optional on success, and the list counts as in use until it is reset
    // or goes out of scope.
    std::optional<ListUse> other;
    ASSERT_EQ(ListUse::open(list, other), ListUse::Outcome::Open);
    // Removing only hides the row: entries() skips it at once, while storedRows() goes on counting
    // it until the list is packed.
    list.remove(acme);
    EXPECT_EQ(descriptions(list), QStringList{QStringLiteral("BETA")});

    std::optional<ListUse> mine;
    ASSERT_EQ(ListUse::open(list, mine), ListUse::Outcome::Open); // shared: both may
    EXPECT_EQ(list.storedRows(), 2) << "packed while another had the list open";
    // Both uses have to end before the next open, since packing happens on opening and only when
    // no other use exists.
    other.reset();
    mine.reset();

    ASSERT_EQ(ListUse::open(list, mine), ListUse::Outcome::Open);
    EXPECT_EQ(list.storedRows(), 1);
    // BETA was the second row and becomes number 1 after the pack, so a record number kept from
    // before an open may no longer fit.
    EXPECT_EQ(list.entries().first().recno, 1); // renumbered
}

TEST(DataSetListContainer, ForeignOrDamagedContainerIsRefusedUntouched) {
    QTemporaryDir tmp;
    const DataSetList list(tmp.path());
    const QByteArray junk("This is no database at all, only text.\n");
    {
        QFile f(list.containerFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    std::optional<ListUse> use;
    // Opening reports the failure through its outcome and leaves the optional empty. The bytes are
    // compared afterwards to show that nothing was repaired or overwritten.
    EXPECT_EQ(ListUse::open(list, use), ListUse::Outcome::Unavailable);
    EXPECT_FALSE(use);
    QFile f(list.containerFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
    f.close();

    // An SQLite file of some other program.
    QFile::remove(list.containerFile());
    {
        // The handle lives in its own block because Qt wants every copy of a connection gone
        // before removeDatabase is called.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(list.containerFile());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE DTAFILES (DESC TEXT, PATH TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    // Being a readable SQLite file with a table in it is not enough to be taken for a list.
    EXPECT_FALSE(list.usable());
}

// Two workstations change one shared list row by row at the same time.
TEST(DataSetListShared, TwoWorkstationsWritingAtOnceLoseNothing) {
    QTemporaryDir tmp;
    const DataSetList list(tmp.path());
    ASSERT_TRUE(list.create());
    // Both writers get this number as an argument, and the checks below count with it, so the two
    // sides stay in step.
    constexpr int kRows = 40;
    testsupport::Child writers[2];
    const QString names[2] = {QStringLiteral("EAST"), QStringLiteral("WEST")};
    for (int w = 0; w < 2; ++w) {
        ASSERT_TRUE(writers[w].start(
            QStringLiteral(REGISTRY_LIST_WRITER),
            {QStringLiteral("write"), tmp.path(), names[w], QString::number(kRows)}));
        // Each writer reports ready and then waits for a line. Without this the first could be
        // finished before the second had started, and nothing would overlap.
        ASSERT_EQ(writers[w].line(), "ready");
    }
    for (testsupport::Child& p : writers)
        p.send(); // both start together
    for (testsupport::Child& p : writers) {
        EXPECT_EQ(p.line(120000), "done");
        EXPECT_EQ(p.finish(), 0) << p.proc.readAllStandardError().toStdString();
    }

    QHash<QString, QString> paths;
    int common = 0;
    for (const store::ListEntry& e : list.entries()) {
        // Checked before the insert, because the hash would silently replace an earlier row of the
        // same description.
        EXPECT_FALSE(paths.contains(e.desc)) << "twice: " << e.desc.toStdString();
        paths.insert(e.desc, e.path);
        common += e.desc.startsWith(QLatin1String("COMMON")) ? 1 : 0;
    }
    EXPECT_EQ(common, kRows); // each common entry made once, by one of the two
    for (const QString& name : names)
        for (int i = 0; i < kRows; ++i) {
            const QString desc = QStringLiteral("%1 %2").arg(name).arg(i);
            // Multiples of five are tested first because those rows are gone, even where three
            // divides them too: EAST 15 is missing, EAST 6 is at /moved/EAST/6/ and EAST 7 at
            // /data/EAST/7/. Each writer so keeps 32 of its 40 own rows.
            if (i % 5 == 0) {
                EXPECT_FALSE(paths.contains(desc)) << desc.toStdString();
                continue;
            }
            const QString want = i % 3 == 0 ? QStringLiteral("/moved/%1/%2/").arg(name).arg(i)
                                            : QStringLiteral("/data/%1/%2/").arg(name).arg(i);
            EXPECT_EQ(paths.value(desc), want) << desc.toStdString();
        }
}

// While another workstation has the list open, opening it does not pack.
TEST(DataSetListShared, NoPackWhileAnotherWorkstationHasTheListOpen) {
    QTemporaryDir tmp;
    const DataSetList list(tmp.path());
    ASSERT_TRUE(list.create());
    qint64 gone = 0;
    list.add(QStringLiteral("GONE"), QStringLiteral("/g/"), &gone);
    list.add(QStringLiteral("KEPT"), QStringLiteral("/k/"));

    // The other use is held by a separate process here, so the lock has to work between programs
    // and not just within one.
    testsupport::Child holder;
    ASSERT_TRUE(
        holder.start(QStringLiteral(REGISTRY_LIST_WRITER), {QStringLiteral("hold"), tmp.path()}));
    // Waiting for "open" makes sure the holder has the list before the row is removed and the list
    // opened again.
    ASSERT_EQ(holder.line(), "open");
    list.remove(gone);
    {
        // The block ends this use before the last open, which must be alone to pack.
        std::optional<ListUse> use;
        ASSERT_EQ(ListUse::open(list, use), ListUse::Outcome::Open);
        EXPECT_EQ(list.storedRows(), 2);
    }
    // The holder has to be gone before the list is opened again; only then does the stored count
    // fall from 2 to 1.
    ASSERT_EQ(holder.finish(), 0);
    std::optional<ListUse> use;
    ASSERT_EQ(ListUse::open(list, use), ListUse::Outcome::Open);
    EXPECT_EQ(list.storedRows(), 1);
}

} // namespace
