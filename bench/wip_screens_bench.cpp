// The register opened on 1,000,000 time entries, and the report ALLWIP over
// 100,000: laid out with its first page painted, the product's preview shown
// on it, and the whole report written as PDF.
// Each has a floor where the raw library has one: the register's last page
// read with the sqlite3 C API and shown in the same widgets on plain Qt, and
// the rows of the report read the same way, then its first page painted and
// shown on plain Qt. The PDF writer has no lower layer than Qt's.
#include "bigdataset.h"
#include "listfloor.h"
#include "peak.h"
#include "previewfloor.h"

#include "report/layout/document.h"
#include "report/layout/run.h"
#include "report/ui/preview.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/timerec.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/fixture.h"
#include "timerec/register.h"
#include "report/sources/wip.h"
#include "tests/support/folder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// A data folder of `entries` time entries: 1,000 employees, 2,000 clients.
struct Entries {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));

    explicit Entries(long long entries) {
        benchdata::makeBenchDataSet(data, tmp.filePath(QStringLiteral("HOME/")), [&](sqlite3* db) {
            benchdata::Stmt s(db, "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,"
                                  "REFTIME,INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES "
                                  "(0,?,?,?,'ADMIN',?,90,'',45.5,68.25,"
                                  "'Drafting the agreement%/C%%/N%',0)");
            char code[32], client[32], worker[32];
            for (long long n = 1; n <= entries; ++n) {
                std::snprintf(code, sizeof code, "%10lld", n);
                std::snprintf(client, sizeof client, "C%05lld  ", n % 2000);
                std::snprintf(worker, sizeof worker, "E%05lld  ", n % 1000);
                s.text(1, code);
                s.text(2, client);
                s.text(3, worker);
                s.text(4, QDate(2000, 1, 1).addDays(n / 100).toString(Qt::ISODate).toStdString());
                s.once();
            }
        });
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
    fx.dataset.select(million().data);
    for (auto _ : state) {
        timerec::Register screen(fx.ctx);
        screen.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(screen.isVisible());
    }
}
BENCHMARK(BM_RegisterShown)->Unit(benchmark::kMillisecond);

// Its floor: the last page of the register in code order, read as the grid
// reads it (a page of 50 and one more), its cells made texts as the screen
// shows them, and the same widgets on plain Qt shown over them.
QString isoAsShown(const char* iso) {
    const QString d = QString::fromLatin1(iso);
    return d.size() == 10
               ? d.mid(8, 2) + QLatin1Char('/') + d.mid(5, 2) + QLatin1Char('/') + d.left(4)
               : QString();
}

void BM_RegisterShownFloor(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(store::containerPath(million().data).toLocal8Bit().constData(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT REFDATE,CLIENT,WORKER,ACTTYPE,COMMENTS,REFTIME,CHGRATE,CHGTOTAL "
                       "FROM POPWIP WHERE _DELETED = 0 ORDER BY CODE DESC, rowid DESC LIMIT 51",
                       -1, &s, nullptr);
    auto text = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
    };
    for (auto _ : state) {
        benchdata::ListRows rows;
        rows.headings = {QStringLiteral("Ref. Date"),   QStringLiteral("Client"),
                         QStringLiteral("Employee"),    QStringLiteral("Activity Type"),
                         QStringLiteral("Comments"),    QStringLiteral("(hh:mm)"),
                         QStringLiteral("Charge Rate"), QStringLiteral("Total Charge")};
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString comment = text(4);
            const long long minutes = std::llround(sqlite3_column_double(s, 5));
            rows.rows.push_back(
                {isoAsShown(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                 text(1).trimmed(), text(2).trimmed(), text(3).trimmed(),
                 comment.left(comment.indexOf(QLatin1Char('%'))).left(10),
                 QStringLiteral("%1:%2")
                     .arg(minutes / 60)
                     .arg(minutes % 60, 2, 10, QLatin1Char('0')),
                 QString::number(sqlite3_column_double(s, 6), 'f', 2),
                 QString::number(sqlite3_column_double(s, 7), 'f', 2)});
            if (rows.rows.size() == 1)
                rows.comment = QString(comment)
                                   .replace(QLatin1String("%/C%"), QLatin1String("\r"))
                                   .replace(QLatin1String("%/N%"), QLatin1String("\n"));
        }
        sqlite3_reset(s);
        if (rows.rows.size() > 50)
            rows.rows.pop_back(); // the one more: there are rows before the page
        std::reverse(rows.rows.begin(), rows.rows.end());
        benchdata::showListFloor(QStringLiteral("Work In Progress"),
                                 new QLabel(QStringLiteral("Work In Progress")), rows,
                                 {QStringLiteral("&Add Work in Progress"),
                                  QStringLiteral("&Delete W.I.P"),
                                  QStringLiteral("&Print Preview")});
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

// The rows read and every page laid out (3,334: "Page n of m" needs them all
// before the first is shown), the first page painted.
void BM_AllWipAllPagesLaidOut(benchmark::State& state) {
    store::Database db = testsupport::openDataSet(hundredThousand().data);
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
BENCHMARK(BM_AllWipAllPagesLaidOut)->Unit(benchmark::kMillisecond);

// What the user waits for: from the report asked for to the product's preview
// showing its first page.
void BM_AllWipPreviewShown(benchmark::State& state) {
    store::Database db = testsupport::openDataSet(hundredThousand().data);
    static testsupport::Fixture fx;
    report::ui::PreviewReports product(fx.ctx);
    for (auto _ : state)
        benchdata::closeOnceShown([&] {
            const auto doc = allWip(db);
            product.preview(*doc);
        });
}
BENCHMARK(BM_AllWipPreviewShown)->Unit(benchmark::kMillisecond);

// The report's rows alone, read as PRNWIP reads them, beside the floor's.
void BM_AllWipRowsRead(benchmark::State& state) {
    store::Database db = testsupport::openDataSet(hundredThousand().data);
    for (auto _ : state)
        benchmark::DoNotOptimize(report::sources::allWip(db, {}).rows.size());
}
BENCHMARK(BM_AllWipRowsRead)->Unit(benchmark::kMillisecond);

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

// The preview's floor: the same rows read, counted into pages, the first
// page's cells made texts, painted and shown.
void BM_AllWipPreviewFloor(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(store::containerPath(hundredThousand().data).toLocal8Bit().constData(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT CODE,REFDATE,CLIENT,WORKER,ACTTYPE,COMMENTS,REFTIME,CHGRATE,CHGTOTAL "
        "FROM POPWIP WHERE _DELETED = 0 ORDER BY CODE",
        -1, &s, nullptr);
    auto text = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
    };
    const int perPage = benchdata::linesPerPage(true);
    for (auto _ : state) {
        std::vector<QStringList> first;
        long long lines = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            if (++lines > perPage)
                continue;
            const QString comment = text(5);
            const long long minutes = std::llround(sqlite3_column_double(s, 6));
            first.push_back({text(0).trimmed(),
                             isoAsShown(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))),
                             text(2).trimmed(), text(3).trimmed(), text(4).trimmed(),
                             comment.left(comment.indexOf(QLatin1Char('%'))),
                             QStringLiteral("%1:%2")
                                 .arg(minutes / 60)
                                 .arg(minutes % 60, 2, 10, QLatin1Char('0')),
                             QString::number(sqlite3_column_double(s, 7), 'f', 2),
                             QString::number(sqlite3_column_double(s, 8), 'f', 2)});
        }
        sqlite3_reset(s);
        benchdata::showFirstPageFloor(
            QStringLiteral("Work in Progress"),
            {QStringLiteral("Code"), QStringLiteral("Date"), QStringLiteral("Client"),
             QStringLiteral("Employee"), QStringLiteral("Activity"), QStringLiteral("Comments"),
             QStringLiteral("hh:mm"), QStringLiteral("Rate"), QStringLiteral("Charge")},
            first, int((lines + perPage - 1) / perPage), true);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_AllWipPreviewFloor)->Unit(benchmark::kMillisecond);

// The report written as PDF in a process of its own
// (`wip_screens_bench --allwip-pdf FOLDER FILE`), which prints its resident
// peak: nothing that ran before in the benchmark's process counts.
int allWipPdfPeak(const QString& folder, const QString& file) {
    const store::Database db = testsupport::openDataSet(folder);
    const auto doc = allWip(db);
    if (!report::ui::writePdf(*doc, doc->pageLayout(QPageSize(QPageSize::A4)), file))
        return 1;
    std::printf("%.1f\n", bench::residentPeakMb());
    return 0;
}

double allWipPdfPeakMb(const QString& file) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--allwip-pdf"), hundredThousand().data, file});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

// Its peak: the resident peak of a process that only writes the report
// (peak_rss_MB), and here the growth of the resident set over what was
// resident before each run (rss_growth_MB).
void BM_AllWipPdf(benchmark::State& state) {
    store::Database db = testsupport::openDataSet(hundredThousand().data);
    QTemporaryDir out;
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::resetResidentPeak();
        const double before = bench::residentPeakMb();
        state.ResumeTiming();
        const auto doc = allWip(db);
        if (!report::ui::writePdf(*doc, doc->pageLayout(QPageSize(QPageSize::A4)),
                                  out.filePath(QStringLiteral("ALLWIP.pdf"))))
            state.SkipWithError("cannot write the PDF file");
        growth = std::max(growth, bench::residentPeakMb() - before);
    }
    const double peak = allWipPdfPeakMb(out.filePath(QStringLiteral("peak.pdf")));
    if (peak < 0)
        state.SkipWithError("the report's own process failed");
    state.counters["peak_rss_MB"] = peak;
    state.counters["rss_growth_MB"] = growth;
}
BENCHMARK(BM_AllWipPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--allwip-pdf") == 0)
        return allWipPdfPeak(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    million();
    hundredThousand();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
