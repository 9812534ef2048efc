// Back-up and restore of a data set of 1,000,000 time entries (every tenth
// one deleted), built once per run in a temporary folder, through the shipped
// archiver. The floors are Info-ZIP's `zip -r` of the same data folder and
// `unzip` of the same archive: what a user would otherwise run by hand.
#include "bigdataset.h"

#include "store/maintenance/archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace {

constexpr int kWip = 1'000'000;

class ChildProcesses final : public seams::Processes {
public:
    int run(const QString& program, const QStringList& args, const QString&) override {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, args);
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }
};

struct World {
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME/"));
    QString data = tmp.filePath(QStringLiteral("ACME/"));
    QString backups = tmp.filePath(QStringLiteral("BACKUPS/"));
    QString staging = tmp.filePath(QStringLiteral("TEMP/"));
    QString name = store::archiveName(QStringLiteral("ACME01"));
    ChildProcesses processes;

    World() {
        for (const QString& f : {backups, staging})
            QDir().mkpath(f);
        benchdata::makeBenchDataSet(data, home, [](sqlite3* db) {
            benchdata::exec(db, "INSERT INTO POPPJ (\"_DELETED\",\"PROJECTNO\",\"PROJTITLE\") "
                                "VALUES (0,'ACME01    ','Acme')");
            benchdata::appendEntries(db, "POPWIP", 1, kWip, 10, 5);
        });
    }

    store::ArchiveJob job() {
        store::ArchiveJob j;
        j.dataFolder = data;
        j.backupFolder = backups;
        j.archiveName = name;
        j.archiver = QStringLiteral(PARCEL);
        j.stagingRoot = staging;
        j.processes = &processes;
        return j;
    }
};

World& world() {
    static World w;
    return w;
}

int runTool(const QString& tool, const QStringList& args) {
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return -1;
    QProcess p;
    p.start(path, args);
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void BM_BackUp(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        if (store::backUpDataSet(w.job()).outcome != store::ArchiveOutcome::Done)
            state.SkipWithError("back-up failed");
    state.counters["container_MB"] =
        double(QFileInfo(store::containerPath(w.data)).size()) / (1 << 20);
    state.counters["archive_MB"] = double(QFileInfo(w.backups + w.name).size()) / (1 << 20);
}
BENCHMARK(BM_BackUp)->Unit(benchmark::kMillisecond)->Iterations(3);

// zip -r of the same folder, run in it (the live file, as a hand-made back-up
// would take it).
void BM_BackUpFloorZip(benchmark::State& state) {
    World& w = world();
    const QString out = w.tmp.filePath(QStringLiteral("floor.zip"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out);
        QFile::remove(w.data + w.name); // the back-up's working copy is not the data set
        state.ResumeTiming();
        if (runTool(QStringLiteral("zip"),
                    {QStringLiteral("-q"), QStringLiteral("-r"), out, QStringLiteral(".")}) != 0)
            state.SkipWithError("zip is not installed or failed");
    }
}
BENCHMARK(BM_BackUpFloorZip)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Restore(benchmark::State& state) {
    World& w = world();
    if (!QFileInfo(w.backups + w.name).isFile())
        store::backUpDataSet(w.job());
    for (auto _ : state)
        if (store::restoreDataSet(w.job()).outcome != store::ArchiveOutcome::Done)
            state.SkipWithError("restore failed");
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(3);

// unzip of the same archive into a folder of its own.
void BM_RestoreFloorUnzip(benchmark::State& state) {
    World& w = world();
    if (!QFileInfo(w.backups + w.name).isFile())
        store::backUpDataSet(w.job());
    const QString out = w.tmp.filePath(QStringLiteral("UNZIPPED/"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
        if (runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"),
                                              w.backups + w.name, QStringLiteral("-d"), out}) != 0)
            state.SkipWithError("unzip is not installed or failed");
    }
}
BENCHMARK(BM_RestoreFloorUnzip)->Unit(benchmark::kMillisecond)->Iterations(3);

// The ways to catch index damage that SQLite's quick check misses, each on a
// copy of the container as a restore would have it: the full integrity check
// before the rename, or the quick check with the tags rebuilt after it (with
// and without SQLite's worker threads). The restore itself runs the quick
// check and one count per index against its table (in BM_Restore).
QString containerCopy(World& w) {
    const QString copy = w.tmp.filePath(QStringLiteral("check.db"));
    QFile::remove(copy);
    QFile::copy(store::containerPath(w.data), copy);
    return copy;
}

void runPragmas(benchmark::State& state, const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        state.SkipWithError("cannot open the copy");
    benchdata::exec(db, sql);
    sqlite3_close(db);
}

void BM_RestoreCheckIntegrity(benchmark::State& state) {
    World& w = world();
    const QString copy = containerCopy(w);
    for (auto _ : state)
        runPragmas(state, copy, "PRAGMA integrity_check");
}
BENCHMARK(BM_RestoreCheckIntegrity)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreCheckQuickThenReindex(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = containerCopy(w);
        state.ResumeTiming();
        runPragmas(state, copy, "PRAGMA quick_check; PRAGMA synchronous=FULL; REINDEX");
    }
}
BENCHMARK(BM_RestoreCheckQuickThenReindex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreCheckQuick(benchmark::State& state) {
    World& w = world();
    const QString copy = containerCopy(w);
    for (auto _ : state)
        runPragmas(state, copy, "PRAGMA quick_check");
}
BENCHMARK(BM_RestoreCheckQuick)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreCheckQuickThenReindexThreads(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = containerCopy(w);
        state.ResumeTiming();
        runPragmas(state, copy,
                   "PRAGMA quick_check; PRAGMA synchronous=FULL; PRAGMA threads=8; REINDEX");
    }
}
BENCHMARK(BM_RestoreCheckQuickThenReindexThreads)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // zip -r names the folder relative to where it runs.
    QDir::setCurrent(world().data);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
