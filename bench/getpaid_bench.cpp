// Getting paid on 100,000 invoices with 200,000 payments, built once per run
// in a temporary folder: the invoice register with its status column shown,
// and the aged debt laid out and in its preview. Each beside a floor written
// against the sqlite3 C API: the register's last page read with the fields the
// status needs, the status worked out and the same widgets shown on plain Qt;
// the open invoices read in client order with their amounts summed into the
// age bands, and then the first page painted and shown.
#include "invoicing/register.h"
#include "bigdataset.h"
#include "invoicesfloor.h"
#include "listfloor.h"
#include "previewfloor.h"
#include "rawsqlite.h"
#include "report/layout/document.h"
#include "report/layout/run.h"
#include "report/sources/receivables.h"
#include "report/ui/preview.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/payments.h"
#include "store/maintenance/upgrade.h"

#include "tests/support/fixture.h"
#include "tests/support/folder.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPageSize>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace store;

namespace {

constexpr int kInvoices = 100'000;
constexpr int kPayments = 200'000;
const QDate kToday(2024, 12, 31);

using benchdata::exec;
using benchdata::code10;
using benchdata::openRaw;
using benchdata::Stmt;

// Invoices of 300.00 gross over 500 clients, dated through 2024; two payments
// on each, of 150.00 for two in three invoices and of 50.00 for the rest, so
// a third stay part paid and open.
struct World {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));

    World() {
        benchdata::makeBenchDataSet(data, tmp.filePath(QStringLiteral("HOME/")), [&](sqlite3* db) {
            Stmt c(db, "INSERT INTO POPCLNT (CODE, \"DESC\") VALUES (?, ?)");
            for (int n = 0; n < 500; ++n) {
                char code[16];
                std::snprintf(code, sizeof code, "C%04d   ", n);
                c.text(1, code);
                c.text(2, std::string("Client ") + code);
                c.once();
            }
            Stmt h(db, "INSERT INTO POPINV (_DELETED,CODE,REFDATE,CLIENT,CHGCALC,CHGACTUAL,"
                       "VATTREAT,VATRATE,NETAMT,VATAMT,GROSSAMT,DUEDATE,PAIDAMT) "
                       "VALUES (0,?,?,?,250,250,'S ',20,250,50,300,?,?)");
            Stmt p(db, "INSERT INTO POPPAY (_DELETED,INVOICE,PAYDATE,AMOUNT,REFERENCE) "
                       "VALUES (0,?,?,?,'BANK')");
            for (long long n = 1; n <= kInvoices; ++n) {
                const QDate date = QDate(2024, 1, 1).addDays(n % 360);
                const double each = n % 3 ? 150 : 50;
                char client[16];
                std::snprintf(client, sizeof client, "C%04lld   ", n % 500);
                h.text(1, code10(n));
                h.text(2, date.toString(Qt::ISODate).toStdString());
                h.text(3, client);
                h.text(4, date.addDays(30).toString(Qt::ISODate).toStdString());
                h.real(5, 2 * each);
                h.once();
                for (int k = 0; k < kPayments / kInvoices; ++k) {
                    p.text(1, code10(n));
                    p.text(2, date.addDays(20 + k).toString(Qt::ISODate).toStdString());
                    p.real(3, each);
                    p.once();
                }
            }
        });
        benchdata::flushDataSet(data);
    }
};

World& world() {
    static World w;
    return w;
}

// --- The register with its status column, on the last of 100,000 invoices -------

void BM_RegisterWithStatusShown(benchmark::State& state) {
    testsupport::Fixture fx;
    fx.dataset.select(world().data);
    fx.clock.set(kToday);
    for (auto _ : state) {
        invoicing::Register screen(fx.ctx);
        screen.show();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RegisterWithStatusShown)->Unit(benchmark::kMillisecond);

// Its floor: the same widgets on plain Qt over the page read with sqlite3.
void BM_RegisterWithStatusFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        benchdata::InvoicePageFloor floor(db, kToday);
        for (auto _ : state)
            floor.show();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RegisterWithStatusFloor)->Unit(benchmark::kMillisecond);

// --- AGEDDEBT --------------------------------------------------------------------

// The rows read and every page laid out (1,146: "Page n of m" needs them all
// before the first is shown), the first page's text made.
void BM_AgedDebtAllPagesLaidOut(benchmark::State& state) {
    testsupport::Fixture fx;
    fx.dataset.select(world().data);
    const Database db = testsupport::openDataSet(world().data);
    int pages = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        report::Data data = report::sources::agedDebt(db, kToday, shell::DateOrder::DayFirst);
        rows = data.rows.size();
        const auto doc = report::prepare(fx.ctx, QStringLiteral("AGEDDEBT"), std::move(data));
        doc->paginate(doc->pageLayout(QPageSize(QPageSize::A4)));
        benchmark::DoNotOptimize(doc->text(0));
        pages = doc->count();
    }
    state.counters["rows"] = double(rows);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_AgedDebtAllPagesLaidOut)->Unit(benchmark::kMillisecond);

// The report's rows alone, read and banded as the report reads them.
void BM_AgedDebtRowsRead(benchmark::State& state) {
    const Database db = testsupport::openDataSet(world().data);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            report::sources::agedDebt(db, kToday, shell::DateOrder::DayFirst).rows.size());
}
BENCHMARK(BM_AgedDebtRowsRead)->Unit(benchmark::kMillisecond);

// What the user waits for: from the report asked for to its preview showing
// the first page.
void BM_AgedDebtPreviewShown(benchmark::State& state) {
    testsupport::Fixture fx;
    fx.dataset.select(world().data);
    const Database db = testsupport::openDataSet(world().data);
    report::ui::PreviewReports product(fx.ctx);
    for (auto _ : state)
        benchdata::closeOnceShown([&] {
            const auto doc =
                report::prepare(fx.ctx, QStringLiteral("AGEDDEBT"),
                                report::sources::agedDebt(db, kToday, shell::DateOrder::DayFirst));
            product.preview(*doc);
        });
}
BENCHMARK(BM_AgedDebtPreviewShown)->Unit(benchmark::kMillisecond);

constexpr const char* kOpenInvoices =
    "SELECT CODE,REFDATE,CLIENT,DUEDATE,GROSSAMT - PAIDAMT - CREDITAMT "
    "FROM POPINV WHERE _DELETED = 0 AND trim(CREDITOF) = '' AND "
    "GROSSAMT - PAIDAMT - CREDITAMT > 0.005 ORDER BY CLIENT, CODE, rowid";

int bandOf(const QDate& due) {
    const qint64 late = due.daysTo(kToday);
    return late <= 0 ? 0 : late <= 30 ? 1 : late <= 60 ? 2 : late <= 90 ? 3 : 4;
}

QDate dueOf(sqlite3_stmt* s) {
    return QDate::fromString(
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))), Qt::ISODate);
}

// The open invoices in client order, each amount summed into its band.
void BM_AgedDebtFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        Stmt open(db, kOpenInvoices);
        for (auto _ : state) {
            long long bands[5] = {};
            while (open.step() == SQLITE_ROW)
                bands[bandOf(dueOf(open.s))] +=
                    static_cast<long long>(sqlite3_column_double(open.s, 4) * 100 + 0.5);
            open.reset();
            benchmark::DoNotOptimize(bands);
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_AgedDebtFloor)->Unit(benchmark::kMillisecond);

// The preview's floor: the same rows read and banded, the lines counted (a
// header and a footer for each client) into pages, the first page's cells
// made texts, painted and shown.
void BM_AgedDebtPreviewFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    const int perPage = benchdata::linesPerPage(true);
    {
        Stmt open(db, kOpenInvoices);
        for (auto _ : state) {
            long long bands[5] = {};
            std::vector<QStringList> first;
            long long lines = 0;
            std::string client;
            while (open.step() == SQLITE_ROW) {
                const char* c = reinterpret_cast<const char*>(sqlite3_column_text(open.s, 2));
                if (client != c) {
                    lines += 2;
                    client = c;
                }
                const QDate due = dueOf(open.s);
                const int band = bandOf(due);
                const long long cents = std::llround(sqlite3_column_double(open.s, 4) * 100);
                bands[band] += cents;
                if (++lines <= perPage) {
                    QStringList row(9);
                    row[0] = QString::fromUtf8(
                                 reinterpret_cast<const char*>(sqlite3_column_text(open.s, 0)))
                                 .trimmed();
                    row[1] = QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(open.s, 1)));
                    row[2] = due.toString(QStringLiteral("dd/MM/yyyy"));
                    const QString amount = QLocale::c().toString(double(cents) / 100, 'f', 2);
                    row[3 + band] = amount;
                    row[8] = amount;
                    first.push_back(std::move(row));
                }
            }
            open.reset();
            benchmark::DoNotOptimize(bands);
            benchdata::showFirstPageFloor(
                QStringLiteral("Aged Debt"),
                {QStringLiteral("Invoice"), QStringLiteral("Date"), QStringLiteral("Due"),
                 QStringLiteral("Not yet due"), QStringLiteral("1-30"), QStringLiteral("31-60"),
                 QStringLiteral("61-90"), QStringLiteral("Over 90"), QStringLiteral("Outstanding")},
                first, int((lines + perPage - 1) / perPage), true);
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_AgedDebtPreviewFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
