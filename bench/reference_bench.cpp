// The reference lists on a data set of 10,000 clients and 1,000 employees
// (100,000 time entries, 20,000 invoice lines and 5,000 invoice headers
// against them), built once per run in a temporary folder. Each store
// benchmark has a twin "Floor": the same work written directly against the
// sqlite3 C API with the same durability (journal DELETE, synchronous FULL).
#include "store/dataset.h"
#include "store/maketables.h"
#include "store/reference.h"
#include "store/upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace store;

namespace {

constexpr int kClients = 10'000;
constexpr int kEmployees = 1'000;
constexpr int kWip = 100'000;
constexpr int kLines = 20'000;
constexpr int kHeaders = 5'000;

// --- sqlite3 for the floors and the fast build ------------------------------------

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

sqlite3* openRaw(const QString& file, bool durable = true) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.toLocal8Bit().constData(), &db), db, "open");
    sqlite3_busy_timeout(db, 10000);
    exec(db, "PRAGMA journal_mode=DELETE");
    exec(db, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    return db;
}

struct Stmt {
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
    }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    void text(int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.c_str(), -1, SQLITE_TRANSIENT);
    }
    void integer(int i, sqlite3_int64 v) { sqlite3_bind_int64(s, i, v); }
    int step() {
        const int rc = sqlite3_step(s);
        check(rc, db_, sqlite3_sql(s));
        return rc;
    }
    // Steps once and resets; true when a row came.
    bool once() {
        const bool row = step() == SQLITE_ROW;
        sqlite3_reset(s);
        return row;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3* db_;
};

// A letter and a number, blank-filled on the right to `width` characters.
std::string key(char letter, long long n, int width) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%0*lld", letter, 5, n);
    return std::string(buf).append(static_cast<size_t>(width) - std::strlen(buf), ' ');
}
std::string clientCode(long long n) {
    return key('C', n, kPersonCodeWidth);
}
std::string employeeCode(long long n) {
    return key('E', n, kPersonCodeWidth);
}
std::string name30(const char* what, long long n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %lld", what, n);
    return std::string(buf).append(30 - std::strlen(buf), ' ');
}
std::string code10(long long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%10lld", n);
    return buf;
}

// --- The data set, built once ---------------------------------------------------------

struct World {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    QString tempdir = tmp.filePath(QStringLiteral("TEMP/"));

    World() {
        QDir().mkpath(data);
        QDir().mkpath(tempdir);
        const QString home = tmp.filePath(QStringLiteral("HOME/"));
        QDir().mkpath(home);
        if (makeTables({data, home, QDate(2024, 3, 11)}, {}) != MakeOutcome::Done)
            throw std::runtime_error("cannot create the data set");
        upgradeDataSet(data, {});
        sqlite3* db = openRaw(containerPath(data), false);
        exec(db, "BEGIN");
        {
            Stmt c(db, "INSERT INTO POPCLNT (_DELETED,CODE,DESC,CONTACT,TELNO,FAXNO,MOBNO,ADDRESS,"
                       "POSTCODE,MANAGER,FLAG,STOPPED) VALUES (0,?,?,'','','','','','','',0,?)");
            for (long long n = 0; n < kClients; ++n) {
                c.text(1, clientCode(n));
                c.text(2, name30("CLIENT", n));
                c.integer(3, n % 50 == 0);
                c.step();
                sqlite3_reset(c.s);
            }
            Stmt e(db,
                   "INSERT INTO POPEMP (_DELETED,CODE,NAME,TELNO,FAXNO,MOBNO,ADDRESS,POSTCODE,"
                   "MANAGER,CHGRATE,RATEBASIS,FLAG) VALUES (0,?,?,'','','','','','',45.5,'',0)");
            for (long long n = 0; n < kEmployees; ++n) {
                e.text(1, employeeCode(n));
                e.text(2, name30("Employee", n));
                e.step();
                sqlite3_reset(e.s);
            }
            // Entries and lines only for the lower half of the clients and
            // employees, so that the delete rules run their look-ups to the end.
            auto entries = [&](const char* sql, int from, int count) {
                Stmt w(db, sql);
                for (long long n = from; n < from + count; ++n) {
                    w.text(1, code10(n));
                    w.text(2, clientCode(n % (kClients / 2)));
                    w.text(3, employeeCode(n % (kEmployees / 2)));
                    w.step();
                    sqlite3_reset(w.s);
                }
            };
            entries("INSERT INTO POPINVD (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                    "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,?,?,'ADM','2024-03-11',"
                    "90,'         1',45.5,68.25,'line',1)",
                    1, kLines);
            entries(
                "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,?,?,'ADMIN','2024-03-11',"
                "90,'',45.5,68.25,'entry',0)",
                kLines + 1, kWip);
            Stmt h(db, "INSERT INTO POPINV (_DELETED,CODE,REFDATE,CLIENT,COMMENTS,CHGCALC,"
                       "CHGACTUAL,FLAG) VALUES (0,?,'2024-03-11',?,'',10,10,0)");
            for (long long n = 1; n <= kHeaders; ++n) {
                h.text(1, code10(n));
                h.text(2, clientCode(n % (kClients / 2)));
                h.step();
                sqlite3_reset(h.s);
            }
        }
        exec(db, "COMMIT");
        sqlite3_close(db);
        // Built without syncing: flush it now, or the first durable commit
        // measured would pay for writing the whole file.
        QFile file(containerPath(data));
        if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
            throw std::runtime_error("cannot flush the data set");
    }
};

World& world() {
    static World w;
    return w;
}

// --- An edit in place: one field of one row, checked and written ------------------------

void BM_EditEmployeeName(benchmark::State& state) {
    Database db = openDataSet(world().data);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(1, kEmployees);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Employee shown = *employeeAt(db, pick(rng));
        const QString name = QStringLiteral("Renamed %1").arg(++turn);
        state.ResumeTiming();
        if (setEmployeeName(db, shown, name) != EditOutcome::Written)
            state.SkipWithError("not written");
    }
}
BENCHMARK(BM_EditEmployeeName)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same step: begin immediate, read the row and compare, update, commit.
void BM_EditEmployeeNameFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        Stmt begin(db, "BEGIN IMMEDIATE");
        Stmt commit(db, "COMMIT");
        Stmt get(db, "SELECT CODE, NAME FROM POPEMP WHERE rowid = ? AND _DELETED = 0");
        Stmt set(db, "UPDATE POPEMP SET NAME = ? WHERE rowid = ?");
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> pick(1, kEmployees);
        int turn = 0;
        for (auto _ : state) {
            const int recno = pick(rng);
            begin.once();
            get.integer(1, recno);
            if (get.step() != SQLITE_ROW)
                state.SkipWithError("gone");
            benchmark::DoNotOptimize(sqlite3_column_text(get.s, 1));
            sqlite3_reset(get.s);
            set.text(1, name30("Renamed", ++turn));
            set.integer(2, recno);
            set.once();
            commit.once();
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_EditEmployeeNameFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_TickClientStop(benchmark::State& state) {
    Database db = openDataSet(world().data);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(1, kClients);
    for (auto _ : state) {
        state.PauseTiming();
        const Client shown = *clientAt(db, pick(rng));
        state.ResumeTiming();
        if (setClientStopped(db, shown, !shown.stopped) != EditOutcome::Written)
            state.SkipWithError("not written");
    }
}
BENCHMARK(BM_TickClientStop)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_TickClientStopFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        Stmt begin(db, "BEGIN IMMEDIATE");
        Stmt commit(db, "COMMIT");
        Stmt get(db, "SELECT CODE, STOPPED FROM POPCLNT WHERE rowid = ? AND _DELETED = 0");
        Stmt set(db, "UPDATE POPCLNT SET STOPPED = ? WHERE rowid = ?");
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> pick(1, kClients);
        for (auto _ : state) {
            const int recno = pick(rng);
            begin.once();
            get.integer(1, recno);
            if (get.step() != SQLITE_ROW)
                state.SkipWithError("gone");
            const bool stopped = sqlite3_column_int(get.s, 1) != 0;
            sqlite3_reset(get.s);
            set.integer(1, !stopped);
            set.integer(2, recno);
            set.once();
            commit.once();
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_TickClientStopFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// --- Adding a client: the uniqueness test and the append in one step --------------------

void BM_AddClient(benchmark::State& state) {
    Database db = openDataSet(world().data);
    static int n = 0;
    for (auto _ : state)
        if (addClient(db, QStringLiteral("N%1").arg(++n), QStringLiteral("New")).outcome !=
            AddOutcome::Added)
            state.SkipWithError("refused");
}
BENCHMARK(BM_AddClient)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AddClientFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        Stmt begin(db, "BEGIN IMMEDIATE");
        Stmt commit(db, "COMMIT");
        Stmt seek(db, "SELECT rowid FROM POPCLNT WHERE _DELETED = 0 AND CODE = ? ORDER BY CODE, "
                      "rowid LIMIT 1");
        Stmt add(db, "INSERT INTO POPCLNT (_DELETED,CODE,DESC,CONTACT,TELNO,FAXNO,MOBNO,ADDRESS,"
                     "POSTCODE,MANAGER,FLAG,STOPPED) VALUES (0,?,?,'','','','','','','',0,0)");
        static int n = 0;
        for (auto _ : state) {
            const std::string code = key('M', ++n, kPersonCodeWidth);
            begin.once();
            seek.text(1, code);
            if (seek.once())
                state.SkipWithError("exists");
            add.text(1, code);
            add.text(2, name30("New", n));
            add.once();
            commit.once();
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_AddClientFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// --- The client delete rules: three look-ups that find nothing --------------------------

void BM_ClientDeleteRules(benchmark::State& state) {
    const Database db = openDataSet(world().data);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> pick(kClients / 2, kClients - 1);
    for (auto _ : state) {
        const QString code = QString::fromStdString(clientCode(pick(rng)));
        if (clientDeleteRefusal(db, code) != DeleteRefusal::None)
            state.SkipWithError("refused");
    }
}
BENCHMARK(BM_ClientDeleteRules)->Unit(benchmark::kMicrosecond);

void BM_ClientDeleteRulesFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        Stmt lines(db, "SELECT rowid, * FROM POPINVD WHERE _DELETED = 0 AND CLIENT = ? ORDER BY "
                       "CLIENT, CODE, rowid LIMIT 1");
        Stmt wip(db, "SELECT rowid, * FROM POPWIP WHERE _DELETED = 0 AND CLIENT = ? ORDER BY "
                     "CLIENT, CODE, rowid LIMIT 1");
        Stmt headers(db, "SELECT rowid, * FROM POPINV WHERE _DELETED = 0 AND CLIENT = ? ORDER BY "
                         "CLIENT, CODE, rowid LIMIT 1");
        std::mt19937 rng(9);
        std::uniform_int_distribution<int> pick(kClients / 2, kClients - 1);
        for (auto _ : state) {
            const std::string code = clientCode(pick(rng));
            for (Stmt* s : {&lines, &wip, &headers}) {
                s->text(1, code);
                if (s->once())
                    state.SkipWithError("refused");
            }
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_ClientDeleteRulesFloor)->Unit(benchmark::kMicrosecond);

// --- A client's work-in-progress snapshot (20 entries) ------------------------------------

void BM_ClientWipSnapshot(benchmark::State& state) {
    const Database db = openDataSet(world().data);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, kClients / 2 - 1);
    qint64 rows = 0;
    for (auto _ : state)
        rows = clientWipSnapshot(db, world().tempdir, QString::fromStdString(clientCode(pick(rng))))
                   .rows;
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ClientWipSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
