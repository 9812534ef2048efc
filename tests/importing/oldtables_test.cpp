// quillon-admin import-tables: the older program's tables, written by
// python3-dbf in each of its dialects, into a new data set; damaged tables;
// an import killed midway; the old list and defaults.
#include "importing/oldtables.h"
#include "store/maintenance/copy.h"
#include "store/domain/nextcode.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/maintenance/upgrade.h"
#include "tests/importing/support.h"
#include "tests/support/admin.h"
#include "tests/support/child.h"
#include "tests/support/dataset.h"
#include "tests/support/folder.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using importtest::row;
using importtest::table;
using importtest::writeTables;
using shell::Money;
using store::Values;

// These tests run the built command-line program as a separate process and judge it by its exit
// code, its printed lines and the folders it leaves. Most of them fill a sample data set, describe
// it as JSON, have that written out as old tables, import those and compare the result with the
// sample row by row. The refusal tests spoil the tables, the arguments or the destination first,
// then look at the message and at what is left on disk. Digests of the old folder taken before and
// after a run show whether it was touched. The last test calls the folder mapping functions
// directly, without a process.
const QString kAdmin = QStringLiteral(QUILLON_ADMIN);

// Runs the program with the given arguments, the subcommand first, and the given home folder. The
// tests read the exit code, the output lines and the error lines from the result.
testsupport::AdminRun admin(const QStringList& args, const QString& home) {
    return testsupport::runAdmin(kAdmin, args, home);
}

// A firm's data set with rows in every table: deleted ones among them, memos
// in the comment encoding, accented names, the empty date of a free holiday.
void fill(store::Database& db, bool logo) {
    // Appends one row and, if asked, marks it deleted afterwards. A deleted row thus takes up a
    // record number like a live one: GONE is record 3 of POPCLNT, and a client appended later
    // becomes record 4.
    auto add = [&](const QString& t, const Values& v, bool deleted = false) {
        store::Table table(db, store::dataSetTable(t));
        const qint64 recno = table.append(v);
        if (deleted)
            table.markDeleted(recno);
    };
    // The length 7 is given because the bytes include a zero, which would end a plain C string.
    // Two 0x1a bytes in a row end a memo in dBASE III files, so a picture cut at such a mark would
    // show up in the comparison. Kinds of table that hold no pictures get an empty logo.
    add("POPPJ", {{"PROJECTNO", "ACME"}, {"PROJTITLE", "Acme & Söhne"}, {"FLAG", true},
                  {"LOGO", logo ? QByteArray("BM\x00\x01\x1a\x1a\xff", 7) : QByteArray()}});
    // The row with CODE -1 states the structure version, and it is appended first, so error
    // messages call it record 1. It gives the current version even when the data set was made at
    // an older structure; a test that wants an older one has to change the row after filling.
    add("POPPM", {{"DESIGNATOR", "0"}, {"CODE", "-1"}, {"DESCRIP", store::kCurrentVersion}});
    add("POPPM", {{"DESIGNATOR", "0"}, {"CODE", "DF"}, {"DESCRIP", "DMY"}, {"FLAG", true},
                  {"COMMENT", "a note%/C%%/N%two"}});
    add("POPPM", {{"DESIGNATOR", "0"}, {"CODE", "XX"}}, true);
    add("POPACT", {{"CODE", "ADV"}, {"DESC", "Advice"}, {"CHARGEABLE", true}});
    add("POPACT", {{"CODE", "TRAVL"}, {"DESC", "Travel"}});
    add("POPACT", {{"CODE", "OLD"}, {"DESC", "Gone"}}, true);
    // A structure with payments keeps what each invoice has received beside them.
    const bool payments = bool(db.selectOne("SELECT 1 FROM sqlite_master WHERE name = 'POPPAY'"));
    // Number codes are kept right-aligned in ten characters: six blanks and 1001. The payment and
    // the invoice line below refer to this invoice by exactly the same text.
    add("POPINV", {{"CODE", "      1001"}, {"REFDATE", QDate(2024, 3, 31)}, {"CLIENT", "ZOE"},
                   {"COMMENTS", "Thank you%/L%s"}, {"CHGCALC", qint64(123456)}, {"CHGACTUAL", qint64(120000)}});
    // PAIDAMT is set in a second step, and just where the payments table exists, because it
    // belongs to that newer structure. Its 50000 equals the one payment of 50000 appended further
    // down, so invoice and payments agree; change both together.
    if (payments) {
        store::Table invoices(db, store::dataSetTable(QStringLiteral("POPINV")));
        for (const store::Row& r : invoices.rows())
            invoices.replace(r.recno, {{"PAIDAMT", qint64(50000)}});
    }
    add("POPHOL", {{"HDATE", QDate(2024, 12, 25)}});
    // A null date has to survive the trip as an empty date, neither refused as malformed nor
    // turned into some default day.
    add("POPHOL", {{"HDATE", QDate()}});
    // The accented letters have different byte values in cp1252 and cp850, so these names come
    // back right only if the tables are read in the code page they were written in.
    add("POPCLNT", {{"CODE", "ZOE"}, {"DESC", "Zoë Façade Ltd"}, {"CONTACT", "Señor Pérez"},
                    {"ADDRESS", "1 Rue%/C%%/N%Paris"}, {"POSTCODE", "75001"}, {"STOPPED", true}});
    add("POPCLNT", {{"CODE", "B2"}, {"DESC", "Bright"}});
    add("POPCLNT", {{"CODE", "GONE"}, {"DESC", "Gone"}}, true);
    add("POPEMP", {{"CODE", "JS"}, {"NAME", "Jörg Smith"}, {"CHGRATE", qint64(12550)}, {"RATEBASIS", "H"}});
    // The figures agree with each other: a REFTIME of 6000 earns one CHGRATE, so 9000 at 12550
    // gives 12550 * 9000 / 6000 = 18825. The invoice line with code 3 has a time of 6000 and so a
    // total equal to its rate.
    add("POPWIP", {{"CODE", "         1"}, {"CLIENT", "ZOE"}, {"WORKER", "JS"}, {"ACTTYPE", "ADV"},
                   {"REFDATE", QDate(2024, 2, 29)}, {"REFTIME", qint64(9000)}, {"CHGRATE", qint64(12550)},
                   {"CHGTOTAL", qint64(18825)}, {"COMMENTS", "First%/C%%/N%line"}});
    // This row is both marked deleted and carries DELETED as its invoice number. It is the second
    // of two POPWIP records, which is why the tests expect 2 read and 1 deleted.
    add("POPWIP", {{"CODE", "         2"}, {"CLIENT", "ZOE"}, {"WORKER", "JS"}, {"ACTTYPE", "TRAVL"},
                   {"REFDATE", QDate(2024, 3, 1)}, {"REFTIME", qint64(3000)}, {"INVOICENO", "DELETED"}},
        true);
    if (payments)
        add("POPPAY", {{"INVOICE", "      1001"}, {"PAYDATE", QDate(2024, 4, 15)}, {"AMOUNT", qint64(50000)},
                       {"REFERENCE", "Bank 17"}});
    // Its code 3 follows the codes 1 and 2 of POPWIP, since time entries and invoice lines draw on
    // one series of numbers. It is the highest in the sample, so the next code expected after an
    // import is 4.
    add("POPINVD", {{"CODE", "         3"}, {"CLIENT", "ZOE"}, {"WORKER", "JS"}, {"ACTTYPE", "ADV"},
                    {"REFDATE", QDate(2024, 3, 2)}, {"REFTIME", qint64(6000)}, {"INVOICENO", "      1001"},
                    {"CHGRATE", qint64(12550)}, {"CHGTOTAL", qint64(12550)}, {"FLAG", true}});
}

// Gives each test its own temporary folder with three paths in it. Only home is created here; old
// appears when tables are written and dest is left absent, so a test can tell whether a refused
// import made the folder. The tests that need an existing destination create it themselves.
class ImportTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        home = tmp.filePath("home");
        old = tmp.filePath("old");
        dest = tmp.filePath("new");
        QDir().mkpath(home);
    }
    // The fixture's rows written as the older program's tables.
    void writeOld(const QString& kind, const QString& codepage = QStringLiteral("cp1252")) {
        // The sample stays at "orig" under the temporary folder after the tables are written from
        // it. Tests open it again there as the expected result of the import, so the name has to
        // match in both places.
        store::Database db = testsupport::makeDataSet(tmp.filePath("orig"));
        fill(db, importtest::holdsPictures(kind));
        ASSERT_TRUE(writeTables(importtest::specOf(db, old, kind, codepage)));
    }
    // No data set, nothing half-made, at the destination.
    void expectNothingAt(const QString& folder) {
        QStringList left;
        // Looks at the files directly in the folder, hidden ones included, and does not descend
        // into subfolders. A folder that does not exist yields no files and passes.
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        while (it.hasNext())
            left << QFileInfo(it.next()).fileName();
        left.removeAll(QStringLiteral("Quillon.USE")); // an empty lock file, when the folder was there
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }

    QTemporaryDir tmp;
    QString home, old, dest;
};

// Joins the fixture with a string parameter naming the kind of table to write, so one test body
// runs once for each name in the instantiation below.
class ImportTablesKinds : public ImportTables, public ::testing::WithParamInterface<const char*> {};

// Every table, field, record number and deleted mark comes back as it was.
TEST_P(ImportTablesKinds, TheOldTablesImportBackToTheSameRows) {
    QUILLON_SQLITE_ONLY();
    // Uses cp850 where the other tests take the default cp1252. The letter ö is 0x94 in the one
    // and 0xF6 in the other, so a reader that assumed a fixed code page would return changed names
    // and fail the comparison.
    writeOld(QString::fromLatin1(GetParam()), QStringLiteral("cp850"));
    const QStringList before = testsupport::fileDigests(old);
    const auto r = admin({"import-tables", old, dest}, home);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    // Deleted records are imported too, with their mark, hence 2 imported although 1 of the 2 is
    // deleted.
    EXPECT_TRUE(r.out.contains("POPWIP: 2 records read, 1 deleted, 2 imported")) << r.out.join(QLatin1Char(10)).toStdString();
    EXPECT_TRUE(r.out.contains("POPCLNT: 3 records read, 1 deleted, 3 imported"));
    // The 18 is the sum over the sample, deleted rows included: POPPJ 1, POPPM 3, POPACT 3, POPINV
    // 1, POPHOL 2, POPCLNT 3, POPEMP 1, POPWIP 2, POPPAY 1 and POPINVD 1. A row added to the
    // sample changes this number and the one in the dry run test. The marker %1 stands twice and
    // one arg call fills both places.
    EXPECT_EQ(r.out.last(), QStringLiteral("Import Completed: 18 records at structure version %1 (the old tables' %1), checked").arg(store::kCurrentVersion));
    const store::Database a = testsupport::openDataSet(tmp.filePath("orig"));
    const store::Database b = testsupport::openDataSet(dest);
    // An empty string means that no difference was found; otherwise the text says where the two
    // data sets part, which makes a failure readable.
    EXPECT_EQ(store::firstDifference(a, b), QString());
    EXPECT_EQ(testsupport::fileDigests(old), before) << "the old folder is only read";
    EXPECT_EQ(admin({"check", dest}, home).out, QStringList{"ok"});
}

INSTANTIATE_TEST_SUITE_P(Dialects, ImportTablesKinds, ::testing::Values("db3", "clp", "fp", "vfp"));

// A table with a field more than the program keeps and one field less:
// the extra one is left out with a note, the missing one stays empty, as
// default rows are copied field by field.
TEST_F(ImportTables, AFieldMoreOrLessIsLeftOutOrLeftEmpty) {
    writeOld(QStringLiteral("fp"));
    // Writes POPACT again into the same folder, this time as db3 among fp tables. The import
    // therefore has to tell the dialect from each file and not once for the whole folder. OWNER is
    // the extra field here, and CHARGEABLE the missing one.
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", old},
        {"kind", "db3"},
        {"tables", QJsonArray{table("POPACT", "CODE C(5); DESC C(30); OWNER C(10); FLAG L",
                                    {row({{"CODE", "ADV"}, {"DESC", "Advice"}, {"OWNER", "x"}})})}}}));
    const auto r = admin({"import-tables", old, dest}, home);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_TRUE(r.out.contains("POPACT.DBF: the field OWNER is not one of this program's and was left out"))
        << r.out.join(QLatin1Char(10)).toStdString();
    const store::Database db = testsupport::openDataSet(dest);
    const auto act = db.selectOne("SELECT CODE, DESC, CHARGEABLE FROM POPACT");
    ASSERT_TRUE(act);
    EXPECT_EQ(act->text("CODE").trimmed(), "ADV");
    EXPECT_EQ(act->text("DESC").trimmed(), "Advice");
    // A missing logical field must read as false, whether it is stored as null or as 0; toBool
    // gives false for both.
    EXPECT_FALSE(act->values.value("CHARGEABLE").toBool());
    EXPECT_EQ(admin({"check", dest}, home).out, QStringList{"ok"});
}

// Tables of structure 1.00 (no STOPPED) come in at 1.00 and are upgraded as
// on opening; a parameter table without a version row counts as 1.00.
TEST_F(ImportTables, OlderStructuresAreUpgradedAfterTheImport) {
    QUILLON_SQLITE_ONLY();
    // Both rounds expect the same outcome: the first has a version row saying 1.00, the second has
    // none that counts. Each has its own temporary folder, so the second does not meet the data
    // set of the first.
    for (const bool versionRow : {true, false}) {
        QTemporaryDir t;
        store::Database db = testsupport::makeDataSet(t.filePath("orig"), store::kFirstVersion);
        fill(db, false);
        // The sample puts the current version into the row even at this old structure, so it has
        // to be corrected either way. Renaming the code to V leaves the current version's text in
        // the table, where it must not be taken for the version, as the row no longer has the code
        // -1.
        if (!versionRow)
            db.exec("UPDATE POPPM SET CODE = 'V' WHERE CODE = '-1'"); // no version row
        else
            db.exec("UPDATE POPPM SET DESCRIP = '1.00' WHERE CODE = '-1'");
        ASSERT_TRUE(writeTables(importtest::specOf(db, t.filePath("old"), "fp")));
        const auto r = admin({"import-tables", t.filePath("old"), t.filePath("new")}, home);
        ASSERT_EQ(r.code, 0) << r.errors().toStdString();
        EXPECT_TRUE(r.out.last().contains(QStringLiteral("at structure version %1 (the old tables' 1.00)").arg(store::kCurrentVersion))) << r.out.last().toStdString();
        store::Database got = testsupport::openDataSet(t.filePath("new"));
        EXPECT_EQ(testsupport::versionRow(got), store::kCurrentVersion);
        // ZOE was filled with STOPPED true, but structure 1.00 has no place to keep it, so after
        // the upgrade all three clients read 0. The deleted client is counted as well.
        EXPECT_EQ(got.scalar("SELECT count(*) FROM POPCLNT WHERE STOPPED = 0").toInt(), 3);
        EXPECT_TRUE(store::checkDataSet(got).isEmpty());
    }
}

// A client's postcode is as wide as the old tables' structure has it: 7 at
// 1.03, widened by the upgrade after the import; 10 at the program's own,
// where "EC1A 1BB" comes in whole.
TEST_F(ImportTables, APostcodeIsAsWideAsTheOldStructureHasIt) {
    QUILLON_SQLITE_ONLY();
    for (const char* v : {"1.03", "1.04"}) {
        SCOPED_TRACE(v);
        QTemporaryDir t;
        const QString version = QLatin1String(v);
        store::Database db = testsupport::makeDataSet(t.filePath("orig"), version);
        // The version row is written by hand with the version under test, as the general sample
        // would state the current one.
        store::Table(db, store::dataSetTable("POPPM"))
            .append({{"DESIGNATOR", "0"}, {"CODE", "-1"}, {"DESCRIP", version}});
        store::Table(db, store::dataSetTable("POPCLNT"))
            .append({{"CODE", "ACME"}, {"DESC", "Acme"}, {"POSTCODE", "EC1A 1BB"}});
        ASSERT_TRUE(writeTables(importtest::specOf(db, t.filePath("old"), "fp")));
        const auto r = admin({"import-tables", t.filePath("old"), t.filePath("new")}, home);
        ASSERT_EQ(r.code, 0) << r.errors().toStdString();
        store::Database got = testsupport::openDataSet(t.filePath("new"));
        EXPECT_EQ(testsupport::versionRow(got), store::kCurrentVersion);
        EXPECT_EQ(store::checkDataSet(got), QStringList{});
        const auto acme =
            store::Table(got, store::dataSetTable("POPCLNT")).seek("POPCLNT", {"ACME"});
        ASSERT_TRUE(acme);
        // "EC1A 1BB" has eight characters. The seven of 1.03 hold "EC1A 1B", so the last B is gone
        // before the import reads the table, and widening to ten adds three blanks but cannot
        // bring it back. At 1.04 all eight are there, followed by two blanks.
        EXPECT_EQ(acme->text("POSTCODE"), version == "1.03" ? "EC1A 1B   " : "EC1A 1BB  ");
    }
}

// A dry run reads and checks everything and leaves no trace.
TEST_F(ImportTables, ADryRunWritesNothing) {
    writeOld("vfp");
    const auto r = admin({"import-tables", old, dest, "--dry-run"}, home);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    // The line ends after the deleted count: with nothing written, there is no number of imported
    // records to give.
    EXPECT_TRUE(r.out.contains("POPWIP: 2 records read, 1 deleted"));
    EXPECT_EQ(r.out.last(), QStringLiteral("Dry run: 18 records of structure version %1 read and checked; nothing was written").arg(store::kCurrentVersion));
    EXPECT_FALSE(QFileInfo::exists(dest));
    // Into a folder that is there: not even a lock file.
    QDir().mkpath(dest);
    ASSERT_EQ(admin({"import-tables", old, dest, "--dry-run"}, home).code, 0);
    // Hidden entries are listed and the two dot entries left out, so an empty list means that the
    // folder is really empty.
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The old folder is only read: as the destination it is refused.
TEST_F(ImportTables, TheOldFolderAsDestinationIsRefused) {
    writeOld("db3");
    const QStringList before = testsupport::fileDigests(old);
    // The same folder is spelled three ways: plainly, with a trailing slash and by way of its
    // parent. Comparing the path texts alone would catch the first and let the others through to
    // write among the old tables.
    for (const QString& d : {old, old + "/", old + "/../old"}) {
        const auto r = admin({"import-tables", old, d}, home);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.errors().contains("is the old folder itself")) << r.errors().toStdString();
    }
    EXPECT_EQ(testsupport::fileDigests(old), before);
}

// Eight imports started at once into a folder that is not there yet: exactly
// one makes the data set, the others are refused and take nothing of it away.
TEST_F(ImportTables, OfEightImportsAtOnceExactlyOneWins) {
    QUILLON_SQLITE_ONLY();
    writeOld("vfp");
    // The children are started directly and not through the admin helper, so the home folder has
    // to be put into their environment here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLON_HOME", home);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Held by pointer because a QProcess can be neither copied nor moved, which a growing
        // vector would require of its elements.
        std::vector<std::unique_ptr<testsupport::Child>> children;
        for (int i = 0; i < 8; ++i) {
            children.push_back(std::make_unique<testsupport::Child>());
            children.back()->proc.setProcessEnvironment(env);
        }
        // All eight are prepared in the loop above and then started in one go, and none is waited
        // for until the last has started. Waiting inside this loop would run them one after
        // another and test no contention.
        for (auto& c : children)
            ASSERT_TRUE(c->start(kAdmin, {"import-tables", old, dest}));
        int won = 0;
        for (auto& c : children) {
            const int code = c->finish();
            const QString err = QString::fromUtf8(c->proc.readAllStandardError()).trimmed();
            if (code == 0) {
                ++won;
                continue;
            }
            EXPECT_EQ(code, 1);
            // Which refusal a loser gives depends on timing: it meets either another import still
            // at work or the finished data set. Both are right, while any other message or exit
            // code fails the test.
            EXPECT_TRUE(err.endsWith(": another workstation is at work there") ||
                        err.endsWith(": already holds a data set"))
                << err.toStdString();
        }
        EXPECT_EQ(won, 1);
        EXPECT_EQ(admin({"check", dest}, home).out, QStringList{"ok"});
        EXPECT_EQ(store::firstDifference(testsupport::openDataSet(tmp.filePath("orig")), testsupport::openDataSet(dest)),
                  QString());
        // The working file beside the container has to be gone once the winner is done. The folder
        // is then removed, so that the next round again starts with a destination that does not
        // exist.
        EXPECT_FALSE(QFileInfo::exists(store::containerPath(dest) + ".import"));
        QDir(dest).removeRecursively();
    }
}

// The data-set list cannot be written after the data set is made: the
// message says what was done and what was not.
TEST_F(ImportTables, AFailedListWriteSaysWhatWasDone) {
    QUILLON_SQLITE_ONLY();
    writeOld("fp");
    // Adds an old list with one entry. Its path is a folder that exists on this machine, so the
    // entry needs no map and there is something to write to the new list, which is where the
    // failure is wanted.
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", old},
        {"kind", "fp"},
        {"tables", QJsonArray{table("QlonFiles", "DESC C(60); PATH C(250)",
                                    {row({{"DESC", "HERE"}, {"PATH", tmp.path()}})})}}}));
    const QString root = tmp.filePath("root");
    QDir().mkpath(root);
    QFile blocker(root + "/$WorkStation"); // a file where the list's folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("QUILLON_ROOT", root.toUtf8());
    const auto r = admin({"import-tables", old, dest, "--list"}, home);
    // Cleared straight after the run and before any check, because a failing ASSERT leaves the
    // test at once and the variable would then reach the tests that follow in this process.
    qunsetenv("QUILLON_ROOT");
    // The exit code is 1 although the import itself succeeded. The completion line and the passing
    // check below show that the data set is kept and not undone when the list fails.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().startsWith("quillon-admin: the data set in " + dest +
                                      " was made and checked; the data-set list was not written in full: "))
        << r.errors().toStdString();
    EXPECT_TRUE(r.out.last().startsWith("Import Completed")) << r.out.join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(admin({"check", dest}, home).out, QStringList{"ok"});
}

// Damaged tables, each made by hand from a sound one: refused with a message
// that names the file (and the record and field where there is one), no data
// set left behind, the old folder untouched.
TEST_F(ImportTables, DamagedTablesAreRefusedAndLeaveNoDataSet) {
    QUILLON_SQLITE_ONLY();
    // One kind of damage: a label for failure output, the table it concerns, the change to make to
    // the bytes, and the start of the expected message. The DBF bytes are what is written back, so
    // a damage has to be made in those.
    struct Damage {
        const char* what;
        const char* table;
        std::function<void(QByteArray& dbf, QByteArray& memo)> apply;
        const char* message;
    };
    // Numbers in a table's header are stored low byte first, so 40 is written as 28 00 00 00 in
    // hexadecimal. Offset 4 holds the record count.
    auto put32 = [](QByteArray& b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // Header length and record length are two-byte numbers, low byte first. The uchar casts keep a
    // byte of 0x80 or more from turning negative: 41 01 in hexadecimal gives 0x141, or 321. The
    // first record starts right after the header.
    auto headerLength = [](const QByteArray& b) { return uchar(b[8]) | uchar(b[9]) << 8; };
    auto recordLength = [](const QByteArray& b) { return uchar(b[10]) | uchar(b[11]) << 8; };
    // The offset in a record of a field, by its name.
    auto fieldAt = [](const QByteArray& b, const char* name) {
        int offset = 1;
        for (int at = 32; b[at] != '\x0d'; at += 32) {
            if (qstrcmp(b.constData() + at, name) == 0)
                return std::pair{at, offset};
            offset += uchar(b[at + 16]);
        }
        return std::pair{-1, -1};
    };
    // Cutting the file to 40 bytes leaves the 32 bytes of fixed header, whose stated length the
    // message can still quote, and part of the first field descriptor. The count damages play on
    // the sample's sizes: POPCLNT really holds 3 records and POPWIP 2, deleted ones included. Too
    // high a count is refused outright, while too low a count is refused with the number of whole
    // records lying beyond it.
    const std::vector<Damage> damages{
        {"truncated header", "POPACT", [](QByteArray& b, QByteArray&) { b.truncate(40); },
         "POPACT.DBF: the header is truncated: it gives a length of"},
        {"record count past the file", "POPCLNT",
         [&](QByteArray& b, QByteArray&) { put32(b, 4, 40); },
         "POPCLNT.DBF: the header counts 40 records, the file holds only 3"},
        {"records past the header's count", "POPWIP",
         [&](QByteArray& b, QByteArray&) { put32(b, 4, 1); },
         "POPWIP.DBF: the header counts 1 records, the file holds 2: 1 whole records lie beyond the "
         "count; give --beyond-count to import them as well"},
        {"a count of 0", "POPCLNT", [&](QByteArray& b, QByteArray&) { put32(b, 4, 0); },
         "POPCLNT.DBF: the header counts 0 records, the file holds 3: 3 whole records lie beyond"},
        {"memo pointer past the memo file", "POPWIP",
         [&](QByteArray& b, QByteArray&) {
             const auto [d, off] = fieldAt(b, "COMMENTS");
             // In this dialect a memo pointer is ten characters of text. The replacement is ten
             // long as well, four blanks and six digits, so the fields and records after it stay
             // where they were.
             b.replace(headerLength(b) + off, 10, "    999999");
         },
         "POPWIP.DBF: record 1, field COMMENTS: the memo pointer 999999 lies past the end of POPWIP.DBT"},
        {"field width of zero", "POPEMP",
         [&](QByteArray& b, QByteArray&) { b[fieldAt(b, "NAME").first + 16] = 0; },
         "POPEMP.DBF: field NAME has a width of 0"},
        {"unknown field kind", "POPHOL",
         [&](QByteArray& b, QByteArray&) { b[fieldAt(b, "HDATE").first + 11] = 'Q'; },
         "POPHOL.DBF: field HDATE has an unknown kind 'Q'"},
        {"code page not read here", "POPINV", [](QByteArray& b, QByteArray&) { b[29] = char(0x26); },
         "POPINV.DBF: the code page mark 0x26 is not one this program reads; give the table's code page"},
        {"letters in a number", "POPEMP",
         [&](QByteArray& b, QByteArray&) {
             // Twelve characters replace the twelve of CHGRATE, so nothing shifts and this one
             // value is at fault. The message quotes it without its leading blanks.
             b.replace(headerLength(b) + fieldAt(b, "CHGRATE").second, 12, "      12A.50");
         },
         "POPEMP.DBF: record 1, field CHGRATE: '12A.50' is not a number"},
        {"a date of 20250230", "POPWIP",
         [&](QByteArray& b, QByteArray&) {
             // Adding one record length to the header length reaches record 2, which is the
             // deleted time entry: values in deleted records are checked as well. The text has
             // eight digits as a date should, but February has no 30th.
             b.replace(headerLength(b) + recordLength(b) + fieldAt(b, "REFDATE").second, 8, "20250230");
         },
         "POPWIP.DBF: record 2, field REFDATE: '20250230' is not a date"},
    };
    writeOld("db3");
    const QStringList sound = testsupport::fileDigests(old);
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Every damage works on a fresh copy of the sound tables, so faults do not pile up and the
        // message can come from the one just made.
        QTemporaryDir t;
        const QString broken = t.filePath("old");
        QDir().mkpath(broken);
        for (const QString& name : QDir(old).entryList(QDir::Files))
            QFile::copy(QDir(old).filePath(name), QDir(broken).filePath(name));
        QFile dbf(QDir(broken).filePath(QString::fromLatin1(damage.table) + ".DBF"));
        QFile memo(QDir(broken).filePath(QString::fromLatin1(damage.table) + ".DBT"));
        ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
        QByteArray b = dbf.readAll(), m;
        if (memo.open(QIODevice::ReadWrite))
            m = memo.readAll();
        damage.apply(b, m);
        // Emptying the file first matters when the new contents are shorter, as with the cut
        // header: the tail of the old bytes would otherwise remain. Shrinking the file also moves
        // the write position, left at the end by the reading, back to the start.
        dbf.resize(0);
        dbf.write(b);
        dbf.close();
        // Taken once the damage is on disk, so a later difference can come from the import alone.
        // Opening the memo file for reading and writing also creates it where the table had none,
        // and that has to be behind us too.
        const QStringList damaged = testsupport::fileDigests(broken);
        const QString target = t.filePath("new");
        const auto r = admin({"import-tables", broken, target}, home);
        EXPECT_EQ(r.code, 1);
        ASSERT_EQ(r.err.size(), 1) << r.errors().toStdString();
        // The expected text is just the beginning of the message, since some of the damages leave
        // out figures that follow from the table's layout. That exactly one error line is printed
        // was checked before.
        EXPECT_TRUE(r.err.first().startsWith("quillon-admin: " + QString::fromLatin1(damage.message)))
            << r.errors().toStdString();
        EXPECT_FALSE(QFileInfo::exists(target)) << "the folder made for it is gone again";
        EXPECT_EQ(testsupport::fileDigests(broken), damaged);
    }
    EXPECT_EQ(testsupport::fileDigests(old), sound);
}

// Records past a header's count come in only when asked for, with a note,
// each checked: the rows are then those of the old program.
TEST_F(ImportTables, RecordsPastTheCountComeInOnlyWhenAsked) {
    QUILLON_SQLITE_ONLY();
    writeOld("fp");
    QFile dbf(importing::oldTableFile(old, "POPCLNT"));
    ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
    // Overwrites the record count in the header with 1, low byte first, while the three records
    // stay in the file. The length 4 is given because the bytes contain zeros.
    ASSERT_TRUE(dbf.seek(4));
    dbf.write(QByteArray("\x01\0\0\0", 4));
    dbf.close();
    // A dry run has to refuse the table just as a real import would, and it leaves the destination
    // free for the import that follows.
    const auto refused = admin({"import-tables", old, dest, "--dry-run"}, home);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.errors().contains("POPCLNT.DBF: the header counts 1 records, the file holds 3"));
    const auto r = admin({"import-tables", old, dest, "--beyond-count"}, home);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_TRUE(r.out.contains("POPCLNT.DBF: the header counts 1 records; the 2 after them were read as well"))
        << r.out.join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(store::firstDifference(testsupport::openDataSet(tmp.filePath("orig")), testsupport::openDataSet(dest)),
              QString());
}

// A table re-saved by a program without picture fields keeps the logo in a
// text memo (M): its bytes are the picture, as they were.
TEST_F(ImportTables, APictureKeptInATextMemoComesInAsThePicture) {
    QUILLON_SQLITE_ONLY();
    writeOld("fp");
    QFile dbf(importing::oldTableFile(old, "POPPJ"));
    ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
    QByteArray b = dbf.readAll();
    // Searches for the name together with its closing zero, which finds the field descriptor and
    // not a longer name that begins the same. The kind is the letter at byte 11 of the descriptor,
    // checked to be P before it is changed.
    const qsizetype logo = b.indexOf(QByteArray("LOGO\0", 5));
    ASSERT_GT(logo, 0);
    ASSERT_EQ(b[logo + 11], 'P');
    b[logo + 11] = 'M';
    // The length has not changed, so writing over the old bytes from the start is enough. The
    // picture contains bytes that text handling would alter or stop at, such as 0x00 and 0x1a, so
    // the comparison fails unless they are taken over raw.
    dbf.seek(0);
    dbf.write(b);
    dbf.close();
    const auto r = admin({"import-tables", old, dest}, home);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_EQ(store::firstDifference(testsupport::openDataSet(tmp.filePath("orig")), testsupport::openDataSet(dest)), QString());
}

// A row's value in a tables' description, changed; or a row added.
void setValue(QJsonObject& spec, const QString& table, int row, const QString& field, const QString& value) {
    // Qt's JSON arrays and objects are returned as copies, so a change deep down is lost unless
    // each level is stored back into the one above: values, row, rows, table, tables, description.
    // A table name that does not occur leaves the description as it was.
    QJsonArray tables = spec["tables"].toArray();
    for (int i = 0; i < tables.size(); ++i) {
        QJsonObject t = tables[i].toObject();
        if (t["name"] != table)
            continue;
        QJsonArray rows = t["rows"].toArray();
        // Rows are counted from 0 here, while messages count records from 1. An index one past the
        // end adds a copy of the last row, so the table must already have one. For POPCLNT with
        // three rows, index 3 makes record 4.
        if (row == rows.size())
            rows.append(rows.last());
        QJsonObject r = rows[row].toObject();
        QJsonObject v = r["values"].toObject();
        v[field] = value;
        r["values"] = v;
        // The row becomes live whatever it was before. That is harmless for live rows and is used
        // on purpose where a deleted row, or a copy of one, has to take part in a clash of codes.
        r["deleted"] = false;
        rows[row] = r;
        t["rows"] = rows;
        tables[i] = t;
    }
    spec["tables"] = tables;
}

// Number codes come in right-aligned, as the program keeps them: the next
// code saved after the import is one above the highest.
TEST_F(ImportTables, NumberCodesComeInRightAligned) {
    QUILLON_SQLITE_ONLY();
    store::Database db = testsupport::makeDataSet(tmp.filePath("orig"));
    fill(db, true);
    QJsonObject spec = importtest::specOf(db, old, "fp");
    // Five ways the codes may stand in old tables: pushed to the left, filled with zeros, or
    // shorter than the field. The data set behind the description still has them right-aligned, so
    // the comparison after the import shows that all were brought to that form.
    setValue(spec, "POPWIP", 0, "CODE", "1         ");
    setValue(spec, "POPINVD", 0, "CODE", "0000000003");
    setValue(spec, "POPINVD", 0, "INVOICENO", "1001      ");
    setValue(spec, "POPINV", 0, "CODE", "1001");
    setValue(spec, "POPPAY", 0, "INVOICE", "01001");
    ASSERT_TRUE(writeTables(spec));
    const auto r = admin({"import-tables", old, dest}, home);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    store::Database got = testsupport::openDataSet(dest);
    EXPECT_EQ(store::firstDifference(db, got), QString());
    // The alignment matters for finding the highest code: compared as text, a 1 at the left edge
    // would sort above a 3 at the right edge, as a blank comes before any digit.
    EXPECT_EQ(store::nextTimeEntryCode(got), "         4");

    setValue(spec, "POPWIP", 0, "CODE", "12A");
    // The altered tables go to a folder of their own and the import to a second destination. The
    // first one holds a data set by now and would be refused for that reason before the code was
    // looked at.
    spec["folder"] = tmp.filePath("letters");
    ASSERT_TRUE(writeTables(spec));
    const auto refused = admin({"import-tables", tmp.filePath("letters"), tmp.filePath("new2")}, home);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.errors(), "quillon-admin: POPWIP.DBF: record 1, field CODE: '12A' is not a number, as the "
                                "codes of time entries and invoices are");
}

// Codes held twice by live rows are refused with every one listed (file,
// records, code); time entries and invoice lines are one code space. The
// same data set made by other means: `check` names them.
TEST_F(ImportTables, DuplicateCodesAreRefusedAndCheckNamesThem) {
    QUILLON_SQLITE_ONLY();
    store::Database db = testsupport::makeDataSet(tmp.filePath("orig"));
    fill(db, true);
    QJsonObject spec = importtest::specOf(db, old, "vfp");
    setValue(spec, "POPCLNT", 3, "CODE", "B2");            // a fourth client, B2 again
    setValue(spec, "POPINVD", 1, "CODE", "1");         // a second line, with the code of POPWIP record 1
    setValue(spec, "POPWIP", 1, "CODE", "         3"); // deleted before, now live: POPINVD record 1's code
    ASSERT_TRUE(writeTables(spec));
    const auto r = admin({"import-tables", old, dest}, home);
    EXPECT_EQ(r.code, 1);
    // The 3 counts codes and not records, of which six are named. Codes are printed without their
    // padding. In the shared series of time entries and invoice lines, each clash is found across
    // the two tables.
    EXPECT_EQ(r.errors(), "quillon-admin: the old tables hold 3 codes more than once, which this program keeps "
                          "unique; make them unique in the old tables first: B2 (POPCLNT.DBF record 2, "
                          "POPCLNT.DBF record 4); 1 (POPINVD.DBF record 2, POPWIP.DBF record 1); 3 "
                          "(POPINVD.DBF record 1, POPWIP.DBF record 2)");
    EXPECT_FALSE(QFileInfo::exists(dest));
    const auto dry = admin({"import-tables", old, dest, "--dry-run"}, home);
    EXPECT_EQ(dry.code, 1);
    EXPECT_EQ(dry.errors(), r.errors()) << "a dry run checks as much";
    EXPECT_FALSE(QFileInfo::exists(dest));

    // Up to here just the description was changed, so the data set itself is still sound and the
    // clashes are made in it directly. The new B2 becomes record 4, after the deleted record 3.
    // The invoice line gets its 1 at the left edge while the time entry has it at the right, so
    // the check must compare the codes without regard to blanks.
    store::Table(db, store::dataSetTable("POPCLNT")).append({{"CODE", "B2"}, {"DESC", "Twice"}});
    db.exec("UPDATE POPINVD SET CODE = '1         '"); // as the older program could leave it
    const auto check = admin({"check", tmp.filePath("orig")}, home);
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out, (QStringList{"POPCLNT: the code B2 is held by records 2 and 4",
                                      "POPWIP and POPINVD: the code 1 is held by POPINVD record 1 and POPWIP record 1"}));
}

// What is wrong is what the message says: a destination that is a file, a
// table that is a folder or a pipe, a header without its end mark, a version
// row that holds no version, a payments table missing at a structure that
// has one, --map entries that cannot serve. Each refused, nothing made.
TEST_F(ImportTables, MessagesSayWhatIsWrong) {
    QUILLON_SQLITE_ONLY();
    writeOld("db3");
    // The damage may be left empty when the fault lies in the extra arguments alone; the loop
    // tests for that before calling it. Unlike the damaged tables above, the message here is
    // compared in full.
    struct Case {
        const char* what;
        std::function<void(const QString& old, const QString& dest)> damage;
        QStringList extra;
        QString message; // after "quillon-admin: "; %1 the old folder, %2 the destination
    };
    // Removes the table and returns its path, so that a folder or a pipe can be put under the same
    // name. Used without the result, it simply makes the table missing.
    auto replaceTable = [](const QString& folder, const char* name) {
        const QString file = importing::oldTableFile(folder, QString::fromLatin1(name));
        QFile::remove(file);
        return file;
    };
    // The placeholders %1 and %2 are filled in the loop, when the folders are known. The payments
    // message also needs the version, so it passes the text %1 as its own first argument: Qt fills
    // both in one pass, which leaves a %1 standing for the loop to replace.
    const QList<Case> cases{
        {"a destination that is a file",
         [](const QString&, const QString& to) {
             QFile f(to);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         {}, "%2: is a file, not a folder"},
        {"a table that is a folder",
         [&](const QString& folder, const QString&) { QDir().mkpath(replaceTable(folder, "POPHOL")); }, {},
         "POPHOL.DBF: is a folder, not a table file"},
        {"a table that is a pipe",
         [&](const QString& folder, const QString&) {
             // Opening a pipe to read waits until someone writes to it. The import therefore has
             // to look at what kind of file it has before opening it, or this case would hang
             // instead of failing.
             ASSERT_EQ(::mkfifo(QFile::encodeName(replaceTable(folder, "POPWIP")).constData(), 0600), 0);
         },
         {}, "POPWIP.DBF: is not a plain file (a pipe, socket or device), so not a table file"},
        {"a header without its end mark",
         [&](const QString& folder, const QString&) {
             QFile f(importing::oldTableFile(folder, "POPACT"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray b = f.readAll();
             const int header = uchar(b[8]) | uchar(b[9]) << 8;
             // Moves in steps of 32 bytes, the size of a field descriptor, so it meets the end
             // mark where a descriptor would begin and leaves equal bytes elsewhere alone. The
             // file keeps its length, so the header is whole in size but its field list has no
             // end.
             for (int at = 32; at < header; at += 32)
                 if (b[at] == '\x0d')
                     b[at] = '\0';
             f.seek(0);
             f.write(b);
         },
         {}, "POPACT.DBF: the header is truncated: its field list has no end mark"},
        {"a version row that is no version",
         [&](const QString& folder, const QString&) {
             QFile f(importing::oldTableFile(folder, "POPPM"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray b = f.readAll();
             // The version row is the first record, so the first place where the version's text
             // occurs is its DESCRIP. It is replaced by four characters, as many as a version such
             // as 1.03 has, which keeps the record's layout.
             const qsizetype at = b.indexOf(store::kCurrentVersion.toLatin1());
             ASSERT_GT(at, 0);
             b.replace(at, 4, "DMY ");
             f.seek(0);
             f.write(b);
         },
         {}, "POPPM.DBF: record 1, field DESCRIP: the structure version row holds \"DMY\", which is not a version number such as 1.03"},
        {"payments missing at a structure that has them",
         [&](const QString& folder, const QString&) { replaceTable(folder, "POPPAY"); }, {},
         QStringLiteral("%1: the table POPPAY.DBF is missing; the old tables are of structure version %2, which has it")
             .arg("%1", store::kCurrentVersion)},
        {"a map to a folder that is not there", {}, {"--list", "--map", "F:\\FIRMS=/no/such/folder"},
         "--map F:\\FIRMS=/no/such/folder: the folder /no/such/folder does not exist here"},
        {"a map of no old folder", {}, {"--list", "--map", "\\=/tmp"},
         "--map \\=/tmp: the old folder \\ is not a folder as the old list writes them (C:\\FIRMS, F:)"},
    };
    QList<Case> all = cases;
    if (::geteuid() != 0) // permissions bind everyone but root
        all.append({"a read-only destination",
                     [](const QString&, const QString& to) {
                         QDir().mkpath(to);
                         QFile::setPermissions(to, QFile::ReadOwner | QFile::ExeOwner);
                     },
                     {}, "%2: the folder is read-only"});
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        QTemporaryDir t;
        const QString broken = t.filePath("old"), target = t.filePath("new");
        QDir().mkpath(broken);
        for (const QString& name : QDir(old).entryList(QDir::Files))
            QFile::copy(QDir(old).filePath(name), QDir(broken).filePath(name));
        if (c.damage)
            c.damage(broken, target);
        // Two of the cases create the destination themselves, as a file or as a read-only folder,
        // so the test cannot demand that it be absent. It demands that the import neither adds nor
        // removes it.
        const bool destWasThere = QFileInfo::exists(target);
        const auto r = admin(QStringList{"import-tables", broken, target} + c.extra, home);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.errors(), "quillon-admin: " + QString(c.message).replace("%1", broken).replace("%2", target));
        EXPECT_EQ(QFileInfo::exists(target), destWasThere);
        // Gives write access back to the folder of the read-only case before the temporary folder
        // is cleared away. Where the target does not exist, the call changes nothing.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A text longer than its field is refused, not cut; the folder that was
// there before stays, empty.
TEST_F(ImportTables, AValueTooWideIsRefusedNamingRecordAndField) {
    writeOld("fp");
    store::Database db = testsupport::makeDataSet(tmp.filePath("wide"));
    fill(db, true);
    QJsonObject spec = importtest::specOf(db, old, "fp");
    QJsonArray tables = spec["tables"].toArray();
    for (int i = 0; i < tables.size(); ++i) {
        QJsonObject t = tables[i].toObject();
        if (t["name"] == "POPCLNT") {
            // The old table's DESC is widened to 40 so that it can hold the 31 characters at all.
            // The limit that counts is the program's own 30, passed here by one character, and the
            // wider field as such is not what the message objects to.
            t["fields"] = t["fields"].toString().replace("DESC C(30)", "DESC C(40)");
            QJsonArray rows = t["rows"].toArray();
            // Index 1 is the second row, which the message calls record 2.
            QJsonObject r = rows[1].toObject();
            QJsonObject v = r["values"].toObject();
            v["DESC"] = QString(31, QLatin1Char('w'));
            r["values"] = v;
            rows[1] = r;
            t["rows"] = rows;
            tables[i] = t;
        }
    }
    spec["tables"] = tables;
    ASSERT_TRUE(writeTables(spec));
    QDir().mkpath(dest);
    const auto r = admin({"import-tables", old, dest}, home);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.errors(), "quillon-admin: POPCLNT.DBF: record 2, field DESC: \"" + QString(31, QLatin1Char('w')) +
                              "\" is longer than its 30 characters");
    expectNothingAt(dest);
}

// Killed at random moments: never a data set at the destination, never a
// change to the old folder; the next import completes.
TEST_F(ImportTables, AnImportKilledAtRandomLeavesNoDataSet) {
    QUILLON_SQLITE_ONLY();
    store::Database db = testsupport::makeDataSet(tmp.filePath("orig"));
    fill(db, true);
    store::Table wip(db, store::dataSetTable("POPWIP"));
    db.immediate([&] {
        // Adds 29,997 rows, each with a memo, so that an import takes long enough to be caught at
        // work. The codes start at 4 because the sample has used 1 to 3, and a repeated code would
        // be refused.
        for (int i = 4; i <= 30000; ++i)
            wip.append({{"CODE", QString::number(i).rightJustified(10)}, {"CLIENT", "ZOE"}, {"WORKER", "JS"},
                        {"REFDATE", QDate(2024, 1, 1).addDays(i % 300)}, {"REFTIME", qint64(1500)},
                        {"COMMENTS", QStringLiteral("entry %1 with a memo").arg(i)}});
    });
    ASSERT_TRUE(writeTables(importtest::specOf(db, old, "vfp")));
    const QStringList before = testsupport::fileDigests(old);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLON_HOME", home);
    for (int round = 0; round < 6; ++round) {
        testsupport::Child c;
        c.proc.setProcessEnvironment(env);
        ASSERT_TRUE(c.start(kAdmin, {"import-tables", old, dest}));
        // Waits between 20 and 599 milliseconds, so that the kill may fall at the start, in the
        // middle or after the end of the import.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 600));
        c.kill();
        // The container's presence under its final name decides which outcome to expect: it must
        // mean a whole data set. That one is removed to free the destination. After a real
        // interruption the leftovers stay, so the next round also tests an import that starts on
        // top of them.
        if (QFileInfo::exists(store::containerPath(dest))) {
            // It finished first: then it is whole.
            EXPECT_EQ(admin({"check", dest}, home).out, QStringList{"ok"});
            QDir(dest).removeRecursively();
            continue;
        }
        EXPECT_FALSE(store::hasContainer(dest)) << "round " << round;
        EXPECT_EQ(testsupport::fileDigests(old), before);
    }
    const auto r = admin({"import-tables", old, dest}, home);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_EQ(store::firstDifference(db, testsupport::openDataSet(dest)), QString());
    EXPECT_FALSE(QFileInfo::exists(store::containerPath(dest) + ".import")) << "the leftover was replaced";
}

// A destination that holds a data set already is refused untouched.
TEST_F(ImportTables, ADestinationWithADataSetIsRefused) {
    writeOld("db3");
    testsupport::makeDataSet(dest);
    const QStringList before = testsupport::fileDigests(dest);
    const auto r = admin({"import-tables", old, dest}, home);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.errors(), "quillon-admin: " + dest + ": already holds a data set");
    EXPECT_EQ(testsupport::fileDigests(dest), before);
}

// The old list: entries mapped to this workstation's folders (drive letters
// and backslashes understood), the unmapped ones listed and left out; the old
// defaults become the defaults of new data sets.
TEST_F(ImportTables, TheOldListAndDefaultsComeAlong) {
    QUILLON_SQLITE_ONLY();
    writeOld("fp");
    const QString firms = tmp.filePath("firms");
    QDir().mkpath(firms + "/ACME");
    // Of these four rows just ACME LTD may reach the new list. ELSEWHERE has no map and no folder
    // here, the third has an empty path, and the last is marked deleted although the map would
    // cover its path.
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", old},
        {"kind", "fp"},
        {"tables", QJsonArray{table("QlonFiles", "DESC C(60); PATH C(250)",
                                    {row({{"DESC", "ACME LTD"}, {"PATH", "F:\\Firms\\ACME\\"}}),
                                     row({{"DESC", "ELSEWHERE"}, {"PATH", "G:\\Other\\"}}),
                                     row({{"DESC", "<NEW DATABASE>"}, {"PATH", ""}}),
                                     row({{"DESC", "GONE"}, {"PATH", "F:\\Firms\\GONE\\"}}, true)})}}}));
    // The old defaults are tables of the same kind in a DEFAULTS folder below the old one. Here
    // there are two of them, and the import has to manage without the others.
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", old + "/DEFAULTS"},
        {"kind", "fp"},
        {"tables", QJsonArray{table("POPACT", "CODE C(5); DESC C(30); CHARGEABLE L",
                                    {row({{"CODE", "ADV"}, {"DESC", "Advice"}, {"CHARGEABLE", true}})}),
                              table("POPHOL", "HDATE D", {row({{"HDATE", "2025-12-25"}})})}}}));
    const QString root = tmp.filePath("root");
    qputenv("QUILLON_ROOT", root.toUtf8());
    // The map is given with a small drive letter and capital folder name, while the list writes
    // F:\Firms, so this also tests that case is ignored. The variable is cleared again before the
    // checks, as a failing ASSERT would skip that.
    const auto r = admin({"import-tables", old, dest, "--list", "--map", "f:\\FIRMS=" + firms, "--defaults"}, home);
    qunsetenv("QUILLON_ROOT");
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_TRUE(r.out.contains("List entry left out: ELSEWHERE (G:\\Other\\): no such folder here; give it with --map"))
        << r.out.join(QLatin1Char(10)).toStdString();
    EXPECT_TRUE(r.out.contains("Defaults: POPHOL POPACT saved"));
    const QList<store::ListEntry> entries = store::DataSetList(root + "/$WorkStation/").entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().desc, "ACME LTD");
    // The F:\Firms part gives way to the mapped folder, the rest turns its backslashes into
    // slashes, and the closing separator is kept.
    EXPECT_EQ(entries.first().path, firms + "/ACME/");
    // A data set created now starts with the old defaults.
    const auto made = admin({"create", tmp.filePath("fresh")}, home);
    ASSERT_EQ(made.code, 0) << made.errors().toStdString();
    store::Database fresh = testsupport::openDataSet(tmp.filePath("fresh"));
    EXPECT_EQ(fresh.scalar("SELECT DESC FROM POPACT").toString().trimmed(), "Advice");
    EXPECT_EQ(fresh.scalar("SELECT HDATE FROM POPHOL").toString(), "2025-12-25");
}

} // namespace

namespace {

// Old folders given again: drive letters and backslashes understood, case
// ignored, a map applying only at a folder boundary.
TEST(FolderMaps, OldFoldersAreMappedAtFolderBoundaries) {
    QTemporaryDir here;
    const QString existing = here.path() + "/Firm/";
    QDir().mkpath(existing);
    // Both entries are well formed, so the optional results can be taken without a test. One maps
    // a folder without a closing slash, the other a bare drive to a folder with one, so the
    // joining of the two parts is tried both ways.
    const QList<importing::FolderMap> maps{*importing::parseMap("f:\\FIRMS=/srv/firms"),
                                           *importing::parseMap("G:=/mnt/g/")};
    struct Case {
        QString old;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"F:\\Firms\\ACME\\", QString("/srv/firms/ACME/")},
        {"F:\\FIRMS", QString("/srv/firms/")},
        {"f:/firms/Acme/Sub", QString("/srv/firms/Acme/Sub")},
        {"F:\\FirmsOld\\ACME\\", std::nullopt},
        {"G:\\DATA\\", QString("/mnt/g/DATA/")},
        {"H:\\DATA\\", std::nullopt},
        {existing, existing},
        {here.path() + "/Missing/", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(importing::mapFolder(c.old, maps), c.expected) << c.old.toStdString();
    // An entry is refused without an equals sign, without an old folder before it, or without a
    // new folder after it.
    EXPECT_FALSE(importing::parseMap("no-equals"));
    EXPECT_FALSE(importing::parseMap("=/x"));
    EXPECT_FALSE(importing::parseMap("F:="));
}

} // namespace
