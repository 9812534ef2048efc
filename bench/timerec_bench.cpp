// Time entries on a data set of 1,000,000 of them (1,000 employees, one of
// whom holds 100,000 entries; 2,001 clients, one of which holds 10,000), built
// once per run in a temporary folder. Each store benchmark has a twin "Floor": the same work
// written directly against the sqlite3 C API with the same durability (journal DELETE, synchronous
// FULL).
#include "bigdataset.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/reference.h"
#include "store/engine/snapshot.h"
#include "store/domain/timerec.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace store;

namespace {

using benchdata::check;
using benchdata::exec;
using benchdata::openRaw;
using benchdata::Stmt;

// The letter, five digits and two trailing blanks: code8('E', 7) gives "E00007  ". The width of
// eight holds for n from 0 to 99,999. The look-ups below bind the same text, blanks included.
std::string code8(char letter, long long n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%05lld  ", letter, n);
    return buf;
}
// Right-aligned in ten characters, so that codes sort as text in the order of their numbers: "
// 9" comes before "        10". The searches for the highest code (ORDER BY CODE DESC LIMIT 1)
// depend on this padding.
std::string code10(long long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%10lld", n);
    return buf;
}
// Year first and zero-padded, so comparing the texts compares the dates; the BETWEEN of the week
// query relies on it.
std::string isoDate(const QDate& d) {
    return d.toString(Qt::ISODate).toStdString();
}

// --- The data sets, built once ---------------------------------------------------------

struct DataSet {
    // Declared before the two paths, whose initialisers call it: members are initialised in the
    // order of declaration. The folder is removed when the DataSet is destroyed.
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    QString tempdir = tmp.filePath(QStringLiteral("TEMP/"));

    // Entry n (1-based) is booked by worker(n) for client(n) on day(n).
    template <class Worker, class Client>
    DataSet(long long entries, int employees, Worker worker, Client client) {
        QDir().mkpath(tempdir);
        benchdata::makeBenchDataSet(data, tmp.filePath(QStringLiteral("HOME/")), [&](sqlite3* db) {
            Stmt e(db, "INSERT INTO POPEMP (_DELETED,CODE,NAME,TELNO,FAXNO,MOBNO,ADDRESS,POSTCODE,"
                       "MANAGER,CHGRATE,RATEBASIS,FLAG) VALUES (0,?,'Employee','','','','','','',"
                       "45.5,'',0)");
            for (long long n = 0; n < employees; ++n) {
                e.text(1, code8('E', n));
                e.once();
            }
            exec(db, "INSERT INTO POPACT (_DELETED,CODE,DESC,CHARGEABLE,FLAG) VALUES "
                     "(0,'ADMIN','Administration',1,0)");
            // 90 minutes at 45.5 an hour make the 68.25 charged. INVOICENO is the empty string,
            // and no row is written as deleted.
            Stmt w(db, "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                       "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,?,?,'ADMIN',?,"
                       "90,'',45.5,68.25,'Drafting the agreement%/C%%/N%',0)");
            // Starts at 1, so the highest code equals the number of entries, and the first day
            // gets 99 entries (1 to 99) where later full days get 100.
            for (long long n = 1; n <= entries; ++n) {
                w.text(1, code10(n));
                w.text(2, client(n));
                w.text(3, worker(n));
                w.text(4, isoDate(day(n)));
                w.once();
            }
        });
        // Built without syncing: flush it now, or the first durable commit
        // measured would pay for writing the whole file.
        QFile file(containerPath(data));
        if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
            throw std::runtime_error("cannot flush the data set");
        Database opened = testsupport::openDataSet(data);
        prepareTimeEntry(opened);
    }
    // Codes grow with the days: 100 entries a day from 1 January 2000.
    static QDate day(long long n) { return QDate(2000, 1, 1).addDays(n / 100); }
};

// The snapshot benchmarks check for a literal 10,000 rows, which is kLarge / 100; change them
// together.
constexpr long long kLarge = 1'000'000;
constexpr int kEmployees = 1'000;

// Every tenth entry is booked by E00000 (100,000 of them, some 70 a week) and
// every hundredth is for client C00000 (10,000).
DataSet& large() {
    // Built on the first call and shared from then on, so entries saved by one benchmark are still
    // there for the next. The saves use E00001 and C00001, which leaves the weeks of E00007 and
    // E00000 and the 10,000 entries of C00000 as built. Entry 500,505 is not a multiple of ten and
    // leaves 6 when divided by 999, so it goes to E00007.
    static DataSet d(
        kLarge, kEmployees,
        [](long long n) { return code8('E', n % 10 ? 1 + n % (kEmployees - 1) : 0); },
        [](long long n) { return n % 100 == 0 ? code8('C', 0) : code8('C', 1 + n % 2000); });
    return d;
}

// --- Saving an entry: code, free slot, rate, charge and the write ------------------

void BM_SaveEntry(benchmark::State& state) {
    Database db = testsupport::openDataSet(large().data);
    // The floor binds this same entry by hand, with padded codes and the line break written as
    // %/C%%/N%. Change both together or the two no longer compare.
    const NewTimeEntry e{QDate(2024, 3, 11),
                         QStringLiteral("C00001"),
                         QStringLiteral("E00001"),
                         QStringLiteral("ADMIN"),
                         95,
                         QStringLiteral("Drafting\nthe agreement")};
    for (auto _ : state)
        benchmark::DoNotOptimize(saveTimeEntry(db, e));
}
BENCHMARK(BM_SaveEntry)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_SaveEntryFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(large().data));
    {
        // The statements live in an inner block because sqlite3_close refuses a connection that
        // still has unfinalised statements.
        Stmt begin(db, "BEGIN IMMEDIATE");
        Stmt commit(db, "COMMIT");
        // Both CREATE INDEX statements do nothing once the index exists, yet they run in every
        // pass and are part of the time measured.
        Stmt index(db, "CREATE INDEX IF NOT EXISTS SLOT_POPWIP ON POPWIP (INVOICENO, CODE) "
                       "WHERE _DELETED = 1");
        Stmt weekIndex(db, "CREATE INDEX IF NOT EXISTS WEEK_POPWIP ON POPWIP (WORKER, REFDATE) "
                           "WHERE _DELETED = 0");
        Stmt wipCode(db, "SELECT CODE FROM POPWIP WHERE _DELETED = 0 ORDER BY CODE DESC LIMIT 1");
        Stmt lineCode(db, "SELECT CODE FROM POPINVD WHERE _DELETED = 0 ORDER BY CODE DESC LIMIT 1");
        // The entries of the data set hold an empty INVOICENO and those inserted below hold ten
        // blanks. Neither is greater than ten blanks, so such rows never match here or in the next
        // query.
        Stmt deleted(db, "SELECT rowid, INVOICENO, CODE FROM POPWIP WHERE _DELETED = 1 AND "
                         "INVOICENO > '          ' ORDER BY INVOICENO DESC, CODE DESC LIMIT 1");
        Stmt visible(db, "SELECT rowid, INVOICENO, CODE FROM POPWIP WHERE _DELETED = 0 AND "
                         "INVOICENO > '          ' ORDER BY INVOICENO DESC, CODE DESC LIMIT 1");
        Stmt employee(db, "SELECT CHGRATE FROM POPEMP WHERE _DELETED = 0 AND CODE = ? LIMIT 1");
        Stmt activity(db, "SELECT CHARGEABLE FROM POPACT WHERE _DELETED = 0 AND CODE = ? LIMIT 1");
        Stmt insert(db,
                    "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                    "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,?,?,?,?,?,?,?,?,?,0)");
        // Gives 0 for an empty table. The text is converted before the reset, which invalidates
        // the column's pointer; atoll skips the leading blanks of the code.
        const auto highest = [](Stmt& s) {
            long long v = 0;
            if (s.step() == SQLITE_ROW)
                v = std::atoll(reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0)));
            sqlite3_reset(s.s);
            return v;
        };
        for (auto _ : state) {
            // IMMEDIATE takes the write lock before the highest code is read, so no other
            // connection can take the same code before the commit.
            begin.once();
            index.once();
            weekIndex.once();
            // Codes are shared between the two tables: with 1,000,000 the highest in POPWIP and
            // nothing higher in POPINVD, the next is 1,000,001.
            const long long code = std::max(highest(wipCode), highest(lineCode)) + 1;
            const bool slot = deleted.once();
            visible.once();
            employee.text(1, "E00001  ");
            long long rate = 0;
            // Hundredths as a whole number: 45.5 becomes 4550. The rate stays 0 if the employee is
            // not found.
            if (employee.step() == SQLITE_ROW)
                rate = std::llround(sqlite3_column_double(employee.s, 0) * 100);
            sqlite3_reset(employee.s);
            activity.text(1, "ADMIN");
            const bool chargeable =
                activity.step() == SQLITE_ROW && sqlite3_column_int(activity.s, 0) != 0;
            sqlite3_reset(activity.s);
            // Adding 30, half of the divisor, rounds to the nearest hundredth: (4550 * 95 + 30) /
            // 60 = 432280 / 60 = 7204, stored as 72.04.
            const long long charge = chargeable ? (rate * 95 + 30) / 60 : 0;
            // SkipWithError does not leave the loop body: the insert and the commit below still
            // run, so the transaction is closed before the loop ends.
            if (slot)
                state.SkipWithError("no free slot expected");
            insert.text(1, code10(code));
            insert.text(2, "C00001  ");
            insert.text(3, "E00001  ");
            insert.text(4, "ADMIN");
            insert.text(5, "2024-03-11");
            insert.real(6, 95);
            insert.text(7, "          ");
            insert.real(8, static_cast<double>(rate) / 100);
            insert.real(9, static_cast<double>(charge) / 100);
            insert.text(10, "Drafting%/C%%/N%the agreement%/C%%/N%");
            insert.once();
            commit.once();
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_SaveEntryFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// --- The week of an employee ----------------------------------------------------------

void weekOf(benchmark::State& state, DataSet& d, const char* worker, long long someEntry) {
    Database db = testsupport::openDataSet(d.data);
    // The entry number only picks the week and need not belong to the worker. Entry 500,007 falls
    // on Monday 9 September 2013, a week in which E00007 has one entry, 500,505.
    const QDate date = DataSet::day(someEntry);
    qint64 rows = 0;
    for (auto _ : state) {
        const Week w = employeeWeek(db, QString::fromLatin1(worker), date);
        rows = w.entries.size();
        benchmark::DoNotOptimize(w.minutes);
    }
    state.counters["entries"] = static_cast<double>(rows);
}

void weekOfFloor(benchmark::State& state, DataSet& d, const char* worker, long long someEntry) {
    sqlite3* db = openRaw(containerPath(d.data));
    {
        Stmt emp(db, "SELECT CODE, NAME FROM POPEMP WHERE _DELETED = 0 AND CODE = ? LIMIT 1");
        Stmt week(db, "SELECT rowid, * FROM POPWIP WHERE _DELETED = 0 AND WORKER = ? "
                      "AND REFDATE BETWEEN ? AND ? ORDER BY CODE");
        const QDate date = DataSet::day(someEntry);
        // dayOfWeek counts from 1 for Monday to 7 for Sunday. Entry 100,001 falls on Friday 27
        // September 2002, so 1 - 5 goes back four days to the 23rd, and the week ends on Sunday
        // the 29th.
        const QDate monday = date.addDays(1 - date.dayOfWeek());
        for (auto _ : state) {
            emp.text(1, worker);
            emp.once();
            week.text(1, worker);
            week.text(2, isoDate(monday));
            week.text(3, isoDate(monday.addDays(6)));
            long long minutes = 0;
            while (week.step() == SQLITE_ROW) {
                // Reads every column as text, so that the floor also pays for fetching whole rows.
                for (int c = 0; c < sqlite3_column_count(week.s); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(week.s, c));
                // Columns count from 0 and rowid takes the first place, so each column of the
                // table stands one higher than in a plain SELECT *.
                minutes += sqlite3_column_int64(week.s, 7);
            }
            // A statement must be reset before new values can be bound to it in the next pass.
            sqlite3_reset(week.s);
            benchmark::DoNotOptimize(minutes);
        }
    }
    sqlite3_close(db);
}

// An employee with 900 of the 1,000,000 entries.
void BM_EmployeeWeek(benchmark::State& state) {
    weekOf(state, large(), "E00007  ", 500'007);
}
BENCHMARK(BM_EmployeeWeek)->Unit(benchmark::kMicrosecond);
void BM_EmployeeWeekFloor(benchmark::State& state) {
    weekOfFloor(state, large(), "E00007  ", 500'007);
}
BENCHMARK(BM_EmployeeWeekFloor)->Unit(benchmark::kMicrosecond);

// An employee who holds 100,000 entries.
void BM_EmployeeWeekOf100k(benchmark::State& state) {
    weekOf(state, large(), "E00000  ", 100'001);
}
BENCHMARK(BM_EmployeeWeekOf100k)->Unit(benchmark::kMicrosecond);
void BM_EmployeeWeekOf100kFloor(benchmark::State& state) {
    weekOfFloor(state, large(), "E00000  ", 100'001);
}
BENCHMARK(BM_EmployeeWeekOf100kFloor)->Unit(benchmark::kMicrosecond);

// --- A client's W.I.P. snapshot of 10,000 entries ----------------------------------

void BM_ClientWipSnapshot(benchmark::State& state) {
    Database db = testsupport::openDataSet(large().data);
    for (auto _ : state) {
        const Snapshot s = clientWipSnapshot(db, large().tempdir, QStringLiteral("C00000"));
        // Every hundredth of the 1,000,000 entries is for this client, hence 10,000.
        if (s.rows != 10'000)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ClientWipSnapshot)->Unit(benchmark::kMillisecond);

void BM_ClientWipSnapshotFloor(benchmark::State& state) {
    const QString file = snapshotFile(large().tempdir, QStringLiteral("TMPFLOOR"));
    const QByteArray create =
        createTableSql(snapshotDef(QStringLiteral("POPWIP"), QStringLiteral("TMPWIP")),
                       kCurrentVersion)
            .toUtf8();
    sqlite3* src = openRaw(containerPath(large().data));
    {
        Stmt read(src, "SELECT * FROM POPWIP WHERE _DELETED = 0 AND CLIENT = ? ORDER BY CODE");
        for (auto _ : state) {
            // Each pass starts from no file; otherwise the CREATE TABLE would meet the table of
            // the pass before.
            QFile::remove(file);
            sqlite3* to = openRaw(file);
            exec(to, create.constData());
            exec(to, "CREATE INDEX TAG_TMPWIP ON TMPWIP (CODE) WHERE _DELETED = 0");
            // One transaction around all the inserts; without it each of the 10,000 rows would be
            // a commit of its own.
            exec(to, "BEGIN");
            long long total = 0;
            long long rows = 0;
            {
                // The twelve placeholders must match the number of columns in TMPWIP, and the
                // copying loop below runs to the same twelve. The block ends this statement before
                // its connection is closed.
                Stmt ins(to, "INSERT INTO TMPWIP VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
                read.text(1, "C00000  ");
                while (read.step() == SQLITE_ROW) {
                    // Columns count from 0 but parameters from 1. sqlite3_bind_value carries each
                    // value over with its type, with no conversion to text.
                    for (int c = 0; c < 12; ++c)
                        sqlite3_bind_value(ins.s, c + 1, sqlite3_column_value(read.s, c));
                    // Summed in whole hundredths, 68.25 as 6825, so that no rounding error builds
                    // up over the rows.
                    total += std::llround(sqlite3_column_double(read.s, 9) * 100);
                    ins.once();
                    ++rows;
                }
                sqlite3_reset(read.s);
            }
            exec(to, "COMMIT");
            sqlite3_close(to);
            if (rows != 10'000)
                state.SkipWithError("wrong row count");
            benchmark::DoNotOptimize(total);
        }
    }
    sqlite3_close(src);
}
BENCHMARK(BM_ClientWipSnapshotFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Checked before the data set is built, so a mistyped argument ends the program at once.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Built here so that the first benchmark to call large() does not have the building in its
    // time.
    large();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
