/*
 * Runs makeTables on a temporary data folder and checks its outcome, the texts it reports and the
 * data set it leaves. One entry point serves several cases: an empty folder gets a new data set,
 * an existing one is packed, and a missing table is recreated, with rows from a DEFAULTS container
 * where there is one. Many tests call run() to create, change the tables in an inner block, and
 * run again; the block closes the database before the second run starts. run() empties and refills
 * shown, so the texts checked belong to the latest run.
 */
#include "store/maintenance/maketables.h"

#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store/domain/params.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/store/store_support.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

namespace {

struct Shown {
    QString box;
    QString text;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Shown; without it a failed comparison would print raw bytes.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.box.toStdString() << ": " << s.text.toStdString();
}

class MakeTablesTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // The paths keep their trailing slash, since names such as DEFAULTS are appended directly, and
    // they need tmp to be declared first. run() and open() read data when called, so a test can
    // point it elsewhere.
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    QString home = tmp.filePath(QStringLiteral("HOME/"));
    QList<Shown> shown;

    void SetUp() override {
        QDir().mkpath(data);
        QDir().mkpath(home);
    }

    // The fixed default date keeps the purge by age independent of the clock; the purge tests pass
    // a later day to make their rows old enough.
    MakeOutcome run(const QDate& today = QDate(2024, 3, 11)) {
        shown.clear();
        return makeTables({data, home, today}, [this](const QString& box, const QString& text) {
            if (!text.isEmpty())
                shown.append({box, text});
        });
    }

    QStringList textsOf(const QString& box) const {
        QStringList out;
        for (const Shown& s : shown)
            if (s.box == box)
                out << s.text;
        return out;
    }

    Database open() { return testsupport::openDataSet(data); }
    // Asks SQLite's own catalogue, so it also finds indexes that the store's schema does not
    // describe.
    static bool hasIndexNamed(const Database& db, const QString& name) {
        return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                        "AND name = ?"),
                         {name})
                   .toInt() == 1;
    }

    // The DEFAULTS container beside the program, with the tables given.
    Database defaults(const QStringList& tables, const QString& version = kCurrentVersion) {
        // Tables are created at the current version unless told otherwise, so the defaults can
        // have fields that a new data set lacks. The open database is returned for adding rows;
        // callers let it go out of scope before run() reads the container.
        QDir().mkpath(home + QStringLiteral("DEFAULTS"));
        Database db = Database::create(containerPath(home + QStringLiteral("DEFAULTS")));
        for (const QString& t : tables)
            createTable(db, dataSetTable(t), version);
        return db;
    }
};

// Builds a parameter row for POPPM. In the tests below, designator 0 with code -1 is the version
// row, the one versionRow() reads back.
Values pm(const char* designator, const char* code, const char* descrip) {
    return {{QStringLiteral("DESIGNATOR"), QLatin1String(designator)},
            {QStringLiteral("CODE"), QLatin1String(code)},
            {QStringLiteral("DESCRIP"), QLatin1String(descrip)}};
}

TEST_F(MakeTablesTest, NewDataSetShowsEveryTextInOrderAndStartsAtFirstVersion) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    const QString done0 = QStringLiteral("Done:       0 Records");
    // POPPM is the one table of a new data set that ends with a record: the version row, written
    // even when there are no defaults.
    const QString done1 = QStringLiteral("Done:       1 Records");
    // The list is compared whole, so a text that is added, dropped or moved fails the test. The
    // wording differs by table: some report Creating and Indexing, others just their name before
    // the count.
    const QList<Shown> expected{
        {"Message", "Creating Database"},
        {"Message", "Creating Tables"},
        {"POPPJ", "Creating..."},
        {"POPPJ", "Indexing..."},
        {"POPPJ", done0},
        {"POPPM", "Creating..."},
        {"POPPM", "Indexing POPPM..."},
        {"POPPM", done1},
        {"POPACT", "Creating..."},
        {"POPACT", "Indexing..."},
        {"POPACT", done0},
        {"POPINV", "POPINV..."},
        {"POPINV", done0},
        {"POPHOL", "Creating..."},
        {"POPHOL", "Indexing..."},
        {"POPHOL", done0},
        {"POPCLNT", "POPCLNT..."},
        {"POPCLNT", done0},
        {"POPEMP", "POPEMP..."},
        {"POPEMP", done0},
        {"POPWIP", "POPWIP..."},
        {"POPWIP", done0},
        {"POPINVD", "POPINVD..."},
        {"POPINVD", done0},
    };
    EXPECT_EQ(shown, expected);

    Database db = open();
    EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.00"));
    EXPECT_FALSE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("STOPPED")));
    EXPECT_TRUE(checkSchema(db, dataSetTables(), kFirstVersion).isEmpty())
        << checkSchema(db, dataSetTables(), kFirstVersion).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(testsupport::markerPresent(data));
    EXPECT_FALSE(QFile::exists(containerPath(data) + QStringLiteral(".new")));
}

// The number is right-aligned in eight columns: 125 gets five leading spaces, and 12345678 fills
// the field so that no space follows the colon.
TEST_F(MakeTablesTest, DoneTextRightAlignsTheCount) {
    EXPECT_EQ(doneText(125), QStringLiteral("Done:     125 Records"));
    EXPECT_EQ(doneText(12345678), QStringLiteral("Done:12345678 Records"));
}

TEST_F(MakeTablesTest, PackPurgesOldInvoiceDataAndRemovesDeletedRowsForGood) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    {
        Database db = open();
        Table inv(db, dataSetTable(QStringLiteral("POPINV")));
        auto header = [&](const char* code, QDate d) {
            return inv.append(
                {{QStringLiteral("CODE"), QLatin1String(code)}, {QStringLiteral("REFDATE"), d}});
        };
        // Codes are text right-justified to ten characters. Counted back from 1 January 2030, the
        // day of the second run, 2 January 2024 is 2191 days ago and is purged, while 3 January is
        // 2190 days ago, six times 365, and stays.
        header("         1", QDate(2024, 1, 2)); // the last day purged
        header("         2", QDate(2024, 1, 3)); // the first day kept
        header("         3", QDate());           // no date: kept
        Table lines(db, dataSetTable(QStringLiteral("POPINVD")));
        // A line is judged by its own work date, not by its invoice's.
        lines.append({{QStringLiteral("CODE"), QStringLiteral("         7")},
                      {QStringLiteral("INVOICENO"), QStringLiteral("         2")},
                      {QStringLiteral("REFDATE"), QDate(2024, 1, 2)}});
        lines.append({{QStringLiteral("CODE"), QStringLiteral("         8")},
                      {QStringLiteral("INVOICENO"), QStringLiteral("         2")},
                      {QStringLiteral("REFDATE"), QDate(2024, 1, 3)}});
        Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
        wip.append({{QStringLiteral("CODE"), QStringLiteral("         9")}});
        wip.markDeleted(wip.append({{QStringLiteral("CODE"), QStringLiteral("        10")}}));
        Table hol(db, dataSetTable(QStringLiteral("POPHOL")));
        hol.append({{QStringLiteral("HDATE"), QDate(2029, 12, 25)}});
        hol.append({}); // a free slot, not a deleted row
    }
    ASSERT_EQ(run(QDate(2030, 1, 1)), MakeOutcome::Done);

    EXPECT_EQ(textsOf(QStringLiteral("Message")), QStringList{});
    EXPECT_EQ(textsOf(QStringLiteral("POPINV")),
              (QStringList{"Deleting...", "Packing...", "Done:       2 Records"}));
    EXPECT_EQ(textsOf(QStringLiteral("POPPM")),
              (QStringList{"Packing...", "Indexing POPPM...", "Done:       1 Records"}));
    // The count of 2 includes the free slot: an empty row that is not marked deleted survives the
    // pack.
    EXPECT_EQ(textsOf(QStringLiteral("POPHOL")),
              (QStringList{"Packing...", "Indexing...", "Done:       2 Records"}));
    EXPECT_EQ(textsOf(QStringLiteral("POPCLNT")), QStringList{"Done:       0 Records"});
    EXPECT_EQ(textsOf(QStringLiteral("POPWIP")),
              (QStringList{"Packing...", "Done:       1 Records"}));

    Database db = open();
    QStringList headers;
    for (const Row& r :
         Table(db, dataSetTable(QStringLiteral("POPINV"))).rows(QStringLiteral("POPINV1")))
        headers << r.text(QStringLiteral("CODE")).trimmed();
    EXPECT_EQ(headers, (QStringList{"2", "3"}));
    QStringList lines;
    for (const Row& r : Table(db, dataSetTable(QStringLiteral("POPINVD"))).rows())
        lines << r.text(QStringLiteral("CODE")).trimmed();
    EXPECT_EQ(lines, QStringList{"8"});
    // Gone for good: nothing deleted is left; the rows kept keep their record
    // numbers (nothing relies on renumbering, and their order stays).
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM POPWIP")).toInt(), 1);
    // The headers were appended to an empty table as records 1, 2 and 3. Record 1 is purged, and
    // the others do not move up to 1 and 2.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(rowid) FROM POPINV")).toString(),
              QStringLiteral("2,3"));
    EXPECT_TRUE(checkSchema(db, dataSetTables(), kFirstVersion).isEmpty());
}

// Payments go with their invoice: a pack that purges an invoice leaves none
// of its payments behind for a later invoice of that number to inherit.
TEST_F(MakeTablesTest, PackPurgesThePaymentsOfTheInvoicesItPurges) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    {
        Database db = open();
        // A data set made by run() is at the first version, which has no payments table; the
        // upgrade steps add POPPAY.
        applyUpgradeSteps(db, kFirstVersion, {});
        Table inv(db, dataSetTable(QStringLiteral("POPINV")));
        inv.append({{QStringLiteral("CODE"), QStringLiteral("         1")},
                    {QStringLiteral("REFDATE"), QDate(2024, 1, 2)}}); // purged
        inv.append({{QStringLiteral("CODE"), QStringLiteral("         2")},
                    {QStringLiteral("REFDATE"), QDate(2024, 1, 3)}});
        inv.markDeleted(inv.append({{QStringLiteral("CODE"), QStringLiteral("         3")},
                                    {QStringLiteral("REFDATE"), QDate(2029, 5, 1)}}));
        Table pay(db, dataSetTable(QStringLiteral("POPPAY")));
        // Invoice 1 goes by its date, 3 because it is marked deleted, and 4 never had a row in
        // POPINV; 2 stays. The payments have the same recent date, so nothing but the invoice can
        // decide which of them go, and the two for invoice 2 are left.
        for (const char* invoice : {"         1", "         2", "         2", "         3",
                                    "         4"})
            pay.append({{QStringLiteral("INVOICE"), QLatin1String(invoice)},
                        {QStringLiteral("PAYDATE"), QDate(2029, 6, 1)},
                        {QStringLiteral("AMOUNT"), 10}});
    }
    ASSERT_EQ(run(QDate(2030, 1, 1)), MakeOutcome::Done);
    Database db = open();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(trim(INVOICE)) FROM POPPAY")).toString(),
              QStringLiteral("2,2"));
    EXPECT_TRUE(checkSchema(db, dataSetTables(), kCurrentVersion).isEmpty());
}

TEST_F(MakeTablesTest, MissingTableIsRecreatedFromDefaultsWithoutTouchingOthers) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    {
        Database db = open();
        Table(db, dataSetTable(QStringLiteral("POPEMP")))
            .append({{QStringLiteral("CODE"), QStringLiteral("ANN")}});
        db.exec(QStringLiteral("DROP TABLE POPHOL"));
        Database d = defaults({QStringLiteral("POPHOL")});
        Table(d, dataSetTable(QStringLiteral("POPHOL")))
            .append({{QStringLiteral("HDATE"), QDate(2024, 12, 25)}});
    }
    ASSERT_EQ(run(), MakeOutcome::Done);
    // Creating instead of Packing shows that the table was built anew, and the count of 1 is the
    // holiday taken from the defaults.
    EXPECT_EQ(textsOf(QStringLiteral("POPHOL")),
              (QStringList{"Creating...", "Indexing...", "Done:       1 Records"}));
    Database db = open();
    EXPECT_EQ(Table(db, dataSetTable(QStringLiteral("POPEMP"))).count(), 1);
    EXPECT_TRUE(Table(db, dataSetTable(QStringLiteral("POPHOL")))
                    .seek(QStringLiteral("POPHOL"), {QDate(2024, 12, 25)}));
    EXPECT_TRUE(hasTag(db, QStringLiteral("POPHOL")));
}

// A table missing from an upgraded data set has to be built at that set's version. Built at the
// first version it would lack STOPPED, and checkSchema would report the difference.
TEST_F(MakeTablesTest, RecreatedClientTableOfAnUpgradedDataSetKeepsTheNewerFields) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    {
        Database db = open();
        applyUpgradeSteps(db, QStringLiteral("1.00"), {});
        db.exec(QStringLiteral("DROP TABLE POPCLNT"));
    }
    ASSERT_EQ(run(), MakeOutcome::Done);
    Database db = open();
    EXPECT_TRUE(checkSchema(db, dataSetTables(), kCurrentVersion).isEmpty())
        << checkSchema(db, dataSetTables(), kCurrentVersion).join(QLatin1Char('\n')).toStdString();
}

TEST_F(MakeTablesTest, DefaultRowsAreCopiedAndTheVersionRowIsReset) {
    {
        // These tables are made at the current version, so POPCLNT has the STOPPED field here that
        // the client table of a new data set lacks.
        Database d = defaults({"POPPM", "POPACT", "POPCLNT"});
        Table p(d, dataSetTable(QStringLiteral("POPPM")));
        p.append(pm("0", "-2", "SUN,SAT,"));
        // The defaults claim version 1.01, but the new tables are laid out as 1.00. Copied
        // unchanged, this row would give the data set a version that its tables do not have.
        p.append(pm("0", "-1", "1.01"));
        Table(d, dataSetTable(QStringLiteral("POPACT")))
            .append({{QStringLiteral("CODE"), QStringLiteral("ADMIN")},
                     {QStringLiteral("CHARGEABLE"), true}});
        Table(d, dataSetTable(QStringLiteral("POPCLNT")))
            .append({{QStringLiteral("CODE"), QStringLiteral("ACME")},
                     {QStringLiteral("STOPPED"), true}});
    }
    ASSERT_EQ(run(), MakeOutcome::Done);
    EXPECT_EQ(textsOf(QStringLiteral("POPPM")).last(), QStringLiteral("Done:       2 Records"));
    Database db = open();
    EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.00"));
    Table p(db, dataSetTable(QStringLiteral("POPPM")));
    EXPECT_EQ(
        p.seek(QStringLiteral("POPPM"), {"0", "-2"})->text(QStringLiteral("DESCRIP")).trimmed(),
        QStringLiteral("SUN,SAT,"));
    const auto act =
        Table(db, dataSetTable(QStringLiteral("POPACT"))).seek(QStringLiteral("POPACT"), {"ADMIN"});
    ASSERT_TRUE(act);
    EXPECT_TRUE(act->values.value(QStringLiteral("CHARGEABLE")).toBool());
    // The client table is created as "1.00": the default's STOPPED is dropped.
    EXPECT_EQ(Table(db, dataSetTable(QStringLiteral("POPCLNT"))).count(), 1);
    EXPECT_FALSE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("STOPPED")));
}

// With no defaults for POPPM the run writes a version row itself, but a defaults table without one
// is taken as it is. The count of 1 is the DT row.
TEST_F(MakeTablesTest, DefaultParametersWithoutVersionRowLeaveNone) {
    {
        Database d = defaults({"POPPM"});
        Table(d, dataSetTable(QStringLiteral("POPPM"))).append(pm("0", "DT", "US"));
    }
    ASSERT_EQ(run(), MakeOutcome::Done);
    Database db = open();
    EXPECT_EQ(testsupport::versionRow(db), std::nullopt);
    EXPECT_EQ(Table(db, dataSetTable(QStringLiteral("POPPM"))).count(), 1);
}

TEST_F(MakeTablesTest, RefusalsChangeNothing) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    const auto rowsNow = [&] {
        Database db = open();
        return db.scalar(QStringLiteral("SELECT count(*) FROM POPPM")).toInt();
    };
    {
        Database db = open();
        Table(db, dataSetTable(QStringLiteral("POPPM")))
            .markDeleted(Table(db, dataSetTable(QStringLiteral("POPPM"))).append(pm("0", "X", "")));
    }
    // The version row and one row marked deleted, both seen by the plain SQL count. A pack would
    // remove the second and leave 1, so a count still at 2 proves that no pack took place.
    ASSERT_EQ(rowsNow(), 2);

    // Another workstation at work holds the marker.
    {
        storetest::Holder marker;
        ASSERT_EQ(marker.start({QStringLiteral("marker"), data}), QStringLiteral("locked"));
        EXPECT_EQ(run(), MakeOutcome::MarkerPresent);
        EXPECT_TRUE(shown.isEmpty());
        // Has to end here, or the next run would stop at the marker and not reach the use lock.
        marker.finish();
    }
    // Another workstation has the data set open.
    {
        storetest::Holder user;
        ASSERT_EQ(user.start({QStringLiteral("use-shared"), data}), QStringLiteral("locked"));
        EXPECT_EQ(run(), MakeOutcome::InUse);
        EXPECT_FALSE(testsupport::markerPresent(data)) << "the marker is let go again";
    }
    EXPECT_EQ(rowsNow(), 2);

    // A folder in which no marker can be made.
    data = tmp.filePath(QStringLiteral("NOWHERE/"));
    // run() reads data anew, so it now works on a folder that was never made. The refusal must not
    // create it.
    EXPECT_EQ(run(), MakeOutcome::MarkerNotCreatable);
    EXPECT_FALSE(QDir(data).exists());
}

TEST_F(MakeTablesTest, NewerDataSetIsNotPacked) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    {
        Database db = open();
        applyUpgradeSteps(db, QStringLiteral("1.00"), {});
        updateStpm(db, QStringLiteral("9.99"));
    }
    // A data set that is too new is reported by an exception and not by a MakeOutcome, so the
    // marker has to be let go while the exception unwinds.
    EXPECT_THROW(run(), Error);
    EXPECT_FALSE(testsupport::markerPresent(data));
}

TEST_F(MakeTablesTest, UnreadableDefaultsAreAnError) {
    QDir().mkpath(home + QStringLiteral("DEFAULTS"));
    QFile f(containerPath(home + QStringLiteral("DEFAULTS")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, just some words to fill the header......");
    f.close();
    EXPECT_THROW(run(), Error);
    // The failure comes while a new data set is being made; a container left behind would look
    // like an existing data set to the next run.
    EXPECT_FALSE(hasContainer(data)) << "no half data set is left";
    EXPECT_FALSE(testsupport::markerPresent(data));
}

// A pack leaves a container no larger than a fresh copy of its live rows, and
// carries over what it does not know: another program's table and index, the
// application id, the record numbers.
TEST_F(MakeTablesTest, PackWritesAFreshContainerOfTheLiveRowsAndKeepsTheRest) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    {
        Database db = open();
        db.immediate([&] {
            Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
            for (int i = 1; i <= 4000; ++i) {
                const qint64 recno =
                    wip.append({{QStringLiteral("CODE"), QString::number(i).rightJustified(10)},
                                {QStringLiteral("COMMENTS"), QString(200, QLatin1Char('x'))}});
                // Three of four rows are marked deleted: 1000 stay, and the first of them is
                // record 4.
                if (i % 4 != 0)
                    wip.markDeleted(recno);
            }
        });
        // DOCLOGGED and BYWHO are unknown to the store's schema, and EXTRA_WIP is an extra index
        // on one of its own tables. The pack must carry them over, and checkSchema must not count
        // them as differences.
        db.exec(QStringLiteral("CREATE TABLE DOCLOGGED (WHO CHARACTER(30), STAMP INTEGER)"));
        db.exec(QStringLiteral("INSERT INTO DOCLOGGED VALUES ('HOST # ANN', 7)"));
        db.exec(QStringLiteral("CREATE INDEX BYWHO ON DOCLOGGED (WHO)"));
        db.exec(QStringLiteral("CREATE INDEX EXTRA_WIP ON POPWIP (FLAG)"));
    }
    const qint64 before = QFileInfo(containerPath(data)).size();
    ASSERT_EQ(run(), MakeOutcome::Done);

    // What a fresh copy of the live rows takes: the same rows deleted, then
    // vacuumed into a file of their own.
    const QString fresh = tmp.filePath(QStringLiteral("fresh.DBC"));
    {
        Database db = open();
        EXPECT_EQ(integrityProblems(db), QStringList{});
        EXPECT_EQ(checkSchema(db, dataSetTables(), kFirstVersion), QStringList{});
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA application_id")).toInt(),
                  Database::kApplicationId);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM POPWIP")).toInt(), 1000);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT min(rowid) FROM POPWIP")).toInt(), 4)
            << "record numbers are kept";
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT WHO FROM DOCLOGGED WHERE STAMP = 7")).toString(),
                  QStringLiteral("HOST # ANN"));
        EXPECT_TRUE(hasIndexNamed(db, QStringLiteral("BYWHO")));
        EXPECT_TRUE(hasIndexNamed(db, QStringLiteral("EXTRA_WIP")));
        // No free pages means that the space of the deleted rows was given back and not merely
        // kept for reuse.
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA freelist_count")).toInt(), 0);
        // VACUUM INTO writes a compact copy and leaves the source as it is, so the packed
        // container can be measured against it.
        db.exec(QStringLiteral("VACUUM INTO ?"), {fresh});
    }
    const qint64 after = QFileInfo(containerPath(data)).size();
    // Three quarters of the rows with their 200-character comments are gone, so half the old size
    // is a generous limit. Against the fresh copy 5 percent more is allowed.
    EXPECT_LT(after, before / 2);
    EXPECT_LE(after, QFileInfo(fresh).size() * 105 / 100);
    // QDir sorts by name by default, which the expected list relies on. Besides the container, the
    // .QUE and .USE files stay in the folder after a run.
    EXPECT_EQ(QDir(data).entryList(QDir::Files),
              (QStringList{QStringLiteral("Quillon.DBC"), QStringLiteral("Quillon.QUE"),
                           QStringLiteral("Quillon.USE")}))
        << "no copy, journal or marker is left";
}

TEST_F(MakeTablesTest, TooLittleFreeSpaceRefusesThePackBeforeAnythingIsWritten) {
    ASSERT_EQ(run(), MakeOutcome::Done);
    QFile file(containerPath(data));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole content is kept for a comparison byte by byte, since an equal size or row count
    // could hide a write.
    const QByteArray before = file.readAll();
    file.close();
    MakeSettings settings{data, home, QDate(2024, 3, 11)};
    // Replaces the query for free space with a fixed 4096 bytes, so the refusal does not depend on
    // the disk the test runs on.
    settings.freeSpace = [](const QString&) { return qint64(4096); };
    EXPECT_EQ(makeTables(settings, {}), MakeOutcome::NoSpace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(testsupport::markerPresent(data));
    EXPECT_EQ(QDir(data).entryList(QDir::Files).size(), 2)
        << QDir(data).entryList().join(u' ').toStdString();
    EXPECT_TRUE(noSpaceText(data, {10'000'000, 2'000'000}).contains(QStringLiteral("11 MB")));
}

} // namespace
