// Several workstations on one data folder, each a process of its own, and
// workstations that crash in the middle of their work.
#include "store/dataset.h"
#include "store/datasetlist.h"
#include "store/locks.h"
#include "store/maketables.h"
#include "store/schema.h"
#include "store/tables.h"
#include "store/upgrade.h"
#include "tests/support/child.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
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
    explicit Workstation(const QStringList& args) {
        EXPECT_TRUE(start(QStringLiteral(STORE_WORKSTATION), args));
    }
    // SIGKILL: nothing of its own is cleaned up, as in a crash or power cut.
    void crash() { kill(); }
};

int refusedAs(MakeOutcome o) {
    return 10 + static_cast<int>(o);
}
int refusedAs(UpgradeOutcome o) {
    return 10 + static_cast<int>(o);
}

class Workstations : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));

    void SetUp() override {
        QDir().mkpath(data);
        ASSERT_EQ(makeTables({data, tmp.filePath(QStringLiteral("HOME/")), QDate(2024, 3, 11)}, {}),
                  MakeOutcome::Done);
    }

    qint64 count(const QString& table, bool withDeleted = false) {
        Database db = openDataSet(data);
        if (withDeleted)
            return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
        return Table(db, dataSetTable(table)).count();
    }

    void expectSound() {
        Database db = openDataSet(data);
        EXPECT_EQ(integrityProblems(db), QStringList{});
        EXPECT_EQ(checkSchema(db, dataSetTables(), kFirstVersion), QStringList{});
    }

    // Every time entry is whole: its comment names its own code.
    void expectEntriesWhole() {
        Database db = openDataSet(data);
        for (const Row& r : Table(db, dataSetTable(QStringLiteral("POPWIP"))).rows()) {
            const QString code = r.text(QStringLiteral("CODE")).trimmed();
            ASSERT_EQ(r.text(QStringLiteral("COMMENTS")), QStringLiteral("entry ") + code);
            ASSERT_EQ(r.values.value(QStringLiteral("REFTIME")).toLongLong(), 9000);
        }
    }
};

TEST_F(Workstations, SecondWorkstationIsRefusedWhileTheFirstHoldsTheMarker) {
    Workstation first({QStringLiteral("pack"), data, QStringLiteral("POPWIP")});
    ASSERT_TRUE(first.waitFor(QStringLiteral("blocked")));
    for (const char* command : {"pack", "upgrade"}) {
        Workstation second({QLatin1String(command), data});
        EXPECT_EQ(second.finish(), 10 + 1) << command << ": refused because of the marker";
    }
    EXPECT_FALSE(removeStaleMarker(data)) << "a held marker stays";
    EXPECT_EQ(first.finish(), 0);
    EXPECT_FALSE(markerPresent(data));
}

TEST_F(Workstations, MarkerOfAKilledWorkstationIsRemovedSilentlyAtTheNextOpening) {
    Workstation first({QStringLiteral("pack"), data, QStringLiteral("POPPM")});
    ASSERT_TRUE(first.waitFor(QStringLiteral("blocked")));
    first.crash();
    ASSERT_TRUE(markerPresent(data));
    EXPECT_TRUE(removeStaleMarker(data));
    EXPECT_FALSE(markerPresent(data));
    Workstation again({QStringLiteral("pack"), data});
    EXPECT_EQ(again.finish(), 0);
}

TEST_F(Workstations, PackAndUpgradeAreRefusedWhileAnotherHasTheDataSetOpen) {
    Workstation user({QStringLiteral("open"), data});
    ASSERT_TRUE(user.waitFor(QStringLiteral("open")));
    Workstation pack({QStringLiteral("pack"), data});
    EXPECT_EQ(pack.finish(), refusedAs(MakeOutcome::InUse));
    Workstation upgrade({QStringLiteral("upgrade"), data});
    EXPECT_EQ(upgrade.finish(), refusedAs(UpgradeOutcome::InUse));
    EXPECT_EQ(versionRow(data), QStringLiteral("1.00"));
    EXPECT_FALSE(markerPresent(data));
    EXPECT_EQ(user.finish(), 0) << "the workstation in the data set is not disturbed";
}

TEST_F(Workstations, EightWorkstationsAppendingAtOnceLoseNothingAndShareNoCode) {
    constexpr int kStations = 8;
    constexpr int kEach = 500;
    std::vector<std::unique_ptr<Workstation>> stations;
    for (int i = 0; i < kStations; ++i)
        stations.push_back(std::make_unique<Workstation>(
            QStringList{QStringLiteral("append"), data, QString::number(kEach)}));
    for (auto& s : stations) {
        EXPECT_TRUE(s->waitFor(QStringLiteral("appended"), 240000));
        EXPECT_EQ(s->finish(), 0);
        // How often a workstation waited out the busy timeout and tried again.
        std::cout << s->proc.readAllStandardError().toStdString();
    }

    Database db = openDataSet(data);
    const QList<Row> rows = Table(db, dataSetTable(QStringLiteral("POPWIP"))).rows();
    ASSERT_EQ(rows.size(), kStations * kEach);
    QSet<QString> codes;
    QHash<QString, int> perStation;
    for (const Row& r : rows) {
        codes.insert(r.text(QStringLiteral("CODE")));
        ++perStation[r.text(QStringLiteral("CLIENT"))];
    }
    EXPECT_EQ(codes.size(), kStations * kEach) << "every code unique";
    EXPECT_TRUE(codes.contains(QStringLiteral("      4000")));
    EXPECT_EQ(perStation.size(), kStations);
    for (int n : perStation)
        EXPECT_EQ(n, kEach);
}

TEST_F(Workstations, CrashInsideALargeTransactionLeavesNoRow) {
    Workstation w({QStringLiteral("bigtx"), data, QStringLiteral("20000")});
    ASSERT_TRUE(w.waitFor(QStringLiteral("inside")));
    w.crash();
    EXPECT_EQ(count(QStringLiteral("POPWIP"), true), 0);
    expectSound();
}

TEST_F(Workstations, CrashInsideAPackLeavesTheDataSetAsItWas) {
    Workstation fill({QStringLiteral("fill"), data, QStringLiteral("1000")});
    ASSERT_EQ(fill.finish(), 0);
    {
        // Old invoice lines that the pack purges.
        Database db = openDataSet(data);
        Table lines(db, dataSetTable(QStringLiteral("POPINVD")));
        for (int i = 0; i < 10; ++i)
            lines.append({{QStringLiteral("CODE"), QString::number(5000 + i).rightJustified(10)},
                          {QStringLiteral("REFDATE"), QDate(2001, 1, 1)}});
    }
    Workstation pack({QStringLiteral("pack"), data, QStringLiteral("POPINVD")});
    ASSERT_TRUE(pack.waitFor(QStringLiteral("blocked")));
    pack.crash();

    // The packed copy was never put in place: every table is as it was.
    EXPECT_EQ(count(QStringLiteral("POPWIP"), true), 1000);
    EXPECT_EQ(count(QStringLiteral("POPINVD")), 10);
    expectSound();
    expectEntriesWhole();
    // The next pack clears what the killed one left and finishes.
    ASSERT_TRUE(removeStaleMarker(data));
    Workstation again({QStringLiteral("pack"), data});
    EXPECT_EQ(again.finish(), 0);
    EXPECT_EQ(count(QStringLiteral("POPWIP"), true), 900);
    EXPECT_EQ(count(QStringLiteral("POPINVD")), 0);
    EXPECT_EQ(QDir(data).entryList(QDir::Files).filter(QStringLiteral(".pack")), QStringList{});
    expectSound();
}

TEST_F(Workstations, CrashAtAnyMomentOfALargePackLosesNoRow) {
    Workstation fill({QStringLiteral("fill"), data, QStringLiteral("100000")});
    ASSERT_EQ(fill.finish(), 0);
    for (int delayMs : {0, 40, 150}) {
        Workstation pack({QStringLiteral("pack"), data});
        ASSERT_TRUE(pack.waitFor(QStringLiteral("POPWIP: Packing...")));
        QThread::msleep(delayMs);
        pack.crash();
        removeStaleMarker(data);
        const qint64 all = count(QStringLiteral("POPWIP"), true);
        EXPECT_TRUE(all == 100000 || all == 90000) << all;
        EXPECT_EQ(count(QStringLiteral("POPWIP")), 90000);
        expectSound();
    }
    expectEntriesWhole();
}

TEST_F(Workstations, CrashInsideAnUpgradeStepLeavesTheVersionAndResumes) {
    Workstation w({QStringLiteral("upgrade"), data, QStringLiteral("block")});
    ASSERT_TRUE(w.waitFor(QStringLiteral("blocked")));
    w.crash();
    {
        Database db = openDataSet(data);
        EXPECT_EQ(versionRow(db), QStringLiteral("1.00"));
        EXPECT_FALSE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("STOPPED")));
        EXPECT_EQ(integrityProblems(db), QStringList{});
    }
    ASSERT_TRUE(removeStaleMarker(data));
    Workstation again({QStringLiteral("upgrade"), data});
    EXPECT_EQ(again.finish(), 0);
    Database db = openDataSet(data);
    EXPECT_EQ(versionRow(db), QStringLiteral("1.01"));
    EXPECT_EQ(checkDataSet(db), QStringList{});
}

// A number change killed at random moments: the tables hold the old number
// or the new one, never a mix; the folder has moved only after the tables
// were changed; the list entry names the old folder or the new one.
TEST_F(Workstations, NumberChangeKilledAtRandomMomentsIsWholeOrNotDone) {
    const QString list = tmp.filePath(QStringLiteral("LIST/"));
    QDir().mkpath(list);
    const DataSetList entries(list);
    ASSERT_TRUE(entries.create());
    QString folder = tmp.filePath(QStringLiteral("SETS/AB01/"));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("SETS"))));
    ASSERT_TRUE(QDir().rename(data.chopped(1), folder.chopped(1)));
    {
        Database db = openDataSet(folder);
        db.immediate([&] {
            Table(db, dataSetTable(QStringLiteral("POPPJ")))
                .append({{QStringLiteral("PROJECTNO"), QStringLiteral("AB01")}});
            // Enough rows that the change takes a while.
            db.exec(QStringLiteral("CREATE TABLE JOBS (JOBNO CHARACTER(10), N INTEGER)"));
            db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                   "n WHERE i < 300000) INSERT INTO JOBS SELECT 'AB01', i FROM n"));
        });
    }
    entries.add(QStringLiteral("ACME"), folder);

    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> delay(0, 600);
    QString number = QStringLiteral("AB01");
    for (int round = 0; round < 8; ++round) {
        const QString next =
            number == QLatin1String("AB01") ? QStringLiteral("CD02") : QStringLiteral("AB01");
        const QString target = tmp.filePath(QStringLiteral("SETS/%1/").arg(next));
        Workstation w({QStringLiteral("renumber"), folder, next, target, list});
        ASSERT_TRUE(w.waitFor(QStringLiteral("started")));
        QThread::msleep(delay(rng));
        w.crash();

        const bool moved = QFileInfo(target + QStringLiteral("Quillon.DBC")).isFile();
        ASSERT_NE(moved, QFileInfo(folder + QStringLiteral("Quillon.DBC")).isFile())
            << "the data set is in exactly one folder";
        const QString here = moved ? target : folder;
        removeStaleMarker(here);
        QSet<QString> numbers;
        {
            Database db = openDataSet(here);
            EXPECT_EQ(integrityProblems(db), QStringList{});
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
        if (!moved) {
            EXPECT_EQ(listed, folder);
        }
        // The next round starts from where this one left the data set.
        if (moved && listed != target)
            entries.repoint(folder, target);
        folder = here;
        number = now;
    }
}

} // namespace
