// The demo data set: a year of a small firm made through the store's own
// procedures, beside the floor of writing the same rows with sqlite3: the
// reference rows, as many entries in the same weekly transactions, as many
// invoice headers, lines and payments, and the two snapshot containers each
// invoice makes, without the store's look-ups and checks.
#include "admin/demo.h"
#include "platform/os/paths.h"
#include "rawsqlite.h"
#include "store/datasets/dataset.h"
#include "store/datasets/location.h"
#include "store/maintenance/maketables.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/folder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using benchdata::openRaw;
using benchdata::Stmt;

// A fixed date in place of today's, so that each run makes the same demo and the row counts below
// stay true. Changing it means counting them again.
const QDate kToday(2026, 6, 15);

// Makes an empty, upgraded data set below `tmp` and returns its path without a closing slash. The
// folder belongs to `tmp`, so the caller has to keep that alive as long as the data set is in use.
// Either step failing throws, so that no benchmark times a half-made set.
QString freshDataSet(const QTemporaryDir& tmp) {
    const QString data = tmp.filePath(QStringLiteral("DEMO"));
    const QString home = tmp.filePath(QStringLiteral("HOME"));
    QDir().mkpath(data);
    QDir().mkpath(home);
    if (store::makeTables({data, home, kToday}, {}) != store::MakeOutcome::Done)
        throw std::runtime_error("tables not made");
    // The tables have to exist before their structure can be upgraded. This call is given the path
    // with a closing slash, makeTables the one without.
    if (testsupport::upgradeDataSet(data + QLatin1Char('/'), {}) != store::UpgradeOutcome::Done)
        throw std::runtime_error("structure not upgraded");
    return data;
}

// What the demo makes for its default seed and kToday, so that the floor
// writes as many rows without depending on BM_Demo having run before it.
constexpr int kDemoEntries = 9245;
// BM_Demo compares this with what fillDemo made, and DemoFloor::run shares it out over its billing
// runs.
constexpr int kDemoInvoices = 371;
// Must not exceed kDemoInvoices: payment p goes to invoice 1001 + p, so 311 payments reach 1001 to
// 1311 of the invoices 1001 to 1371.
constexpr int kDemoPayments = 311;

void BM_Demo(benchmark::State& state) {
    for (auto _ : state) {
        // Making the empty tables is set-up that the floor does outside its timing too, so the
        // clock stops for it.
        state.PauseTiming();
        QTemporaryDir tmp;
        const QString data = freshDataSet(tmp);
        // The snapshots where quillon-admin demo makes them.
        QTemporaryDir scratch(
            QDir(platform::memoryFolder()).filePath(QStringLiteral("quillon-demo-XXXXXX")));
        state.ResumeTiming();
        // Opening the data set is inside the timing, as openRaw is in the floor.
        store::Database db = testsupport::openDataSet(data);
        admin::DemoSettings settings;
        settings.seed = admin::kDefaultDemoSeed;
        settings.today = kToday;
        settings.tempdir = scratch.path() + QLatin1Char('/');
        const admin::DemoSummary made =
            admin::fillDemo(db, tmp.filePath(QStringLiteral("HOME")), settings);
        // If the demo's numbers move away from the constants, the two benchmarks no longer write
        // the same amount, so the result is marked as an error instead of being reported as a
        // time.
        if (made.entries != kDemoEntries || made.invoices != kDemoInvoices)
            state.SkipWithError("the demo made other numbers of entries or invoices than the "
                                "floor writes");
        // The clock stops again so that counting the invoice lines is not charged to the demo.
        state.PauseTiming();
        state.counters["entries"] = made.entries;
        state.counters["invoices"] = made.invoices;
        state.counters["lines"] = db.scalar(QStringLiteral("SELECT count(*) FROM POPINVD")).toInt();
        state.ResumeTiming();
    }
}
// The count is fixed because the library would otherwise choose one itself, and each round builds
// a whole data set.
BENCHMARK(BM_Demo)->Unit(benchmark::kSecond)->Iterations(3);

// The demo's year through the raw library: the reference rows and the
// firm's settings each saved on its own, as many entries in 53 weekly
// transactions reusing the slots of billed ones, and every fourth week an
// invoice run inside the week's transaction. Each invoice is made as the
// demo makes it: the client's unbilled entries copied into a fresh snapshot
// container, the header written, the entries moved onto invoice lines and
// the amounts stored, the lines copied into a second fresh snapshot and
// their total stored. Then the payments in one transaction.
constexpr int kClients = 40;

// The order matters: copyInto binds twelve values by position and sums the one at index 9, counted
// from zero, which is CHGTOTAL. A SELECT handed to it has to give its columns in this order.
const char* const kWipColumns =
    "\"_DELETED\",\"CODE\",\"CLIENT\",\"WORKER\",\"ACTTYPE\",\"REFDATE\",\"REFTIME\","
    "\"INVOICENO\",\"CHGRATE\",\"CHGTOTAL\",\"COMMENTS\",\"FLAG\"";

// Gives codes of eight characters, filled with blanks: 0 becomes "CLNT01  " and 39 becomes "CLNT40
// ". The same text is used to insert a client and to find it again, so the blanks have to agree.
std::string clientCode(int n) {
    char c[32];
    std::snprintf(c, sizeof c, "CLNT%02d  ", n % 100 + 1);
    return c;
}

// Sets the number to the right behind blanks, so that comparing texts orders them as numbers: "
// 525" sorts before "      1001". The test CODE <= ? in invoice() relies on this.
std::string padded(int n, int width) {
    char c[32];
    std::snprintf(c, sizeof c, "%*d", width, n);
    return c;
}

// A fresh snapshot container: the old file gone, the source table's
// structure under the snapshot's name, its tag on `keys`, unflushed writes.
sqlite3* freshSnapshot(sqlite3* data, const QString& file, const char* source, const char* name,
                       const char* keys) {
    // A journal left beside a newly made file of the same name could be taken by SQLite for that
    // file's own and rolled back into it, so it goes as well.
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file);
    sqlite3* snap = openRaw(file, false);
    benchdata::exec(snap, "PRAGMA application_id=" +
                              std::to_string(store::Database::kApplicationId));
    std::string create;
    {
        Stmt s(data, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
        s.text(1, source);
        s.step();
        // Copied into a string because SQLite's text pointer is good only until the statement is
        // stepped, reset or finalised.
        create = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
    }
    const std::string quoted = std::string("\"") + source + "\"";
    // Only the first quoted occurrence is renamed, which is the one after CREATE TABLE. If the
    // stored statement did not hold the name in double quotes, find would give npos and replace
    // would throw.
    create.replace(create.find(quoted), quoted.size(), std::string("\"") + name + "\"");
    benchdata::exec(snap, "BEGIN");
    benchdata::exec(snap, std::string("DROP TABLE IF EXISTS \"") + name + "\"");
    benchdata::exec(snap, create);
    // A partial index: it holds live rows only, and SQLite can use it just for queries that also
    // ask for _DELETED = 0.
    benchdata::exec(snap, std::string("CREATE INDEX \"TAG_") + name + "\" ON \"" + name + "\" (" +
                              keys + ") WHERE \"_DELETED\" = 0");
    benchdata::exec(snap, "COMMIT");
    // The caller owns the connection and has to close it.
    return snap;
}

// Copies the rows `select` gives (the twelve entry columns) into the
// snapshot's table, summing CHGTOTAL.
double copyInto(sqlite3* snap, const char* name, Stmt& select) {
    Stmt insert(snap, std::string("INSERT INTO \"") + name + "\" (" + kWipColumns +
                          ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    double total = 0;
    // One transaction round the whole copy, or SQLite would commit after every row.
    benchdata::exec(snap, "BEGIN");
    while (select.step() == SQLITE_ROW) {
        // Values are bound as they were read, with their SQLite types, so nothing passes through
        // text on the way.
        for (int c = 0; c < 12; ++c)
            sqlite3_bind_value(insert.s, c + 1, sqlite3_column_value(select.s, c));
        total += sqlite3_column_double(select.s, 9);
        insert.once();
    }
    // Ends the read on the source, so that no cursor stays open there while the caller goes on to
    // write.
    select.reset();
    benchdata::exec(snap, "COMMIT");
    return total;
}

// Writes the floor's rows on a connection it borrows: BM_DemoFloor opens and closes it. freeSlots
// joins the two halves of the work, as invoice() adds the rowids of billed entries and run() takes
// them back through slot() for new ones.
struct DemoFloor {
    sqlite3* db;
    QString tempdir;
    std::vector<sqlite3_int64> freeSlots;
    int invoices = 0, lines = 0;

    // Called before any BEGIN, so each statement here is a transaction of its own.
    void reference() {
        Stmt act(db, "INSERT INTO POPACT (_DELETED,CODE,DESC,CHARGEABLE,FLAG) VALUES (0,?,?,1,0)");
        for (const char* a : {"ADV  ", "DRAFT", "MEET ", "RSRCH", "TRAVL", "ADMIN"}) {
            act.text(1, a);
            act.text(2, "Activity                      ");
            act.once();
        }
        Stmt emp(db, "INSERT INTO POPEMP (_DELETED,CODE,NAME,CHGRATE,FLAG) VALUES "
                     "(0,?,'Grace Sutton                  ',95,0)");
        // Makes EMPL0 to EMPL7. The entries written by run() name EMPL1, so that row has to be
        // among them.
        for (int e = 0; e < 8; ++e) {
            emp.text(1, "EMPL" + std::to_string(e) + "   ");
            emp.once();
        }
        Stmt client(db, "INSERT INTO POPCLNT (_DELETED,CODE,DESC,FLAG,STOPPED) VALUES "
                        "(0,?,'Kestrel Logistics             ',0,0)");
        Stmt details(db, "UPDATE POPCLNT SET CONTACT = 'Accounts Department', TELNO = "
                         "'01632 960000', ADDRESS = '3 High Street', POSTCODE = 'AB1 1CD', "
                         "EMAIL = 'accounts1@client.example', TOWN = 'Oxford', COUNTRY = 'GB', "
                         "VATTREAT = 'S ' WHERE CODE = ? AND _DELETED = 0");
        for (int c = 0; c < kClients; ++c) {
            client.text(1, clientCode(c));
            client.once();
        }
        // A second pass, so that each client costs two saved writes: the insert above and this
        // update.
        for (int c = 0; c < kClients; ++c) {
            details.text(1, clientCode(c));
            details.once();
        }
        Stmt holiday(db, "INSERT INTO POPHOL (_DELETED,HDATE) VALUES (0,?)");
        // Sixteen dates 23 days apart, from 2025-01-01 to 2025-12-12 (15 * 23 = 345 days later).
        for (int h = 0; h < 16; ++h) {
            holiday.text(1, QDate(2025, 1, 1).addDays(h * 23).toString(Qt::ISODate).toStdString());
            holiday.once();
        }
    }

    // Takes the slot freed last, or gives 0 when there is none. Zero can mean "none" because
    // SQLite numbers rows from 1 when it chooses the rowid itself.
    sqlite3_int64 slot() {
        if (freeSlots.empty())
            return 0;
        const sqlite3_int64 r = freeSlots.back();
        freeSlots.pop_back();
        return r;
    }

    // Bills the client's live entries with codes up to `upto`. It expects the transaction begun by
    // run(), so that header, lines and moved entries are saved together. A client without entries
    // still gets an invoice, with amounts of zero.
    void invoice(int number, int client, const std::string& upto) {
        const std::string inv = padded(number, 10);
        const std::string code = clientCode(client);
        // The unbilled entries offered, ticked.
        sqlite3* snap = freshSnapshot(db, QDir(tempdir).filePath(QStringLiteral("TMPWIP.DBC")),
                                      "POPWIP", "TMPWIP", "\"CODE\"");
        double offered = 0;
        {
            // The two literals make each copied row live (0) and ticked (1), whatever FLAG it has
            // in POPWIP.
            Stmt select(db, std::string("SELECT 0,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                                        "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,1 FROM POPWIP "
                                        "WHERE _DELETED = 0 AND CLIENT = ? AND CODE <= ? "
                                        "ORDER BY CLIENT,CODE,rowid"));
            select.text(1, code);
            select.text(2, upto);
            offered = copyInto(snap, "TMPWIP", select);
        }
        {
            Stmt header(db, "INSERT INTO POPINV (_DELETED,CODE,REFDATE,CLIENT,COMMENTS,CHGCALC,"
                            "CHGACTUAL,FLAG,VATTREAT,VATRATE,CURRENCY) VALUES (0,?,'2026-03-02',"
                            "?,'Professional services to 28/02/2026%/C%%/N%',0,?,0,'S ',20,'GBP')");
            header.text(1, inv);
            header.text(2, code);
            header.real(3, offered);
            header.once();
        }
        // The ticked rows of the snapshot moved onto invoice lines.
        {
            // The codes are read from the snapshot, a database of its own, so the updates of
            // POPWIP below cannot disturb this cursor.
            Stmt ticked(snap, "SELECT CODE FROM TMPWIP WHERE _DELETED = 0 AND FLAG = 1 ORDER BY CODE");
            Stmt find(db, "SELECT rowid FROM POPWIP WHERE _DELETED = 0 AND CODE = ?");
            Stmt line(db, std::string("INSERT INTO POPINVD (") + kWipColumns + ") SELECT 0,CODE,"
                          "CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,?,CHGRATE,CHGTOTAL,COMMENTS,1 "
                          "FROM POPWIP WHERE rowid = ?");
            Stmt bill(db, "UPDATE POPWIP SET _DELETED = 1, INVOICENO = ? WHERE rowid = ?");
            while (ticked.step() == SQLITE_ROW) {
                find.text(1, reinterpret_cast<const char*>(sqlite3_column_text(ticked.s, 0)));
                find.step();
                const sqlite3_int64 rowid = sqlite3_column_int64(find.s, 0);
                find.reset();
                line.text(1, inv);
                line.integer(2, rowid);
                line.once();
                bill.text(1, inv);
                bill.integer(2, rowid);
                bill.once();
                // The entry now lives on as an invoice line and its own row is marked deleted, so
                // a later entry may overwrite that row.
                freeSlots.push_back(rowid);
                ++lines;
            }
            // VAT is a fifth of the net amount. The first invoice has 14 entries of 142.50: net
            // 1995, VAT 399, gross 2394.
            Stmt amounts(db, "UPDATE POPINV SET CHGACTUAL = ?, NETAMT = ?, VATAMT = ?, "
                             "GROSSAMT = ?, DUEDATE = '2026-04-01' WHERE CODE = ? AND _DELETED = 0");
            amounts.real(1, offered);
            amounts.real(2, offered);
            amounts.real(3, offered / 5);
            amounts.real(4, offered * 1.2);
            amounts.text(5, inv);
            amounts.once();
        }
        // sqlite3_close refuses a connection that still has statements, so those on the snapshot
        // live in the inner block that ends before this.
        sqlite3_close(snap);
        // The lines view's snapshot and the total stored from it.
        snap = freshSnapshot(db, QDir(tempdir).filePath(QStringLiteral("TMPINVD.DBC")), "POPINVD",
                             "TMPINVD", "\"CODE\"");
        Stmt select(db, std::string("SELECT ") + kWipColumns +
                            " FROM POPINVD WHERE _DELETED = 0 AND INVOICENO = ? "
                            "ORDER BY INVOICENO,CODE,rowid");
        select.text(1, inv);
        // The sum returned is not used: the total is read back from the snapshot below, which is
        // part of the work being measured.
        copyInto(snap, "TMPINVD", select);
        double total = 0;
        {
            Stmt sum(snap, "SELECT CHGTOTAL FROM TMPINVD WHERE _DELETED = 0");
            while (sum.step() == SQLITE_ROW)
                total += sqlite3_column_double(sum.s, 0);
        }
        sqlite3_close(snap);
        Stmt calc(db, "UPDATE POPINV SET CHGCALC = ? WHERE CODE = ? AND _DELETED = 0");
        calc.real(1, total);
        calc.text(2, inv);
        calc.once();
        // Counted last, because run() derives the next invoice number from it.
        ++invoices;
    }

    void run(int entries) {
        reference();
        Stmt begin(db, "BEGIN IMMEDIATE");
        Stmt commit(db, "COMMIT");
        Stmt insert(db, "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,"
                        "REFTIME,INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) "
                        "VALUES (0,?,?,'EMPL1   ','ADV  ','2026-03-11',?,"
                        "'          ',95,?,'Advice on the lease renewal',0)");
        Stmt reuse(db, "UPDATE POPWIP SET _DELETED = 0,CODE = ?,CLIENT = ?,WORKER = 'EMPL1   ',"
                       "ACTTYPE = 'ADV  ',REFDATE = '2026-03-11',REFTIME = ?,"
                       "INVOICENO = '          ',CHGRATE = 95,CHGTOTAL = ?,"
                       "COMMENTS = 'Advice on the lease renewal',FLAG = 0 WHERE rowid = ?");
        // For 9245 entries this gives 175 a week, with 145 left for the last week, and 13 billing
        // runs, in weeks 3, 7 and so on to 51.
        const int weeks = 53, perWeek = (entries + weeks - 1) / weeks, runs = weeks / 4;
        int written = 0, run = 0, nextClient = 0;
        for (int w = 0; w < weeks; ++w) {
            begin.once();
            // Every fourth week the month before is billed, most clients each.
            if (w % 4 == 3) {
                // A running target in whole numbers, so the rounding evens out: 28 invoices after
                // the first run, 57 after the second, exactly 371 after the thirteenth.
                const int upto = kDemoInvoices * (run + 1) / runs;
                // Codes count up from 1, so the number written so far is also the highest code. In
                // week 3 that is 525, and this week's own entries are not there yet to be billed.
                const std::string last = padded(written, 10);
                for (; invoices < upto; nextClient = (nextClient + 1) % kClients)
                    invoice(1001 + invoices, nextClient, last);
                ++run;
            }
            for (int n = 0; n < perWeek && written < entries; ++n, ++written) {
                const std::string code = padded(written + 1, 10);
                const std::string client = clientCode(written % kClients);
                // Billed rows are used up before the table grows. The first run frees 369 slots,
                // enough for two weeks of 175 and 19 entries of the third.
                if (const sqlite3_int64 r = slot()) {
                    reuse.text(1, code);
                    reuse.text(2, client);
                    reuse.real(3, 90);
                    // 90 minutes at the rate of 95 an hour.
                    reuse.real(4, 142.5);
                    reuse.integer(5, r);
                    reuse.once();
                } else {
                    insert.text(1, code);
                    insert.text(2, client);
                    insert.real(3, 90);
                    insert.real(4, 142.5);
                    insert.once();
                }
            }
            commit.once();
        }
        // The payments, each with its invoice's paid amount.
        begin.once();
        Stmt pay(db, "INSERT INTO POPPAY (_DELETED,INVOICE,PAYDATE,AMOUNT,REFERENCE) VALUES "
                     "(0,?,'2026-04-20',100,'BACS 847485                        ')");
        Stmt paid(db, "UPDATE POPINV SET PAIDAMT = 100 WHERE CODE = ? AND _DELETED = 0");
        for (int p = 0; p < kDemoPayments; ++p) {
            pay.text(1, padded(1001 + p, 10));
            pay.once();
            paid.text(1, padded(1001 + p, 10));
            paid.once();
        }
        commit.once();
    }
};

void BM_DemoFloor(benchmark::State& state) {
    int invoices = 0, lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir tmp;
        const QString data = freshDataSet(tmp);
        QTemporaryDir scratch(
            QDir(platform::memoryFolder()).filePath(QStringLiteral("quillon-demo-XXXXXX")));
        state.ResumeTiming();
        // Opened inside the timing and closed inside it below, so both count towards the floor.
        sqlite3* db = openRaw(store::DataSetLocation::resolve(data).container());
        {
            // The block ends the floor's life before its connection is closed.
            DemoFloor floor{db, scratch.path(), {}};
            floor.run(kDemoEntries);
            invoices = floor.invoices;
            lines = floor.lines;
        }
        sqlite3_close(db);
    }
    state.counters["entries"] = kDemoEntries;
    state.counters["invoices"] = invoices;
    state.counters["lines"] = lines;
}
BENCHMARK(BM_DemoFloor)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The logo is painted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform plugin while this object is constructed, so the variable has to be
    // set before it.
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
