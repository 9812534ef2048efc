// Store benchmarks on a data set of 1,000,000 time entries (every tenth one
// deleted) and 100,000 invoice lines, built once per run in a temporary
// folder. Each store benchmark has a twin "Floor" written directly against
// the sqlite3 C API with the same durability (journal DELETE, synchronous
// FULL): the ratio between them is the cost of the store's layers.
//
// Peak memory of "Pack and Reindex" is measured in a process of its own: the
// benchmark runs this program again as `store_bench --pack-peak FOLDER`,
// which packs the data set and prints its peak resident set.
#include "bigdataset.h"
#include "peak.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/nextcode.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace store;
using namespace benchdata;

namespace {

Values entryValues(qint64 n) {
    return {{QStringLiteral("CODE"), codeText(n)},
            {QStringLiteral("CLIENT"), QStringLiteral("C%1").arg(n % kClients)},
            {QStringLiteral("WORKER"), QStringLiteral("W1")},
            {QStringLiteral("ACTTYPE"), QStringLiteral("ACT1")},
            {QStringLiteral("REFDATE"), QDate(2024, 3, 11)},
            {QStringLiteral("REFTIME"), qint64(9000)},
            {QStringLiteral("CHGRATE"), qint64(10000)},
            {QStringLiteral("CHGTOTAL"), qint64(15000)},
            {QStringLiteral("COMMENTS"), QStringLiteral("entry %1").arg(n)}};
}

// --- Allocate the next code and append one entry, in one transaction -------------

void BM_AllocateAndAppend(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().big);
    Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
    for (auto _ : state) {
        db.immediate([&] {
            const qint64 next = nextTimeEntryCode(db).trimmed().toLongLong();
            wip.append(entryValues(next));
        });
    }
}
BENCHMARK(BM_AllocateAndAppend)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AllocateAndAppendFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().big));
    {
        Stmt begin(db, "BEGIN IMMEDIATE");
        Stmt commit(db, "COMMIT");
        Stmt hiWip(db, "SELECT \"CODE\" FROM \"POPWIP\" WHERE \"_DELETED\" = 0 ORDER BY \"CODE\" "
                       "DESC LIMIT 1");
        Stmt hiInvd(db, "SELECT \"CODE\" FROM \"POPINVD\" WHERE \"_DELETED\" = 0 ORDER BY "
                        "\"CODE\" DESC LIMIT 1");
        Stmt ins(db, insertSql("\"POPWIP\""));
        auto highest = [](Stmt& st) {
            sqlite3_int64 v = 0;
            if (st.step() == SQLITE_ROW)
                v = std::atoll(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
            st.reset();
            return v;
        };
        for (auto _ : state) {
            begin.step();
            begin.reset();
            const sqlite3_int64 next = std::max(highest(hiWip), highest(hiInvd)) + 1;
            bindEntry(ins, next, false, 5);
            ins.step();
            ins.reset();
            commit.step();
            commit.reset();
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_AllocateAndAppendFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// --- Seek a key by tag -------------------------------------------------------------

void BM_SeekByTag(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().big);
    const Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(kInvd + 1, kInvd + kWip);
    qint64 found = 0;
    for (auto _ : state) {
        const int n = pick(rng);
        const auto row = wip.seek(QStringLiteral("POPWIP2"),
                                  {QStringLiteral("C%1").arg(n % kClients), codeText(n)});
        found += row.has_value();
    }
    state.counters["found"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SeekByTag)->Unit(benchmark::kMicrosecond);

// The same look-up through Database alone, SQL written out: how much of the
// seek is the row layer (SQL built per call, values converted) and how much
// the connection layer (Qt SQL, a map per row).
void BM_SeekByTagDatabaseOnly(benchmark::State& state) {
    const Database db = testsupport::openDataSet(world().big);
    const QString sql = QStringLiteral(
        "SELECT rowid AS _RECNO, * FROM \"POPWIP\" WHERE \"_DELETED\" = 0 AND \"CLIENT\" = ? "
        "AND \"CODE\" = ? ORDER BY \"CLIENT\", \"CODE\", rowid LIMIT 1");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(kInvd + 1, kInvd + kWip);
    qint64 found = 0;
    for (auto _ : state) {
        const int n = pick(rng);
        const auto row = db.selectOne(
            sql, {QString::fromStdString(client(n)), QString::fromStdString(code10(n))});
        found += row.has_value();
    }
    state.counters["found"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SeekByTagDatabaseOnly)->Unit(benchmark::kMicrosecond);

void BM_SeekByTagFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().big));
    {
        Stmt seek(db, "SELECT rowid, * FROM \"POPWIP\" WHERE \"_DELETED\" = 0 AND \"CLIENT\" = ? "
                      "AND \"CODE\" = ? ORDER BY \"CLIENT\", \"CODE\", rowid LIMIT 1");
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(kInvd + 1, kInvd + kWip);
        qint64 found = 0;
        for (auto _ : state) {
            const int n = pick(rng);
            seek.text(1, client(n));
            seek.text(2, code10(n));
            if (seek.step() == SQLITE_ROW) {
                ++found;
                for (int c = 0; c < sqlite3_column_count(seek.s); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(seek.s, c));
            }
            seek.reset();
        }
        state.counters["found"] =
            benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_SeekByTagFloor)->Unit(benchmark::kMicrosecond);

// --- Count the visible rows ----------------------------------------------------------

void BM_CountVisible(benchmark::State& state) {
    Database db = testsupport::openDataSet(world().big);
    const Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
    for (auto _ : state)
        benchmark::DoNotOptimize(wip.count());
}
BENCHMARK(BM_CountVisible)->Unit(benchmark::kMillisecond);

void BM_CountVisibleFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().big));
    {
        Stmt count(db, "SELECT count(*) FROM \"POPWIP\" WHERE \"_DELETED\" = 0");
        for (auto _ : state) {
            count.step();
            benchmark::DoNotOptimize(sqlite3_column_int64(count.s, 0));
            count.reset();
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_CountVisibleFloor)->Unit(benchmark::kMillisecond);

// --- Pack 1,000,000 rows of which 10% are deleted ---------------------------------------

void BM_PackTimeEntries(benchmark::State& state) {
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world().freshCopy();
        Database db = testsupport::openDataSet(world().packed);
        state.ResumeTiming();
        rows = static_cast<double>(pack(db, dataSetTable(QStringLiteral("POPWIP"))));
    }
    state.counters["rows_kept"] = rows;
}
BENCHMARK(BM_PackTimeEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PackTimeEntriesFloor(benchmark::State& state) {
    const TableDef& def = dataSetTable(QStringLiteral("POPWIP"));
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = openRaw(world().freshCopy());
        state.ResumeTiming();
        exec(db, "BEGIN IMMEDIATE");
        exec(db, "DROP TABLE IF EXISTS \"POPWIP_PACK\"");
        exec(db, createTableSql(def, kCurrentVersion, QStringLiteral("POPWIP_PACK")).toStdString());
        exec(db,
             "INSERT INTO \"POPWIP_PACK\" SELECT * FROM \"POPWIP\" WHERE \"_DELETED\" = 0 ORDER "
             "BY rowid");
        exec(db, "DROP TABLE \"POPWIP\"");
        exec(db, "ALTER TABLE \"POPWIP_PACK\" RENAME TO \"POPWIP\"");
        for (const TagDef& tag : def.tags)
            exec(db, createTagSql(def, tag).toStdString());
        exec(db, "COMMIT");
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PackTimeEntriesFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// For comparison: removing the deleted rows in place, without renumbering the
// rest. The tags cover visible rows only, so they need no change.
void BM_PackInPlaceFloor(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = openRaw(world().freshCopy());
        state.ResumeTiming();
        exec(db, "BEGIN IMMEDIATE");
        exec(db, "DELETE FROM \"POPWIP\" WHERE \"_DELETED\" = 1");
        exec(db, "COMMIT");
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PackInPlaceFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole "Pack and Reindex" of the big data set: nine tables, purge
// included, written as a fresh container that replaces the old one. Counters:
// the file before and after, a fresh copy of the live rows (the same rows
// deleted and vacuumed into a file of their own) and the peak resident set of
// a process that does nothing but the pack.
double fileMb(const QString& file) {
    return static_cast<double>(QFileInfo(file).size()) / 1e6;
}

double freshCopyOfLiveRowsMb() {
    const QString work = world().tmp.filePath(QStringLiteral("live.DBC"));
    const QString fresh = world().tmp.filePath(QStringLiteral("fresh.DBC"));
    QFile::remove(work);
    QFile::remove(fresh);
    QFile::copy(world().baseFile, work);
    sqlite3* db = openRaw(work, false);
    for (const TableDef& def : dataSetTables())
        exec(db, "DELETE FROM \"" + def.name.toStdString() + "\" WHERE \"_DELETED\" = 1");
    exec(db, "VACUUM INTO '" + fresh.toStdString() + "'");
    sqlite3_close(db);
    return fileMb(fresh);
}

double peakRssOfPackMb(const QString& folder) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pack-peak"), folder});
    p.waitForFinished(600000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

void BM_PackAndReindexDataSet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        world().freshCopy();
        state.ResumeTiming();
        if (makeTables({world().packed, world().home, QDate(2024, 3, 11)}, {}) != MakeOutcome::Done)
            state.SkipWithError("refused");
    }
    state.counters["before_MB"] = fileMb(world().baseFile);
    state.counters["after_MB"] = fileMb(containerPath(world().packed));
    state.counters["fresh_copy_MB"] = freshCopyOfLiveRowsMb();
    world().freshCopy();
    state.counters["peak_rss_MB"] = peakRssOfPackMb(world().packed);
}
BENCHMARK(BM_PackAndReindexDataSet)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same pack written straight against sqlite3: a new file, the old one
// attached, each table made from its own statement, its live rows copied in
// record order, its indexes built, one commit and the rename.
void BM_PackAndReindexDataSetFloor(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString old = world().freshCopy();
        const QString fresh = old + QStringLiteral(".pack");
        QFile::remove(fresh);
        state.ResumeTiming();
        sqlite3* db = openRaw(fresh);
        exec(db, "PRAGMA threads=8");
        exec(db, "ATTACH DATABASE '" + old.toStdString() + "' AS old");
        exec(db, "BEGIN IMMEDIATE");
        std::vector<std::pair<std::string, std::string>> tables;
        std::vector<std::string> indexes;
        {
            Stmt objects(db, "SELECT type, name, sql FROM old.sqlite_master WHERE sql IS NOT "
                             "NULL ORDER BY rowid");
            while (objects.step() == SQLITE_ROW) {
                const std::string type =
                    reinterpret_cast<const char*>(sqlite3_column_text(objects.s, 0));
                const std::string name =
                    reinterpret_cast<const char*>(sqlite3_column_text(objects.s, 1));
                const std::string sql =
                    reinterpret_cast<const char*>(sqlite3_column_text(objects.s, 2));
                if (type == "table")
                    tables.emplace_back(name, sql);
                else
                    indexes.push_back(sql);
            }
        }
        for (const auto& [name, sql] : tables) {
            exec(db, sql);
            std::string where = "\"_DELETED\" = 0";
            if (name == "POPINV" || name == "POPINVD")
                where += " AND NOT (\"REFDATE\" <> '' AND \"REFDATE\" < '2018-03-13')";
            exec(db, "INSERT INTO main.\"" + name + "\" SELECT * FROM old.\"" + name + "\" WHERE " +
                         where + " ORDER BY rowid");
        }
        for (const std::string& sql : indexes)
            exec(db, sql);
        exec(db, "COMMIT");
        exec(db, "DETACH DATABASE old");
        sqlite3_close(db);
        std::rename(fresh.toLocal8Bit().constData(), old.toLocal8Bit().constData());
    }
}
BENCHMARK(BM_PackAndReindexDataSetFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- Create a new data set ------------------------------------------------------------

void BM_CreateDataSet(benchmark::State& state) {
    static int n = 0;
    for (auto _ : state) {
        const QString folder = world().tmp.filePath(QStringLiteral("NEW%1/").arg(n++));
        QDir().mkpath(folder);
        if (makeTables({folder, world().home, QDate(2024, 3, 11)}, {}) != MakeOutcome::Done)
            state.SkipWithError("refused");
    }
}
BENCHMARK(BM_CreateDataSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Creation and the upgrade to the program's version, as a new data set gets
// them on its first opening.
void BM_CreateAndUpgradeDataSet(benchmark::State& state) {
    static int n = 0;
    for (auto _ : state) {
        const QString folder = world().tmp.filePath(QStringLiteral("UPG%1/").arg(n++));
        QDir().mkpath(folder);
        makeTables({folder, world().home, QDate(2024, 3, 11)}, {});
        testsupport::upgradeDataSet(folder, {});
    }
}
BENCHMARK(BM_CreateAndUpgradeDataSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CreateDataSetFloor(benchmark::State& state) {
    static int n = 0;
    for (auto _ : state) {
        const QString folder = world().tmp.filePath(QStringLiteral("RAW%1/").arg(n++));
        QDir().mkpath(folder);
        sqlite3* db = openRaw(containerPath(folder));
        exec(db, "PRAGMA application_id=" + std::to_string(Database::kApplicationId));
        // One transaction per table, as the store does.
        for (const TableDef& def : dataSetTables()) {
            exec(db, "BEGIN IMMEDIATE");
            exec(db, createTableSql(def, kFirstVersion).toStdString());
            if (def.name == QLatin1String("POPPM"))
                exec(db, "INSERT INTO \"POPPM\" (\"DESIGNATOR\",\"CODE\",\"DESCRIP\") VALUES "
                         "('0','-1','1.00                          ')");
            for (const TagDef& tag : def.tagsAt(kFirstVersion))
                exec(db, createTagSql(def, tag).toStdString());
            exec(db, "COMMIT");
        }
        sqlite3_close(db);
    }
}
BENCHMARK(BM_CreateDataSetFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int packPeak(const QString& folder) {
    makeTables({folder, folder, QDate(2024, 3, 11)}, {});
    std::printf("%.1f\n", bench::residentPeakMb());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--pack-peak") == 0)
        return packPeak(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
