// Sending an invoice: the e-invoice of 10,000 lines read from the data set
// and written (CII and UBL), beside its floor, the same XML written with
// QXmlStreamWriter from values already in memory; and the INVOICE layout of
// 1,000 lines to PDF, beside QPdfWriter painting the same texts line by line.
#include "bigdataset.h"
#include "rawsqlite.h"

#include "einvoice/write.h"
#include "report/layout/document.h"
#include "report/layout/layout.h"
#include "report/layout/pdf.h"
#include "report/sources/invoice.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/maintenance/upgrade.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

static void initLayouts() {
    Q_INIT_RESOURCE(layouts);
}

using namespace store;

namespace {

using benchdata::exec;
using benchdata::code10;
using benchdata::openRaw;
using benchdata::Stmt;

constexpr int kBig = 10'000;  // lines of invoice 1
constexpr int kPrinted = 1'000; // lines of invoice 2

struct World {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));

    World() {
        benchdata::makeBenchDataSet(data, tmp.filePath(QStringLiteral("HOME/")), [&](sqlite3* db) {
            exec(db, "INSERT INTO POPPJ (_DELETED,PROJECTNO,PROJTITLE,LOGO,FLAG,FIRMNAME,ADDRESS1,"
                     "ADDRESS2,POSTCODE,TOWN,COUNTRY,VATID,COMPANYNO,TELNO,EMAIL,IBAN,BIC,ACCTNAME,"
                     "TERMS,CURRENCY,VATREG,VATRATE) VALUES (0,'AB        ','Harrow & Finch',X'',0,"
                     "'Harrow & Finch Associates','14 Chancery Row','','EC4A 1BB','London','GB',"
                     "'GB123456789','09876543','020 7946 0100','accounts@harrowfinch.example',"
                     "'GB29NWBK60161331926819','NWBKGB2L','Harrow & Finch',30,'GBP',1,20)");
            exec(db, "INSERT INTO POPCLNT (_DELETED,CODE,DESC,CONTACT,TELNO,FAXNO,MOBNO,ADDRESS,"
                     "POSTCODE,MANAGER,FLAG,STOPPED,EMAIL,TOWN,COUNTRY,VATID,BUYERREF,OWNTERMS,TERMS,"
                     "VATTREAT,VATREASON) VALUES (0,'ABLE    ','Able & Sons Ltd','Ann','0113 496 0000',"
                     "'','','1 Market Street','LS1 1AA','',0,0,'ann@able.example','Leeds','GB',"
                     "'GB987654321','',0,0,'S','')");
            exec(db, "INSERT INTO POPEMP (_DELETED,CODE,NAME,TELNO,FAXNO,MOBNO,ADDRESS,POSTCODE,"
                     "MANAGER,CHGRATE,RATEBASIS,FLAG) VALUES (0,'ANN     ','Ann Ames','','','','','','',"
                     "120,'',0)");
            exec(db, "INSERT INTO POPACT (_DELETED,CODE,DESC,CHARGEABLE,FLAG) VALUES "
                     "(0,'CONSU','Consulting                    ',1,0)");
            {
                Stmt h(db, "INSERT INTO POPINV (_DELETED,CODE,REFDATE,CLIENT,COMMENTS,CHGCALC,"
                           "CHGACTUAL,FLAG,VATTREAT,VATRATE,VATREASON,NETAMT,VATAMT,GROSSAMT,DUEDATE,"
                           "CURRENCY) VALUES (0,?,'2026-03-31','ABLE    ','',?,?,0,'S',20,'',?,?,?,"
                           "'2026-04-30','GBP')");
                Stmt l(db, "INSERT INTO POPINVD (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                           "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,'ABLE    ','ANN     ','CON',"
                           "?,?,?,120,?,'',1)");
                long long code = 0;
                for (int inv = 1; inv <= 2; ++inv) {
                    const int lines = inv == 1 ? kBig : kPrinted;
                    long long cents = 0;
                    for (int n = 0; n < lines; ++n) {
                        const int minutes = 25 + 5 * (n % 20);
                        const long long charge = (12000LL * minutes + 30) / 60;
                        cents += charge;
                        char date[16];
                        std::snprintf(date, sizeof date, "2026-03-%02d", 1 + n % 28);
                        l.text(1, code10(++code));
                        l.text(2, date);
                        l.real(3, minutes);
                        l.text(4, code10(inv));
                        l.real(5, double(charge) / 100);
                        l.step();
                        sqlite3_reset(l.s);
                    }
                    const long long vat = (cents * 2000 + 5000) / 10000;
                    h.text(1, code10(inv));
                    h.real(2, double(cents) / 100);
                    h.real(3, double(cents) / 100);
                    h.real(4, double(cents) / 100);
                    h.real(5, double(vat) / 100);
                    h.real(6, double(cents + vat) / 100);
                    h.step();
                    sqlite3_reset(h.s);
                }
            }
        });
        Database check = openDataSet(data);
        const auto inv = report::sources::storedInvoiceToSend(check, QStringLiteral("1"));
        if (!inv || !einvoice::missingItems(*inv).isEmpty() || inv->lines.size() != kBig)
            throw std::runtime_error(
                ("the invoice of the benchmark cannot be sent: " +
                 (inv ? einvoice::missingItems(*inv).join(QStringLiteral("; ")) + QString::number(inv->lines.size())
                      : QStringLiteral("none")))
                    .toStdString());
    }
};

World& world() {
    static World w;
    return w;
}

qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// From the data set to the whole XML in memory: the invoice read (header,
// firm, client, 10,000 lines with their names) and written.
void BM_EInvoice10k(benchmark::State& state) {
    const auto syntax = state.range(0) ? einvoice::Syntax::Ubl : einvoice::Syntax::Cii;
    qint64 peak = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const qint64 before = residentKb();
        Database db = openDataSet(world().data);
        const auto inv = report::sources::storedInvoiceToSend(db, QStringLiteral("1"));
        QByteArray xml = einvoice::toXml(*inv, syntax);
        peak = std::max(peak, residentKb() - before);
        size = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.counters["xml_MB"] = double(size) / 1e6;
    state.counters["rss_growth_MB"] = double(peak) / 1024;
    state.SetLabel(state.range(0) ? "ubl" : "cii");
}
BENCHMARK(BM_EInvoice10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: the same XML written by QXmlStreamWriter from values already in
// memory (the invoice read once, before the loop).
void BM_EInvoice10kFloor(benchmark::State& state) {
    const auto syntax = state.range(0) ? einvoice::Syntax::Ubl : einvoice::Syntax::Cii;
    Database db = openDataSet(world().data);
    const auto inv = report::sources::storedInvoiceToSend(db, QStringLiteral("1"));
    db.close();
    for (auto _ : state) {
        QByteArray xml = einvoice::toXml(*inv, syntax);
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetLabel(state.range(0) ? "ubl" : "cii");
}
BENCHMARK(BM_EInvoice10kFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The INVOICE layout of 1,000 lines from the data set to a PDF in memory.
void BM_InvoicePdf1000(benchmark::State& state) {
    initLayouts();
    qsizetype size = 0;
    for (auto _ : state) {
        Database db = openDataSet(world().data);
        auto data = report::sources::invoice(db, QStringLiteral("2"), {});
        db.close();
        report::Chosen chosen = report::chooseLayout(QStringLiteral("INVOICE"), {}, *data);
        report::Document doc(QStringLiteral("INVOICE"), std::move(chosen.layout), std::move(*data));
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        if (!report::writePdf(doc, doc.pageLayout(QPageSize(QPageSize::A4)), out))
            state.SkipWithError("no PDF");
        size = pdf.size();
    }
    state.counters["pdf_KB"] = double(size) / 1024;
}
BENCHMARK(BM_InvoicePdf1000)->Unit(benchmark::kMillisecond);

// Its floor: QPdfWriter painting 1,000 lines of six texts each, 50 to a page.
void BM_InvoicePdf1000Floor(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        const int lh = writer.height() / 60;
        for (int n = 0; n < kPrinted; ++n) {
            if (n && n % 50 == 0)
                writer.newPage();
            const int y = (n % 50 + 5) * lh;
            const QString texts[] = {QStringLiteral("%1/03/2026").arg(1 + n % 28, 2, 10, QLatin1Char('0')),
                                     QStringLiteral("Consulting"), QStringLiteral("Ann Ames"),
                                     QStringLiteral("1:25"), QStringLiteral("120.00"),
                                     QStringLiteral("1,170.00")};
            for (int c = 0; c < 6; ++c)
                p.drawText(c * writer.width() / 6, y, texts[c]);
        }
        p.end();
        benchmark::DoNotOptimize(pdf.data());
    }
}
BENCHMARK(BM_InvoicePdf1000Floor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
