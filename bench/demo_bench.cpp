// The demo data set: a year of a small firm made through the store's own
// procedures, beside the floor of writing as many entries and invoice lines
// with sqlite3 in the same weekly transactions, without any of the look-ups.
#include "admin/demo.h"
#include "platform/os/paths.h"
#include "rawsqlite.h"
#include "store/datasets/dataset.h"
#include "store/datasets/location.h"
#include "store/maintenance/maketables.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using benchdata::openRaw;
using benchdata::Stmt;

const QDate kToday(2026, 6, 15);

QString freshDataSet(const QTemporaryDir& tmp) {
    const QString data = tmp.filePath(QStringLiteral("DEMO"));
    const QString home = tmp.filePath(QStringLiteral("HOME"));
    QDir().mkpath(data);
    QDir().mkpath(home);
    if (store::makeTables({data, home, kToday}, {}) != store::MakeOutcome::Done)
        throw std::runtime_error("tables not made");
    if (testsupport::upgradeDataSet(data + QLatin1Char('/'), {}) != store::UpgradeOutcome::Done)
        throw std::runtime_error("structure not upgraded");
    return data;
}

// What the demo makes for its default seed and kToday, so that the floor
// writes as many rows without depending on BM_Demo having run before it.
constexpr int kDemoEntries = 9245;

void BM_Demo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir tmp;
        const QString data = freshDataSet(tmp);
        // The snapshots where quillon-admin demo makes them.
        QTemporaryDir scratch(
            QDir(platform::memoryFolder()).filePath(QStringLiteral("quillon-demo-XXXXXX")));
        state.ResumeTiming();
        store::Database db = testsupport::openDataSet(data);
        admin::DemoSettings settings;
        settings.seed = admin::kDefaultDemoSeed;
        settings.today = kToday;
        settings.tempdir = scratch.path() + QLatin1Char('/');
        const admin::DemoSummary made =
            admin::fillDemo(db, tmp.filePath(QStringLiteral("HOME")), settings);
        if (made.entries != kDemoEntries)
            state.SkipWithError("the demo made another number of entries than the floor writes");
        state.counters["entries"] = made.entries;
        state.counters["invoices"] = made.invoices;
    }
}
BENCHMARK(BM_Demo)->Unit(benchmark::kSecond)->Iterations(3);

// As many entries in 53 weekly transactions; the billed share moved onto
// invoice lines in the same transactions, a twelfth at a time.
void BM_DemoFloor(benchmark::State& state) {
    const int entries = kDemoEntries;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir tmp;
        const QString data = freshDataSet(tmp);
        state.ResumeTiming();
        sqlite3* db = openRaw(store::DataSetLocation::resolve(data).container());
        {
            Stmt begin(db, "BEGIN IMMEDIATE");
            Stmt commit(db, "COMMIT");
            Stmt insert(db, "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,"
                            "REFTIME,INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) "
                            "VALUES (0,?,'CLIENT01','EMPLOYEE','ADV','2026-03-11',?,"
                            "'          ',95,?,'Advice on the lease renewal',0)");
            Stmt bill(db, "UPDATE POPWIP SET _DELETED = 1, INVOICENO = ? WHERE rowid = ?");
            Stmt line(db, "INSERT INTO POPINVD (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,"
                          "REFTIME,INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) SELECT 0,CODE,"
                          "CLIENT,WORKER,'ADV',REFDATE,REFTIME,?,CHGRATE,CHGTOTAL,COMMENTS,1 "
                          "FROM POPWIP WHERE rowid = ?");
            const int weeks = 53, perWeek = (entries + weeks - 1) / weeks;
            int written = 0, billed = 0;
            for (int w = 0; w < weeks; ++w) {
                begin.once();
                // Every fourth week the month before is billed: nine in ten entries.
                if (w % 4 == 3)
                    for (const int upto = written * 9 / 10; billed < upto; ++billed) {
                        char number[16];
                        std::snprintf(number, sizeof number, "%10d", 1001 + billed / 28);
                        bill.text(1, number);
                        bill.integer(2, billed + 1);
                        bill.once();
                        line.text(1, number);
                        line.integer(2, billed + 1);
                        line.once();
                    }
                for (int n = 0; n < perWeek && written < entries; ++n, ++written) {
                    char code[16];
                    std::snprintf(code, sizeof code, "%10d", written + 1);
                    insert.text(1, code);
                    insert.real(2, 90);
                    insert.real(3, 142.5);
                    insert.once();
                }
                commit.once();
            }
        }
        sqlite3_close(db);
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_DemoFloor)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The logo is painted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
