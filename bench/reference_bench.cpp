// The reference lists on a data set of 10,000 clients and 1,000 employees
// (100,000 time entries, 20,000 invoice lines and 5,000 invoice headers
// against them), built once per run in a temporary folder. Each store
// benchmark has a twin "Floor": the same work written directly against the
// sqlite3 C API with the same durability (journal DELETE, synchronous FULL).
#include "rawsqlite.h"
#include "store/datasets/dataset.h"
#include "store/grid/gridmodel.h"
#include "store/maintenance/maketables.h"
#include "store/domain/reference.h"
#include "store/maintenance/upgrade.h"

#include "reference/clientdetails.h"
#include "reference/clients.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace store;

namespace {

constexpr int kClients = 10'000;
constexpr int kEmployees = 1'000;
// Spread over the lower 5,000 clients this comes to 20 entries each, the size of snapshot measured
// further down.
constexpr int kWip = 100'000;
constexpr int kLines = 20'000;
constexpr int kHeaders = 5'000;

using benchdata::check;
using benchdata::exec;
using benchdata::openRaw;
using benchdata::Stmt;

// A letter and a number, blank-filled on the right to `width` characters.
std::string key(char letter, long long n, int width) {
    // The star in the format takes the 5 as the least number of digits: key('C', 42, 8) gives
    // "C00042" and two blanks. The width must not be less than the text printed, or the
    // subtraction wraps to a huge size_t.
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
// name30("CLIENT", 7) gives "CLIENT 7" and 22 blanks. The number has no leading zeros, so names
// sort as text: CLIENT 10 comes before CLIENT 2.
std::string name30(const char* what, long long n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %lld", what, n);
    return std::string(buf).append(30 - std::strlen(buf), ' ');
}
// Right-aligned with blanks on the left, so that codes compared as text keep the order of their
// numbers: 9 sorts before 10.
std::string code10(long long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%10lld", n);
    return buf;
}

// --- The data set, built once ---------------------------------------------------------

struct World {
    // Declared first because the two paths below are taken from it, and destroyed last, when the
    // folder goes with everything in it.
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    QString tempdir = tmp.filePath(QStringLiteral("TEMP/"));

    // Tables are made and upgraded through the store, then filled by raw inserts. A failure
    // throws, so no benchmark runs on a half-built set.
    World() {
        QDir().mkpath(data);
        QDir().mkpath(tempdir);
        const QString home = tmp.filePath(QStringLiteral("HOME/"));
        QDir().mkpath(home);
        if (makeTables({data, home, QDate(2024, 3, 11)}, {}) != MakeOutcome::Done)
            throw std::runtime_error("cannot create the data set");
        testsupport::upgradeDataSet(data, {});
        sqlite3* db = openRaw(containerPath(data), false);
        // One transaction for all 136,000 rows; without it every insert would be a commit of its
        // own.
        exec(db, "BEGIN");
        {
            Stmt c(db, "INSERT INTO POPCLNT (_DELETED,CODE,DESC,CONTACT,TELNO,FAXNO,MOBNO,ADDRESS,"
                       "POSTCODE,MANAGER,FLAG,STOPPED) VALUES (0,?,?,'','','','','','','',0,?)");
            for (long long n = 0; n < kClients; ++n) {
                c.text(1, clientCode(n));
                c.text(2, name30("CLIENT", n));
                // Every fiftieth client is stopped: 200 of the 10,000.
                c.integer(3, n % 50 == 0);
                c.step();
                sqlite3_reset(c.s);
            }
            Stmt e(db,
                   "INSERT INTO POPEMP (_DELETED,CODE,NAME,TELNO,FAXNO,MOBNO,ADDRESS,POSTCODE,"
                   "MANAGER,CHGRATE,RATEBASIS,FLAG) VALUES (0,?,?,'','','','','','',45.5,'',0)");
            // The edit benchmarks pick employees by rowid from 1 to kEmployees, so they count on
            // these being the table's first rows, one after another. The clients above are picked
            // in the same way.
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
                // The remainders give client codes 0 to 4999 and employee codes 0 to 499. Entry
                // 20001, for example, goes to client C00001 and employee E00001.
                for (long long n = from; n < from + count; ++n) {
                    w.text(1, code10(n));
                    w.text(2, clientCode(n % (kClients / 2)));
                    w.text(3, employeeCode(n % (kEmployees / 2)));
                    w.step();
                    sqlite3_reset(w.s);
                }
            };
            // Codes 1 to 20000, four lines for each client of the lower half.
            entries("INSERT INTO POPINVD (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                    "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,?,?,'ADM','2024-03-11',"
                    "90,'         1',45.5,68.25,'line',1)",
                    1, kLines);
            // The codes run on from the last line, 20001 to 120000, so no code is in both tables.
            entries(
                "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,?,?,'ADMIN','2024-03-11',"
                "90,'',45.5,68.25,'entry',0)",
                kLines + 1, kWip);
            Stmt h(db, "INSERT INTO POPINV (_DELETED,CODE,REFDATE,CLIENT,COMMENTS,CHGCALC,"
                       "CHGACTUAL,FLAG) VALUES (0,?,'2024-03-11',?,'',10,10,0)");
            // One header for each client of the lower half; number 5000 wraps round to client 0.
            for (long long n = 1; n <= kHeaders; ++n) {
                h.text(1, code10(n));
                h.text(2, clientCode(n % (kClients / 2)));
                h.step();
                sqlite3_reset(h.s);
            }
        }
        // The block above has ended, so its statements are gone before the commit and the close.
        exec(db, "COMMIT");
        sqlite3_close(db);
        // Built without syncing: flush it now, or the first durable commit
        // measured would pay for writing the whole file.
        QFile file(containerPath(data));
        // fsync works on the file and not on the handle, so it also writes out what the closed
        // connection left in the system's cache. It has to follow sqlite3_close: closing any
        // descriptor of a file drops the process's POSIX locks on it, those of an open connection
        // included.
        if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
            throw std::runtime_error("cannot flush the data set");
    }
};

// The set is built at the first call and shared by all the benchmarks after it, which see each
// other's changes: renamed employees, flipped ticks and added clients stay for the rest of the
// run. The added codes start with N or M and so sort after the C codes, which leaves the first
// page of the list as it was.
World& world() {
    static World w;
    return w;
}

// --- An edit in place: one field of one row, checked and written ------------------------

// Through the employee list's grid model, as a cell edited in place is.
void BM_EditEmployeeName(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().data);
    GridModel model(
        heldDatabase(db), dataSetTable(QStringLiteral("POPEMP")), QStringLiteral("POPEMP"),
        {{QStringLiteral("CODE"), QStringLiteral("Code"), 0, shell::CellKind::Code, {}},
         {QStringLiteral("NAME"), QStringLiteral("Name"), 0, shell::CellKind::Editable, {}},
         {QStringLiteral("CHGRATE"), QStringLiteral("Rate"), 7, shell::CellKind::Editable,
          QStringLiteral("999.99")}});
    // The floor starts from the same seed and range, so both edit the same sequence of rows.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(1, kEmployees);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Bringing the record into the model is preparation and is left out of the time; the row
        // it returns is where the edit below is made. With the clock stopped here, only setData is
        // measured.
        const int row = model.reload(pick(rng));
        // The counter gives each edit of a run a name of its own, so that there is a real change
        // to write.
        const QString name = QStringLiteral("Renamed %1").arg(++turn);
        state.ResumeTiming();
        if (!model.setData(model.index(row, 1), name, Qt::EditRole))
            state.SkipWithError("not written");
    }
}
BENCHMARK(BM_EditEmployeeName)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same step: begin immediate, read the row and compare, update, commit.
void BM_EditEmployeeNameFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        // IMMEDIATE takes the write lock before the read, so no other writer can change the row
        // between the read and the update.
        Stmt begin(db, "BEGIN IMMEDIATE");
        Stmt commit(db, "COMMIT");
        Stmt get(db, "SELECT CODE, NAME FROM POPEMP WHERE rowid = ? AND _DELETED = 0");
        Stmt set(db, "UPDATE POPEMP SET NAME = ? WHERE rowid = ?");
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> pick(1, kEmployees);
        int turn = 0;
        // Each pass is one whole transaction with its own durable commit, as one edit in the list
        // is. Putting several edits in a transaction would spread the cost of the sync and make
        // the floor too low.
        for (auto _ : state) {
            const int recno = pick(rng);
            begin.once();
            get.integer(1, recno);
            if (get.step() != SQLITE_ROW)
                state.SkipWithError("gone");
            benchmark::DoNotOptimize(sqlite3_column_text(get.s, 1));
            // The read is ended before the commit; a statement still open on its row would keep
            // the shared lock after it.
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

// Flips one client's stop mark through the list's grid model, as a click on the box does. Finding
// the row and reading its present state are not timed.
void BM_TickClientStop(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().data);
    GridModel model(
        heldDatabase(db), dataSetTable(QStringLiteral("POPCLNT")), QStringLiteral("POPCLNT"),
        {{QStringLiteral("CODE"), QStringLiteral("Code"), 0, shell::CellKind::Code, {}},
         {QStringLiteral("DESC"), QStringLiteral("Name"), 0, shell::CellKind::Editable, {}},
         {QStringLiteral("STOPPED"), QStringLiteral("Stop"), 0, shell::CellKind::TickBox, {}}});
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(1, kClients);
    for (auto _ : state) {
        state.PauseTiming();
        const QModelIndex tick = model.index(model.reload(pick(rng)), 2);
        // The new value is the opposite of what the row holds now, so every pass writes a change,
        // whatever earlier passes or the floor left there.
        const int now = tick.data(Qt::CheckStateRole).toInt();
        state.ResumeTiming();
        if (!model.setData(tick, now == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                           Qt::CheckStateRole))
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
            // The value is taken before the reset, after which the row's columns can no longer be
            // read.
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
    Database db = testsupport::openDataSet(world().data);
    // Static because the library may call this function several times while it settles on a number
    // of iterations. A counter starting again at 1 would offer codes already in the table, and
    // those would be refused.
    static int n = 0;
    for (auto _ : state)
        if (addClient(db, QStringLiteral("N%1").arg(++n), QStringLiteral("New")).outcome !=
            CodeOutcome::Added)
            state.SkipWithError("refused");
}
BENCHMARK(BM_AddClient)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AddClientFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        // The look-up and the insert share one transaction that holds the write lock from the
        // start, so the same code cannot be added by another connection in between.
        Stmt begin(db, "BEGIN IMMEDIATE");
        Stmt commit(db, "COMMIT");
        Stmt seek(db, "SELECT rowid FROM POPCLNT WHERE _DELETED = 0 AND CODE = ? ORDER BY CODE, "
                      "rowid LIMIT 1");
        Stmt add(db, "INSERT INTO POPCLNT (_DELETED,CODE,DESC,CONTACT,TELNO,FAXNO,MOBNO,ADDRESS,"
                     "POSTCODE,MANAGER,FLAG,STOPPED) VALUES (0,?,?,'','','','','','','',0,0)");
        static int n = 0;
        for (auto _ : state) {
            // M keeps these codes apart from the N codes added by the benchmark above, as both
            // write to the same data set. The counter is static for the same reason as there.
            const std::string code = key('M', ++n, kPersonCodeWidth);
            begin.once();
            seek.text(1, code);
            // A row found here means the code is taken, which would make the insert below a
            // duplicate.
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
    const Database db = testsupport::openDataSet(world().data);
    std::mt19937 rng(9);
    // Clients 5000 to 9999 have no lines, entries or headers, so none of the look-ups can end
    // early with a refusal. A client of the lower half would be refused, and the benchmark would
    // report an error.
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
        // The three queries are alike except for the table. None finds a row for these clients, so
        // the time is that of the search alone and not of reading columns.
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
    const Database db = testsupport::openDataSet(world().data);
    std::mt19937 rng(11);
    // Only clients 0 to 4999 have entries, 20 each. The counter set after the loop shows the rows
    // of the last snapshot, so a figure other than 20 means that the data or the snapshot has
    // changed.
    std::uniform_int_distribution<int> pick(0, kClients / 2 - 1);
    qint64 rows = 0;
    for (auto _ : state)
        rows = clientWipSnapshot(db, world().tempdir, QString::fromStdString(clientCode(pick(rng))))
                   .rows;
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ClientWipSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- The client list on screen (Qt's offscreen platform) --------------------------------

int problems = 0;

// Receives what the fixture's messages and screens report. The count is never set back, so one
// problem also marks the screen benchmarks that check it later in the run.
void report(const QString& problem) {
    std::fprintf(stderr, "reference_bench: %s\n", qPrintable(problem));
    ++problems;
}

// Both reports are connected before the data set is selected, so that a problem raised by the
// selection is counted too. The caller must keep the fixture for as long as a screen uses its
// context.
std::unique_ptr<testsupport::Fixture> runOn(const QString& data) {
    auto fx = std::make_unique<testsupport::Fixture>();
    fx->messages.setReport(report);
    fx->screens.setStrict(report);
    fx->dataset.select(data);
    return fx;
}

// A second data set of 100,000 clients, for memory as the table grows.
QString largeClientList() {
    // Built at the first call, so a run that leaves out the large list does not pay for it. The
    // folder lies within the world's own and is removed with it.
    static const QString data = [] {
        const QString folder = world().tmp.filePath(QStringLiteral("LARGE/"));
        QDir().mkpath(folder);
        const QString home = world().tmp.filePath(QStringLiteral("HOME/"));
        makeTables({folder, home, QDate(2024, 3, 11)}, {});
        testsupport::upgradeDataSet(folder, {});
        sqlite3* db = openRaw(containerPath(folder), false);
        exec(db, "BEGIN");
        {
            Stmt c(db, "INSERT INTO POPCLNT (_DELETED,CODE,DESC,CONTACT,TELNO,FAXNO,MOBNO,ADDRESS,"
                       "POSTCODE,MANAGER,FLAG,STOPPED) VALUES (0,?,?,'','','','','','','',0,0)");
            // The last code is C99999, the most that five digits hold; more clients would make the
            // codes longer and upset their order as text.
            for (long long n = 0; n < 100'000; ++n) {
                c.text(1, clientCode(n));
                c.text(2, name30("CLIENT", n));
                c.step();
                sqlite3_reset(c.s);
            }
        }
        exec(db, "COMMIT");
        sqlite3_close(db);
        return folder;
    }();
    return data;
}

// From opening the client list to its first page painted.
void BM_ClientListShown(benchmark::State& state) {
    auto fx = runOn(world().data);
    for (auto _ : state) {
        auto screen = std::make_unique<reference::Clients>(fx->ctx);
        screen->show();
        // show() only asks for the window; the painting is done as the events are run, so this
        // belongs to the time measured.
        QApplication::processEvents();
        state.PauseTiming();
        // Taking the screen down is left out of the time, and the next pass opens a new one.
        screen.reset();
        state.ResumeTiming();
    }
    if (problems)
        state.SkipWithError("the screen did not open as expected");
}
BENCHMARK(BM_ClientListShown)->Unit(benchmark::kMillisecond);

// The reads the list makes to show its first rows (the model's window).
void BM_ClientListShownFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        // The statement is prepared once, outside the loop, so a pass is the reading of the rows
        // alone.
        Stmt page(db, "SELECT rowid, CODE, DESC, STOPPED FROM POPCLNT WHERE _DELETED = 0 ORDER BY "
                      "CODE, rowid LIMIT 201");
        for (auto _ : state) {
            while (page.step() == SQLITE_ROW)
                for (int c = 0; c < 4; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(page.s, c));
            sqlite3_reset(page.s);
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_ClientListShownFloor)->Unit(benchmark::kMillisecond);

// Client Details opened on a client in the middle of 10,000, to its first paint.
void BM_ClientDetailsShown(benchmark::State& state) {
    auto fx = runOn(world().data);
    // C05000, which is in the upper half and so has no entries or invoices against it.
    const QString code = QString::fromStdString(clientCode(kClients / 2));
    for (auto _ : state) {
        auto screen = std::make_unique<reference::ClientDetails>(fx->ctx, code);
        screen->show();
        QApplication::processEvents();
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    if (problems)
        state.SkipWithError("the screen did not open as expected");
}
BENCHMARK(BM_ClientDetailsShown)->Unit(benchmark::kMillisecond);

// Its floor: the data set opened and the client's row read by its tag.
void BM_ClientDetailsShownFloor(benchmark::State& state) {
    const std::string code = clientCode(kClients / 2);
    for (auto _ : state) {
        // Unlike the other floors, this opens and closes its connection in every pass. Each one
        // therefore starts with an empty page cache and reads the schema again before its query.
        sqlite3* db = openRaw(containerPath(world().data));
        {
            Stmt row(db, "SELECT * FROM POPCLNT WHERE _DELETED = 0 AND CODE = ? ORDER BY CODE, "
                         "rowid LIMIT 1");
            row.text(1, code);
            // Stepped until there are no more rows, with each column fetched as text, so the whole
            // client row is read and not just found.
            while (row.step() == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(row.s); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(row.s, c));
        }
        sqlite3_close(db);
    }
}
BENCHMARK(BM_ClientDetailsShownFloor)->Unit(benchmark::kMillisecond);

// One keystroke in "Find Code" or "Find Name": seek the prefix, show the page
// around it, repaint.
void BM_FindKeystroke(benchmark::State& state) {
    // The argument chooses the box: 0 for the code, 1 for the name.
    const bool byName = state.range(0) == 1;
    auto fx = runOn(world().data);
    reference::Clients screen(fx->ctx);
    screen.show();
    QApplication::processEvents();
    QLineEdit* box = byName ? screen.findDesc() : screen.findCode();
    box->setFocus();
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> digit(0, 9);
    for (auto _ : state) {
        state.PauseTiming();
        // The text before the keystroke is put back with the clock stopped, and its events are run
        // off, so that the timed part handles one key. Each digit then leads to a client: C0 and 4
        // make C04, the start of C04000 to C04999, and "CLIENT " and 4 make "CLIENT 4".
        box->setText(byName ? QStringLiteral("CLIENT ") : QStringLiteral("C0"));
        QApplication::processEvents();
        const QChar next = QChar(u'0' + digit(rng));
        state.ResumeTiming();
        QTest::keyClick(box, next.toLatin1());
        QApplication::processEvents();
    }
    // Looked at once, after the last keystroke: a search that found its place leaves a current row
    // in the grid.
    if (screen.grid()->currentRow() < 0)
        state.SkipWithError("nothing current");
}
BENCHMARK(BM_FindKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same seek and page around it, on the raw library.
void BM_FindKeystrokeFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        // The prefix sorts before every longer code that starts with it, so the first code not
        // below C04 is C04000.
        Stmt seek(db, "SELECT rowid, CODE FROM POPCLNT WHERE _DELETED = 0 AND CODE >= ? ORDER BY "
                      "CODE, rowid LIMIT 1");
        // Code and rowid are compared as a pair, so rows with the same code still have a fixed
        // order. This query stops just short of the row found and reads backwards from there; the
        // next one starts with that row, so no row is read twice.
        Stmt before(db, "SELECT rowid, CODE, DESC, STOPPED FROM POPCLNT WHERE _DELETED = 0 AND "
                        "(CODE, rowid) < (?, ?) ORDER BY CODE DESC, rowid DESC LIMIT 51");
        Stmt from(db, "SELECT rowid, CODE, DESC, STOPPED FROM POPCLNT WHERE _DELETED = 0 AND "
                      "(CODE, rowid) >= (?, ?) ORDER BY CODE, rowid LIMIT 151");
        std::mt19937 rng(13);
        std::uniform_int_distribution<int> digit(0, 9);
        for (auto _ : state) {
            seek.text(1, "C0" + std::to_string(digit(rng)));
            if (seek.step() != SQLITE_ROW)
                state.SkipWithError("not found");
            // Copied into a string because SQLite's pointer is no longer good after the reset
            // below, and the code is still needed for both pages.
            const std::string code = reinterpret_cast<const char*>(sqlite3_column_text(seek.s, 1));
            const sqlite3_int64 recno = sqlite3_column_int64(seek.s, 0);
            sqlite3_reset(seek.s);
            for (Stmt* page : {&before, &from}) {
                page->text(1, code);
                page->integer(2, recno);
                while (page->step() == SQLITE_ROW)
                    for (int c = 0; c < 4; ++c)
                        benchmark::DoNotOptimize(sqlite3_column_text(page->s, c));
                sqlite3_reset(page->s);
            }
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_FindKeystrokeFloor)->Unit(benchmark::kMillisecond);

// The second number in statm is the resident set in pages. With pages of 4096 bytes each counts as
// 4 kB, so 250 pages give 1000. The result is 0 when the file cannot be opened or read as
// expected.
long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The client list opened, taken to its last row and paged back up: the rows
// it holds and the memory it grew by, over 10,000 and 100,000 clients.
void BM_ClientListToTheEnd(benchmark::State& state) {
    // The large set is built here if need be, before the loop and the first memory reading, so it
    // counts neither as time nor as growth.
    const QString data = state.range(0) == 10'000 ? world().data : largeClientList();
    auto fx = runOn(data);
    long grown = 0;
    int held = 0;
    for (auto _ : state) {
        const long before = residentKb();
        auto screen = std::make_unique<reference::Clients>(fx->ctx);
        screen->show();
        // A widget gets the keyboard focus only in the active window, so the window is made active
        // before the grid is given the focus.
        QApplication::setActiveWindow(screen.get());
        screen->grid()->setFocus();
        QApplication::processEvents();
        // End goes to the last row and the twenty pages up make the list read backwards from
        // there, so the rows held afterwards show whether the model lets go of what it has passed.
        QTest::keyClick(screen->grid(), Qt::Key_End);
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(screen->grid(), Qt::Key_PageUp);
        QApplication::processEvents();
        // Both figures are taken while the screen is still open, as its rows and memory go with
        // the reset. Each pass overwrites them, so the counters show the last of the three.
        held = screen->shownModel()->rowCount();
        grown = residentKb() - before;
        screen.reset();
    }
    state.counters["rows_held"] = held;
    state.counters["grown_kB"] = static_cast<double>(grown);
}
BENCHMARK(BM_ClientListToTheEnd)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept. The setting has to be made before QApplication is
    // constructed, which is when the platform is loaded.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken its own options out of argv, so whatever is left here is unknown and
    // ends the run before the data set is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the shared data set now, so that the first benchmark to use it does not carry the
    // cost.
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
