// Exports of 1,000,000 time entries as CSV and XLSX through quillon-admin's own
// command, each beside its floor: the same rows read with the sqlite3 C API
// and written with stdio (CSV, the same bytes as ours: checked) or with
// libxlsxwriter directly (XLSX). And a
// PDF of a 1,000-line invoice through `report`, when its layout is shipped.
//
// Peak memory is measured in a process of its own: the benchmark runs this
// program again as `export_bench --peak HOME ARGS...`, which runs the command
// once on the data set already built and prints its peak resident set.
#include "admin/commands.h"
#include "bigdataset.h"
#include "peak.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace benchdata;

constexpr int kEntries = 1'000'000;
constexpr int kInvoiceLines = 1'000;

// Every entry visible, and one invoice with its lines.
struct ExportWorld {
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME/"));
    QString data = tmp.filePath(QStringLiteral("DATA/"));

    ExportWorld() {
        makeBenchDataSet(data, home, [](sqlite3* db) {
            appendEntries(db, "POPWIP", 1, kEntries, 0, 5);
            Stmt lines(db, insertSql("POPINVD"));
            // The codes carry on after the entries, from 1,000,001 to 1,001,000, so they do not
            // repeat those of POPWIP.
            for (sqlite3_int64 n = kEntries + 1; n <= kEntries + kInvoiceLines; ++n) {
                bindEntry(lines, n, false, 3);
                // Bound after bindEntry, so it replaces whatever that put in parameter 8 and gives
                // all the lines the same invoice number. The 8 depends on the column order in
                // insertSql.
                lines.text(8, code10(1));
                lines.step();
                lines.reset();
            }
            // The code is 1 right-aligned in ten characters; it has to equal code10(1) for the
            // lines above to belong to this invoice.
            exec(db, "INSERT INTO POPINV (\"_DELETED\",CODE,REFDATE,CLIENT,COMMENTS,CHGCALC,"
                     "CHGACTUAL,FLAG) VALUES (0,'         1','2024-03-31','C1      ','',"
                     "150000,150000,0)");
        });
    }
};

// Built on the first call. The --peak child gets its folders as arguments and does not come
// through here, and neither do the growth benchmarks, which have data sets of their own.
ExportWorld& exportWorld() {
    static ExportWorld w;
    return w;
}

// Runs one command in this process with a fixed date, for the timed loops and the --peak child
// alike. Normal output is dropped, which also keeps the child's stdout free for the one number
// peakRssMb reads; errors still reach stderr.
int runAdmin(const QString& home, const QStringList& args) {
    admin::Environment env;
    env.whereami = home;
    env.today = QDate(2024, 3, 11);
    env.out = [](const QString&) {};
    env.err = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    env.write = [](QByteArrayView) { return true; };
    return admin::run(args, env);
}

double peakRssMb(const QStringList& args) {
    QProcess p;
    // The child is told the program folder: it must not build the data set
    // again, which would be its peak.
    p.start(QCoreApplication::applicationFilePath(),
            QStringList{QStringLiteral("--peak"), exportWorld().home} + args);
    p.waitForFinished(600000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

// The timed run and the peak run share this one list, so both measure the same command.
QStringList exportArgs(const QString& data, const QString& out, const char* format) {
    return {QStringLiteral("export"),   data, QStringLiteral("wip"), QStringLiteral("--format"),
            QLatin1String(format),      QStringLiteral("--out"),     out};
}

void exportAs(benchmark::State& state, const char* format) {
    ExportWorld& w = exportWorld();
    const QString out = w.tmp.filePath(QStringLiteral("wip.") + QLatin1String(format));
    const QStringList args = exportArgs(w.data, out, format);
    for (auto _ : state)
        if (runAdmin(w.home, args) != admin::kOk)
            state.SkipWithError("the export failed");
    state.counters["rows"] = kEntries;
    state.counters["file_MB"] = double(QFileInfo(out).size()) / (1024.0 * 1024.0);
    // Taken after the loop and so outside the timing; the child exports once more to the same
    // file, whose size has been read by then.
    state.counters["peak_rss_MB"] = peakRssMb(args);
}

void BM_ExportWipCsv(benchmark::State& state) {
    exportAs(state, "csv");
}
BENCHMARK(BM_ExportWipCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportWipXlsx(benchmark::State& state) {
    exportAs(state, "xlsx");
}
BENCHMARK(BM_ExportWipXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

// Both floors address these columns by position, 0 for CODE to 9 for COMMENTS, so a change of
// order here has to be carried into each of them.
const char* kSelect = "SELECT CODE, INVOICENO, CLIENT, WORKER, ACTTYPE, REFDATE, REFTIME, CHGRATE, "
                      "CHGTOTAL, COMMENTS FROM POPWIP WHERE \"_DELETED\" = 0 ORDER BY CODE, rowid";

// The text belongs to SQLite and lasts until the statement's next step, so callers have to use it
// before moving on.
const char* textAt(sqlite3_stmt* s, int i) {
    return reinterpret_cast<const char*>(sqlite3_column_text(s, i));
}

// A text cell as ours writes it: trailing blanks trimmed, and leading ones
// unless `trimLeft` is false (comments), quoted when it holds a quote, comma or line break,
// or when a spreadsheet would read it as a formula (then also led by ').
void putText(FILE* f, const char* p, bool trimLeft) {
    size_t n = std::strlen(p);
    while (n && p[n - 1] == ' ')
        --n;
    while (trimLeft && n && *p == ' ')
        ++p, --n;
    size_t i = 0;
    while (i < n && (p[i] == ' ' || (p[i] >= 0x09 && p[i] <= 0x0D)))
        ++i;
    const bool guard =
        n && (p[0] == '\t' || p[0] == '\r' || (i < n && std::strchr("=+-@", p[i]) != nullptr));
    bool quote = guard;
    for (size_t k = 0; k < n && !quote; ++k)
        quote = p[k] == '"' || p[k] == ',' || p[k] == '\r' || p[k] == '\n';
    if (!quote) {
        std::fwrite(p, 1, n, f);
        return;
    }
    std::fputc('"', f);
    if (guard)
        std::fputc('\'', f);
    for (size_t k = 0; k < n; ++k) {
        if (p[k] == '"')
            std::fputc('"', f);
        std::fputc(p[k], f);
    }
    std::fputc('"', f);
}

void putCents(FILE* f, double stored) {
    const long long c = std::llround(stored * 100.0);
    const unsigned long long a =
        c < 0 ? 0ULL - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c);
    std::fprintf(f, "%s%llu.%02llu", c < 0 ? "-" : "", a / 100, a % 100);
}

// The floor: the rows read with sqlite3 and written with stdio as ours writes
// them: a BOM and the headings, codes as numbers, texts trimmed and quoted,
// ISO dates as dd/mm/yyyy, minutes as h:mm, amounts with two decimals, CRLF.
// The comments of these rows hold no escapes, so none are decoded.
void floorCsv(benchmark::State& state, const QString& data, const QString& file) {
    const QByteArray out = file.toLocal8Bit();
    for (auto _ : state) {
        sqlite3* db = openRaw(containerPath(data));
        FILE* f = std::fopen(out.constData(), "wb");
        std::fputs("\xEF\xBB\xBF"
                   "Code,Ref. Date,Client,Employee,Activity Type,Comments,hh:mm,"
                   "Charge Rate,Total Charge\r\n",
                   f);
        Stmt st(db, kSelect);
        while (st.step() == SQLITE_ROW) {
            std::fprintf(f, "%lld,", std::atoll(textAt(st.s, 0)));
            const char* d = textAt(st.s, 5);
            if (std::strlen(d) == 10)
                std::fprintf(f, "%.2s/%.2s/%.4s", d + 8, d + 5, d);
            for (int c = 2; c < 5; ++c) {
                std::fputc(',', f);
                putText(f, textAt(st.s, c), true);
            }
            std::fputc(',', f);
            std::string comments = textAt(st.s, 9);
            while (!comments.empty() && (comments.back() == '\r' || comments.back() == '\n'))
                comments.pop_back();
            putText(f, comments.c_str(), false);
            const long long minutes = std::llround(sqlite3_column_double(st.s, 6));
            std::fprintf(f, ",%lld:%02lld,", minutes / 60, minutes % 60);
            putCents(f, sqlite3_column_double(st.s, 7));
            std::fputc(',', f);
            putCents(f, sqlite3_column_double(st.s, 8));
            std::fputs("\r\n", f);
        }
        std::fclose(f);
        sqlite3_close(db);
    }
}

// The floor's file, byte for byte the command's on the same data set.
void sameAsOurs(benchmark::State& state, const QString& home, const QString& data,
                const QString& file) {
    const QString ours = file + QStringLiteral(".ours.csv");
    if (runAdmin(home, exportArgs(data, ours, "csv")) != admin::kOk)
        state.SkipWithError("the export failed");
    QFile a(file), b(ours);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        state.SkipWithError("the floor's CSV differs from the command's");
    QFile::remove(ours);
}

void BM_FloorCsv(benchmark::State& state) {
    const QString file = exportWorld().tmp.filePath(QStringLiteral("floor.csv"));
    floorCsv(state, exportWorld().data, file);
    sameAsOurs(state, exportWorld().home, exportWorld().data, file);
}
BENCHMARK(BM_FloorCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same cells straight into libxlsxwriter in constant memory,
// as ours writes them: a bold heading row kept in view, codes and amounts as
// numbers, texts trimmed, dates and durations as formatted numbers.
void floorXlsx(benchmark::State& state, const QString& data, const QString& file) {
    const QByteArray out = file.toLocal8Bit();
    const char* headings[] = {"Code",     "Ref. Date",     "Client",
                              "Employee", "Activity Type", "Comments",
                              "hh:mm",    "Charge Rate",   "Total Charge"};
    for (auto _ : state) {
        sqlite3* db = openRaw(containerPath(data));
        lxw_workbook_options opts{};
        opts.constant_memory = LXW_TRUE;
        opts.use_zip64 = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(out.constData(), &opts);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        lxw_format* whole = workbook_add_format(book);
        format_set_num_format(whole, "0");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "dd/mm/yyyy");
        lxw_format* minutes = workbook_add_format(book);
        format_set_num_format(minutes, "[h]:mm");
        lxw_format* money = workbook_add_format(book);
        format_set_num_format(money, "#,##0.00");
        for (lxw_col_t c = 0; c < 9; ++c) {
            worksheet_set_column(sheet, c, c, 14, nullptr);
            worksheet_write_string(sheet, 0, c, headings[c], bold);
        }
        worksheet_freeze_panes(sheet, 1, 0);
        Stmt st(db, kSelect);
        lxw_row_t r = 0;
        std::string cell;
        auto text = [&](lxw_col_t c, const char* p, bool trimLeft) {
            size_t n = std::strlen(p);
            while (n && p[n - 1] == ' ')
                --n;
            while (trimLeft && n && *p == ' ')
                ++p, --n;
            if (!n)
                return;
            cell.assign(p, n);
            worksheet_write_string(sheet, r, c, cell.c_str(), nullptr);
        };
        while (st.step() == SQLITE_ROW) {
            ++r;
            worksheet_write_number(sheet, r, 0, double(std::atoll(textAt(st.s, 0))), whole);
            const char* d = textAt(st.s, 5);
            lxw_datetime when{std::atoi(d), std::atoi(d + 5), std::atoi(d + 8), 0, 0, 0};
            worksheet_write_datetime(sheet, r, 1, &when, date);
            for (int c = 2; c < 5; ++c)
                text(lxw_col_t(c), textAt(st.s, c), true);
            text(5, textAt(st.s, 9), false);
            worksheet_write_number(sheet, r, 6,
                                   double(std::llround(sqlite3_column_double(st.s, 6))) / 1440.0,
                                   minutes);
            for (int c = 7; c < 9; ++c)
                worksheet_write_number(
                    sheet, r, lxw_col_t(c),
                    double(std::llround(sqlite3_column_double(st.s, c) * 100)) / 100.0, money);
        }
        workbook_close(book);
        sqlite3_close(db);
    }
}
void BM_FloorXlsx(benchmark::State& state) {
    floorXlsx(state, exportWorld().data,
              exportWorld().tmp.filePath(QStringLiteral("floor.xlsx")));
}
BENCHMARK(BM_FloorXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- How the exports grow: 10^4, 10^5 and 10^6 entries -----------------------------
// Each beside its floor; the fitted complexity and its RMS close the output.

QString grownOut(const char* name, const char* format) {
    // The name does not include the size, so a larger run overwrites the file of a smaller one.
    return sizedFolders().filePath(QLatin1String(name) + QLatin1Char('.') + QLatin1String(format));
}

void grownExport(benchmark::State& state, const char* format) {
    const QString data = sizedDataSet(int(state.range(0)));
    const QStringList args = exportArgs(data, grownOut("wip", format), format);
    for (auto _ : state)
        if (runAdmin(sizedHome(), args) != admin::kOk)
            state.SkipWithError("the export failed");
    // Gives the fit its N; the Complexity call in growth needs it from each run.
    state.SetComplexityN(state.range(0));
}

void BM_GrowthCsv(benchmark::State& state) {
    grownExport(state, "csv");
}
void BM_GrowthCsvFloor(benchmark::State& state) {
    floorCsv(state, sizedDataSet(int(state.range(0))), grownOut("floor", "csv"));
    sameAsOurs(state, sizedHome(), sizedDataSet(int(state.range(0))), grownOut("floor", "csv"));
    state.SetComplexityN(state.range(0));
}
void BM_GrowthXlsx(benchmark::State& state) {
    grownExport(state, "xlsx");
}
void BM_GrowthXlsxFloor(benchmark::State& state) {
    floorXlsx(state, sizedDataSet(int(state.range(0))), grownOut("floor", "xlsx"));
    state.SetComplexityN(state.range(0));
}
void growth(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Complexity(benchmark::oN);
    b->Unit(benchmark::kMillisecond)->Iterations(2);
}
BENCHMARK(BM_GrowthCsv)->Apply(growth);
BENCHMARK(BM_GrowthCsvFloor)->Apply(growth);
BENCHMARK(BM_GrowthXlsx)->Apply(growth);
BENCHMARK(BM_GrowthXlsxFloor)->Apply(growth);

// No raw-library floor: Qt's painter and PDF writer are the lowest layer.
void BM_ReportInvoicePdf(benchmark::State& state) {
    ExportWorld& w = exportWorld();
    const QString out = w.tmp.filePath(QStringLiteral("invoice.pdf"));
    const QStringList args{QStringLiteral("report"), w.data, QStringLiteral("INVOICEDETLS"),
                           QStringLiteral("--pdf"),  out,    QStringLiteral("--invoice"),
                           QStringLiteral("1")};
    for (auto _ : state)
        if (runAdmin(w.home, args) != admin::kOk) {
            // Reported for any result other than kOk. The break is needed because a range-based
            // benchmark loop does not stop by itself after SkipWithError.
            state.SkipWithError("no INVOICEDETLS layout in this build");
            break;
        }
    state.counters["lines"] = kInvoiceLines;
}
BENCHMARK(BM_ReportInvoicePdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], "--peak") == 0) {
        QStringList args;
        for (int i = 3; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        const int code = runAdmin(QString::fromLocal8Bit(argv[2]), args);
        std::printf("%.1f\n", bench::residentPeakMb());
        return code;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
