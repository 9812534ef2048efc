// Back-up and restore below the screens, with the shipped archiver and other
// workstations in processes of their own: what is restored is the data set
// as it was backed up, a copy taken while another workstation writes is
// sound, and a restore that is refused, fails or is killed leaves the data set
// whole.
#include "store/maintenance/archive.h"

#include "store/datasets/dataset.h"
#include "store/domain/holidays.h"
#include "store/datasets/locks.h"
#include "store/maintenance/maketables.h"
#include "store/domain/params.h"
#include "store/domain/settings.h"
#include "tests/backup/archive_support.h"
#include "tests/support/child.h"
#include "tests/support/dataset.h"
#include "platform/os/workfolder.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

using backuptest::readFile;
using backuptest::writeFile;

// Checks back-up and restore directly on store::backUpDataSet and store::restoreDataSet, and
// through quillon-admin where a whole process has to be run or killed. ArchiveTest makes a small
// data set, job() describes one operation on it, and tests compare the container's bytes, its
// holidays and the files left behind. Holidays act as markers: days added after a back-up must be
// gone after a restore and still be there after a refused one. Locks are held by helper processes,
// because they stand for other workstations. The functions between the tests build unsound
// containers that a restore has to turn down.
class ChildProcesses final : public seams::Processes {
public:
    // Error output goes through to the test's own, so a failing archiver can be diagnosed from the
    // log. A program that does not start, crashes or runs over two minutes gives -1, which cannot
    // be taken for success.
    int run(const QString& program, const QStringList& args, const QString&) override {
        ++runs;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }
    // Counts attempts, including those that fail to start. Tests set it to 0 to show that a
    // refusal came before the archiver was run.
    int runs = 0;
};

// Day 0 of the marked days; markDays and the writer process count forward from it.
const QDate kFirstDay(2020, 1, 6);

// Gives each test its own temporary folder with a data set, a back-up folder and a runner that
// starts real processes. Tests take a fresh job() for an operation and change only the fields they
// are about.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = folder(QStringLiteral("ACME"));
        backups = folder(QStringLiteral("backups"));
        store::Database db = testsupport::makeDataSet(data);
        store::Table(db, store::dataSetTable(QStringLiteral("POPPJ")))
            .append({{QStringLiteral("PROJECTNO"), QStringLiteral("ACME01    ")},
                     {QStringLiteral("PROJTITLE"), QStringLiteral("Acme")}});
        // The date of the last back-up is kept in this row. Without it a back-up still succeeds
        // but records no date.
        store::setFlagByRef(db, QStringLiteral("0"), QStringLiteral("BK"), true);
    }

    // Creates the folder if needed and returns it with a trailing slash, which the code here
    // relies on when it appends file names. Asking again for an existing folder does no harm, so
    // job() can be called repeatedly.
    QString folder(const QString& name) const {
        QDir().mkpath(tmp.filePath(name));
        return tmp.filePath(name) + QLatin1Char('/');
    }
    // Opens the data set anew on each call, so a check made after a restore reads the container
    // that is there now.
    store::Database db() const { return testsupport::openDataSet(data); }
    // The date is left at its default; tests that check the recorded back-up date set it
    // themselves.
    store::ArchiveJob job() {
        store::ArchiveJob j;
        j.dataFolder = data;
        j.backupFolder = backups;
        j.archiveName = store::archiveName(QStringLiteral("ACME01    "));
        j.archiver = QStringLiteral(PARCEL);
        j.stagingRoot = folder(QStringLiteral("temp"));
        j.processes = &processes;
        // Records the prompts that would make a user wait, so a run goes straight through and the
        // texts can be checked afterwards.
        j.pause = [this](const QString& text) { paused << text; };
        return j;
    }
    // Marks consecutive days in one transaction: markDays(5, 10) marks day 10 to day 14 after
    // kFirstDay. Separate calls with different starts therefore add up.
    void markDays(int count, int from = 0) {
        store::Database d = db();
        d.immediate([&] {
            for (int i = from; i < from + count; ++i)
                store::setHoliday(d, kFirstDay.addDays(i));
        });
    }
    qsizetype holidays() const {
        return store::holidaysBetween(db(), kFirstDay.addYears(-50), kFirstDay.addYears(50)).size();
    }
    QString archive() const { return backups + QStringLiteral("ACME01(Quillon).ZIP"); }
    // Lists what an unfinished restore would leave in the data folder. The names start with a dot,
    // so hidden entries have to be asked for.
    QStringList leftovers() const {
        return QDir(data).entryList({QStringLiteral(".restore-*"), QStringLiteral("*.part")},
                                    QDir::AllEntries | QDir::Hidden);
    }

    QTemporaryDir tmp;
    QString data, backups;
    ChildProcesses processes;
    QStringList paused;
};

TEST_F(ArchiveTest, ARoundTripGivesTheDataSetAsItWas) {
    markDays(3);
    store::Database d = db();
    // A setting is changed along with the holidays, so the round trip is checked on two tables and
    // not on rows of one kind alone.
    store::setDescByRef(d, QStringLiteral("0"), QStringLiteral("-2"), QStringLiteral("SAT,SUN,"));
    d.close();
    ASSERT_EQ(store::backUpDataSet(job()).outcome, store::ArchiveOutcome::Done);
    EXPECT_TRUE(QFileInfo(archive()).isFile());
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("ACME01(Quillon).ZIP")).isFile());
    // The disc is asked for first and the end is announced last. A back-up shows these two prompts
    // and no others.
    EXPECT_EQ(paused, (QStringList{store::kInsertDiscText, store::kDoneText}));

    // Days 10 to 14 join days 0 to 2, making eight. The restore must bring the count back to
    // three.
    markDays(5, 10);
    d = db();
    store::setDescByRef(d, QStringLiteral("0"), QStringLiteral("-2"), QStringLiteral("SUN,"));
    d.close();

    ASSERT_EQ(store::restoreDataSet(job()).outcome, store::ArchiveOutcome::Done);
    EXPECT_EQ(holidays(), 3);
    EXPECT_EQ(store::getDescByRef(db(), QStringLiteral("0"), QStringLiteral("-2")).trimmed(),
              QStringLiteral("SAT,SUN,"));
    EXPECT_TRUE(store::integrityProblems(db()).isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    // A marker left behind would make the next restore stop with MarkerPresent.
    EXPECT_FALSE(testsupport::markerPresent(data));
}

TEST_F(ArchiveTest, ArchiveNameDropsTheNumbersTrailingBlanksAndKeepsItsCase) {
    EXPECT_EQ(store::archiveName(QStringLiteral("ACME01    ")),
              QStringLiteral("ACME01(Quillon).ZIP"));
    // Only blanks at the end are dropped: the leading one and the one inside the number stay in
    // the file name.
    EXPECT_EQ(store::archiveName(QStringLiteral(" Ab 1 ")), QStringLiteral(" Ab 1(Quillon).ZIP"));
}

TEST_F(ArchiveTest, ABackUpFolderInsideTheDataFolderIsTheDataFolderOneAboveIsNot) {
    const QString above = QFileInfo(data.chopped(1)).path();
    // A link to the data folder under another name has to be recognised as the same folder, so
    // comparing path texts is not enough.
    ASSERT_TRUE(QFile::link(data, tmp.filePath(QStringLiteral("alias"))));
    const struct {
        QString backup;
        bool inside;
    } cases[] = {
        {data, true},
        {data.chopped(1), true},
        {folder(QStringLiteral("ACME/sub")), true},
        {data + QStringLiteral("sub/../"), true},
        {tmp.filePath(QStringLiteral("alias")), true},
        {above, false},
        {above + QLatin1Char('/'), false},
        {folder(QStringLiteral("ACME2")), false},
        {folder(QStringLiteral("acme")), false},
    };
    // ACME2 begins with the same letters as ACME but is a different folder, so a bare prefix
    // comparison would fail here. The acme case needs a file system that tells upper from lower
    // case.
    for (const auto& c : cases)
        EXPECT_EQ(store::backupInsideData(c.backup, data), c.inside) << c.backup.toStdString();
}

// The date of the last back-up is written only when the new archive is in the
// back-up folder; the archive already there survives a failed back-up.
TEST_F(ArchiveTest, TheBackUpDateIsRecordedOnlyWhenTheArchiveArrives) {
    writeFile(archive(), "the last good back-up");
    store::ArchiveJob failing = job();
    failing.today = QDate(2026, 12, 22);
    // The archiver does not exist, so this back-up fails before there is a new archive.
    failing.archiver = tmp.filePath(QStringLiteral("no-such-archiver"));
    EXPECT_EQ(store::backUpDataSet(failing).outcome, store::ArchiveOutcome::ArchiverFailed);
    failing = job();
    failing.today = QDate(2026, 12, 22);
    // The path is built without creating the folder, so the archive is made but cannot be
    // delivered. That is the later of the two failures.
    failing.backupFolder = tmp.filePath(QStringLiteral("no-such-folder/"));
    EXPECT_EQ(store::backUpDataSet(failing).outcome, store::ArchiveOutcome::NotCopied);
    // After both failures the earlier archive must be unchanged byte for byte and the date still
    // blank.
    EXPECT_EQ(readFile(archive()), "the last good back-up");
    EXPECT_TRUE(store::readSettings(db()).lastBackup.trimmed().isEmpty());

    store::ArchiveJob good = job();
    good.today = QDate(2026, 12, 22);
    ASSERT_EQ(store::backUpDataSet(good).outcome, store::ArchiveOutcome::Done);
    EXPECT_EQ(store::readSettings(db()).lastBackup.trimmed(), QStringLiteral("22/12/2026"));
    EXPECT_NE(readFile(archive()), "the last good back-up");

    // Written in the date order in force; a data set without the row gets none.
    store::Database d = db();
    // The DT setting selects the date order: 23 December 2026 is then stored as 12/23/2026, where
    // the run above stored 22/12/2026.
    store::setDescByRef(d, QStringLiteral("0"), QStringLiteral("DT"), QStringLiteral("US"));
    d.close();
    // A different day, so the date read back cannot be the one left by the previous back-up.
    good.today = QDate(2026, 12, 23);
    ASSERT_EQ(store::backUpDataSet(good).outcome, store::ArchiveOutcome::Done);
    EXPECT_EQ(store::readSettings(db()).lastBackup.trimmed(), QStringLiteral("12/23/2026"));
    d = db();
    // With the row gone the back-up must still succeed without adding it. Reading the missing row
    // gives a false flag and a blank text.
    d.exec(QStringLiteral("DELETE FROM POPPM WHERE CODE = 'BK'"));
    d.close();
    ASSERT_EQ(store::backUpDataSet(good).outcome, store::ArchiveOutcome::Done);
    EXPECT_FALSE(store::getFlagByRef(db(), QStringLiteral("0"), QStringLiteral("BK")));
    EXPECT_TRUE(
        store::getDescByRef(db(), QStringLiteral("0"), QStringLiteral("BK")).trimmed().isEmpty());
}

TEST_F(ArchiveTest, ARestoreIsRefusedWhileAnotherWorkstationHasTheDataSet) {
    markDays(2);
    ASSERT_EQ(store::backUpDataSet(job()).outcome, store::ArchiveOutcome::Done);
    markDays(4, 10);
    // Read after the last change, so a later difference can only come from the refused restores.
    const QByteArray before = readFile(store::containerPath(data));
    const struct {
        const char* hold;
        store::ArchiveOutcome outcome;
    } cases[] = {{"use-shared", store::ArchiveOutcome::InUse},
                 {"use-exclusive", store::ArchiveOutcome::InUse},
                 {"marker", store::ArchiveOutcome::MarkerPresent}};
    // Each kind of hold is taken by a helper process, tried against, and released before the next.
    // A count of 0 runs shows that the refusal comes before the archive is even unpacked.
    for (const auto& c : cases) {
        testsupport::LockHolder other;
        ASSERT_EQ(other.start({QString::fromLatin1(c.hold), data}), QStringLiteral("locked"));
        processes.runs = 0;
        EXPECT_EQ(store::restoreDataSet(job()).outcome, c.outcome) << c.hold;
        EXPECT_EQ(processes.runs, 0) << c.hold;
        EXPECT_EQ(other.finish(), 0);
        EXPECT_EQ(readFile(store::containerPath(data)), before) << c.hold;
        EXPECT_TRUE(leftovers().isEmpty()) << c.hold;
    }
    // Days 0 and 1 plus days 10 to 13 make six. A restore that had gone through would have left
    // two.
    EXPECT_EQ(holidays(), 6);
}

// Restoring from the main menu trades this workstation's own shared hold for
// the exclusive one and back; another workstation's hold still refuses.
TEST_F(ArchiveTest, ARestoreTradesThisWorkstationsOwnHold) {
    ASSERT_EQ(store::backUpDataSet(job()).outcome, store::ArchiveOutcome::Done);
    // This hold belongs to the test process itself and stays open during the restores below, as
    // the program's own does while a data set is in use.
    std::optional<store::DataSetHold> mine =
        store::DataSetHold::open(store::DataSetLocation::resolve(data));
    ASSERT_TRUE(mine);
    {
        testsupport::LockHolder other;
        ASSERT_EQ(other.start({QStringLiteral("use-shared"), data}), QStringLiteral("locked"));
        // Giving up the own hold is not enough here, because the helper's shared hold still keeps
        // the data set from being taken exclusively.
        EXPECT_EQ(store::restoreDataSet(job()).outcome, store::ArchiveOutcome::InUse);
        EXPECT_EQ(other.finish(), 0);
    }
    EXPECT_EQ(store::restoreDataSet(job()).outcome, store::ArchiveOutcome::Done);
    // Shared again: another workstation may join, none may take it whole.
    testsupport::LockHolder joiner;
    EXPECT_EQ(joiner.start({QStringLiteral("use-shared"), data}), QStringLiteral("locked"));
    EXPECT_EQ(joiner.finish(), 0);
    testsupport::LockHolder sole;
    // The start fails because the test's own shared hold is back in place, which shows that the
    // restore did not simply drop it.
    EXPECT_EQ(sole.start({QStringLiteral("use-exclusive"), data}), QStringLiteral("failed"));
    sole.finish();

    // Restored from the screen, the program ends next: the hold stays
    // exclusive until then.
    store::ArchiveJob ending = job();
    // With this set the hold is not traded back to shared, so no other workstation can join
    // between the restore and the end of the program.
    ending.endsProgram = true;
    EXPECT_EQ(store::restoreDataSet(ending).outcome, store::ArchiveOutcome::Done);
    EXPECT_TRUE(mine->isExclusive());
}

namespace {

// A container's bytes changed through SQLite itself, in a file of its own.
QByteArray changed(const QByteArray& container, const std::function<void(sqlite3*)>& change) {
    // A folder of its own, so files SQLite puts beside the database go away with it.
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("c.db"));
    // When no bytes are given the file has no length, and SQLite treats it as a new database.
    // emptyContainer() builds on that.
    writeFile(file, container);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    change(db);
    // Closed before the file is read, so that the bytes returned include the changes just made.
    sqlite3_close(db);
    return readFile(file);
}

void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << sql.toStdString() << ": " << (error ? error : "");
    // The message is allocated by SQLite and has to be released with its own function, which
    // accepts a null pointer.
    sqlite3_free(error);
}

// Carries the right application id, so a check of the id alone would accept it. It has to be
// refused for its missing tables.
QByteArray emptyContainer() {
    return changed({}, [](sqlite3* db) {
        exec(db, QStringLiteral("PRAGMA application_id = %1").arg(store::Database::kApplicationId));
        exec(db, QStringLiteral("CREATE TABLE other(a)"));
    });
}

// The table exists under its right name but with two columns only, so looking for table names
// would not be enough to find the fault.
QByteArray withoutColumn(const QByteArray& container) {
    return changed(container, [](sqlite3* db) {
        exec(db, QStringLiteral("DROP TABLE POPEMP"));
        exec(db,
             QStringLiteral("CREATE TABLE POPEMP(\"_DELETED\" LOGICAL, \"CODE\" CHARACTER(8))"));
    });
}

QByteArray newerVersion(const QByteArray& container) {
    return changed(container, [](sqlite3* db) {
        // The existing version row is removed first so that only the new one is found. The value
        // is padded with blanks to 30 characters, so "9.99" is followed by 26 of them.
        exec(db, QStringLiteral("DELETE FROM POPPM WHERE DESIGNATOR = '0' AND CODE = '-1'"));
        exec(db, QStringLiteral("INSERT INTO POPPM (\"_DELETED\", DESIGNATOR, CODE, DESCRIP) "
                                "VALUES (0, '0', '-1', printf('%-30s', '9.99'))"));
    });
}

// A row added while its tag was told to take nothing: the index lacks it, as
// after damage that SQLite's quick check does not see.
QByteArray tagMissingEntries(const QByteArray& container) {
    // The condition of the table's partial indexes is rewritten so that it is false for every row.
    // SQLite reads the schema when a connection first needs it, so each of the three steps uses a
    // connection of its own.
    QByteArray once = changed(container, [](sqlite3* db) {
        exec(db, QStringLiteral("PRAGMA writable_schema = ON"));
        exec(db, QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, ' WHERE ', "
                                "' WHERE 0 AND ') WHERE type = 'index' AND tbl_name = 'POPCLNT'"));
    });
    // This connection sees the altered condition, so the row goes into the table but into none of
    // those indexes.
    once = changed(once, [](sqlite3* db) {
        exec(db, QStringLiteral("INSERT INTO POPCLNT (\"_DELETED\", CODE) VALUES (0, 'LOST')"));
    });
    // The original condition is put back. The schema now looks right again, and only comparing
    // index entries with table rows shows that LOST is missing.
    return changed(once, [](sqlite3* db) {
        exec(db, QStringLiteral("PRAGMA writable_schema = ON"));
        exec(db, QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, ' WHERE 0 AND ', "
                                "' WHERE ') WHERE type = 'index' AND tbl_name = 'POPCLNT'"));
    });
}

} // namespace

TEST_F(ArchiveTest, AnArchiveThatHoldsNoSoundDataSetChangesNothing) {
    markDays(2);
    const QByteArray before = readFile(store::containerPath(data));
    const QString content = folder(QStringLiteral("content"));
    QByteArray damaged = before;
    // Overwrites one byte in 97 from byte 4096 on. The SQLite header at the start of the file is
    // left intact, so the file still looks like a database until its contents are checked.
    for (qsizetype i = 4096; i < damaged.size(); i += 97)
        damaged[i] = char(0x5a);
    const struct {
        const char* what;
        QByteArray container; // empty: none in the archive
        store::ArchiveOutcome outcome;
        const char* why = "";
    } cases[] = {
        {"no container", {}, store::ArchiveOutcome::NotADataSet},
        {"a foreign file", "just some text, no database", store::ArchiveOutcome::NotADataSet},
        {"a damaged container", damaged, store::ArchiveOutcome::NotADataSet},
        {"our application id and no tables", emptyContainer(), store::ArchiveOutcome::NotADataSet,
         "POPWIP"},
        {"a table without its columns", withoutColumn(before), store::ArchiveOutcome::NotADataSet,
         "CHGRATE"},
        {"a newer structure", newerVersion(before), store::ArchiveOutcome::NotADataSet,
         "This copy of the system is out-of-date."},
        {"a tag missing entries", tagMissingEntries(before), store::ArchiveOutcome::NotADataSet,
         "does not match its table"},
    };
    for (const auto& c : cases) {
        // The folder is rebuilt for each case; otherwise the case without a container would find
        // the one from an earlier round.
        QDir(content).removeRecursively();
        QDir().mkpath(content);
        // Gives the archive a valid member even when there is no container, so the archiver
        // succeeds and the refusal has to come from the check on what was extracted.
        writeFile(content + QStringLiteral("other.txt"), "x");
        if (!c.container.isEmpty())
            writeFile(content + QStringLiteral("Quillon.DBC"), c.container);
        // The archive is made from nothing each time, so no member of the previous one can remain
        // in it.
        QFile::remove(archive());
        ASSERT_EQ(backuptest::parcel({"-a", archive(), content}), 0);
        const store::ArchiveResult r = store::restoreDataSet(job());
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        // The reason has to name the actual fault, such as the missing table or column, since the
        // outcome is the same for all of these cases.
        EXPECT_TRUE(r.why.contains(QString::fromUtf8(c.why)))
            << c.what << ": " << r.why.toStdString();
        EXPECT_EQ(readFile(store::containerPath(data)), before) << c.what;
        EXPECT_TRUE(leftovers().isEmpty()) << c.what;
    }
    // Starts with the signature of a zip file but holds no usable entry. Here it is the archiver
    // that fails, which is reported differently from an archive whose content is wrong.
    writeFile(archive(), "PK\x03\x04 and then nothing of use");
    EXPECT_EQ(store::restoreDataSet(job()).outcome, store::ArchiveOutcome::ArchiverFailed);
    EXPECT_EQ(readFile(store::containerPath(data)), before);
    QFile::remove(archive());
    EXPECT_EQ(store::restoreDataSet(job()).outcome, store::ArchiveOutcome::NoArchive);
    EXPECT_EQ(readFile(store::containerPath(data)), before);
}

// Another workstation marks one day after another, each in its own commit,
// while the back-up runs: the copy is sound and holds every day committed
// before it began, and no day without the ones before it.
TEST_F(ArchiveTest, ABackUpTakenWhileAnotherWorkstationWritesIsSoundAndComplete) {
    // More than it can write while the back-up runs; it is stopped afterwards.
    const int days = 20000;
    // The helper gets the data folder and the days as arguments and commits them in this order,
    // which is what the check for gaps at the end relies on.
    QStringList args{QStringLiteral("race"), data};
    for (int i = 0; i < days; ++i)
        args << kFirstDay.addDays(i).toString(Qt::ISODate);
    testsupport::Child writer;
    ASSERT_TRUE(writer.start(QStringLiteral(STORE_HOLIDAY_WRITER), args));
    ASSERT_TRUE(writer.waitFor(QStringLiteral("ready")));
    // The writer waits after reporting ready, so its start-up time does not count as writing time.
    writer.send();
    QElapsedTimer waited;
    waited.start();
    // Waits until at least 100 days are in, so the back-up starts in the middle of the writing.
    // The time limit keeps a stuck writer from hanging the test.
    while (holidays() < 100 && waited.elapsed() < 60000)
        QThread::msleep(5);
    // Counted before the back-up starts, so these days must be in the copy. The count taken after
    // it ends is the upper limit.
    const qsizetype committed = holidays();
    ASSERT_GE(committed, 100);
    ASSERT_EQ(store::backUpDataSet(job()).outcome, store::ArchiveOutcome::Done);
    const qsizetype atEnd = holidays();
    writer.kill();
    ASSERT_LT(atEnd, days) << "the writer finished before the back-up: nothing was tested";

    const QString out = folder(QStringLiteral("out"));
    // The archive is unpacked with the archiver directly, so the copy is examined without going
    // through the restore code.
    ASSERT_EQ(backuptest::parcel({"-e", "-p", archive(), out}), 0);
    const store::Database copy = testsupport::openDataSet(out);
    EXPECT_TRUE(store::integrityProblems(copy).isEmpty());
    const QList<QDate> kept = store::holidaysBetween(copy, kFirstDay, kFirstDay.addDays(days));
    EXPECT_GE(kept.size(), committed);
    EXPECT_LE(kept.size(), atEnd);
    // The day at position i must be day i. If day 57 were missing, position 57 would hold day 58
    // and the comparison would fail there.
    for (qsizetype i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept.at(i), kFirstDay.addDays(i));
}

// quillon-admin restore killed at random moments: the folder always holds
// either the data set as it was or the one restored, sound either way, and
// the next restore goes through.
TEST_F(ArchiveTest, ARestoreKilledAtAnyMomentLeavesTheOldOrTheNewDataSet) {
    // The archive holds 2000 days and the data set is then reduced to 7 others, so the count alone
    // tells which of the two a killed restore left.
    markDays(2000);
    ASSERT_EQ(store::backUpDataSet(job()).outcome, store::ArchiveOutcome::Done);
    store::Database d = db();
    d.exec(QStringLiteral("DELETE FROM POPHOL"));
    d.close();
    markDays(7, 5000);
    // Put back before each round, so that every killed restore starts from the same seven days.
    const QByteArray old = readFile(store::containerPath(data));

    auto runRestore = [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program looks for the shipped archiver in its home folder, so that is set to the
        // folder the archiver is in.
        env.insert(QStringLiteral("QUILLON_HOME"), QFileInfo(QStringLiteral(PARCEL)).path());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(QUILLON_ADMIN),
                {QStringLiteral("restore"), data, QStringLiteral("--from"), backups});
        return p.waitForStarted();
    };
    constexpr int kPatience = 240000; // only a hang takes this long
    QElapsedTimer whole;
    whole.start();
    {
        QProcess p;
        ASSERT_TRUE(runRestore(p));
        ASSERT_TRUE(p.waitForFinished(kPatience));
        ASSERT_EQ(p.exitCode(), 0);
    }
    // The length of one undisturbed run, process start included, sets the scale for the moments of
    // the kills below.
    const qint64 full = whole.elapsed();
    ASSERT_EQ(holidays(), 2000);

    int sawOld = 0, sawNew = 0;
    // Kills up to twice the measured run, and later ones for as long as none
    // has found the restore done: a machine busier than when it was measured
    // takes more rounds, not a failure.
    for (int round = 0; round < 16 || (sawNew == 0 && round < 64); ++round) {
        // Only the container is put back. What the previous killed run left in the folder stays,
        // so each round also starts among such remains.
        writeFile(store::containerPath(data), old);
        QProcess p;
        ASSERT_TRUE(runRestore(p));
        // With a full run of 700 ms the kills are 100 ms apart: round 3 is stopped after 300 ms,
        // and round 7 has the whole measured time. A run that finishes earlier is not killed.
        if (!p.waitForFinished(int(full * round / 7))) {
            p.kill();
            ASSERT_TRUE(p.waitForFinished(kPatience));
        }
        const store::Database after = testsupport::openDataSet(data);
        EXPECT_TRUE(store::integrityProblems(after).isEmpty()) << round;
        // 6000 days take in both the restored days 0 to 1999 and the old days 5000 to 5006, so a
        // mixture of the two would show as another count.
        const qsizetype n =
            store::holidaysBetween(after, kFirstDay, kFirstDay.addDays(6000)).size();
        EXPECT_TRUE(n == 7 || n == 2000) << "round " << round << ": " << n << " days";
        (n == 7 ? sawOld : sawNew)++;
    }
    // Both results must have occurred; otherwise the kills all fell on one side of the exchange
    // and the test proved little.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    QProcess last;
    ASSERT_TRUE(runRestore(last));
    ASSERT_TRUE(last.waitForFinished(kPatience));
    EXPECT_EQ(last.exitCode(), 0);
    // The final restore is not disturbed, and it must also clear away what the killed ones left.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

// The command line runs the same code: exit 0, or one line on stderr and
// nothing changed.
TEST_F(ArchiveTest, TheCommandLineBacksUpAndRestoresOrRefusesInOneLine) {
    // Runs the real program and returns its exit code. Its error output is fetched only when the
    // caller asks for it.
    auto admin = [&](const QStringList& args, QString* err = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_HOME"), QFileInfo(QStringLiteral(PARCEL)).path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLON_ADMIN), args);
        p.waitForFinished(60000);
        if (err)
            *err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitCode();
    };
    markDays(3);
    EXPECT_EQ(admin({"backup", data, "--to", backups}), 0);
    EXPECT_TRUE(QFileInfo(archive()).isFile());
    EXPECT_FALSE(store::readSettings(db()).lastBackup.trimmed().isEmpty());
    markDays(3, 10);
    EXPECT_EQ(admin({"restore", data, "--from", backups}), 0);
    // Days 10 to 12 were added after the back-up and are gone again, which leaves days 0 to 2.
    EXPECT_EQ(holidays(), 3);

    const QByteArray before = readFile(store::containerPath(data));
    const QString inside = folder(QStringLiteral("ACME/inside"));
    const QString empty = folder(QStringLiteral("empty"));
    // Held during all five commands, though only the restore from the good archive is refused
    // because of it. The others fail on the back-up folder, the missing archive or the missing
    // data set.
    testsupport::LockHolder other;
    ASSERT_EQ(other.start({QStringLiteral("use-shared"), data}), QStringLiteral("locked"));
    for (const QStringList& args :
         {QStringList{"backup", data, "--to", inside}, QStringList{"backup", data, "--to", data},
          QStringList{"restore", data, "--from", empty},
          QStringList{"restore", data, "--from", backups},
          QStringList{"backup", tmp.filePath("nowhere"), "--to", backups}}) {
        QString err;
        EXPECT_EQ(admin(args, &err), 1) << args.join(u' ').toStdString();
        // One line break means one line of explanation, so a script that calls the program gets a
        // single message.
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    }
    other.finish();
    EXPECT_EQ(readFile(store::containerPath(data)), before);
    // A command given the wrong option ends with 2, which keeps a mistake in the call apart from
    // an operation that was refused with 1.
    EXPECT_EQ(admin({"backup", data, "--from", backups}), 2);
}

} // namespace

// What killed runs leave (a back-up's copy in the temporary folder, its
// archive beside the data set, a copy's temporary in the back-up folder, a
// restore's extracted files) is swept by the next back-up; the same leftovers
// of a run still at work (its lock held by another process) are kept.
TEST_F(ArchiveTest, LeftoversOfKilledRunsAreSweptAndALiveRunsAreKept) {
    const QString staging = folder(QStringLiteral("temp"));
    struct Leftover {
        QString folder;
        QString name;
    };
    // The three kinds of work folder: the copy being made in the temporary folder, the archive
    // beside the data set, and the files a restore extracts.
    const QList<Leftover> leftovers{
        {staging, QStringLiteral("backup-KILLED")},
        {data, QStringLiteral(".backup-KILLED")},
        {data, QStringLiteral(".restore-KILLED")},
    };
    for (const auto& [where, name] : leftovers)
        for (const QString& run : {name, name + QStringLiteral("LIVE")}) {
            QDir().mkpath(where + run);
            // The lock file itself proves nothing, as a killed run leaves it too. What counts is
            // whether a process still holds a lock on it.
            writeFile(where + run + QStringLiteral("/.running"), {});
            writeFile(where + run + QStringLiteral("/Quillon.DBC"), QByteArray(4096, 'x'));
        }
    // In the back-up folder the temporary is a single file without a folder around it, so the lock
    // is on the file itself.
    const QString copyTemp = backups + QStringLiteral(".quillon-out-KILLED");
    const QString liveCopyTemp = backups + QStringLiteral(".quillon-out-LIVE");
    writeFile(copyTemp, "half an archive");
    writeFile(liveCopyTemp, "half an archive");
    // The holders live until the end of the test, so their locks are in force during the back-up
    // and the checks.
    std::vector<std::unique_ptr<testsupport::LockHolder>> live;
    auto holdLive = [&](const QString& file) {
        live.push_back(std::make_unique<testsupport::LockHolder>());
        ASSERT_EQ(live.back()->start({QStringLiteral("exclusive"), file}),
                  QStringLiteral("locked"));
    };
    for (const auto& [where, name] : leftovers)
        holdLive(where + name + QStringLiteral("LIVE/.running"));
    holdLive(liveCopyTemp);

    ASSERT_EQ(store::backUpDataSet(job()).outcome, store::ArchiveOutcome::Done);
    for (const auto& [where, name] : leftovers) {
        EXPECT_FALSE(QFileInfo::exists(where + name)) << name.toStdString();
        // The content is checked and not only the folder, so a sweep that emptied a live run's
        // folder would be noticed.
        EXPECT_TRUE(QFileInfo::exists(where + name + QStringLiteral("LIVE/Quillon.DBC")))
            << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(copyTemp));
    EXPECT_TRUE(QFileInfo::exists(liveCopyTemp));
    // Nothing of this run's own is left either.
    EXPECT_EQ(QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("backup-KILLEDLIVE")});
}

// A back-up killed between making its work folder and its lock file, or while
// removing the folder, leaves one without the lock file: swept by the next
// back-up once unchanged for a while, by its name. One just made (a run at
// that moment) and an old folder of another name are kept.
TEST_F(ArchiveTest, LeftoverFoldersWithoutALockFileAreSweptByNameAndAge) {
    const QString staging = folder(QStringLiteral("temp"));
    // Makes a folder and, unless the age is 0, sets its times back by that many seconds.
    const auto make = [](const QString& path, qint64 ageSeconds) {
        ASSERT_TRUE(QDir().mkpath(path));
        if (!ageSeconds)
            return;
        const timespec when{::time(nullptr) - ageSeconds, 0};
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    // One minute beyond the limit, so the folders count as old without depending on the exact
    // second.
    const qint64 old = platform::kUnlockedWorkFolderAge + 60;
    // The temporary folder's copy without its lock file, and an empty archive
    // folder beside the data set; a restore's too.
    make(staging + QStringLiteral("backup-KiLLed/data"), 0);
    writeFile(staging + QStringLiteral("backup-KiLLed/data/Quillon.DBC"), QByteArray(4096, 'x'));
    // Writing the file gave the inner folder a new time, so both folders are dated back only now,
    // after their last change.
    make(staging + QStringLiteral("backup-KiLLed/data"), old);
    make(staging + QStringLiteral("backup-KiLLed"), old);
    make(data + QStringLiteral(".backup-Empty1"), old);
    make(data + QStringLiteral(".restore-Empty2"), old);
    // The first two have the right form of name but are new. The other three are old, but their
    // names do not end in exactly six letters or digits as the swept ones do: two have another
    // length and one contains an underscore.
    const QStringList kept{staging + QStringLiteral("backup-JustMd"),
                           data + QStringLiteral(".backup-JustMd"),
                           staging + QStringLiteral("backup-notes-2024"),
                           data + QStringLiteral(".backup-mine"),
                           data + QStringLiteral(".backup-Not_Us")};
    make(kept.at(0), 0);
    make(kept.at(1), 0);
    for (qsizetype i = 2; i < kept.size(); ++i)
        make(kept.at(i), old);

    ASSERT_EQ(store::backUpDataSet(job()).outcome, store::ArchiveOutcome::Done);
    for (const QString& gone : {staging + QStringLiteral("backup-KiLLed"),
                                data + QStringLiteral(".backup-Empty1"),
                                data + QStringLiteral(".restore-Empty2")})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString& here : kept)
        EXPECT_TRUE(QFileInfo(here).isDir()) << here.toStdString();
}

// quillon-admin killed while the archiver works leaves no archiver running.
TEST_F(ArchiveTest, AnArchiverEndsWithTheProgramThatWaitsForIt) {
    const QString home = folder(QStringLiteral("home"));
    const QString pidFile = tmp.filePath(QStringLiteral("archiver.pid"));
    // Put in the program's home folder under the archiver's name, so quillon-admin starts this
    // script in place of the real one.
    const QString archiver = home + QStringLiteral("parcel");
    // The shell writes down its process number and then becomes the sleep command through exec,
    // which keeps the number. The file therefore names the process that goes on running.
    writeFile(archiver,
              QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 60\n").arg(pidFile).toUtf8());
    QFile::setPermissions(archiver, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_HOME"), home);
    admin.setProcessEnvironment(env);
    admin.start(QStringLiteral(QUILLON_ADMIN),
                {QStringLiteral("backup"), data, QStringLiteral("--to"), backups});
    ASSERT_TRUE(admin.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // The file can exist before the number is in it, so the loop waits for content and not just
    // for the file.
    while (readFile(pidFile).trimmed().isEmpty() && waited.elapsed() < 30000)
        QThread::msleep(20);
    const pid_t pid = readFile(pidFile).trimmed().toInt();
    // Stops the test if no number was read, because kill() with 0 would address the test's own
    // process group.
    ASSERT_GT(pid, 0);
    // This is SIGKILL, so the program gets no chance to stop the archiver itself.
    admin.kill();
    admin.waitForFinished();
    waited.restart();
    // Signal 0 only asks whether the process exists. The wait ends after 10 seconds, well before
    // the 60 the sleep lasts, so the script running out cannot pass for being ended.
    while (::kill(pid, 0) == 0 && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_NE(::kill(pid, 0), 0) << "the archiver still runs";
    // Keeps a failed test from leaving the sleeping process behind.
    if (::kill(pid, 0) == 0)
        ::kill(pid, SIGKILL);
}
