// A report of 10,000 time entries, grouped by client with subtotals, laid out
// and written as a PDF file. There is no raw-library floor for this one: Qt's
// painter and PDF writer are the lowest layer the program has for printing.
//
// Peak memory is measured in a process of its own: the benchmark runs this
// program again as `report_bench --pdf-peak ROWS FILE`, which writes the
// report once and prints its peak resident set.
#include "peak.h"
#include "report/layout/document.h"
#include "report/ui/preview.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

const char* const kLayout = R"({
    "title": "Work in Progress",
    "heading": "Activity: {acttype}",
    "columns": [
        {"field": "REFNO", "heading": "Code", "width": 1.2, "align": "right"},
        {"field": "DATE", "heading": "Date", "width": 1.1},
        {"field": "EMPLOYEE", "heading": "Employee", "width": 1},
        {"field": "ACTTYPE", "heading": "Activity", "width": 0.8},
        {"field": "COMMENT", "heading": "Comment", "width": 3},
        {"field": "REFTIME", "heading": "Time", "format": "minutes", "width": 0.9, "total": true},
        {"field": "CHARGE", "heading": "Charge", "width": 1.2, "total": true}],
    "group": {"field": "CLIENT", "header": "Client {CLIENT}", "footer": "Total for {CLIENT}"},
    "totals": "Total",
    "summary": "{count} entries"
})";

report::Data entries(int rows) {
    report::Data data;
    data.fields = {QStringLiteral("REFNO"),    QStringLiteral("DATE"),    QStringLiteral("CLIENT"),
                   QStringLiteral("EMPLOYEE"), QStringLiteral("ACTTYPE"), QStringLiteral("COMMENT"),
                   QStringLiteral("REFTIME"),  QStringLiteral("CHARGE")};
    data.rows.reserve(rows);
    for (int i = 0; i < rows; ++i)
        data.rows.append({QStringLiteral("%1").arg(i + 1, 10), QDate(2024, 1, 1).addDays(i % 300),
                          QStringLiteral("CLNT%1").arg(i / 40, 4, 10, QLatin1Char('0')),
                          QStringLiteral("EMP%1").arg(i % 7), QStringLiteral("ADV"),
                          QStringLiteral("Drafting the agreement, part %1").arg(i % 13),
                          qint64(5 * (1 + i % 48)), shell::Money::fromCents(1250 * (1 + i % 48))});
    data.values[QStringLiteral("acttype")] = QString();
    data.project = {QStringLiteral("1"), QStringLiteral("Benchmark & Partners"), {}};
    return data;
}

// From the rows in hand to the PDF file written.
void renderPdf(const report::Data& data, const QString& file) {
    report::Document doc(QStringLiteral("ALLWIP"), *report::parseLayout(kLayout).layout, data);
    if (!report::ui::writePdf(doc, doc.pageLayout(QPageSize(QPageSize::A4)), file))
        throw std::runtime_error("cannot write the PDF file");
}

double peakRssMb(int rows, const QString& file) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--pdf-peak"), QString::number(rows), file});
    p.waitForFinished(600000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

void BM_ReportToPdf(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const report::Data data = entries(rows);
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("allwip.pdf"));
    for (auto _ : state)
        renderPdf(data, file);
    report::Document doc(QStringLiteral("ALLWIP"), *report::parseLayout(kLayout).layout, data);
    state.counters["rows"] = rows;
    state.counters["pages"] = doc.count();
    state.counters["pdf_MB"] = static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peakRssMb(rows, tmp.filePath(QStringLiteral("peak.pdf")));
}
BENCHMARK(BM_ReportToPdf)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(3);

int pdfPeak(int rows, const QString& file) {
    renderPdf(entries(rows), file);
    std::printf("%.1f\n", bench::residentPeakMb());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--pdf-peak") == 0)
        return pdfPeak(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
