// The register opened on 1,000,000 time entries, and the report ALLWIP over
// 100,000: its first page painted, the product's preview opened on it, and
// the whole report written as PDF.
// Each has a floor where the raw library has one: the register's first
// screenful read with the sqlite3 C API, and the rows of the report read
// the same way. Painting and the PDF writer have no lower layer than Qt's.
#include "report/document.h"
#include "report/run.h"
#include "report/ui/preview.h"
#include "store/dataset.h"
#include "store/maketables.h"
#include "store/timerec.h"
#include "store/upgrade.h"
#include "tests/support/fixture.h"
#include "timerec/register.h"
#include "report/sources/wip.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A data folder of `entries` time entries: 1,000 employees, 2,000 clients.
struct Entries {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));

    explicit Entries(long long entries) {
        QDir().mkpath(data);
        const QString home = tmp.filePath(QStringLiteral("HOME/"));
        QDir().mkpath(home);
        if (store::makeTables({data, home, QDate(2024, 3, 11)}, {}) != store::MakeOutcome::Done)
            throw std::runtime_error("cannot create the data set");
        store::upgradeDataSet(data, {});
        sqlite3* db = nullptr;
        sqlite3_open(store::containerPath(data).toLocal8Bit().constData(), &db);
        exec(db, "PRAGMA synchronous=OFF");
        exec(db, "BEGIN");
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,"
                           "REFTIME,INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES "
                           "(0,?,?,?,'ADMIN',?,90,'',45.5,68.25,"
                           "'Drafting the agreement%/C%%/N%',0)",
                           -1, &s, nullptr);
        char code[16], client[16], worker[16];
        for (long long n = 1; n <= entries; ++n) {
            std::snprintf(code, sizeof code, "%10lld", n);
            std::snprintf(client, sizeof client, "C%05lld  ", n % 2000);
            std::snprintf(worker, sizeof worker, "E%05lld  ", n % 1000);
            const std::string date =
                QDate(2000, 1, 1).addDays(n / 100).toString(Qt::ISODate).toStdString();
            sqlite3_bind_text(s, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, client, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, worker, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 4, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
};

Entries& million() {
    static Entries e(1'000'000);
    return e;
}
Entries& hundredThousand() {
    static Entries e(100'000);
    return e;
}

// --- The register on a million entries --------------------------------------------

void BM_RegisterShown(benchmark::State& state) {
    testsupport::Fixture fx;
    fx.g.datalocation = million().data;
    for (auto _ : state) {
        timerec::Register screen(fx.ctx);
        screen.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(screen.isVisible());
    }
}
BENCHMARK(BM_RegisterShown)->Unit(benchmark::kMillisecond);

// The last page of the register in code order, read as the grid reads it.
void BM_RegisterShownFloor(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(store::containerPath(million().data).toLocal8Bit().constData(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, * FROM POPWIP WHERE _DELETED = 0 "
                       "ORDER BY CODE DESC, rowid DESC LIMIT 201",
                       -1, &s, nullptr);
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_RegisterShownFloor)->Unit(benchmark::kMillisecond);

// --- ALLWIP over 100,000 entries --------------------------------------------------

// The rows read and the layout run as PRNWIP runs it.
std::unique_ptr<report::Document> allWip(const store::Database& db) {
    static testsupport::Fixture fx;
    return report::prepare(fx.ctx, QStringLiteral("ALLWIP"), report::sources::allWip(db, {}));
}

void BM_AllWipFirstPage(benchmark::State& state) {
    store::Database db = store::openDataSet(hundredThousand().data);
    int pages = 0;
    for (auto _ : state) {
        const auto doc = allWip(db);
        QImage page(842, 595, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        doc->paint(p, 0);
        pages = doc->count();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_AllWipFirstPage)->Unit(benchmark::kMillisecond);

// The product's preview opened on the report and closed once it shows:
// Qt's print preview paints every page when it opens.
void BM_AllWipPreviewOpened(benchmark::State& state) {
    store::Database db = store::openDataSet(hundredThousand().data);
    static testsupport::Fixture fx;
    report::ui::PreviewReports product(fx.ctx);
    for (auto _ : state) {
        const auto doc = allWip(db);
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        product.preview(*doc);
    }
}
BENCHMARK(BM_AllWipPreviewOpened)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AllWipRowsFloor(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(store::containerPath(hundredThousand().data).toLocal8Bit().constData(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, * FROM POPWIP WHERE _DELETED = 0 ORDER BY CODE", -1, &s,
                       nullptr);
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_AllWipRowsFloor)->Unit(benchmark::kMillisecond);

void BM_AllWipPdf(benchmark::State& state) {
    store::Database db = store::openDataSet(hundredThousand().data);
    QTemporaryDir out;
    for (auto _ : state) {
        const auto doc = allWip(db);
        if (!report::ui::writePdf(*doc, doc->pageLayout(QPageSize(QPageSize::A4)),
                                  out.filePath(QStringLiteral("ALLWIP.pdf"))))
            state.SkipWithError("cannot write the PDF file");
    }
}
BENCHMARK(BM_AllWipPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    million();
    hundredThousand();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
