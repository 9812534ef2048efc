// quillon-admin run as a program, as an administrator would run it.
#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store/maintenance/maketables.h"
#include "store/domain/params.h"
#include "store/domain/rates.h"
#include "store/domain/reference.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/store/store_support.h"
#include "tests/support/admin.h"
#include "tests/support/folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

namespace {

using Result = testsupport::AdminRun;

// Each test runs the admin program as a child process on folders below a fresh temporary
// directory, then judges it by exit code, output lines and what is left on disk. The data set
// comes either from the program's own create, which brings it to structure 1.06, or from
// makeDataSet, which builds it in-process and leaves it at 1.00. Tests then shape the data set
// directly, mostly in inner blocks so that their connection is closed before the program opens the
// same container. Tests of refusals take a snapshot of all files before and after, to show that
// nothing was written.
class AdminTest : public ::testing::Test {
protected:
    // Must stay the first member: home and data are built from it in declaration order, and it is
    // destroyed after them, taking the whole tree along.
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME"));
    QString data = tmp.filePath(QStringLiteral("DATA"));

    void SetUp() override {
        // Both folders exist but are empty when a test starts, so create normally meets an
        // existing folder. A test that needs a missing one names another path under tmp.
        QDir().mkpath(home);
        QDir().mkpath(data);
    }

    Result admin(const QStringList& args) {
        // QUILLON_ADMIN has to be a string literal at compile time, because QStringLiteral cannot
        // take a run-time value.
        return testsupport::runAdmin(QStringLiteral(QUILLON_ADMIN), args, home, 60000);
    }

    // Every file under the temporary folder with a digest of its content.
    QStringList snapshot() const { return testsupport::fileDigests(tmp.path()); }

    // A folder whose container is no database.
    QString foreignFolder() {
        const QString foreign = tmp.filePath(QStringLiteral("FOREIGN"));
        QDir().mkpath(foreign);
        QFile f(containerPath(foreign));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // A real SQLite header has a zero byte after these 15 characters. Here the sixteenth byte
        // is an 'x', so the file looks right at a glance but SQLite does not take it for a
        // database.
        f.write(QByteArray("SQLite format 3") + QByteArray(200, 'x'));
        return foreign;
    }

    void makeDataSet() {
        // Builds the tables only, without the upgrade steps, so the structure stays at 1.00. A
        // failed ASSERT here leaves just this helper: the test is marked failed, but its body goes
        // on running.
        ASSERT_EQ(makeTables({data, home, QDate(2024, 3, 11)}, {}), MakeOutcome::Done);
    }
};

TEST_F(AdminTest, CreateBuildsAnUpToDateDataSetAndPrintsEachStep) {
    const Result r = admin({QStringLiteral("create"), data});
    ASSERT_EQ(r.code, 0) << r.err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    ASSERT_GE(r.out.size(), 7);
    EXPECT_EQ(r.out.mid(0, 5),
              (QStringList{"Creating Database", "Creating Tables", "POPPJ: Creating...",
                           "POPPJ: Indexing...", "POPPJ: Done:       0 Records"}));
    EXPECT_TRUE(r.out.contains(QStringLiteral("POPPM: Done:       1 Records")));
    // The last eight lines are one heading, six steps from 1.01 to 1.06 and one closing line. A
    // new structure version changes the heading, adds a step line and moves this window.
    EXPECT_EQ(
        r.out.mid(r.out.size() - 8),
        (QStringList{"Updating Database Structure from 1.00 to 1.06", "Updating structure to: 1.01",
                     "Updating structure to: 1.02", "Updating structure to: 1.03",
                     "Updating structure to: 1.04", "Updating structure to: 1.05",
                     "Updating structure to: 1.06",
                     "Update Completed"}));
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.06"));

    const Result c = admin({QStringLiteral("check"), data});
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.out, QStringList{"ok"});

    // Create has already applied the steps, so upgrade finds nothing to do. That counts as
    // success: exit code 0 and a single line.
    const Result u = admin({QStringLiteral("upgrade"), data});
    EXPECT_EQ(u.code, 0);
    EXPECT_EQ(u.out, QStringList{"Structure version 1.06 is up to date"});
}

TEST_F(AdminTest, CreateMakesAMissingFolderWithItsParents) {
    // None of the three levels exists yet, so create has to make NEW and FIRM before DATA.
    const QString deep = tmp.filePath(QStringLiteral("NEW/FIRM/DATA"));
    const Result r = admin({QStringLiteral("create"), deep});
    ASSERT_EQ(r.code, 0) << r.err.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(testsupport::versionRow(deep), kCurrentVersion);
}

TEST_F(AdminTest, CreateTakesTheDefaultsBesideTheProgram) {
    QDir().mkpath(home + QStringLiteral("/DEFAULTS"));
    {
        // The inner block closes this container before create runs and reads from it. Its one
        // POPACT row is the mark that the test looks for in the new data set.
        Database d = Database::create(containerPath(home + QStringLiteral("/DEFAULTS")));
        createTable(d, dataSetTable(QStringLiteral("POPACT")), kCurrentVersion);
        Table(d, dataSetTable(QStringLiteral("POPACT")))
            .append({{QStringLiteral("CODE"), QStringLiteral("ADMIN")}});
    }
    ASSERT_EQ(admin({QStringLiteral("create"), data}).code, 0);
    Database db = testsupport::openDataSet(data);
    EXPECT_EQ(Table(db, dataSetTable(QStringLiteral("POPACT"))).count(), 1);
}

TEST_F(AdminTest, PackRemovesDeletedRowsAndAStaleMarker) {
    makeDataSet();
    {
        Database db = testsupport::openDataSet(data);
        Table emp(db, dataSetTable(QStringLiteral("POPEMP")));
        // append returns the new row's id, which markDeleted takes. The row stays in the table,
        // only marked, until pack removes it.
        emp.markDeleted(emp.append({{QStringLiteral("CODE"), QStringLiteral("BOB")}}));
    }
    {
        // A workstation that crashed while packing.
        storetest::Holder crashed;
        // Waiting for "locked" makes sure the marker is in place before the process is killed.
        // Killed rather than finished, it has no chance to clear the marker.
        ASSERT_EQ(crashed.start({QStringLiteral("marker"), data}), QStringLiteral("locked"));
        crashed.kill();
    }
    // Without this check the later expectation that the marker is gone would also pass if it had
    // never been left behind.
    ASSERT_TRUE(testsupport::markerPresent(data));
    const Result r = admin({QStringLiteral("pack"), data});
    ASSERT_EQ(r.code, 0) << r.err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("POPEMP: Done:       0 Records")));
    EXPECT_FALSE(testsupport::markerPresent(data));
    Database db = testsupport::openDataSet(data);
    // Plain SQL counts every row still stored, so a row that is merely marked deleted would show
    // up here.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM POPEMP")).toInt(), 0);
}

TEST_F(AdminTest, CheckReportsEachFinding) {
    makeDataSet();
    {
        Database db = testsupport::openDataSet(data);
        db.exec(QStringLiteral("DROP INDEX TAG_POPWIP2"));
    }
    const Result r = admin({QStringLiteral("check"), data});
    EXPECT_EQ(r.code, 1);
    // The whole output is compared, so the dropped index must be the one and only finding, and a
    // finding means exit code 1.
    EXPECT_EQ(r.out, QStringList{"POPWIP: tag POPWIP2 missing"});
}

// A value SQLite kept beyond its declared width, which a copy to a server
// would refuse, is named by check.
TEST_F(AdminTest, CheckNamesAmountsBeyondTheirFieldsWidth) {
    makeDataSet();
    {
        Database db = testsupport::openDataSet(data);
        const qint64 r = Table(db, dataSetTable(QStringLiteral("POPWIP"))).append();
        // SQLite does not enforce a declared width, so the update goes through. NUMERIC(12,2)
        // leaves 12 - 2 = 10 digits before the point, at most 9999999999.99; this value has 11.
        db.exec(QStringLiteral("UPDATE POPWIP SET CHGTOTAL = 19999999999.98 WHERE rowid = ?"), {r});
    }
    const Result r = admin({QStringLiteral("check"), data});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringList{"POPWIP: row 1: CHGTOTAL 19999999999.98 is beyond its "
                                 "NUMERIC(12,2) (at most 9999999999.99)"});
}

// A sound data set at each structure version, as an upgrade stopped after
// that step leaves it, is checked against that version's tables; one whose
// row claims another version is found out.
TEST_F(AdminTest, CheckTakesTheDataSetsOwnStructureVersion) {
    makeDataSet();
    // Each pass checks the data set at step.from and then moves it one step on. The first pass
    // checks 1.00 and leaves 1.01; the last one leaves 1.06, which is checked after the loop.
    for (const UpgradeStep& step : upgradeSteps()) {
        SCOPED_TRACE(step.from.toStdString());
        const Result r = admin({QStringLiteral("check"), data});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, QStringList{"ok"});
        Database db = testsupport::openDataSet(data);
        EXPECT_EQ(testsupport::versionRow(db), step.from);
        // The change and the new version number go into one transaction, so the tables and the
        // version row cannot get out of step if either fails.
        db.immediate([&] {
            step.change(db);
            updateStpm(db, nextVersion(step.from));
        });
    }
    EXPECT_EQ(admin({QStringLiteral("check"), data}).out, QStringList{"ok"});
    // Only the version row goes back; the tables keep their 1.06 form. Check goes by the row, so a
    // column added after 1.02 becomes unexpected.
    updateStpm(data, QStringLiteral("1.02"));
    const Result r = admin({QStringLiteral("check"), data});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("POPINV: unexpected column PAIDAMT")))
        << r.out.join(u'\n').toStdString();
    // The wider postcodes are 1.04's: at 1.03 they are 7 wide.
    updateStpm(data, QStringLiteral("1.03"));
    const Result wide = admin({QStringLiteral("check"), data});
    EXPECT_EQ(wide.code, 1);
    EXPECT_TRUE(wide.out.contains(
        QStringLiteral("POPCLNT.POSTCODE: type CHARACTER(10), expected CHARACTER(7)")))
        << wide.out.join(u'\n').toStdString();
}

TEST_F(AdminTest, UpgradeRaisesAnOlderDataSet) {
    makeDataSet();
    const Result r = admin({QStringLiteral("upgrade"), data});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out, (QStringList{"Updating Database Structure from 1.00 to 1.06",
                                  "Updating structure to: 1.01", "Updating structure to: 1.02",
                                  "Updating structure to: 1.03", "Updating structure to: 1.04",
                                  "Updating structure to: 1.05", "Updating structure to: 1.06",
                                  "Update Completed"}));
    Database db = testsupport::openDataSet(data);
    // The printed steps alone do not prove the result, so the structure is also checked
    // in-process.
    EXPECT_TRUE(checkDataSet(db).isEmpty());
}

TEST_F(AdminTest, RefusedCommandsSayWhyInOneLineAndChangeNothing) {
    const QString plain = tmp.filePath(QStringLiteral("PLAIN"));
    QDir().mkpath(plain);
    const QString foreign = foreignFolder();
    const QString other = tmp.filePath(QStringLiteral("OTHER"));
    QDir().mkpath(other);
    {
        // A database, but not one of ours.
        Database::create(containerPath(other)).exec(QStringLiteral("PRAGMA application_id=7"));
    }
    makeDataSet();
    Database::open(containerPath(data)); // settle any journal files before the snapshot
    {
        Database db = testsupport::openDataSet(data);
        // 9.99 lies beyond the program's 1.06, so from here on the data set counts as newer than
        // the program.
        updateStpm(db, QStringLiteral("9.99"));
    }
    const QString newer = data;

    struct Case {
        QStringList args;
        QString says;
        int code;
    };
    const QString missing = tmp.filePath(QStringLiteral("MISSING"));
    const QString file = tmp.filePath(QStringLiteral("FILE"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Code 1 is for a well-formed command that the folder or its content stops, code 2 for a
    // command line that is itself wrong. The cases with 2 fail on their arguments, whatever state
    // the folder is in.
    const QList<Case> cases{
        {{"pack", missing}, "no such folder", 1},
        {{"create", file}, "not a folder", 1},
        {{"create", file + QStringLiteral("/SUB")}, "cannot create the folder", 1},
        {{"check", plain}, "not a data set", 1},
        {{"upgrade", plain}, "not a data set", 1},
        {{"pack", foreign}, "refused", 1},
        {{"check", foreign}, "refused", 1},
        {{"create", foreign}, "already holds a data set", 1},
        {{"pack", other}, "not a Quillon database", 1},
        {{"upgrade", newer}, "newer than this program", 1},
        {{"pack", newer}, "newer than this program", 1},
        {{"frobnicate", data}, "wrong usage", 2},
        {{"pack"}, "wrong usage", 2},
        {{}, "a command is needed", 2},
        {{"create", ""}, "an empty argument", 2},
        {{"check", "  "}, "an empty argument", 2},
        {{"copy", data, ""}, "an empty argument", 2},
        {{"copy", "", data}, "an empty argument", 2},
    };
    // Taken once all the folders and files are prepared, so any difference at the end comes from
    // the refused commands.
    const QStringList before = snapshot();
    for (const Case& c : cases) {
        const Result r = admin(c.args);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.code, c.code) << what;
        // Has to be an ASSERT: first() on an empty list is not allowed.
        ASSERT_EQ(r.err.size(), 1) << what << ": " << r.err.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(r.err.first().contains(c.says)) << what << ": " << r.err.first().toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
    }
    EXPECT_EQ(snapshot(), before);
}

// Every command that works on the data set named by DIR refuses a DIR that
// names none with the same line: no such folder, a folder without a data set,
// a container that is no database.
TEST_F(AdminTest, EveryCommandOnADataSetRefusesTheSameDirWithTheSameLine) {
    const QString missing = tmp.filePath(QStringLiteral("MISSING"));
    const QString plain = tmp.filePath(QStringLiteral("PLAIN"));
    QDir().mkpath(plain);
    const QString foreign = foreignFolder();
    const QString out = tmp.filePath(QStringLiteral("OUT"));
    QDir().mkpath(out);
    const QString sheet = tmp.filePath(QStringLiteral("clients.csv"));
    {
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Code,Name\nABLE,Able Ltd\n");
    }
    // Apart from the folder, the arguments are meant to be in order: the sheet and the OUT folder
    // really exist. The refusal should then be about DIR and nothing else.
    const QList<QStringList> commands{
        {"check"},
        {"pack"},
        {"upgrade"},
        {"backup", "--to", out},
        {"restore", "--from", out},
        {"export", "clients", "--format", "csv"},
        {"report", "ALLWIP", "--pdf", QDir(out).filePath("x.pdf")},
        {"einvoice", "--invoice", "1", "--format", "cii"},
        {"payment", "--invoice", "1", "--amount", "1", "--date", "2024-01-02"},
        {"credit-note", "--invoice", "1"},
        {"import", "clients", "--from", sheet},
    };
    const QStringList before = snapshot();
    for (const QString& dir : {missing, plain, foreign}) {
        QString first;
        for (const QStringList& c : commands) {
            // DIR goes in right after the command name: {"backup", "--to", out} becomes backup DIR
            // --to OUT.
            const Result r = admin(QStringList{c.first(), dir} + c.mid(1));
            const std::string what = (c.first() + QLatin1Char(' ') + dir).toStdString();
            EXPECT_EQ(r.code, 1) << what;
            ASSERT_EQ(r.err.size(), 1) << what << ": " << r.errors().toStdString();
            // The first command's line sets the standard for the others. It starts empty for each
            // folder, since the wording may differ between folders but not between commands.
            if (first.isEmpty())
                first = r.err.first();
            EXPECT_EQ(r.err.first(), first) << what;
        }
        EXPECT_TRUE(first.startsWith(QStringLiteral("quillon-admin: ") + dir))
            << first.toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(AdminTest, RefusedWhileAnotherWorkstationIsInTheDataSet) {
    makeDataSet();
    for (const char* mode : {"use-shared", "marker"}) {
        storetest::Holder other;
        // The other process reports "locked" once it holds the data set, so the commands below
        // cannot run too early.
        ASSERT_EQ(other.start({QLatin1String(mode), data}), QStringLiteral("locked"));
        for (const char* command : {"pack", "upgrade"}) {
            const Result r = admin({QLatin1String(command), data});
            EXPECT_EQ(r.code, 1) << mode << " " << command;
            ASSERT_EQ(r.err.size(), 1);
            EXPECT_TRUE(r.err.first().contains(QStringLiteral("another workstation")))
                << r.err.first().toStdString();
        }
        // Ends this holder before the next mode starts, so that each mode is tried on its own.
        other.finish();
    }
    // Still 1.00, so neither refused upgrade took a step. The missing marker shows that the
    // refused commands left none behind either.
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.00"));
    EXPECT_FALSE(testsupport::markerPresent(data));
}

// rates: set, list, end and the export, each refusal one line that changes
// nothing.
TEST_F(AdminTest, RatesAreSetListedAndEnded) {
    ASSERT_EQ(admin({QStringLiteral("create"), data}).code, 0);
    {
        Database db = testsupport::openDataSet(data);
        addClient(db, QStringLiteral("ACME"), QStringLiteral("Acme"));
        addActivity(db, QStringLiteral("TRAVL"), QStringLiteral("Travel"), true);
    }
    const auto run = [&](const char* line) {
        // The line is split at every single space, so an argument cannot contain one, and a
        // doubled space would pass an empty argument.
        return admin(QStringList{QStringLiteral("rates"), data} +
                     QString::fromLatin1(line).split(QLatin1Char(' ')));
    };
    Result r = run("set --client ACME --from 2027-01-01 --rate 120");
    ASSERT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
    EXPECT_EQ(r.out, QStringList{"Rate set: 120.00 an hour: agreed with ACME from 01/01/2027"});
    // Dates are also taken day first: 01/02/2027 is 1 February, listed below as 2027-02-01. The
    // rate 60.5 comes back as 60.50.
    ASSERT_EQ(run("set --client ACME --activity TRAVL --from 01/02/2027 --rate 60.5").code, 0);
    EXPECT_EQ(run("end --client ACME --from 2027-01-01 --until 2027-03-01").out,
              QStringList{"Rate ended from 2027-03-01: 120.00 an hour: agreed with ACME from "
                          "01/01/2027"});
    EXPECT_EQ(run("list").out,
              (QStringList{"ACME     -     -        2027-01-01 2027-03-01        120.00",
                           "ACME     TRAVL -        2027-02-01 -                  60.50"}));
    EXPECT_EQ(run("list --activity TRAVL").out.size(), 1);
    const Result csv = admin({QStringLiteral("export"), data, QStringLiteral("rates"),
                              QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(csv.code, 0);
    // value() gives an empty string if there are fewer than three lines, so a short export fails
    // the comparison instead of crashing. trimmed() drops a line ending left on the row.
    EXPECT_EQ(csv.out.value(2).trimmed(), QStringLiteral("ACME,TRAVL,,01/02/2027,,60.50"));

    const QStringList before = snapshot();
    struct Refusal {
        const char* line;
        int code;
        const char* err;
    };
    // As above, 2 means the arguments cannot be used and 1 that the request was understood but
    // refused. An end equal to the start is refused too: it has to be later.
    const Refusal refusals[] = {
        {"set --client NOPE --from 2027-01-01 --rate 1", 1, "No client NOPE on file"},
        {"set --employee ANN --from 2027-01-01 --rate 1", 1, "A rate for an employee needs a client"},
        {"set --client ACME --from 2027-01-01 --rate -1", 2, "--rate -1 is not an amount"},
        {"set --client ACME --rate 1", 2, "rates set needs --from"},
        {"end --client ACME --from 2027-01-01 --until 2027-01-01", 1, "must end after"},
        {"end --client ACME --from 2026-01-01 --until 2027-01-01", 1, "no such rate"},
        {"frob", 2, "frob is none of list, set, end"},
    };
    for (const Refusal& f : refusals) {
        SCOPED_TRACE(f.line);
        const Result bad = run(f.line);
        EXPECT_EQ(bad.code, f.code);
        ASSERT_EQ(bad.err.size(), 1);
        EXPECT_TRUE(bad.err.first().contains(QLatin1String(f.err))) << bad.err.first().toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(AdminTest, HelpDescribesEveryCommand) {
    const Result r = admin({QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    const QString text = r.out.join(QLatin1Char('\n'));
    for (const char* c :
         {"create DIR", "pack DIR", "upgrade DIR", "check DIR", "copy SOURCE DESTINATION",
          "rates DIR list"})
        EXPECT_TRUE(text.contains(QLatin1String(c))) << c;
}

} // namespace
