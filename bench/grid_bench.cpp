// Grid benchmarks on the 1,000,000-entry POPWIP of the store benchmarks: the
// first page of a register in code order, a page down and up from a point deep
// in it, and an incremental search by client. Each has a "Floor" twin that
// runs the same reads, rows for rows, directly against the sqlite3 C API.
//
// Resident memory is measured in processes of their own: the benchmark runs
// this program again as `grid_bench --grid-rss FOLDER`, which shows a grid
// over the data set's POPWIP, scrolls it to the end and prints its peak
// resident set; once over the big data set, once over one of 10,000 rows.
#include "bigdataset.h"
#include "peak.h"

#include "ui/shell/grid.h"
#include "store/grid/gridmodel.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QApplication>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

using namespace store;
using namespace benchdata;

namespace {

// Rows in one page; the floors work out their limits from it and kPagesKept, so both sides change
// together.
constexpr int kPage = 30;
constexpr int kPagesKept = 4;

// What a register shows of each entry.
QList<GridColumn> registerColumns() {
    QList<GridColumn> out;
    for (const char* f : {"CODE", "CLIENT", "WORKER", "ACTTYPE", "REFDATE", "REFTIME", "CHGTOTAL"})
        out.append({QLatin1String(f), QLatin1String(f), 0, shell::CellKind::ReadOnly, {}});
    return out;
}

std::unique_ptr<GridModel> registerGrid(Database& db, const QString& tag) {
    auto m = std::make_unique<GridModel>(heldDatabase(db), dataSetTable(QStringLiteral("POPWIP")),
                                         tag, registerColumns());
    m->setPageSize(kPage, kPagesKept);
    return m;
}

// --- Floors: the model's statements, written out --------------------------------

const char* kColumns = "rowid,\"CODE\",\"CLIENT\",\"WORKER\",\"ACTTYPE\",\"REFDATE\",\"REFTIME\","
                       "\"CHGTOTAL\"";

// `where` has to begin with " AND", as it follows the test for live rows. The limit is the last
// parameter, so its index depends on `where`: 1 with no condition, 3 after a pair of keys, 4 after
// three. `order` lands behind the last key only, so a descending page writes DESC after each key
// in `keys` instead.
std::string pageSql(const char* keys, const char* where, const char* order) {
    return std::string("SELECT ") + kColumns + " FROM \"POPWIP\" WHERE \"_DELETED\" = 0" + where +
           " ORDER BY " + keys + order + " LIMIT ?";
}

// Reads every row as the model keeps it: texts and numbers, one value per column.
struct FloorRow {
    sqlite3_int64 recno = 0;
    std::string text[5];
    double number[2] = {};
};

// Parameters must be bound before the call. Any result other than a row ends the loop, and the
// reset leaves the statement ready to be bound and run again. The text columns must not be NULL,
// because each string is built straight from SQLite's pointer.
std::vector<FloorRow> readAll(Stmt& st) {
    std::vector<FloorRow> rows;
    while (st.step() == SQLITE_ROW) {
        FloorRow r;
        r.recno = sqlite3_column_int64(st.s, 0);
        for (int i = 0; i < 5; ++i)
            r.text[i] = reinterpret_cast<const char*>(sqlite3_column_text(st.s, i + 1));
        // Column 0 is the rowid and 1 to 5 are the texts, which leaves 6 and 7 for REFTIME and
        // CHGTOTAL.
        r.number[0] = sqlite3_column_double(st.s, 6);
        r.number[1] = sqlite3_column_double(st.s, 7);
        rows.push_back(std::move(r));
    }
    st.reset();
    return rows;
}

// --- The first page in code order ------------------------------------------------

void BM_GridFirstPage(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().big);
    for (auto _ : state) {
        // A new model for each iteration, so that reload() starts with no rows held from the one
        // before; the database stays open throughout.
        auto grid = registerGrid(db, QStringLiteral("POPWIP1"));
        grid->reload();
        benchmark::DoNotOptimize(grid->rowCount());
    }
}
BENCHMARK(BM_GridFirstPage)->Unit(benchmark::kMicrosecond);

void BM_GridFirstPageFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().big));
    {
        // The inner block ends the statement's life before sqlite3_close(), which refuses to close
        // a connection that still has unfinalized statements.
        Stmt first(db, pageSql("\"CODE\",rowid", "", ""));
        for (auto _ : state) {
            // 30 * 4 + 1 = 121 rows: the pages kept and one row beyond them.
            sqlite3_bind_int(first.s, 1, kPage * kPagesKept + 1);
            benchmark::DoNotOptimize(readAll(first).size());
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_GridFirstPageFloor)->Unit(benchmark::kMicrosecond);

// The same on 10^4, 10^5 and 10^6 entries: flat, as the fitted complexity
// closing the output shows.
void BM_GridFirstPageGrowth(benchmark::State& state) {
    Database db = testsupport::openDataSet(sizedDataSet(int(state.range(0))));
    for (auto _ : state) {
        auto grid = registerGrid(db, QStringLiteral("POPWIP1"));
        grid->reload();
        benchmark::DoNotOptimize(grid->rowCount());
    }
    // Hands the number of entries to the complexity fit that growth() asks for.
    state.SetComplexityN(state.range(0));
}

void BM_GridFirstPageGrowthFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(sizedDataSet(int(state.range(0)))));
    {
        Stmt first(db, pageSql("\"CODE\",rowid", "", ""));
        for (auto _ : state) {
            sqlite3_bind_int(first.s, 1, kPage * kPagesKept + 1);
            benchmark::DoNotOptimize(readAll(first).size());
        }
    }
    sqlite3_close(db);
    state.SetComplexityN(state.range(0));
}

// Fits the times to a constant; a time that grew with the entries would show as a large RMS beside
// the fit.
void growth(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Complexity(benchmark::o1);
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_GridFirstPageGrowth)->Apply(growth);
BENCHMARK(BM_GridFirstPageGrowthFloor)->Apply(growth);

// --- A page down and a page up from a random point ----------------------------------

std::mt19937& rng() {
    static std::mt19937 r(11);
    return r;
}

// Both bounds are included. The floor uses the number as the rowid and, through code10(), as the
// CODE, so the two must belong to the same entry.
sqlite3_int64 randomEntry() {
    return std::uniform_int_distribution<sqlite3_int64>(kInvd + 1, kInvd + kWip)(rng());
}

void BM_GridPageDownUp(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().big);
    auto grid = registerGrid(db, QStringLiteral("POPWIP1"));
    for (auto _ : state) {
        state.PauseTiming();
        // Moving to a new point is left out of the timing, and doing it each time keeps the
        // fetches from creeping towards an end of the register.
        grid->reload(randomEntry());
        state.ResumeTiming();
        grid->fetchMore({});
        grid->fetchBefore();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GridPageDownUp)->Unit(benchmark::kMicrosecond);

void BM_GridPageDownUpFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().big));
    {
        // Comparing the pair as a row value goes on strictly after the point, with rowid deciding
        // between equal codes.
        Stmt down(db, pageSql("\"CODE\",rowid", " AND (\"CODE\",rowid) > (?,?)", ""));
        // Descending, so that the limit keeps the rows nearest the point; in ascending order it
        // would return the start of the register.
        Stmt up(db, pageSql("\"CODE\" DESC,rowid DESC", " AND (\"CODE\",rowid) < (?,?)", ""));
        for (auto _ : state) {
            state.PauseTiming();
            const sqlite3_int64 n = randomEntry();
            const std::string code = code10(n);
            state.ResumeTiming();
            for (Stmt* st : {&down, &up}) {
                st->text(1, code);
                st->integer(2, n);
                // 30 + 1 = 31 rows in each direction.
                sqlite3_bind_int(st->s, 3, kPage + 1);
                benchmark::DoNotOptimize(readAll(*st).size());
            }
        }
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GridPageDownUpFloor)->Unit(benchmark::kMicrosecond);

// --- Typed prefix: the position and the page around it --------------------------------

QString randomClientPrefix() {
    // The number is not padded, so a short prefix such as C4 also fits longer codes such as C40.
    return QStringLiteral("C%1").arg(std::uniform_int_distribution<int>(0, kClients - 1)(rng()));
}

void BM_GridPrefix(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().big);
    auto grid = registerGrid(db, QStringLiteral("POPWIP2"));
    qint64 matched = 0;
    for (auto _ : state) {
        bool matches = false;
        benchmark::DoNotOptimize(grid->seekPrefix(randomClientPrefix(), &matches));
        matched += matches;
    }
    // Averaged over the iterations, this is the share of prefixes that found a client: 1 when each
    // of them did.
    state.counters["matched"] =
        benchmark::Counter(double(matched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridPrefix)->Unit(benchmark::kMicrosecond);

void BM_GridPrefixFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().big));
    {
        const char* keys = "\"CLIENT\",\"CODE\",rowid";
        // A text sorts before its own extensions, so the first client at or after the prefix is
        // one that begins with it, if there is any.
        Stmt at(db, std::string("SELECT ") + kColumns +
                        " FROM \"POPWIP\" WHERE \"_DELETED\" = 0 AND \"CLIENT\" >= ? ORDER BY " +
                        keys + " LIMIT 1");
        Stmt before(db, pageSql("\"CLIENT\" DESC,\"CODE\" DESC,rowid DESC",
                                " AND (\"CLIENT\",\"CODE\",rowid) < (?,?,?)", ""));
        // Takes in the found row itself, while `before` stops short of it, so the two pages meet
        // without a gap or a repeat.
        Stmt from(db, pageSql(keys, " AND (\"CLIENT\",\"CODE\",rowid) >= (?,?,?)", ""));
        qint64 matched = 0;
        for (auto _ : state) {
            const std::string prefix = randomClientPrefix().toStdString();
            at.text(1, prefix);
            const std::vector<FloorRow> found = readAll(at);
            // The prefix sorts after the last client: no match is counted and there is no page to
            // read.
            if (found.empty())
                continue;
            matched += found[0].text[1].compare(0, prefix.size(), prefix) == 0;
            for (Stmt* st : {&before, &from}) {
                // The keys run client, code, rowid, but FloorRow holds CODE in text[0] and CLIENT
                // in text[1].
                st->text(1, found[0].text[1]);
                st->text(2, found[0].text[0]);
                st->integer(3, found[0].recno);
                // 31 rows before the position and 30 * 3 + 1 = 91 from it onwards.
                sqlite3_bind_int(st->s, 4,
                                 st == &before ? kPage + 1 : kPage * (kPagesKept - 1) + 1);
                benchmark::DoNotOptimize(readAll(*st).size());
            }
        }
        state.counters["matched"] =
            benchmark::Counter(double(matched), benchmark::Counter::kAvgIterations);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_GridPrefixFloor)->Unit(benchmark::kMicrosecond);

// --- Resident memory of a grid scrolled to the end ---------------------------------------

QString smallDataSet() {
    // Built on the first call and kept for the run; if building throws, the static stays unset and
    // the next call tries again.
    static const QString folder = [] {
        const QString f = world().tmp.filePath(QStringLiteral("SMALL/"));
        QDir().mkpath(f);
        if (makeTables({f, world().home, QDate(2024, 3, 11)}, {}) != MakeOutcome::Done)
            throw std::runtime_error("cannot create the small data set");
        sqlite3* db = openRaw(containerPath(f), false);
        // A single transaction spares a commit for each of the 10,000 rows.
        exec(db, "BEGIN");
        {
            Stmt wip(db, insertSql("POPWIP"));
            for (sqlite3_int64 n = 1; n <= 10'000; ++n) {
                bindEntry(wip, n, false, 5);
                wip.step();
                wip.reset();
            }
        }
        exec(db, "COMMIT");
        sqlite3_close(db);
        return f;
    }();
    return folder;
}

// A process's peak never falls again, so each data set needs a process of its own. Waits up to ten
// minutes; output that is not a number comes back as 0.
double peakRssOfScrolledGridMb(const QString& folder) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--grid-rss"), folder});
    p.waitForFinished(600000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

void BM_GridScrolledToTheEndMemory(benchmark::State& state) {
    double big = 0;
    double small = 0;
    for (auto _ : state) {
        big = peakRssOfScrolledGridMb(world().big);
        small = peakRssOfScrolledGridMb(smallDataSet());
    }
    state.counters["peak_rss_1M_MB"] = big;
    state.counters["peak_rss_10k_MB"] = small;
    // Taking the small run from the big one cancels what the program needs whatever the size of
    // the data.
    state.counters["difference_MB"] = big - small;
}
// The counters are the result here; the time also covers starting two processes and building the
// small data set.
BENCHMARK(BM_GridScrolledToTheEndMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int scrollToTheEnd(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::Fixture fx;
    Database db = testsupport::openDataSet(QString::fromLocal8Bit(argv[2]));
    // Declared before the grid, so that it outlives the view that points to it.
    auto model = registerGrid(db, QStringLiteral("POPWIP1"));
    shell::ui::Grid grid(fx.ctx);
    grid.setModel(model.get());
    grid.resize(800, 600);
    grid.show();
    grid.setCurrentCell(model->reload());
    while (model->canFetchMore({})) {
        model->fetchMore({});
        // Making the last row current moves the grid down, and processing events lets it do its
        // pending work before the next page is fetched.
        grid.setCurrentCell(model->rowCount() - 1);
        QCoreApplication::processEvents();
    }
    // The parent converts the whole standard output to a number, so nothing else may be printed
    // there.
    std::printf("%.1f\n", bench::residentPeakMb());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Checked before an application object exists: a process may hold only one, and showing
    // widgets takes a QApplication rather than the QCoreApplication below.
    if (argc == 3 && std::strcmp(argv[1], "--grid-rss") == 0)
        return scrollToTheEnd(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
