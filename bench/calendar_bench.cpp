// The holiday calendar on a holiday table of 10,000 days and 1,000 free slots:
// reading a month's holidays, marking and clearing a day (two durable
// transactions), each beside its floor written against the sqlite3 C API;
// and the screen stepping one month on (a month read and the grid redrawn).
#include "ui/calendar/calendar.h"
#include "seams/testing/scripted.h"
#include "seams/widgets/screens.h"
#include "store/datasets/dataset.h"
#include "store/datasets/handle.h"
#include "store/domain/holidays.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/support/folder.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

using namespace store;

namespace {

// Every eleventh of the 11,000 rows is left free, so the fill in World gives exactly 10,000 dated
// rows and 1,000 free ones. A change to either count must keep this 10 to 1 ratio or change the
// modulus there too.
constexpr int kHolidays = 10'000;
constexpr int kFreeSlots = 1'000;
const QDate kFirstHoliday(1990, 1, 1);

// One test for open, exec, prepare and step alike, hence three codes that count as success. The
// message is read from `db` at once, before another call on that connection can replace it.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The floors' connection. With a rollback journal and synchronous=FULL each commit waits for the
// disk, so a floor that writes pays for durability. A locked file is retried for up to 10 seconds
// before the call fails.
struct Raw {
    explicit Raw(const QString& file) {
        check(sqlite3_open(file.toLocal8Bit().constData(), &db), db, "open");
        sqlite3_busy_timeout(db, 10000);
        run("PRAGMA journal_mode=DELETE");
        run("PRAGMA synchronous=FULL");
    }
    ~Raw() { sqlite3_close(db); }
    void run(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }
    sqlite3* db = nullptr;
};

// Owns one prepared statement but not its connection. Declare it after its Raw, so that it is
// finalized first: sqlite3_close refuses to close while statements remain.
struct Stmt {
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
    }
    ~Stmt() { sqlite3_finalize(s); }
    // A copy would finalize the same statement twice.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    void text(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, as the callers pass temporaries that are
        // gone before step() runs.
        sqlite3_bind_text(s, i, v.c_str(), -1, SQLITE_TRANSIENT);
    }
    int step() {
        const int rc = sqlite3_step(s);
        check(rc, db_, sqlite3_sql(s));
        return rc;
    }
    // Needed before new values are bound, since SQLite rejects a bind on a statement that is
    // part-way through its rows. The old bindings stay until replaced.
    void reset() { sqlite3_reset(s); }
    sqlite3_stmt* s = nullptr;
    sqlite3* db_;
};

struct World {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    World() {
        QDir().mkpath(data);
        Database db = Database::create(containerPath(data));
        for (const TableDef& def : dataSetTables()) {
            createTable(db, def, kCurrentVersion);
            buildTags(db, def, kCurrentVersion);
        }
        // Offsets 0 to 9 are dated, 10 is free, and so on; the last dated row is offset 10,998,
        // 2020-02-11. June 2004 is offsets 5,265 to 5,294, of which the 4th, 15th and 26th fall on
        // free rows, leaving 27 holidays to read.
        Table hol(db, dataSetTable(QStringLiteral("POPHOL")));
        db.immediate([&] {
            for (int i = 0; i < kHolidays + kFreeSlots; ++i)
                hol.append(
                    {{QStringLiteral("HDATE"), i % 11 == 10 ? QDate() : kFirstHoliday.addDays(i)}});
        });
    }
};

// Built on the first call and shared by all the benchmarks, which make that call ahead of their
// timed loops. One that writes must therefore leave the table as it found it.
World& world() {
    static World w;
    return w;
}

// A month in the middle of the marked days.
const QDate kMonthFirst(2004, 6, 1);
const QDate kMonthLast(2004, 6, 30);
// Later than the last date filled in, so marking it has to take a free slot. The floor repeats
// this day and the month's two ends as text literals, to be changed together.
const QDate kFreeDay(2040, 1, 1); // marked and cleared again

void BM_MonthHolidays(benchmark::State& state) {
    const Database db = testsupport::openDataSet(world().data);
    for (auto _ : state)
        benchmark::DoNotOptimize(holidaysBetween(db, kMonthFirst, kMonthLast));
}
BENCHMARK(BM_MonthHolidays)->Unit(benchmark::kMicrosecond);

void BM_MonthHolidaysFloor(benchmark::State& state) {
    Raw raw(containerPath(world().data));
    // Prepared once, outside the loop, so the floor leaves out the cost of parsing SQL. BETWEEN
    // includes both ends, and ISO dates compare as text in date order.
    Stmt read(raw.db, "SELECT DISTINCT \"HDATE\" FROM \"POPHOL\" WHERE \"_DELETED\" = 0 AND "
                      "\"HDATE\" BETWEEN ? AND ? ORDER BY \"HDATE\"");
    for (auto _ : state) {
        read.text(1, "2004-06-01");
        read.text(2, "2004-06-30");
        while (read.step() == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(read.s, 0));
        read.reset();
    }
}
BENCHMARK(BM_MonthHolidaysFloor)->Unit(benchmark::kMicrosecond);

void BM_MarkAndClearDay(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().data);
    for (auto _ : state) {
        setHoliday(db, kFreeDay);
        clearHoliday(db, kFreeDay);
    }
}
BENCHMARK(BM_MarkAndClearDay)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same two steps: look the day up and take the first free slot; look the
// day up and empty its row; each in one immediate transaction.
void BM_MarkAndClearDayFloor(benchmark::State& state) {
    Raw raw(containerPath(world().data));
    Stmt begin(raw.db, "BEGIN IMMEDIATE");
    Stmt commit(raw.db, "COMMIT");
    Stmt seek(raw.db, "SELECT rowid FROM \"POPHOL\" WHERE \"_DELETED\" = 0 AND \"HDATE\" = ? "
                      "ORDER BY \"HDATE\", rowid LIMIT 1");
    Stmt fill(raw.db, "UPDATE \"POPHOL\" SET \"HDATE\" = ? WHERE rowid = ?");
    // Returns the lowest matching rowid, or 0 for none. The id is read before the reset, which
    // ends the row.
    const auto found = [&](const std::string& date) -> sqlite3_int64 {
        seek.text(1, date);
        const sqlite3_int64 id = seek.step() == SQLITE_ROW ? sqlite3_column_int64(seek.s, 0) : 0;
        seek.reset();
        return id;
    };
    // With id 0 the update matches no row and raises no error.
    const auto put = [&](sqlite3_int64 id, const std::string& date) {
        fill.text(1, date);
        sqlite3_bind_int64(fill.s, 2, id);
        fill.step();
        fill.reset();
    };
    // BEGIN IMMEDIATE takes the write lock before the look-up, so no other writer can come between
    // it and the update.
    const auto step = [&](auto&& work) {
        begin.step();
        begin.reset();
        work();
        commit.step();
        commit.reset();
    };
    for (auto _ : state) {
        step([&] {
            if (!found("2040-01-01"))
                put(found(""), "2040-01-01");
        });
        // Empties the row that the first step filled, so each iteration starts with the day
        // unmarked.
        step([&] { put(found("2040-01-01"), ""); });
    }
}
BENCHMARK(BM_MarkAndClearDayFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Next Month pressed on the open screen: the month's holidays read, 35 cells drawn.
void BM_CalendarNextMonth(benchmark::State& state) {
    shell::Globals g;
    g.inhibitdays = QStringLiteral("SAT,SUN,");
    seams::testing::ScriptedMessages messages;
    // A fixed time keeps the run independent of the day it is made on.
    seams::testing::FixedClock clock(QDateTime(kMonthFirst, QTime(9, 0)));
    seams::testing::ScriptedChoosers choosers;
    seams::testing::RecordingProcesses processes;
    seams::testing::RecordingApp app;
    seams::Screens screens;
    store::DataSetHandle dataset(g.datalocation, g.systemname);
    dataset.select(world().data);
    shell::Context ctx{g, messages, clock, choosers, processes, app, &screens};
    // Set before the screen is built, as the screen receives its data set through the context.
    ctx.dataset = &dataset;
    calendar::ui::CalendarScreen screen(ctx, kMonthFirst);
    screen.show();
    auto* next = screen.findChild<QPushButton*>(QStringLiteral("NextMonth"));
    // click() emits the button's signals before it returns, so no event loop is needed. Nothing
    // winds the screen back between iterations.
    for (auto _ : state)
        next->click();
}
BENCHMARK(BM_CalendarNextMonth)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks its platform plug-in when constructed. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, so whatever is left is a mistyped option; the run
    // ends before the data set is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
