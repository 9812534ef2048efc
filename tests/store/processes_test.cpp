// Several workstations on one data folder, each a process of its own, and
// workstations that crash in the middle of their work.
#include "ui/shell/grid.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/grid/gridmodel.h"
#include "store/datasets/locks.h"
#include "tests/support/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/nextcode.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/child.h"

#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <random>

using namespace store;

namespace {

// store_workstation running as another workstation.
class Workstation : public testsupport::Child {
public:
    // A constructor cannot hold an ASSERT, which returns from the function it stands in, so a
    // program that will not start is recorded as a failure here and the test runs on into its
    // first waitFor or finish.
    explicit Workstation(const QStringList& args) {
        EXPECT_TRUE(start(QStringLiteral(STORE_WORKSTATION), args));
    }
    // SIGKILL: nothing of its own is cleaned up, as in a crash or power cut.
    void crash() { kill(); }
};

// The exit code store_workstation ends with when the work is refused. The offset of 10 keeps an
// outcome whose enumerator is 0 apart from the exit code 0 of a run that succeeded.
int refusedAs(MakeOutcome o) {
    return 10 + static_cast<int>(o);
}
int refusedAs(UpgradeOutcome o) {
    return 10 + static_cast<int>(o);
}

// Each test gets a data folder of its own under tmp. The helpers open the data set for the length
// of one call and let it go again, because a pack or upgrade in another process is refused while
// this one still has it open.
class Workstations : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));

    // Makes the data set as version 1.00, so the upgrade tests have every step still ahead of
    // them. The ASSERT matters: after a fatal failure in SetUp googletest skips the test body.
    void SetUp() override {
        QDir().mkpath(data);
        ASSERT_EQ(makeTables({data, tmp.filePath(QStringLiteral("HOME/")), QDate(2024, 3, 11)}, {}),
                  MakeOutcome::Done);
    }

    // A deleted row stays in its table, marked, until a pack drops it. The raw count(*) includes
    // such rows and Table::count leaves them out: after "fill" with 1000 the two give 1000 and
    // 900. The table name goes into the SQL as it is, so pass a plain table name.
    qint64 count(const QString& table, bool withDeleted = false) {
        Database db = testsupport::openDataSet(data);
        if (withDeleted)
            return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
        return Table(db, dataSetTable(table)).count();
    }

    // Compares the schema with kFirstVersion, so it suits tests that have not completed an upgrade
    // step. After an upgrade use checkDataSet, as the upgrade tests do.
    void expectSound() {
        Database db = testsupport::openDataSet(data);
        EXPECT_EQ(integrityProblems(db), QStringList{});
        EXPECT_EQ(checkSchema(db, dataSetTables(), kFirstVersion), QStringList{});
    }

    // Every time entry is whole: its comment names its own code.
    void expectEntriesWhole() {
        // An ASSERT here leaves this helper at the first bad row but not the test that called it.
        // 9000 is the REFTIME expected in each entry written by "fill", so a half-written row
        // shows up in either field.
        Database db = testsupport::openDataSet(data);
        for (const Row& r : Table(db, dataSetTable(QStringLiteral("POPWIP"))).rows()) {
            const QString code = r.text(QStringLiteral("CODE")).trimmed();
            ASSERT_EQ(r.text(QStringLiteral("COMMENTS")), QStringLiteral("entry ") + code);
            ASSERT_EQ(r.values.value(QStringLiteral("REFTIME")).toLongLong(), 9000);
        }
    }
};

// The first workstation stops in the middle of its pack and keeps the marker for as long as it
// lives. The attempt to remove the marker has to come before first.finish(), while its holder is
// still running.
TEST_F(Workstations, SecondWorkstationIsRefusedWhileTheFirstHoldsTheMarker) {
    Workstation first({QStringLiteral("pack"), data, QStringLiteral("POPWIP")});
    ASSERT_TRUE(first.waitFor(QStringLiteral("blocked")));
    for (const char* command : {"pack", "upgrade"}) {
        Workstation second({QLatin1String(command), data});
        // Written as 10 + 1 because the loop covers two enums, MakeOutcome and UpgradeOutcome, and
        // in both the outcome expected here has the value 1.
        EXPECT_EQ(second.finish(), 10 + 1) << command << ": refused because of the marker";
    }
    EXPECT_FALSE(testsupport::removeStaleMarker(data)) << "a held marker stays";
    EXPECT_EQ(first.finish(), 0);
    EXPECT_FALSE(testsupport::markerPresent(data));
}

// The counterpart of the test above: the holder is dead, so the same call that left a held marker
// alone now removes it and returns true. The second pack then shows that the folder is usable
// again.
TEST_F(Workstations, MarkerOfAKilledWorkstationIsRemovedSilentlyAtTheNextOpening) {
    Workstation first({QStringLiteral("pack"), data, QStringLiteral("POPPM")});
    ASSERT_TRUE(first.waitFor(QStringLiteral("blocked")));
    first.crash();
    ASSERT_TRUE(testsupport::markerPresent(data));
    EXPECT_TRUE(testsupport::removeStaleMarker(data));
    EXPECT_FALSE(testsupport::markerPresent(data));
    Workstation again({QStringLiteral("pack"), data});
    EXPECT_EQ(again.finish(), 0);
}

// No marker is involved here: the other workstation merely has the data set open. The refusal is
// therefore InUse and not the one for a marker.
TEST_F(Workstations, PackAndUpgradeAreRefusedWhileAnotherHasTheDataSetOpen) {
    Workstation user({QStringLiteral("open"), data});
    ASSERT_TRUE(user.waitFor(QStringLiteral("open")));
    Workstation pack({QStringLiteral("pack"), data});
    EXPECT_EQ(pack.finish(), refusedAs(MakeOutcome::InUse));
    Workstation upgrade({QStringLiteral("upgrade"), data});
    EXPECT_EQ(upgrade.finish(), refusedAs(UpgradeOutcome::InUse));
    // The refused upgrade must have changed nothing, so the version is still the one SetUp made,
    // and neither refused run may leave a marker that would shut out the next.
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.00"));
    EXPECT_FALSE(testsupport::markerPresent(data));
    EXPECT_EQ(user.finish(), 0) << "the workstation in the data set is not disturbed";
}

TEST_F(Workstations, EightWorkstationsAppendingAtOnceLoseNothingAndShareNoCode) {
    constexpr int kStations = 8;
    constexpr int kEach = 500;
    std::vector<std::unique_ptr<Workstation>> stations;
    // All eight are started before the first is waited for, so their appends overlap and they
    // compete for both the write lock and the next code.
    for (int i = 0; i < kStations; ++i)
        stations.push_back(std::make_unique<Workstation>(
            QStringList{QStringLiteral("append"), data, QString::number(kEach)}));
    for (auto& s : stations) {
        // The wait is long because the stations hold each other up: the first one may have to sit
        // through much of the others' work before it has its 500 entries in.
        EXPECT_TRUE(s->waitFor(QStringLiteral("appended"), 240000));
        EXPECT_EQ(s->finish(), 0);
        // How often a workstation waited out the busy timeout and tried again.
        std::cout << s->proc.readAllStandardError().toStdString();
    }

    Database db = testsupport::openDataSet(data);
    const QList<Row> rows = Table(db, dataSetTable(QStringLiteral("POPWIP"))).rows();
    ASSERT_EQ(rows.size(), kStations * kEach);
    QSet<QString> codes;
    QHash<QString, int> perStation;
    for (const Row& r : rows) {
        codes.insert(r.text(QStringLiteral("CODE")));
        // Entries are told apart by CLIENT, which differs from one station to the next. Eight keys
        // with 500 rows each show that no station lost an entry, which the total alone would not.
        ++perStation[r.text(QStringLiteral("CLIENT"))];
    }
    EXPECT_EQ(codes.size(), kStations * kEach) << "every code unique";
    // Codes are numbers set right in ten characters. Eight stations of 500 make 4000 entries, so
    // the last code handed out is 4000, with six spaces before it.
    EXPECT_TRUE(codes.contains(QStringLiteral("      4000")));
    EXPECT_EQ(perStation.size(), kStations);
    for (int n : perStation)
        EXPECT_EQ(n, kEach);
}

TEST_F(Workstations, CrashInsideALargeTransactionLeavesNoRow) {
    Workstation w({QStringLiteral("bigtx"), data, QStringLiteral("20000")});
    ASSERT_TRUE(w.waitFor(QStringLiteral("inside")));
    w.crash();
    // Counts deleted rows too, so that a row which survived the crash but carries the deleted mark
    // would still be noticed.
    EXPECT_EQ(count(QStringLiteral("POPWIP"), true), 0);
    expectSound();
}

TEST_F(Workstations, CrashInsideAPackLeavesTheDataSetAsItWas) {
    Workstation fill({QStringLiteral("fill"), data, QStringLiteral("1000")});
    ASSERT_EQ(fill.finish(), 0);
    {
        // Old invoice lines that the pack purges.
        Database db = testsupport::openDataSet(data);
        // The block around this closes the data set again before the pack starts, which would
        // otherwise be refused as in use.
        Table lines(db, dataSetTable(QStringLiteral("POPINVD")));
        for (int i = 0; i < 10; ++i)
            lines.append({{QStringLiteral("CODE"), QString::number(5000 + i).rightJustified(10)},
                          {QStringLiteral("REFDATE"), QDate(2001, 1, 1)}});
    }
    // Naming POPINVD makes the pack stop at that table, so the kill lands at a known point and not
    // at a random one.
    Workstation pack({QStringLiteral("pack"), data, QStringLiteral("POPINVD")});
    ASSERT_TRUE(pack.waitFor(QStringLiteral("blocked")));
    pack.crash();

    // The packed copy was never put in place: every table is as it was.
    EXPECT_EQ(count(QStringLiteral("POPWIP"), true), 1000);
    EXPECT_EQ(count(QStringLiteral("POPINVD")), 10);
    expectSound();
    expectEntriesWhole();
    // The next pack clears what the killed one left and finishes.
    ASSERT_TRUE(testsupport::removeStaleMarker(data));
    Workstation again({QStringLiteral("pack"), data});
    EXPECT_EQ(again.finish(), 0);
    // Of the 1000 rows filled in, 100 were marked deleted, and the pack drops those for good: even
    // the raw count is now 900. The ten lines of 2001 are old enough to be purged, though none was
    // marked deleted.
    EXPECT_EQ(count(QStringLiteral("POPWIP"), true), 900);
    EXPECT_EQ(count(QStringLiteral("POPINVD")), 0);
    // The packed copies have ".pack" in their file names. None may remain, neither from the killed
    // pack nor from the one that finished.
    EXPECT_EQ(QDir(data).entryList(QDir::Files).filter(QStringLiteral(".pack")), QStringList{});
    expectSound();
}

TEST_F(Workstations, CrashAtAnyMomentOfALargePackLosesNoRow) {
    Workstation fill({QStringLiteral("fill"), data, QStringLiteral("100000")});
    ASSERT_EQ(fill.finish(), 0);
    // The delays run from the moment POPWIP starts to be packed. The rounds share one data set, so
    // once a round has got the packed table in place the later ones pack a table that has no
    // deleted rows left.
    for (int delayMs : {0, 40, 150}) {
        Workstation pack({QStringLiteral("pack"), data});
        ASSERT_TRUE(pack.waitFor(QStringLiteral("POPWIP: Packing...")));
        QThread::msleep(delayMs);
        pack.crash();
        // The result is not checked, because a pack that finished before the kill has already
        // taken its own marker away.
        testsupport::removeStaleMarker(data);
        const qint64 all = count(QStringLiteral("POPWIP"), true);
        // Either the old table is in place, with 90000 rows in use and 10000 marked deleted, or
        // the packed one with 90000. A number in between would mean a half-copied table. The count
        // without deleted rows is 90000 in both cases.
        EXPECT_TRUE(all == 100000 || all == 90000) << all;
        EXPECT_EQ(count(QStringLiteral("POPWIP")), 90000);
        expectSound();
    }
    expectEntriesWhole();
}

// The upgrade stops inside its first step, with the step's changes made but not committed. The
// version and the column STOPPED belong to one transaction, so after the kill both must be missing
// together.
TEST_F(Workstations, CrashInsideAnUpgradeStepLeavesTheVersionAndResumes) {
    Workstation w({QStringLiteral("upgrade"), data, QStringLiteral("block")});
    ASSERT_TRUE(w.waitFor(QStringLiteral("blocked")));
    w.crash();
    {
        Database db = testsupport::openDataSet(data);
        EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.00"));
        EXPECT_FALSE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("STOPPED")));
        EXPECT_EQ(integrityProblems(db), QStringList{});
    }
    ASSERT_TRUE(testsupport::removeStaleMarker(data));
    Workstation again({QStringLiteral("upgrade"), data});
    EXPECT_EQ(again.finish(), 0);
    Database db = testsupport::openDataSet(data);
    EXPECT_EQ(testsupport::versionRow(db), kCurrentVersion);
    EXPECT_EQ(checkDataSet(db), QStringList{});
}

// The invoicing step killed half-way: the columns it added are rolled back
// with its version, and the next upgrade makes them and keeps every row.
TEST_F(Workstations, CrashInsideTheInvoicingStepResumesThere) {
    {
        // The rows go in before the upgrade so that there is something to keep. CHGACTUAL is in
        // cents: 12345 is 123.45.
        Database db = testsupport::openDataSet(data);
        Table(db, dataSetTable(QStringLiteral("POPCLNT"))).append({{"CODE", "ABLE"}, {"DESC", "Able"}});
        Table(db, dataSetTable(QStringLiteral("POPINV")))
            .append({{"CODE", "        12"}, {"CLIENT", "ABLE"}, {"CHGACTUAL", qint64(12345)}});
    }
    // With a version given, the upgrade blocks in the step that leads to it. The earlier step to
    // 1.01 has its own commit and survives the kill, which is why STOPPED is there below while
    // VATTREAT and NETAMT are not.
    Workstation w({QStringLiteral("upgrade"), data, QStringLiteral("block"), QStringLiteral("1.02")});
    ASSERT_TRUE(w.waitFor(QStringLiteral("blocked")));
    w.crash();
    {
        Database db = testsupport::openDataSet(data);
        EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.01"));
        EXPECT_TRUE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("STOPPED")));
        EXPECT_FALSE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("VATTREAT")));
        EXPECT_FALSE(columns(db, QStringLiteral("POPINV")).contains(QStringLiteral("NETAMT")));
        EXPECT_EQ(integrityProblems(db), QStringList{});
    }
    ASSERT_TRUE(testsupport::removeStaleMarker(data));
    Workstation again({QStringLiteral("upgrade"), data});
    EXPECT_EQ(again.finish(), 0);
    Database db = testsupport::openDataSet(data);
    EXPECT_EQ(testsupport::versionRow(db), kCurrentVersion);
    EXPECT_EQ(checkDataSet(db), QStringList{});
    const auto inv = Table(db, dataSetTable(QStringLiteral("POPINV"))).rows();
    ASSERT_EQ(inv.size(), 1);
    EXPECT_EQ(inv[0].values.value("CHGACTUAL").toLongLong(), 12345);
    // The upgrade adds the column to the existing invoice but leaves it blank; it does not invent
    // a VAT treatment for an invoice raised before there was one.
    EXPECT_EQ(inv[0].text(QStringLiteral("VATTREAT")).trimmed(), QString()) << "nothing stored yet";
    EXPECT_EQ(Table(db, dataSetTable(QStringLiteral("POPCLNT"))).count(), 1);
}

// The payments step killed half-way: neither the payments table nor the
// invoice's paid and credited amounts survive, and the next upgrade makes
// them with every invoice owed in full.
TEST_F(Workstations, CrashInsideThePaymentsStepResumesThere) {
    {
        Database db = testsupport::openDataSet(data);
        Table(db, dataSetTable(QStringLiteral("POPINV")))
            .append({{"CODE", "         7"}, {"CLIENT", "ABLE"}, {"CHGACTUAL", qint64(5000)}});
    }
    // Blocks one step later than the test above, so NETAMT from the step to 1.02 must be there,
    // while PAIDAMT and the table POPPAY, both part of the step to 1.03, must not.
    Workstation w({QStringLiteral("upgrade"), data, QStringLiteral("block"), QStringLiteral("1.03")});
    ASSERT_TRUE(w.waitFor(QStringLiteral("blocked")));
    w.crash();
    {
        Database db = testsupport::openDataSet(data);
        EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.02"));
        EXPECT_TRUE(columns(db, QStringLiteral("POPINV")).contains(QStringLiteral("NETAMT")));
        EXPECT_FALSE(columns(db, QStringLiteral("POPINV")).contains(QStringLiteral("PAIDAMT")));
        EXPECT_FALSE(hasTable(db, QStringLiteral("POPPAY")));
        EXPECT_EQ(integrityProblems(db), QStringList{});
    }
    ASSERT_TRUE(testsupport::removeStaleMarker(data));
    Workstation again({QStringLiteral("upgrade"), data});
    EXPECT_EQ(again.finish(), 0);
    Database db = testsupport::openDataSet(data);
    EXPECT_EQ(testsupport::versionRow(db), kCurrentVersion);
    EXPECT_EQ(checkDataSet(db), QStringList{});
    const auto inv = Table(db, dataSetTable(QStringLiteral("POPINV"))).rows();
    ASSERT_EQ(inv.size(), 1);
    EXPECT_EQ(inv[0].values.value("CHGACTUAL").toLongLong(), 5000);
    EXPECT_EQ(inv[0].values.value("PAIDAMT").toLongLong(), 0);
    EXPECT_EQ(Table(db, dataSetTable(QStringLiteral("POPPAY"))).count(), 0);
}

// A number change killed at random moments: the tables hold the old number
// or the new one, never a mix; the folder has moved only after the tables
// were changed; the list entry names the old folder or the new one.
TEST_F(Workstations, NumberChangeKilledAtRandomMomentsIsWholeOrNotDone) {
    QUILLON_SQLITE_ONLY(); // a number change renames data folders
    const QString list = tmp.filePath(QStringLiteral("LIST/"));
    QDir().mkpath(list);
    const DataSetList entries(list);
    ASSERT_TRUE(entries.create());
    // The two folders the data set moves between.
    const QString sets[] = {tmp.filePath(QStringLiteral("SETS/AB01/")),
                            tmp.filePath(QStringLiteral("SETS/CD02/"))};
    QString folder = sets[0];
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("SETS"))));
    // chopped(1) takes off the closing slash, as the rename is of the folder itself. SETS has to
    // exist first, because a rename does not create the parent folder.
    ASSERT_TRUE(QDir().rename(data.chopped(1), folder.chopped(1)));
    {
        Database db = testsupport::openDataSet(testsupport::entry(folder));
        db.immediate([&] {
            Table(db, dataSetTable(QStringLiteral("POPPJ")))
                .append({{QStringLiteral("PROJECTNO"), QStringLiteral("AB01")}});
            // Enough rows that the change takes a while.
            db.exec(QStringLiteral("CREATE TABLE JOBS (JOBNO CHARACTER(10), N INTEGER)"));
            // The engine counts to 300000 by itself, which is far quicker than as many appends.
            // JOBS is not one of the program's own tables, yet its JOBNO has to follow the number
            // change too.
            db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                   "n WHERE i < 300000) INSERT INTO JOBS SELECT 'AB01', i FROM n"));
        });
    }
    entries.add(QStringLiteral("ACME"), folder);

    // The fixed seed repeats the same draws from run to run, but where in the work a given delay
    // lands still depends on the machine.
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> delay(0, 600);
    QString number = QStringLiteral("AB01");
    for (int round = 0; round < 8; ++round) {
        const QString next =
            number == QLatin1String("AB01") ? QStringLiteral("CD02") : QStringLiteral("AB01");
        // A kill between the tables and the move leaves the new number in the
        // old folder: the target is the folder the data set is not in, whatever
        // the number, never the one it is in.
        const QString target = folder == sets[0] ? sets[1] : sets[0];
        Workstation w({QStringLiteral("renumber"), folder, next, target, list});
        ASSERT_TRUE(w.waitFor(QStringLiteral("started")));
        QThread::msleep(delay(rng));
        w.crash();

        const bool moved = QFileInfo(target + QStringLiteral("Quillon.DBC")).isFile();
        // Fatal, because everything below opens the data set in the folder found here. Quillon.DBC
        // in both folders or in neither would mean a move done by halves.
        ASSERT_NE(moved, QFileInfo(folder + QStringLiteral("Quillon.DBC")).isFile())
            << "the data set is in exactly one folder";
        const QString here = moved ? target : folder;
        testsupport::removeStaleMarker(here);
        QSet<QString> numbers;
        {
            Database db = testsupport::openDataSet(here);
            EXPECT_EQ(integrityProblems(db), QStringList{});
            // UNION drops duplicates, so one row comes back when both tables agree on the number.
            // Two rows would mean that the kill left some rows with the old number and some with
            // the new.
            for (const Row& r : db.select(QStringLiteral(
                     "SELECT DISTINCT PROJECTNO AS V FROM POPPJ UNION SELECT DISTINCT JOBNO FROM "
                     "JOBS")))
                numbers.insert(r.text(QStringLiteral("V")).trimmed());
        }
        ASSERT_EQ(numbers.size(), 1) << "round " << round;
        const QString now = *numbers.begin();
        if (moved) {
            EXPECT_EQ(now, next) << "the folder moves only after the tables changed";
        }
        const QString listed = entries.entries().value(0).path;
        EXPECT_TRUE(listed == folder || listed == target) << listed.toStdString();
        // The steps run in the order tables, folder, list. A folder that has not moved must
        // therefore still be listed under its old path, while one that has moved may be listed
        // under either.
        if (!moved) {
            EXPECT_EQ(listed, folder);
        }
        // The next round starts from where this one left the data set.
        if (moved && listed != target)
            entries.repoint(folder, target);
        // Folder and number are carried over separately as they may disagree. Killed after the
        // tables but before the move, the set sits in SETS/AB01 with number CD02; the next round
        // then changes it back to AB01 and moves it to SETS/CD02.
        folder = here;
        number = now;
    }
}

// A grid of time entries in code order whose rows 1..n have codes 1..n.
class GridWorkstations : public Workstations {
protected:
    void SetUp() override {
        Workstations::SetUp();
        Database db = testsupport::openDataSet(data);
        Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
        // One transaction for all 60 rows. In a new table the record numbers also run from 1, so
        // record 3 has code 3, and the tests below use the one for the other.
        db.immediate([&] {
            for (int i = 1; i <= kRows; ++i)
                wip.append({{QStringLiteral("CODE"), codeText(i)},
                            {QStringLiteral("WORKER"), QStringLiteral("ANN")}});
        });
    }
    std::unique_ptr<GridModel> model(Database& db) {
        auto m = std::make_unique<GridModel>(
            heldDatabase(db), dataSetTable(QStringLiteral("POPWIP")), QStringLiteral("POPWIP1"),
            QList<GridColumn>{
                {QStringLiteral("CODE"), QStringLiteral("Code"), 0, shell::CellKind::Code, {}},
                {QStringLiteral("WORKER"),
                 QStringLiteral("Worker"),
                 0,
                 shell::CellKind::Editable,
                 {}}});
        // Pages of five rows with three kept, so the grid holds at most 15 of the 60 rows and has
        // to drop earlier pages while it reads on.
        m->setPageSize(5, 3);
        return m;
    }
    // Has the other workstation commit one write; it fails to when a read of
    // ours left a lock behind.
    static void commit(Workstation& other, const QString& line) {
        // The station reads one command per line and answers "done" after it, so when this returns
        // the write is there for the grid to meet.
        other.proc.write((line + u'\n').toUtf8());
        ASSERT_TRUE(other.waitFor(QStringLiteral("done"), 30000)) << line.toStdString();
    }
    static int code(const GridModel& m, int row) { return m.index(row, 0).data().toInt(); }
    static constexpr int kRows = 60;
};

TEST_F(GridWorkstations, AnotherCommitsBetweenEveryPageReadAndTheGridSeesItOnBecomingActive) {
    Database db = testsupport::openDataSet(data);
    auto grid = model(db);
    grid->reload();
    Workstation other({QStringLiteral("serve"), data});
    ASSERT_TRUE(other.waitFor(QStringLiteral("open")));

    QList<int> seen, expected;
    for (int r = 0; r < grid->rowCount(); ++r)
        seen << code(*grid, r);
    QSet<int> deleted;
    // Each round adds one row and reads a page of five, so the reading catches up with the
    // additions and the loop ends.
    for (int step = 0; grid->canFetchMore({}); ++step) {
        const int last = code(*grid, grid->rowCount() - 1);
        // If the grid ends at code 5, row 7 is deleted, and the next page must bring 6, 8, 9, 10
        // and 11. Once the last code is 59 or more, nothing is left ahead to delete.
        if (last + 2 <= kRows) { // ahead of the window: rows equal their codes
            commit(other, QStringLiteral("delete %1").arg(last + 2));
            deleted << last + 2;
        }
        // Codes from 1000 up sort behind the first 60, so a row added during any round still lies
        // ahead and must turn up at the end.
        commit(other, QStringLiteral("add %1").arg(1000 + step));
        expected << 1000 + step;
        grid->fetchMore({});
        ASSERT_LE(grid->rowCount(), 15);
        // Earlier pages may have been dropped from the front, so the new rows cannot be found by
        // their index. They are the ones behind the row that was last before the fetch; the flag
        // is set after the test so that this row is not noted twice.
        bool after = false;
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (after)
                seen << code(*grid, r);
            after = after || code(*grid, r) == last;
        }
    }
    for (int i = kRows; i >= 1; --i)
        if (!deleted.contains(i))
            expected.prepend(i);
    EXPECT_EQ(seen, expected) << "every committed row once, in order, none deleted";

    // Changes inside the window appear when the screen becomes active again.
    const int current = 3;
    const int recno = int(*grid->recnoAt(current));
    const int below = int(*grid->recnoAt(current + 1));
    commit(other, QStringLiteral("set %1 WORKER BOB").arg(recno));
    commit(other, QStringLiteral("delete %1").arg(below));
    // The grid goes on showing what it read until it is told to refresh, although the other
    // workstation's change is already committed.
    EXPECT_EQ(grid->index(current, 1).data().toString(), QStringLiteral("ANN"));
    // Returns where the current record is after the re-read, which need not be the row it was in.
    // A record deleted meanwhile has no row, hence the -1 for the one below.
    const int row = grid->refreshAround(current);
    EXPECT_EQ(grid->recnoAt(row), recno);
    EXPECT_EQ(grid->index(row, 1).data().toString(), QStringLiteral("BOB"));
    EXPECT_EQ(grid->rowOf(below), -1);
    EXPECT_EQ(other.finish(), 0);
}

TEST_F(GridWorkstations, AnEditOfARowChangedOrDeletedElsewhereOverwritesNothingAndSaysSo) {
    struct Case {
        const char* elsewhere;
        bool deleted;
        const char* shownAfter; // the current row's worker once the grid re-read
    } cases[] = {{"set 3 WORKER BOB", false, "BOB"}, {"delete 3", true, "ANN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elsewhere);
        Database db = testsupport::openDataSet(data);
        db.immediate([&] {
            // Puts record 3 back to undeleted and ANN, whatever the case before did to it, so the
            // cases do not depend on their order.
            Table(db, dataSetTable(QStringLiteral("POPWIP"))).recall(3);
            Table(db, dataSetTable(QStringLiteral("POPWIP")))
                .replace(3, {{QStringLiteral("WORKER"), QStringLiteral("ANN")}});
        });
        auto m = model(db);
        testsupport::Fixture fx;
        shell::ui::Grid grid(fx.ctx);
        grid.setModel(m.get());
        grid.show();
        // reload takes a record number and returns its row: record 3 is in row 2, counted from 0.
        // Column 1 is WORKER, the one that can be edited.
        grid.setCurrentCell(m->reload(3), 1);
        ASSERT_EQ(grid.currentRow(), 2);

        Workstation other({QStringLiteral("serve"), data});
        ASSERT_TRUE(other.waitFor(QStringLiteral("open")));
        // Comes after the grid has read ANN and before the editor opens, so the edit starts from a
        // value that is no longer the stored one.
        commit(other, QString::fromLatin1(c.elsewhere));

        // Has to be announced before the keys are sent, since the message comes up while the edit
        // is being committed.
        fx.messages.expect(shell::ui::Grid::staleEditText());
        QTest::keyClick(&grid, Qt::Key_Return);
        auto* editor = grid.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("ZED"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits once the key is handled
        EXPECT_ALL_ANSWERED(fx);

        EXPECT_EQ(other.finish(), 0);
        // Reads the table directly, with its _DELETED column, so that the row can still be
        // examined in the case where it was deleted. ZED must not have reached it in either case.
        const std::optional<Row> stored =
            db.selectOne(QStringLiteral("SELECT WORKER, _DELETED FROM POPWIP WHERE rowid = 3"));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->text(QStringLiteral("WORKER")).trimmed(),
                  QLatin1String(c.deleted ? "ANN" : "BOB"));
        EXPECT_EQ(stored->values.value(QStringLiteral("_DELETED")).toInt(), c.deleted ? 1 : 0);
        // After a deletion the grid moves on to the next record, code 4, whose worker is ANN.
        // After a mere change it stays on code 3 and shows BOB.
        EXPECT_EQ(grid.cellText(grid.currentRow(), 0).toInt(), c.deleted ? 4 : 3);
        EXPECT_EQ(grid.cellText(grid.currentRow(), 1), QLatin1String(c.shownAfter));
        // The closed editor is deleted later, and processEvents does not carry out such deletions.
        // They are run here while the grid and its model still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
