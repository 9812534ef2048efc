// The rate of a new entry among 10,000 agreed rates (2,000 clients, each with
// a client rate, two client-and-activity rates, an employee-on-client rate
// and one of all three; half the clients' from 2020, half from 2026), beside the
// floor: one indexed query for the one row of the entry's own codes.
#include "bigdataset.h"
#include "store/datasets/dataset.h"
#include "store/domain/rates.h"
#include "tests/support/folder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

using namespace store;

namespace {

using benchdata::exec;
using benchdata::openRaw;
using benchdata::Stmt;

constexpr int kClients = 2'000;

// code('C', 42, 8) gives "C00042" and two blanks. The fill counts on six characters printed, so n
// must stay within 0 to 99999 and width must be at least 6; a smaller width would wrap to a huge
// size_t.
std::string code(char letter, long long n, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%05lld", letter, n);
    return std::string(buf).append(static_cast<size_t>(width) - 6, ' ');
}

// The members are set up in the order declared: tmp must come before data, whose path is taken
// from it, and it outlives data on the way down.
struct Rates {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    long long rows = 0;

    Rates() {
        benchdata::makeBenchDataSet(data, tmp.filePath(QStringLiteral("HOME/")), [&](sqlite3* db) {
            exec(db, "INSERT INTO POPEMP (_DELETED,CODE,NAME,TELNO,FAXNO,MOBNO,ADDRESS,POSTCODE,"
                     "MANAGER,CHGRATE,RATEBASIS,FLAG) VALUES (0,'E00001  ','Employee','','','','',"
                     "'','',45.5,'',0)");
            Stmt r(db, "INSERT INTO POPRATE (_DELETED,CLIENT,ACTTYPE,WORKER,FROMDATE,UNTILDATE,"
                       "RATE) VALUES (0,?,?,?,?,'',?)");
            // Blanks of the column's full width stand for a level that names no activity or no
            // worker. The floor's query binds eight blanks for WORKER to match them.
            const std::string none8(8, ' '), none5(5, ' ');
            for (long long c = 0; c < kClients; ++c) {
                const std::string client = code('C', c, 8);
                const std::string levels[][2] = {{none5, none8},
                                                 {"LEGAL", none8},
                                                 {"TRAVL", none8},
                                                 {none5, "E00001  "},
                                                 {"LEGAL", "E00001  "}};
                for (const auto& l : levels) {
                    r.text(1, client);
                    r.text(2, l[0]);
                    r.text(3, l[1]);
                    // Both starting dates lie before the 1 March 2027 asked for below, so odd and
                    // even clients alike have their rates in force.
                    r.text(4, c % 2 ? "2026-01-01" : "2020-01-01");
                    r.real(5, 100 + double(c % 50));
                    r.once();
                    ++rows;
                }
            }
        });
        benchdata::flushDataSet(data);
    }
};

Rates& rates() {
    static Rates r;
    return r;
}

// An entry whose most specific rate is a client-and-activity one: every level
// above it is looked at and found missing.
void BM_RateLookup(benchmark::State& state) {
    Database db = testsupport::openDataSet(rates().data);
    const QDate date(2027, 3, 1);
    long long n = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 2,000, so the steps (0, 1919, 1838, ...) reach every client
        // once before any comes round again.
        const QString client = QString::fromStdString(code('C', (n++ * 7919) % kClients, 8));
        // No rate names E00002, so the two levels with a worker miss and the TRAVL rate is the one
        // to be found.
        const RateInForce r =
            rateFor(db, client, QStringLiteral("E00002"), QStringLiteral("TRAVL"), date);
        if (r.level != RateLevel::ClientActivity)
            state.SkipWithError("wrong level");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RateLookup)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_RateLookupFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(rates().data));
    {
        // Dates are kept as year-month-day text, which compares in date order; an empty UNTILDATE
        // means no end. The inner block destroys the statement before sqlite3_close, which refuses
        // while a statement is still open.
        Stmt s(db, "SELECT RATE, FROMDATE, rowid FROM POPRATE WHERE _DELETED = 0 AND CLIENT = ? "
                   "AND ACTTYPE = ? AND WORKER = ? AND FROMDATE <= ? AND (UNTILDATE = '' OR "
                   "UNTILDATE > ?) ORDER BY FROMDATE DESC LIMIT 1");
        long long n = 0;
        for (auto _ : state) {
            s.text(1, code('C', (n++ * 7919) % kClients, 8));
            s.text(2, "TRAVL");
            s.text(3, std::string(8, ' '));
            s.text(4, "2027-03-01");
            s.text(5, "2027-03-01");
            if (s.step() != SQLITE_ROW)
                state.SkipWithError("no rate");
            benchmark::DoNotOptimize(sqlite3_column_double(s.s, 0));
            // A statement that has returned a row must be reset before its parameters can be bound
            // again.
            sqlite3_reset(s.s);
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RateLookupFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the data set here, so that no benchmark's time includes it.
    rates();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
