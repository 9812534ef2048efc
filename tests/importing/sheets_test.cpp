// quillon-admin import: spreadsheets into the lists of a data set, through
// the procedures the add screens and time entry use.
#include "einvoice/invoice.h"
#include "store/domain/billing.h"
#include "store/domain/comments.h"
#include "store/datasets/dataset.h"
#include "store/domain/reference.h"
#include "store/engine/tables.h"
#include "store/domain/timerec.h"
#include "tests/support/admin.h"
#include "tests/support/folder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using shell::Money;

// The build supplies QUILLON_ADMIN as a string literal holding the path of the program;
// QStringLiteral takes nothing else.
const QString kAdmin = QStringLiteral(QUILLON_ADMIN);

// Runs the admin program as a process of its own and judges it by exit code, output and error
// lines, then opens the data set directly or exports it again to see what was stored. A test
// usually calls create(), often fill(), then admin() on a file made by write() or exportFile().
// Everything lies under one temporary folder per test, so tests share no data.
class ImportSheets : public ::testing::Test {
protected:
    // gtest makes a new fixture for each test, so each gets its own temporary folder and its own
    // `home`. The folder is made before the first run is given its path.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        home = tmp.filePath("home");
        QDir().mkpath(home);
    }
    testsupport::AdminRun admin(const QStringList& args) { return testsupport::runAdmin(kAdmin, args, home); }
    // Failures are recorded with EXPECT, because a method that returns a value cannot use ASSERT.
    // A test goes on after a failed create() and then fails again further down.
    QString create(const QString& name) {
        const QString dir = tmp.filePath(name);
        const auto r = admin({"create", dir});
        EXPECT_EQ(r.code, 0) << r.errors().toStdString();
        return dir;
    }
    // Takes bytes and not a QString, so a test can write invalid UTF-8, a byte-order mark or a NUL
    // exactly as given. The QFile closes when the method returns, which flushes it before the
    // program reads the file.
    QString write(const QString& name, const QByteArray& content) {
        const QString file = tmp.filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return file;
    }
    QByteArray exported(const QString& dir, const QString& list, const QString& format = "csv") {
        // The data set's folder name is part of the file name, as in from-clients.csv and
        // to-csv-clients.csv, so exports of two data sets do not overwrite each other. A second
        // export of the same list and format does replace the first.
        const QString file = tmp.filePath(QStringLiteral("%1-%2.%3").arg(QFileInfo(dir).fileName(), list, format));
        const auto r = admin({"export", dir, list, "--format", format, "--out", file});
        EXPECT_EQ(r.code, 0) << r.errors().toStdString();
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Calls exported() only for the file it leaves behind and builds the same path again. The name
    // pattern here and in exported() must stay alike.
    QString exportFile(const QString& dir, const QString& list, const QString& format) {
        exported(dir, list, format);
        return tmp.filePath(QStringLiteral("%1-%2.%3").arg(QFileInfo(dir).fileName(), list, format));
    }

    // Removes the folder when the fixture is destroyed. A Database local to a test body is closed
    // before that.
    QTemporaryDir tmp;
    QString home;
};

// A small firm: a stopped client, texts a spreadsheet would take for
// formulas, accented names, a comment of two lines with quotes.
void fill(const QString& dir) {
    store::Database db = testsupport::openDataSet(dir);
    store::addClient(db, "ACME", "Acme & Söhne");
    // Begins with a minus sign and holds both quotes and a comma, so it needs CSV quoting as well
    // as care about formulas.
    store::addClient(db, "MINUS", "-5 Ways \"Ltd\", Inc");
    // The client is added first and then marked as stopped through its record number, because
    // addClient() takes only the code and the name.
    const auto stopped = store::addClient(db, "OLD", "Old; Client");
    store::Table(db, store::dataSetTable("POPCLNT")).replace(stopped.recno, {{"STOPPED", true}});
    store::ClientDetails acme;
    acme.code = "ACME";
    acme.contact = "=Ann Kay";
    acme.telephone = "+44 113 496 0000";
    acme.address = "1 High St, \"Unit 2\"\nLeeds";
    acme.postcode = "LS1 1AA";
    acme.town = "Leeds";
    acme.country = "GB";
    acme.email = "ann@acme.example";
    acme.vatId = "GB123456789";
    acme.buyerRef = "PO; 17";
    // Zero days with ownTerms set means terms of its own that fall due at once. It must stay
    // distinct from a client that has no terms of its own, such as MINUS.
    acme.ownTerms = true;
    acme.termsDays = 0;
    // An exempt client needs a reason, so the two fields are set together; the import refuses one
    // without the other.
    acme.treatment = einvoice::Treatment::Exempt;
    acme.exemptionReason = "Exempt: finance, s. 31";
    store::saveClientDetails(db, acme);
    // The rates 125.50 and 99.99 are what later tests work their charges out from.
    const auto js = store::addEmployee(db, "JS", "Jörg Smith", Money::fromCents(12550));
    store::addEmployee(db, "AB", "=Ann Bee", Money::fromCents(9999));
    // ADV is chargeable and TRAVL is not, so time on TRAVL has a charge of zero whatever the rate.
    store::addActivity(db, "ADV", "Advice", true);
    store::addActivity(db, "TRAVL", "Travel", false);
    // Called once, before the first time entry of the data set is saved.
    store::prepareTimeEntry(db);
    store::Table(db, store::dataSetTable("POPEMP"))
        .replace(js.recno,
                 {{"TELNO", "0777 1"}, {"ADDRESS", "2 Low Rd\nLeeds"}, {"POSTCODE", "LS2 2BB"}});
    // These three entries take the codes 1 to 3, and later tests count on the next one being 4.
    // They also cover a leap day, a comment of two lines with quotes, a comment that begins with
    // @, an empty comment, and the smallest time of 5 minutes.
    store::saveTimeEntry(db, {QDate(2024, 2, 29), "ACME", "JS", "ADV", 95, "First line\nsaid \"yes\", it's done"});
    store::saveTimeEntry(db, {QDate(2024, 3, 1), "MINUS", "AB", "TRAVL", 600, "@home"});
    store::saveTimeEntry(db, {QDate(2024, 12, 31), "ACME", "AB", "ADV", 5, ""});
}

// An export of every list, as CSV and as a workbook, imports back into a new
// data set so that its export is the same, byte for byte: a client's and an
// employee's details included.
TEST_F(ImportSheets, EveryExportImportsBackUnchanged) {
    const QString from = create("from");
    fill(from);
    for (const QString format : {"csv", "xlsx"}) {
        SCOPED_TRACE(format.toStdString());
        const QString to = create("to-" + format);
        // The order matters: a time entry names a client, an employee and an activity, and a code
        // not yet on file would be refused, so wip comes last.
        for (const QString list : {"clients", "employees", "activities", "wip"}) {
            const auto r = admin({"import", to, list, "--from", exportFile(from, list, format)});
            ASSERT_EQ(r.code, 0) << r.errors().toStdString();
            // Both sides are exported as CSV even when the import came from a workbook, so the
            // comparison is about the data and not about how a workbook was packed.
            EXPECT_EQ(exported(to, list), exported(from, list)) << list.toStdString();
        }
        // The details are also read straight from the data set: a field that the export left out
        // would be missing from both exports, and these would still be equal.
        store::Database db = testsupport::openDataSet(to);
        const auto acme = store::clientDetails(db, "ACME");
        ASSERT_TRUE(acme);
        EXPECT_EQ(acme->contact, "=Ann Kay");
        EXPECT_EQ(acme->address, "1 High St, \"Unit 2\"\nLeeds");
        EXPECT_TRUE(acme->ownTerms);
        EXPECT_EQ(acme->termsDays, 0);
        EXPECT_EQ(acme->treatment, einvoice::Treatment::Exempt);
        EXPECT_EQ(acme->exemptionReason, "Exempt: finance, s. 31");
        // A client without terms of its own must come back that way, and not with terms of 0 days.
        EXPECT_FALSE(store::clientDetails(db, "MINUS")->ownTerms);
    }
}

// The CSV dialects: semicolons, quoted fields holding separators, quotes and
// line breaks, a byte-order mark or none, CRLF or LF; headings in any case and
// their synonyms; dates in the data set's order or ISO, hours as hh:mm or
// decimal hours. Charges are worked out as on saving.
TEST_F(ImportSheets, ReadsTheUsualDialectsAndSynonyms) {
    const QString dir = create("data");
    fill(dir);
    // The three dated rows differ on purpose: an ISO date with decimal hours and codes in small
    // letters, then dates with the day first, with 0:45 and with a plain 2. The row of nothing but
    // semicolons is passed over without being counted or refused, so the result is 3 rows. The
    // quoted comment holds the separator, doubled quotes and a line break, none of which may end
    // the field.
    const auto r = admin({"import", dir, "wip", "--from",
                          write("week.csv", "DATE;worker;Client;Activity;Hours;Notes\n"
                                            "2024-04-01;js;acme;ADV;1.5;\"one; \"\"two\"\"\r\nthree\"\n"
                                            "02/04/2024;AB;ACME;TRAVL;0:45;\n"
                                            ";;;;;\n"
                                            "03/04/2024;AB;ACME;ADV;2;plain")});
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_EQ(r.out, QStringList{"wip: 3 rows added"});
    store::Database db = testsupport::openDataSet(dir);
    const QList<store::TimeEntry> e = store::wipEntries(db, store::WipOrder::Code);
    // Three entries from fill() and three from the sheet. In code order the imported ones stand at
    // 3, 4 and 5.
    ASSERT_EQ(e.size(), 6);
    EXPECT_EQ(e.at(3).code, "         4"); // the next code
    EXPECT_EQ(e.at(3).date, QDate(2024, 4, 1));
    EXPECT_EQ(e.at(3).worker.trimmed(), "JS");
    EXPECT_EQ(e.at(3).minutes, 90);
    EXPECT_EQ(e.at(3).charge, Money::fromCents(18825)); // 125.50 x 1.5
    // The doubled quotes have become single ones, the line break inside the field is kept, and the
    // stored comment ends with a line break of its own.
    EXPECT_EQ(store::uncodeText(e.at(3).comments), "one; \"two\"\r\nthree\r\n");
    // 02/04/2024 is 2 April, with the day first.
    EXPECT_EQ(e.at(4).date, QDate(2024, 4, 2));
    EXPECT_EQ(e.at(4).minutes, 45);
    EXPECT_EQ(e.at(4).charge, Money()); // not chargeable
    EXPECT_EQ(e.at(5).minutes, 120);
    // 99.99 x 2 hours = 199.98.
    EXPECT_EQ(e.at(5).charge, Money::fromCents(19998));

    // The byte-order mark must be dropped, or the first heading would not match Code. The literal
    // is split after it because the C of Code would otherwise be read as part of the hex escape.
    const auto acts = admin({"import", dir, "activities", "--from",
                             write("a.csv", "\xEF\xBB\xBF" "Code,Name,Chargeable\r\nMEET,Meetings,yes\r\n")});
    ASSERT_EQ(acts.code, 0) << acts.errors().toStdString();
    // `db` was opened before this import ran in another process, and it still has to see the new
    // activity.
    const auto meet = store::findActivity(db, "MEET");
    ASSERT_TRUE(meet);
    EXPECT_EQ(meet->description.trimmed(), "Meetings");
    EXPECT_TRUE(meet->chargeable);
}

// Work in progress keeps its money: entries come back at the rate they were
// recorded at after the employee's rate changed, those of a stopped client
// too; a charge that is not the rate times the time is refused.
TEST_F(ImportSheets, WorkInProgressKeepsItsRatesAndCharges) {
    const QString from = create("from");
    fill(from);
    {
        store::Database db = testsupport::openDataSet(from);
        // Saved directly, for the client that fill() marked as stopped, so that the export holds
        // an entry of such a client.
        store::saveTimeEntry(db, {QDate(2024, 6, 3), "OLD", "JS", "ADV", 60, "for a stopped client"});
        // Codes are stored padded to 8 characters, so the comparison needs JS with six spaces
        // after it. The entries saved earlier keep their 125.50.
        db.exec("UPDATE POPEMP SET CHGRATE = 200 WHERE CODE = 'JS      '"); // a rise since
    }
    for (const QString format : {"csv", "xlsx"}) {
        SCOPED_TRACE(format.toStdString());
        const QString to = create("to-" + format);
        for (const QString list : {"clients", "employees", "activities", "wip"}) {
            const auto r = admin({"import", to, list, "--from", exportFile(from, list, format)});
            ASSERT_EQ(r.code, 0) << r.errors().toStdString();
        }
        // The new data set has JS at the raised rate of 200, so the exports can agree only if each
        // entry took its rate from the sheet and not from the employee.
        EXPECT_EQ(exported(to, "wip"), exported(from, "wip"));
    }
    // A new data set from fill(), where JS still has the rate of 125.50.
    const QString dir = create("data");
    fill(dir);
    // The time is 1.5 hours in every row. At 100 an hour that makes 150.00, so row 2 passes and
    // 149.99 in row 3 does not. Row 4 is on TRAVL, which is not chargeable, so its total would
    // have to be 0.00. Row 5 gives no rate and falls back on the employee's: 125.50 x 1.5 =
    // 188.25, which passes.
    const auto r = admin({"import", dir, "wip", "--from",
                          write("charges.csv", "Ref. Date,Client,Employee,Activity Type,hh:mm,Charge Rate,Total Charge\n"
                                               "2024-05-01,ACME,JS,ADV,1:30,100,150.00\n"
                                               "2024-05-01,ACME,JS,ADV,1:30,100,149.99\n"
                                               "2024-05-01,ACME,JS,TRAVL,1:30,100,150\n"
                                               "2024-05-01,ACME,JS,ADV,1:30,,188.25\n")});
    EXPECT_EQ(r.err, (QStringList{"quillon-admin: charges.csv: row 3: the total charge 149.99 is not 150.00 for 1:30 at "
                                  "100.00 an hour (chargeable)",
                                  "quillon-admin: charges.csv: row 4: the total charge 150.00 is not 0.00 for 1:30 at "
                                  "100.00 an hour (not chargeable)",
                                  "quillon-admin: charges.csv: 2 of 4 rows refused; nothing was added"}));
}

// A sheet longer than the rows saved at once: every row comes in once, in
// the sheet's order, with the next codes, each with its own rate (the one
// the sheet gives, else the employee's) and its charge.
TEST_F(ImportSheets, ALongSheetKeepsEachRowsRateAndTheCodesInTurn) {
    const QString dir = create("long");
    fill(dir);
    constexpr int kRows = 12'001;
    QByteArray csv = "Ref. Date,Client,Employee,Activity Type,Comments,hh:mm,Charge Rate\n";
    // Every third row leaves the rate empty. The others get n % 900 + 1, so row 1 has 2 and row
    // 899 has 900, which stays within the 999.99 a rate can be. Neighbouring rows thus differ, and
    // a rate that slipped to another row would show.
    for (int n = 1; n <= kRows; ++n)
        csv += QStringLiteral("2024-05-01,ACME,JS,ADV,row %1,1:00,%2\n")
                   .arg(n)
                   .arg(n % 3 == 0 ? QString() : QString::number(n % 900 + 1))
                   .toUtf8();
    const auto r = admin({"import", dir, "wip", "--from", write("long.csv", csv)});
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    store::Database db = testsupport::openDataSet(dir);
    qint64 last = 3; // the three entries fill() saves
    int n = 0;
    // The condition on the comment leaves out the entries from fill(). Codes are padded on the
    // left, so sorting them as text gives the order of their numbers.
    for (const store::Row& row : db.select("SELECT CODE, CHGRATE, CHGTOTAL, COMMENTS FROM POPWIP "
                                           "WHERE COMMENTS LIKE 'row %' ORDER BY CODE")) {
        ++n;
        // ASSERT stops at the first row that is wrong; EXPECT could report thousands of failures
        // for a single shift.
        ASSERT_EQ(store::uncodeText(row.text("COMMENTS")).trimmed(), QStringLiteral("row %1").arg(n));
        // Each code must be exactly one more than the one before, so a gap or a repeated code
        // between two lots of saved rows is noticed.
        ASSERT_EQ(row.text("CODE").trimmed().toLongLong(), ++last);
        // The rate expected, in cents: row 3 takes the employee's 12550, row 4 gives 4 % 900 + 1 =
        // 5, which is 500. Every entry lasts one hour on a chargeable activity, so the total
        // charge is the same amount.
        const qint64 cents = n % 3 == 0 ? 12550 : (n % 900 + 1) * 100;
        ASSERT_EQ(Money::fromStorage(row["CHGRATE"].toDouble()), Money::fromCents(cents)) << n;
        ASSERT_EQ(Money::fromStorage(row["CHGTOTAL"].toDouble()), Money::fromCents(cents)) << n;
    }
    // Without this the test would pass if rows were missing at the end, or if the query found
    // none.
    EXPECT_EQ(n, kRows);
}

// Every refused row is named with its number and reason, in a dry run too,
// and nothing is added: not even the rows that passed.
TEST_F(ImportSheets, ARefusedRowAddsNothingAndEveryRefusalIsListed) {
    const QString dir = create("data");
    fill(dir);
    // Taken before the imports, so that each run can be compared with the list as it was.
    const QByteArray before = exported(dir, "wip");
    // Row 2 is good and each later row has a single fault, so each refusal can be tied to one
    // check.
    const QString file = write("bad.csv", "Ref. Date,Client,Employee,Activity Type,hh:mm,Comments\n"
                                          "2024-05-01,ACME,JS,ADV,1:00,fine\n"
                                          "2025-02-30,ACME,JS,ADV,1:00,\n"
                                          "2024-05-01,NOBODY,JS,ADV,1:00,\n"
                                          "2024-05-01,ACME,JS,ADV,1000:00,\n"
                                          "2024-05-01,ACME,ZZ,ADV,1:00,\n"
                                          "2024-05-01,ACME,JS,XX,1:00,\n"
                                          "2024-05-01,ACME,JS,ADV,1:07,\n"
                                          "2024-05-01,ACME,JS,ADV,1:75,\n"
                                          "2024-05-01,ACME,JS,ADV,abc,\n"
                                          "2024-05-01,ACME,JS,ADV,0:00,\n"
                                          "2024-05-01,TOOLONGCODE,JS,ADV,1:00,\n"
                                          "1850-05-01,ACME,JS,ADV,1:00,\n");
    // Some limits sit close together. 999:55 is the last step of 5 minutes below 1000 hours. 1:75
    // is a multiple of 5, so it is refused for its minutes and not for its units. 0:00 counts as
    // no time at all and is reported as empty. Eleven of the 12 rows are refused, the good one
    // being row 2.
    const QStringList refusals{
        "quillon-admin: bad.csv: row 3: 2025-02-30 is not a date (dd/mm/yyyy or yyyy-mm-dd)",
        "quillon-admin: bad.csv: row 4: no client has the code NOBODY",
        "quillon-admin: bad.csv: row 5: the time 1000:00 is more than the 999:55 a time entry takes",
        "quillon-admin: bad.csv: row 6: no employee has the code ZZ",
        "quillon-admin: bad.csv: row 7: no activity type has the code XX",
        "quillon-admin: bad.csv: row 8: the time 1:07 is not in units of 5 minutes",
        "quillon-admin: bad.csv: row 9: the time 1:75 has more than 59 minutes",
        "quillon-admin: bad.csv: row 10: the time abc is neither hh:mm nor hours",
        "quillon-admin: bad.csv: row 11: the time is empty",
        "quillon-admin: bad.csv: row 12: the client code TOOLONGCODE is longer than 8 characters",
        "quillon-admin: bad.csv: row 13: the date 1850-05-01 lies outside 1900-01-01 to 2099-12-31",
        "quillon-admin: bad.csv: 11 of 12 rows refused; nothing was added"};
    // A dry run must give the same refusals and the same exit code as a real one, and neither may
    // change the list.
    for (const bool dry : {false, true}) {
        QStringList args{"import", dir, "wip", "--from", file};
        if (dry)
            args << "--dry-run";
        const auto r = admin(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, refusals);
        EXPECT_EQ(exported(dir, "wip"), before);
    }
    // The reference lists: codes taken on file or by an earlier row, rates
    // beyond what the rate field takes, names too long.
    const auto e = admin({"import", dir, "employees", "--from",
                          write("e.csv", "Code,Name,Charge Rate\nnew,New One,999.99\nJS,Again,1\n"
                                         "NEW,Twice,1\nX,Dear,1000\nY,Cheap,1.005\nZ," +
                                             QByteArray(31, 'n') + ",1\n")});
    EXPECT_EQ(e.err, (QStringList{
                         "quillon-admin: e.csv: row 3: the employee code JS already exists",
                         "quillon-admin: e.csv: row 4: the employee code NEW already exists",
                         "quillon-admin: e.csv: row 5: the rate 1000 is not an amount up to 999.99",
                         "quillon-admin: e.csv: row 6: the rate 1.005 is not an amount up to 999.99",
                         "quillon-admin: e.csv: row 7: the name \"" + QString(31, 'n') +
                             "\" is longer than 30 characters",
                         "quillon-admin: e.csv: 5 of 6 rows refused; nothing was added"}));
    // NEW passed its checks in row 2 but must not be stored, because other rows were refused.
    EXPECT_FALSE(store::findEmployee(testsupport::openDataSet(dir), "NEW"));
}

// Files that are no list of the kind: a refusal naming the file, nothing added.
TEST_F(ImportSheets, FilesThatAreNoListAreRefused) {
    // Left without fill(), so that finding no client at the end proves nothing was added.
    const QString dir = create("data");
    struct Case {
        const char* name;
        QByteArray content;
        const char* list;
        QString message;
    };
    // The size limits are tried just past their edge. In h.csv the field has 1048577 bytes, one
    // more than is taken. In i.csv the 16384 extra commas after two fields make 16386. In j.csv
    // each long field has exactly 1048576 bytes and so passes by itself, but five of them take the
    // row over 4194304. The file e.xlsx starts like a zip archive but is none, so the first bytes
    // alone are not enough.
    const QList<Case> cases{
        {"a.csv", "Code,Name,Colour\nA,B,red\n", "clients",
         "a.csv: the column \"Colour\" is not one of clients (Code, Name, Stopped, Contact, Telephone, Address, Postcode, Town, Country, E-mail, VAT Identifier, Buyer Reference, Electronic Address, E-Invoice Format, Payment Terms, VAT Treatment, Exemption Reason)"},
        {"b.csv", "Code,Stopped\nA,No\n", "clients", "b.csv: the first row names no column \"Name\""},
        {"c.csv", "Code,Name\n\"A,B\n", "clients", "c.csv: line 2: a quoted field has no closing quote"},
        {"d.csv", "", "clients", "d.csv: the file is empty"},
        {"e.xlsx", "PK\x03\x04 not really", "clients", "e.xlsx: not a workbook"},
        {"f.ods", "x", "clients", "f.ods: neither a .csv nor an .xlsx file"},
        {"g.csv", "Code,Name\nA,\xff\xfe\n", "clients", "g.csv: line 2 is not UTF-8 text"},
        // Bounded by what a column takes, not by the file's size.
        {"h.csv", "Code,Name\nA,\"" + QByteArray((1 << 20) + 1, 'n') + "\"\n", "clients",
         "h.csv: line 2: a field holds more than 1048576 bytes, more than any column takes"},
        {"i.csv", "Code,Name\nA,B" + QByteArray(16384, ',') + "\n", "clients", "i.csv: line 2 has more than 16384 fields"},
        {"j.csv", "Code,Name\nA,B" + (",\"" + QByteArray(1 << 20, 'n') + "\"").repeated(5) + "\n", "clients",
         "j.csv: line 2: the row holds more than 4194304 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = admin({"import", dir, c.list, "--from", write(c.name, c.content)});
        EXPECT_EQ(r.code, 1);
        // Checked with ASSERT because first() on an empty list is not allowed. It also holds each
        // bad file to one message.
        ASSERT_EQ(r.err.size(), 1);
        // Only the beginning is compared: for an unknown column the program goes on with a hint
        // about --ignore.
        EXPECT_TRUE(r.err.first().startsWith("quillon-admin: " + c.message)) << r.errors().toStdString();
    }
    EXPECT_FALSE(store::firstClient(testsupport::openDataSet(dir)));
}

// A firm's client list holds more than code and name: every detail Client
// Details keeps comes in under its caption or a common name, checked as that
// screen checks it; an employee's telephone, address and postcode too.
TEST_F(ImportSheets, ClientAndEmployeeDetailsComeInChecked) {
    const QString dir = create("data");
    // Phone, Post Code, City and VAT ID are other names for the captions Telephone, Postcode, Town
    // and VAT Identifier. KEST gives its country in small letters and has an address of two lines.
    // HAUS has the country and the VAT Identifier that a reverse charge needs, and leaves most
    // other fields empty.
    const auto r = admin({"import", dir, "clients", "--from",
                          write("c.csv", "Code,Name,Contact,Phone,Address,Post Code,City,Country,E-mail,VAT ID,"
                                         "Buyer Reference,Payment Terms,VAT Treatment,Exemption Reason\n"
                                         "KEST,Kestrel Ltd,Ann Kay,0123 456,\"1 High St\r\nLeeds\",EC1A 1BB,Leeds,gb,"
                                         "ann@kestrel.example,,PO 17,30,Zero rate,\n"
                                         "HAUS,Haus GmbH,,,,,,DE,,DE123456789,,,Reverse charge,\n")});
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    store::Database db = testsupport::openDataSet(dir);
    const auto k = store::clientDetails(db, "KEST");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->contact, "Ann Kay");
    EXPECT_EQ(k->telephone, "0123 456");
    // Splits at either kind of line break, so the test does not depend on which one is stored.
    EXPECT_EQ(k->address.split(QRegularExpression("\r?\n")), (QStringList{"1 High St", "Leeds"})) << k->address.toStdString();
    EXPECT_EQ(k->postcode, "EC1A 1BB") << "the postcode's whole 10 characters";
    EXPECT_EQ(k->town, "Leeds");
    EXPECT_EQ(k->country, "GB");
    EXPECT_EQ(k->email, "ann@kestrel.example");
    EXPECT_EQ(k->buyerRef, "PO 17");
    // A number in Payment Terms is enough to give the client terms of its own; no further column
    // says so.
    EXPECT_TRUE(k->ownTerms);
    EXPECT_EQ(k->termsDays, 30);
    EXPECT_EQ(k->treatment, einvoice::Treatment::Zero);
    EXPECT_EQ(store::clientDetails(db, "HAUS")->treatment, einvoice::Treatment::ReverseCharge);

    // Each row breaks one rule, and several of the rules join two columns: C has a VAT Identifier
    // without a country, D a reverse charge without a VAT Identifier, F an exemption without a
    // reason, and G a reason without an exemption. The postcode in the last row has 11 characters,
    // one over the limit. The headings Terms and VAT are accepted here as short names.
    const auto refused = admin({"import", dir, "clients", "--from",
                                write("bad.csv", "Code,Name,Country,E-mail,VAT Identifier,Terms,VAT,Exemption Reason,Postcode\n"
                                                 "A,A,XX,,,,,\n"
                                                 "B,B,,not-mail,,,,\n"
                                                 "C,C,,,DE123456789,,,\n"
                                                 "D,D,,,,,AE,\n"
                                                 "E,E,,,,400,,\n"
                                                 "F,F,,,,,E,\n"
                                                 "G,G,,,,,S,because\n"
                                                 "H,H,,,,,Maybe,\n"
                                                 "I,I,,,,,,,EC1A 1BB 99\n")});
    EXPECT_EQ(refused.err, (QStringList{
                               "quillon-admin: bad.csv: row 2: XX is not a country code of ISO 3166-1 (such as GB, DE or FR)",
                               "quillon-admin: bad.csv: row 3: not-mail is not an e-mail address: it needs one @ with a name before it",
                               "quillon-admin: bad.csv: row 4: A VAT Identifier needs the client's country",
                               "quillon-admin: bad.csv: row 5: The reverse charge needs the client's VAT Identifier",
                               "quillon-admin: bad.csv: row 6: Payment terms are from 0 to 365 days, not 400",
                               "quillon-admin: bad.csv: row 7: An exempt client needs the exemption reason printed on its invoices",
                               "quillon-admin: bad.csv: row 8: an exemption reason is for an exempt client only",
                               "quillon-admin: bad.csv: row 9: the VAT treatment \"Maybe\" is none of S, Z, E, AE, O "
                               "(standard rate, zero rate, exempt, reverse charge, outside the scope)",
                               "quillon-admin: bad.csv: row 10: the postcode \"EC1A 1BB 99\" is longer than 10 characters",
                               "quillon-admin: bad.csv: 9 of 9 rows refused; nothing was added"}));

    // What the e-invoicing networks route by, checked by its scheme; the
    // format by its name or as Client Details offers it.
    const auto routed = admin({"import", dir, "clients", "--from",
                               write("r.csv", "Code,Name,Electronic Address,E-Invoice Format,Buyer Reference\n"
                                              "PEP,Pep AS,0192:974760673,Peppol BIS Billing 3 (UBL),PO 17-04\n"
                                              "AMT,Amt,9930:DE123456789,XRECHNUNG-CII,991-33333TEST-33\n"
                                              "BAD1,Bad,0088:5060012340002,,\n"
                                              "BAD2,Bad,,Fax,\n"
                                              "BAD3,Bad,,xrechnung-ubl,991-33333TEST-34\n")});
    EXPECT_EQ(routed.err, (QStringList{
                              "quillon-admin: r.csv: row 4: The electronic address 0088:5060012340002 "
                              "is no GLN: its check digit is wrong",
                              "quillon-admin: r.csv: row 5: the e-invoice format Fax is not one of "
                              "cii, ubl, peppol, xrechnung-ubl and xrechnung-cii",
                              "quillon-admin: r.csv: row 6: The buyer reference 991-33333TEST-34 is "
                              "not a Leitweg-ID: its check digits are wrong",
                              "quillon-admin: r.csv: 3 of 5 rows refused; nothing was added"}));
    // The same two good rows without the bad ones. They would be refused as existing codes if the
    // run before had stored them.
    const auto ok = admin({"import", dir, "clients", "--from",
                           write("ok.csv", "Code,Name,Electronic Address,E-Invoice Format,Buyer Reference\n"
                                           "PEP,Pep AS,0192:974760673,Peppol BIS Billing 3 (UBL),PO 17-04\n"
                                           "AMT,Amt,9930:DE123456789,XRECHNUNG-CII,991-33333TEST-33\n")});
    ASSERT_EQ(ok.code, 0) << ok.errors().toStdString();
    EXPECT_EQ(store::clientDetails(db, "PEP")->electronicAddress, "0192:974760673");
    // Whether the sheet gives the caption or the name in capitals, what is stored is the short
    // name in small letters.
    EXPECT_EQ(store::clientDetails(db, "PEP")->einvoiceFormat, "peppol");
    EXPECT_EQ(store::clientDetails(db, "AMT")->einvoiceFormat, "xrechnung-cii");
    EXPECT_EQ(store::clientDetails(db, "PEP")->buyerRef, "PO 17-04") << "free text outside XRechnung";

    const auto e = admin({"import", dir, "employees", "--from",
                          write("e.csv", "Code,Name,Rate,Telephone,Address,Postcode\nJS,Jo Smith,80,0777,\"2 Low Rd\",SW1A 2AA\n")});
    ASSERT_EQ(e.code, 0) << e.errors().toStdString();
    // Needs no condition, because this data set was made without fill() and JS is its only
    // employee.
    const auto row = db.selectOne("SELECT TELNO, POSTCODE FROM POPEMP");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("TELNO").trimmed(), "0777");
    EXPECT_EQ(row->text("POSTCODE").trimmed(), "SW1A 2AA");
}

// A column the list has no field for is refused, all such named, unless
// --ignore leaves it out; a CSV in Latin-1 or Windows-1252 is read with
// --encoding.
TEST_F(ImportSheets, UnknownColumnsNeedIgnoreAndOtherEncodingsTheirName) {
    const QString dir = create("data");
    // In Windows-1252 the byte 0x80 is the euro sign, while in Latin-1 it is a control character,
    // so the name also tells these two encodings apart. The literal is broken after \xe7 so that
    // the letters after it are not read as part of the escape.
    const QString file = write("firm.csv", "Code,Name,Shoe Size,Colour\nZOE,Zo\xeb Fa\xe7" "ade \x80,9,red\n");
    // The headings are judged before the rows below them: the file is not UTF-8 either, but the
    // unknown columns are what is reported.
    const auto refused = admin({"import", dir, "clients", "--from", file});
    EXPECT_EQ(refused.errors(), "quillon-admin: firm.csv: the columns \"Shoe Size\", \"Colour\" are not among those of "
                                "clients (Code, Name, Stopped, Contact, Telephone, Address, Postcode, Town, "
                                "Country, E-mail, VAT Identifier, Buyer Reference, Electronic Address, E-Invoice Format, Payment Terms, VAT Treatment, "
                                "Exemption Reason); --ignore COLUMN leaves a column out");
    const auto latin = admin({"import", dir, "clients", "--from", file, "--ignore", "shoe size", "--ignore", "Colour"});
    EXPECT_TRUE(latin.errors().startsWith("quillon-admin: firm.csv: line 2 is not UTF-8 text")) << latin.errors().toStdString();
    const auto r = admin({"import", dir, "clients", "--from", file, "--ignore", "shoe size", "--ignore", "Colour",
                          "--encoding", "1252"});
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_EQ(store::findClient(testsupport::openDataSet(dir), "ZOE")->name.trimmed(), QStringLiteral("Zoë Façade €"));
    // An encoding the program does not know is a wrong command line and gives exit code 2, where a
    // refused file gives 1.
    EXPECT_EQ(admin({"import", dir, "clients", "--from", file, "--encoding", "ebcdic"}).code, 2);
}

// NUL and other control characters in a code or a name: refused, each row named.
TEST_F(ImportSheets, ControlCharactersInCodesAndNamesAreRefused) {
    const QString dir = create("data");
    // The length of 45 is given because the text holds a NUL; without it QByteArray would stop
    // there, after 23 bytes. It must be counted again when the text changes. The break after \x01
    // keeps the B out of the escape. A tab in a name is refused like the other control characters,
    // and only row 5 is good.
    const auto r = admin({"import", dir, "clients", "--from",
                          write("c.csv", QByteArray("Code,Name\nA\x01" "B,Fine\nC,Na\0me\nD,Tab\there\nE,Fine\n", 45))});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, (QStringList{"quillon-admin: c.csv: row 2: the client code holds the control character U+0001",
                                  "quillon-admin: c.csv: row 3: the name holds the control character U+0000",
                                  "quillon-admin: c.csv: row 4: the name holds the control character U+0009",
                                  "quillon-admin: c.csv: 3 of 4 rows refused; nothing was added"}));
    EXPECT_FALSE(store::firstClient(testsupport::openDataSet(dir)));
}

} // namespace

namespace {

// A workbook of the sheet XML given, its rows' cells as written.
QString writeBook(const QString& file, const QString& sheetRows) {
    // The book has just three parts: the workbook, its relationships and one sheet, tied together
    // by rId1. The rows are passed as an argument and not pasted into the script, so quotes in the
    // XML need no escaping there. Mode 'w' replaces an existing file, which lets a test use the
    // same name again.
    QProcess p;
    p.start(QStringLiteral(QUILLON_PYTHON),
            {"-c", "import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                   "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>')\n"
                   "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
                   "z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData>' + sys.argv[2] + '</sheetData></worksheet>')\n"
                   "z.close()\n",
             file, sheetRows});
    // Also fails when Python could not be started, as there is then nothing to wait for.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return file;
}

// Cell references past the last column, however long, are refused, never
// taken for a column near the start; a cell longer than a workbook holds too.
TEST_F(ImportSheets, CellsPastTheWorkbooksLimitsAreRefused) {
    const QString dir = create("data");
    const QString heading = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Code</t></is></c><c r="B1" t="inlineStr"><is><t>Name</t></is></c></row>)";
    // A workbook's last column is XFD, number 16384, and XFE is the next. Seven Zs make
    // 8353082582, which no longer fits in 32 bits, and 24 of them do not fit in 64 bits either. A
    // number that wrapped round could land on a valid column, so these must be refused as well.
    for (const QString ref : {"XFE2", "ZZZZZZZ2", "ZZZZZZZZZZZZZZZZZZZZZZZZ2"}) {
        SCOPED_TRACE(ref.toStdString());
        const QString rows = heading + QStringLiteral(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>A</t></is></c><c r="%1" t="inlineStr"><is><t>Name</t></is></c></row>)").arg(ref);
        const auto r = admin({"import", dir, "clients", "--from", writeBook(tmp.filePath("b.xlsx"), rows)});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.errors(), "quillon-admin: b.xlsx: row 2 has a cell beyond the last column");
    }
    // 32768 characters, one more than a cell may hold, in a column that is itself allowed.
    const QString wide = heading + QStringLiteral(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>A</t></is></c><c r="B2" t="inlineStr"><is><t>%1</t></is></c></row>)").arg(QString(32768, 'w'));
    const auto refused = admin({"import", dir, "clients", "--from", writeBook(tmp.filePath("b.xlsx"), wide)});
    EXPECT_EQ(refused.errors(), "quillon-admin: b.xlsx: row 2: a cell holds more than 32767 characters, more than a workbook cell can");
    // The other side of the limit: a cell in XFD is accepted, even though it has a value and no
    // heading above it. Client A can be added now because the earlier runs stored nothing.
    const QString last = heading + R"(<row r="2"><c r="A2" t="inlineStr"><is><t>A</t></is></c><c r="B2" t="inlineStr"><is><t>Ann</t></is></c><c r="XFD2"><v>1</v></c></row>)";
    const auto r = admin({"import", dir, "clients", "--from", writeBook(tmp.filePath("b.xlsx"), last)});
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
}

// A workbook as a spreadsheet program saves one (openpyxl writes shared
// strings, real dates and durations, numbers as numbers): read as typed.
TEST_F(ImportSheets, ReadsAWorkbookWithSharedTextsDatesAndDurations) {
    const QString dir = create("data");
    fill(dir);
    const QString file = tmp.filePath("book.xlsx");
    QProcess p;
    // The three rows give the time in three ways: a duration of 1:45, the number 2.5 / 24, which
    // is 2.5 hours as a part of a day, and the text 0:30. The dates come as a date, as a date with
    // a time of midnight, and as text. Two rows have the same note, so both cells point to one
    // shared string.
    p.start(QStringLiteral(QUILLON_PYTHON),
            {"-c", "import sys, datetime, openpyxl\n"
                   "wb = openpyxl.Workbook(); ws = wb.active\n"
                   "ws.append(['Date', 'Client', 'Employee', 'Activity', 'Time', 'Notes'])\n"
                   "ws.append([datetime.date(2024, 5, 6), 'ACME', 'JS', 'ADV', datetime.timedelta(hours=1, minutes=45), 'Zoë & Co'])\n"
                   "ws.append([datetime.datetime(2024, 5, 7), 'acme', 'AB', 'ADV', 2.5 / 24, 'Zoë & Co'])\n"
                   "ws.append(['2024-05-08', 'ACME', 'AB', 'TRAVL', '0:30', None])\n"
                   "wb.save(sys.argv[1])\n",
             file});
    // ASSERT, because the import below has nothing to read if the workbook was not written, for
    // instance when openpyxl is not installed.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto r = admin({"import", dir, "wip", "--from", file});
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    const QList<store::TimeEntry> e = store::wipEntries(testsupport::openDataSet(dir), store::WipOrder::Code);
    // Three entries from fill() come first in code order, so those from the workbook start at
    // index 3.
    ASSERT_EQ(e.size(), 6);
    EXPECT_EQ(e.at(3).date, QDate(2024, 5, 6));
    EXPECT_EQ(e.at(3).minutes, 105);
    EXPECT_EQ(store::uncodeText(e.at(3).comments), "Zoë & Co\r\n");
    EXPECT_EQ(e.at(4).date, QDate(2024, 5, 7));
    // 2.5 / 24 of a day has no exact binary value, so the time must be rounded to the minute to
    // give 150.
    EXPECT_EQ(e.at(4).minutes, 150);
    // The sheet has acme in small letters; the entry holds the client's code as it is on file.
    EXPECT_EQ(e.at(4).client.trimmed(), "ACME");
    EXPECT_EQ(e.at(5).date, QDate(2024, 5, 8));
    EXPECT_EQ(e.at(5).minutes, 30);
}

} // namespace
