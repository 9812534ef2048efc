// The program's own work on both backends side by side, beside the floors of
// backends_bench (the same reads and writes against raw sqlite3 and raw
// libpq): a save (the next code and one entry appended, in one transaction),
// a seek of a typed client prefix in the register, the W.I.P. register's first
// page, a client's entries accepted onto an invoice (on the server, beside the
// same work written with libpq here), and 8, 16 or 32 workstations saving 500
// entries each at once.
//
// Both data sets hold 1,000,000 time entries (every tenth one deleted) and
// 100,000 invoice lines: the folder's is bigdataset.h's; the server's is made
// by the store (database, tables, tags, upgrade) and filled with COPY. The
// server: QUILLON_BENCH_SERVER, or one started for the run with
// scripts/pgserver.sh.
//
// The workstations benchmark runs this program again as that many processes,
// each `server_bench --station ENTRY N`: it opens the data set through the
// store, says "ready", waits for a line, makes N saves through the time
// entry's own save and prints its figures (bench/stations.h).
#include "bigdataset.h"
#include "rawpq.h"
#include "stations.h"

#include "store/grid/gridmodel.h"
#include "store/datasets/server.h"
#include "store/domain/invoicing.h"
#include "store/domain/nextcode.h"
#include "store/domain/timerec.h"
#include "store/engine/snapshot.h"
#include "store/engine/tables.h"
#include "tests/support/folder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

using namespace benchdata;
using namespace store;

namespace {

constexpr int kPage = 20;
constexpr int kSavesEach = 500;

// One entry as a line of COPY text: the values bigdataset.h gives SQLite.
std::string entryLine(sqlite3_int64 n, bool deleted, int actWidth) {
    char buf[256];
    std::snprintf(
        buf, sizeof buf, "%d\t%s\t%s\t%s\t%s\t2024-%02d-%02d\t90\t%s\t100\t150\tentry %lld\t0",
        deleted ? 1 : 0, code10(n).c_str(), client(n).c_str(), key('W', n % 20, 8).c_str(),
        key('A', n % 10, actWidth).c_str(), static_cast<int>(n % 12) + 1,
        static_cast<int>(n % 28) + 1, std::string(10, ' ').c_str(), static_cast<long long>(n));
    return buf;
}

const char* kCopyColumns =
    "(\"_DELETED\",\"CODE\",\"CLIENT\",\"WORKER\",\"ACTTYPE\",\"REFDATE\","
    "\"REFTIME\",\"INVOICENO\",\"CHGRATE\",\"CHGTOTAL\",\"COMMENTS\",\"FLAG\")";

// The server's data set, made by the store as quillon-admin create makes it.
struct ServerSet {
    pq::Server server;
    std::string database = "quillon_sbench_" + std::to_string(QCoreApplication::applicationPid());
    QString entry;

    ServerSet() {
        const QString uri = QString::fromStdString(server.uri());
        const QString name = QString::fromStdString(database);
        server::createDatabase(uri, name);
        entry = server::withDatabase(uri, name);
        Database::createServer(server::parse(entry));
        if (makeTables({entry, world().home, QDate(2024, 3, 11)}, {}) != MakeOutcome::Done)
            throw std::runtime_error("cannot create the server's data set");
        testsupport::upgradeDataSet(entry, {});
        PGconn* db = pq::connect(server.uri(), database);
        sqlite3_int64 n = 1;
        pq::copyIn(db, std::string("COPY \"POPINVD\" ") + kCopyColumns + " FROM STDIN",
                   [&](std::string& line) {
                       if (n > kInvd)
                           return false;
                       line = entryLine(n++, false, 3);
                       return true;
                   });
        pq::copyIn(db, std::string("COPY \"POPWIP\" ") + kCopyColumns + " FROM STDIN",
                   [&](std::string& line) {
                       if (n > kInvd + kWip)
                           return false;
                       line = entryLine(n, n % 10 == 0, 5);
                       ++n;
                       return true;
                   });
        pq::exec(db, "VACUUM ANALYZE");
        PQfinish(db);
    }
    ~ServerSet() {
        try {
            server::dropDatabase(QString::fromStdString(server.uri()),
                                 QString::fromStdString(database));
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
        }
    }
};

// The entry of the data set on either side; empty (the benchmark skipped with
// the reason) when there is no server to be had.
QString entryOf(benchmark::State& state, bool onServer) {
    if (!onServer)
        return world().big;
    static std::string failed;
    static std::unique_ptr<ServerSet> set = [] {
        try {
            return std::make_unique<ServerSet>();
        } catch (const std::exception& e) {
            failed = e.what();
            return std::unique_ptr<ServerSet>();
        }
    }();
    if (!set) {
        state.SkipWithError(failed.c_str());
        return {};
    }
    return set->entry;
}

NewTimeEntry anEntry() {
    return {QDate(2024, 3, 11),
            QStringLiteral("C17"),
            QStringLiteral("W3"),
            QStringLiteral("A1"),
            90,
            QStringLiteral("saved")};
}

// --- Next code and one entry appended, in one transaction ------------------------------

void BM_Save(benchmark::State& state) {
    const QString entry = entryOf(state, state.range(0) == 1);
    if (entry.isEmpty())
        return;
    Database db = testsupport::openDataSet(entry);
    saveTimeEntry(db, anEntry()); // makes the time entry's own indexes once
    const qint64 trips = db.roundTrips();
    for (auto _ : state)
        benchmark::DoNotOptimize(saveTimeEntry(db, anEntry()).recno);
    // The floor makes 6: begin, the writer lock, two highest codes, the
    // insert, the commit.
    state.counters["round_trips"] = benchmark::Counter(double(db.roundTrips() - trips),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Save)->ArgName("server")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// --- The register: its first page in code order, a seek of a typed client ----------------

QList<GridColumn> registerColumns() {
    QList<GridColumn> out;
    for (const char* f : {"CODE", "CLIENT", "WORKER", "ACTTYPE", "REFDATE", "REFTIME", "CHGTOTAL"})
        out.append({QLatin1String(f), QLatin1String(f), 0, shell::CellKind::ReadOnly, {}});
    return out;
}

std::unique_ptr<GridModel> registerGrid(Database& db, const QString& tag) {
    auto m = std::make_unique<GridModel>(heldDatabase(db), dataSetTable(QStringLiteral("POPWIP")),
                                         tag, registerColumns());
    m->setPageSize(kPage, 1);
    return m;
}

void BM_FirstPage(benchmark::State& state) {
    const QString entry = entryOf(state, state.range(0) == 1);
    if (entry.isEmpty())
        return;
    Database db = testsupport::openDataSet(entry);
    for (auto _ : state) {
        auto grid = registerGrid(db, QStringLiteral("POPWIP1"));
        grid->reload();
        benchmark::DoNotOptimize(grid->rowCount());
    }
}
BENCHMARK(BM_FirstPage)->ArgName("server")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// "C1" to "C499": one to three digits typed of a client code.
QString randomPrefix(std::mt19937& rng) {
    const QString full =
        QStringLiteral("C%1").arg(std::uniform_int_distribution<int>(1, kClients - 1)(rng));
    return full.left(std::uniform_int_distribution<int>(2, int(full.size()))(rng));
}

// The register's search: the first entry at or after the prefix, and the page
// shown around it.
void BM_Seek(benchmark::State& state) {
    const QString entry = entryOf(state, state.range(0) == 1);
    if (entry.isEmpty())
        return;
    Database db = testsupport::openDataSet(entry);
    auto grid = registerGrid(db, QStringLiteral("POPWIP2"));
    std::mt19937 rng(7);
    qint64 matched = 0;
    for (auto _ : state) {
        bool matches = false;
        benchmark::DoNotOptimize(grid->seekPrefix(randomPrefix(rng), &matches));
        matched += matches;
    }
    state.counters["matched"] =
        benchmark::Counter(double(matched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Seek)->ArgName("server")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- One client's unbilled entries accepted onto an invoice, on the server ---------------
// 2,000 unbilled entries of client C42 (no benchmark here saves for it): the
// wizard's snapshot made, then the accept timed, in its one transaction. The
// world is put back before each run, whatever ran before: the invoice's lines
// gone, its entries unbilled, and entries added where saves have taken billed
// ones over as free slots.

const QString kAcceptClient = QStringLiteral("C42");
const QString kAcceptInvoice = codeText(9'000'001);
constexpr int kAcceptEntries = 2'000;

struct AcceptWorld {
    QTemporaryDir temp;
    QString tempdir = temp.path() + QLatin1Char('/');
};

void unbill(Database& db) {
    const QString held = kAcceptInvoice;
    const QString blank(10, QLatin1Char(' '));
    const QString client = kAcceptClient.leftJustified(8);
    Table headers(db, dataSetTable(QStringLiteral("POPINV")));
    db.immediate([&] {
        if (!headers.seek(QStringLiteral("POPINV1"), {held}))
            headers.append({{QStringLiteral("CODE"), held},
                            {QStringLiteral("CLIENT"), kAcceptClient},
                            {QStringLiteral("REFDATE"), QDate(2024, 3, 11)}});
        db.exec(QStringLiteral("DELETE FROM \"POPINVD\" WHERE \"INVOICENO\" = ?"), {held});
        db.exec(QStringLiteral("UPDATE \"POPWIP\" SET \"INVOICENO\" = ?, \"_DELETED\" = 0 "
                               "WHERE \"INVOICENO\" = ?"),
                {blank, held});
        const qint64 have =
            db.scalar(QStringLiteral("SELECT count(*) FROM \"POPWIP\" WHERE \"_DELETED\" = 0 "
                                     "AND \"CLIENT\" = ? AND \"INVOICENO\" = ?"),
                      {client, blank})
                .toLongLong();
        if (have >= kAcceptEntries)
            return;
        db.exec(QStringLiteral(
                    "INSERT INTO \"POPWIP\" (\"CODE\",\"CLIENT\",\"WORKER\",\"ACTTYPE\","
                    "\"REFDATE\",\"REFTIME\",\"INVOICENO\",\"CHGRATE\",\"CHGTOTAL\","
                    "\"COMMENTS\",\"FLAG\") SELECT lpad((top + g)::text, 10), ?, 'W3      ', "
                    "'A1   ', '2024-03-11', 90, ?, 100, 150, 'entry', 0 FROM (SELECT "
                    "greatest((SELECT max(trim(\"CODE\")::bigint) FROM \"POPWIP\"), (SELECT "
                    "max(trim(\"CODE\")::bigint) FROM \"POPINVD\")) AS top) t, "
                    "generate_series(1, CAST(? AS integer)) g"),
                {client, blank, kAcceptEntries - have});
    });
}

void BM_AcceptOnServer(benchmark::State& state) {
    const QString entry = entryOf(state, true);
    if (entry.isEmpty())
        return;
    AcceptWorld w;
    Database db = testsupport::openDataSet(entry);
    qint64 trips = 0;
    qint64 entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        unbill(db);
        const Snapshot s = unbilledSnapshot(db, w.tempdir, kAcceptClient);
        const Database snapshot = openSnapshot(w.tempdir, QStringLiteral("TMPWIP"));
        const qint64 before = db.roundTrips();
        state.ResumeTiming();
        const AcceptResult r = acceptWizard(db, snapshot, kAcceptInvoice, s.total, true);
        state.PauseTiming();
        trips += db.roundTrips() - before;
        entries += r.moved.size();
        if (r.moved.size() != s.rows || s.rows != kAcceptEntries)
            state.SkipWithError("not every entry moved");
        state.ResumeTiming();
    }
    state.counters["entries"] = double(entries) / double(state.iterations());
    state.counters["round_trips_per_entry"] = entries ? double(trips) / double(entries) : 0;
}
BENCHMARK(BM_AcceptOnServer)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with libpq: the ticked rows read from the snapshot with sqlite3,
// then in one transaction the writer lock, the header and no line yet, one
// statement an entry (billed, and its line written where it was unbilled),
// the amount billed; committed.
void BM_AcceptOnServerFloor(benchmark::State& state) {
    const QString entry = entryOf(state, true);
    if (entry.isEmpty())
        return;
    AcceptWorld w;
    Database db = testsupport::openDataSet(entry);
    const server::Address where = server::parse(entry);
    PGconn* pg = PQconnectdb(where.conninfo.toUtf8().constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    const std::string invoice = kAcceptInvoice.toStdString();
    {
        pq::Stmt begin(pg, "BEGIN");
        pq::Stmt lock(pg, "SELECT pg_advisory_xact_lock(" +
                              std::to_string(Database::kApplicationId) + ", 1)");
        pq::Stmt header(pg, "SELECT rowid FROM \"POPINV\" WHERE \"_DELETED\" = 0 AND "
                            "\"CODE\" = $1 ORDER BY \"CODE\", rowid LIMIT 1");
        pq::Stmt filled(pg, "SELECT rowid FROM \"POPINVD\" WHERE \"_DELETED\" = 0 AND "
                            "\"INVOICENO\" = $1 ORDER BY \"INVOICENO\", \"CODE\", rowid LIMIT 1");
        pq::Stmt move(
            pg, "WITH line AS (SELECT $1::text AS c, $2::text AS cl, $3::text AS w, $4::text AS a, "
                "$5::text AS d, $6::numeric AS t, $7::numeric AS r, $8::numeric AS ch, "
                "$9::text AS m), billed AS (UPDATE \"POPWIP\" SET \"INVOICENO\" = $10, "
                "\"_DELETED\" = 1 WHERE rowid = (SELECT rowid FROM \"POPWIP\" WHERE "
                "\"_DELETED\" = 0 AND \"CODE\" = $1 ORDER BY \"CODE\", rowid LIMIT 1) "
                "RETURNING 1) INSERT INTO \"POPINVD\" (\"CODE\",\"CLIENT\",\"WORKER\","
                "\"ACTTYPE\",\"REFDATE\",\"REFTIME\",\"CHGRATE\",\"CHGTOTAL\",\"COMMENTS\","
                "\"INVOICENO\",\"FLAG\") SELECT c, cl, w, substr(a, 1, 3), d, t, r, ch, m, "
                "$10, 1 FROM line, billed");
        pq::Stmt actual(pg, "UPDATE \"POPINV\" SET \"CHGACTUAL\" = $2 WHERE rowid = $1");
        pq::Stmt commit(pg, "COMMIT");
        for (auto _ : state) {
            state.PauseTiming();
            unbill(db);
            const Snapshot s = unbilledSnapshot(db, w.tempdir, kAcceptClient);
            sqlite3* snap = openRaw(snapshotFile(w.tempdir, QStringLiteral("TMPWIP")));
            state.ResumeTiming();
            std::vector<std::vector<std::string>> rows;
            {
                Stmt picked(snap, "SELECT CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,CHGRATE,"
                                  "CHGTOTAL,COMMENTS FROM TMPWIP WHERE _DELETED = 0 AND FLAG = 1 "
                                  "ORDER BY CODE, rowid");
                while (picked.step() == SQLITE_ROW) {
                    std::vector<std::string> r;
                    for (int i = 0; i < 9; ++i)
                        r.emplace_back(
                            reinterpret_cast<const char*>(sqlite3_column_text(picked.s, i)));
                    r.push_back(invoice);
                    rows.push_back(std::move(r));
                }
            }
            begin.run();
            lock.run();
            const std::string recno = header.run({invoice}).text(0, 0);
            if (filled.run({invoice}).rows() != 0)
                state.SkipWithError("the invoice has lines already");
            long long moved = 0;
            for (const auto& r : rows)
                moved += std::atoll(PQcmdTuples(move.run(r).r));
            actual.run({recno, "1"});
            commit.run();
            state.PauseTiming();
            sqlite3_close(snap);
            if (moved != s.rows || s.rows != kAcceptEntries)
                state.SkipWithError("not every entry moved");
            state.ResumeTiming();
        }
    }
    PQfinish(pg);
}
BENCHMARK(BM_AcceptOnServerFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- 8, 16 or 32 workstations saving 500 entries each, all at once -------------------------

// Per run: the saves per second, median, 99th percentile and slowest save of
// all saves, and whether every station raced another (bench::StationsFigures).
void BM_Stations(benchmark::State& state) {
    const QString entry = entryOf(state, state.range(0) == 1);
    if (entry.isEmpty())
        return;
    const int stations = int(state.range(1));
    {
        Database db = testsupport::openDataSet(entry);
        saveTimeEntry(db, anEntry()); // the time entry's own indexes, before the race
    }
    bench::StationsFigures figures(stations);
    for (auto _ : state) {
        const bench::StationsRun run = bench::runStations(
            stations, {QStringLiteral("--station"), entry, QString::number(kSavesEach)});
        state.SetIterationTime(run.seconds);
        figures.add(run);
    }
    figures.report(state);
    // No two saves took one code.
    const Database db = testsupport::openDataSet(entry);
    if (db.scalar(QStringLiteral("SELECT count(*) - count(DISTINCT \"CODE\") FROM \"POPWIP\" "
                                 "WHERE \"_DELETED\" = 0"))
            .toLongLong() != 0)
        state.SkipWithError("two saves took the same code");
}
BENCHMARK(BM_Stations)
    ->ArgNames({"server", "stations"})
    ->ArgsProduct({{0, 1}, {8, 16, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int station(const QString& entry, int saves) {
    try {
        Database db = testsupport::openDataSet(entry);
        return bench::station(saves, [&] { saveTimeEntry(db, anEntry()); });
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        std::cout << "failed" << std::endl;
        return 3;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--station") == 0)
        return station(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
