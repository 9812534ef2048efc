// Invoicing on a data set of 100,000 invoice headers and one client with
// 10,000 unbilled time entries (plus 10,000 of other clients), built once per
// run in a temporary folder. Each store benchmark has a twin "Floor": the
// same work written directly against the sqlite3 C API with the same
// durability (journal DELETE; synchronous FULL on the data set, OFF on the
// snapshot as ours). The register's screen has its floor on plain Qt; the
// wizard's screen and the PDF have none.
#include "bigdataset.h"
#include "invoicesfloor.h"
#include "rawsqlite.h"
#include "invoicing/register.h"
#include "report/sources/invoices.h"
#include "invoicing/wizard.h"
#include "report/layout/document.h"
#include "report/layout/run.h"
#include "report/ui/preview.h"
#include "store/datasets/dataset.h"
#include "store/domain/invoicing.h"
#include "store/maintenance/maketables.h"
#include "store/domain/nextcode.h"
#include "store/engine/snapshot.h"
#include "store/maintenance/upgrade.h"

#include "tests/support/fixture.h"
#include "tests/support/folder.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace store;

namespace {

constexpr int kEntries = 10'000; // of the invoiced client
constexpr int kOthers = 10'000;  // of other clients
constexpr int kHeaders = 100'000;
const std::string kClient = "BIG     ";

using benchdata::check;
using benchdata::exec;
using benchdata::code10;
using benchdata::openRaw;
using benchdata::Stmt;

struct World {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    QString tempdir = tmp.filePath(QStringLiteral("TEMP/"));
    QString pristine = tmp.filePath(QStringLiteral("pristine.DBC"));
    // The invoice the accept fills: no lines yet.
    const QString invoice = codeText(kHeaders + 1);

    World() {
        QDir().mkpath(tempdir);
        benchdata::makeBenchDataSet(data, tmp.filePath(QStringLiteral("HOME/")), [&](sqlite3* db) {
            Stmt w(db, "INSERT INTO POPWIP (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                       "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,?,'ANN','LEGAL',"
                       "'2024-03-11',90,'',45.5,68.25,'entry',0)");
            for (long long n = 1; n <= kEntries + kOthers; ++n) {
                w.text(1, code10(n));
                w.text(2, n % 2 ? kClient : "OTHER   ");
                w.once();
            }
            Stmt h(db, "INSERT INTO POPINV (_DELETED,CODE,REFDATE,CLIENT,COMMENTS,CHGCALC,"
                       "CHGACTUAL,FLAG) VALUES (0,?,'2024-03-11','OTHER','',10,10,0)");
            for (long long n = 1; n <= kHeaders + 1; ++n) {
                h.text(1, code10(n));
                h.once();
            }
        });
        benchdata::flushDataSet(data);
        QFile::copy(containerPath(data), pristine);
    }

    // The data set as built, before an accept emptied the client's entries.
    void restore() {
        QFile::remove(containerPath(data));
        QFile::copy(pristine, containerPath(data));
    }
};

World& world() {
    static World w;
    return w;
}

// --- The wizard's snapshot: 10,000 entries copied, ticked and totalled --------------------

void BM_WizardSnapshot(benchmark::State& state) {
    world().restore(); // an accept before this one billed the client's entries
    const Database db = testsupport::openDataSet(world().data);
    const QString client = QString::fromStdString(kClient);
    for (auto _ : state)
        if (unbilledSnapshot(db, world().tempdir, client).rows != kEntries)
            state.SkipWithError("rows");
}
BENCHMARK(BM_WizardSnapshot)->Unit(benchmark::kMillisecond);

// A fresh file with the table and its tag, the client's rows copied in code
// order, ticked, and their charges summed, in a file marked as ours. Written as
// the snapshot is: journal DELETE, synchronous OFF.
void BM_WizardSnapshotFloor(benchmark::State& state) {
    world().restore();
    sqlite3* src = openRaw(containerPath(world().data));
    const QString file = world().tempdir + QStringLiteral("FLOOR.DBC");
    for (auto _ : state) {
        QFile::remove(file + QStringLiteral("-journal"));
        QFile::remove(file);
        sqlite3* to = openRaw(file, /*durable=*/false);
        exec(to, "PRAGMA application_id=" + std::to_string(Database::kApplicationId));
        exec(to, "CREATE TABLE TMPWIP (_DELETED LOGICAL NOT NULL DEFAULT 0, CODE CHARACTER(10),"
                 "CLIENT CHARACTER(8),WORKER CHARACTER(8),ACTTYPE CHARACTER(5),REFDATE DATE,"
                 "REFTIME NUMERIC(12,2),INVOICENO CHARACTER(10),CHGRATE NUMERIC(12,2),"
                 "CHGTOTAL NUMERIC(12,2),COMMENTS MEMO TEXT,FLAG LOGICAL)");
        exec(to, "CREATE INDEX TAG_TMPWIP ON TMPWIP (CODE) WHERE _DELETED = 0");
        exec(to, "BEGIN");
        long long cents = 0;
        {
            Stmt read(src, "SELECT CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,INVOICENO,CHGRATE,"
                           "CHGTOTAL,COMMENTS FROM POPWIP WHERE _DELETED = 0 AND CLIENT = ? "
                           "ORDER BY CLIENT, CODE, rowid");
            Stmt write(to, "INSERT INTO TMPWIP VALUES (0,?,?,?,?,?,?,?,?,?,?,1)");
            read.text(1, kClient);
            while (read.step() == SQLITE_ROW) {
                for (int i = 0; i < 10; ++i)
                    sqlite3_bind_value(write.s, i + 1, sqlite3_column_value(read.s, i));
                cents += static_cast<long long>(sqlite3_column_double(read.s, 8) * 100 + 0.5);
                write.once();
            }
            sqlite3_reset(read.s);
        }
        exec(to, "COMMIT");
        sqlite3_close(to);
        benchmark::DoNotOptimize(cents);
    }
    sqlite3_close(src);
}
BENCHMARK(BM_WizardSnapshotFloor)->Unit(benchmark::kMillisecond);

// --- Accepting all 10,000 entries: one immediate transaction, committed ---------------------

void BM_AcceptAll(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        world().restore();
        Database db = testsupport::openDataSet(world().data);
        const Snapshot s = unbilledSnapshot(db, world().tempdir, QString::fromStdString(kClient));
        const Database snapshot = openSnapshot(world().tempdir, QStringLiteral("TMPWIP"));
        state.ResumeTiming();
        if (acceptWizard(db, snapshot, world().invoice, s.total, true).moved.size() != kEntries)
            state.SkipWithError("not moved");
    }
}
BENCHMARK(BM_AcceptAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// Read the ticked snapshot rows, then in one BEGIN IMMEDIATE: the header, no
// line yet, and for each entry the seek by code, mark and delete, the line.
void BM_AcceptAllFloor(benchmark::State& state) {
    const std::string invoice = world().invoice.toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        world().restore();
        {
            Database db = testsupport::openDataSet(world().data);
            unbilledSnapshot(db, world().tempdir, QString::fromStdString(kClient));
        }
        sqlite3* db = openRaw(containerPath(world().data));
        sqlite3* snap = openRaw(snapshotFile(world().tempdir, QStringLiteral("TMPWIP")));
        state.ResumeTiming();
        {
            Stmt picked(snap, "SELECT CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,CHGRATE,"
                              "CHGTOTAL,COMMENTS FROM TMPWIP WHERE _DELETED = 0 AND FLAG = 1 "
                              "ORDER BY CODE, rowid");
            std::vector<std::vector<std::string>> rows;
            while (picked.step() == SQLITE_ROW) {
                std::vector<std::string> r;
                for (int i = 0; i < 9; ++i)
                    r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(picked.s, i)));
                rows.push_back(std::move(r));
            }
            exec(db, "BEGIN IMMEDIATE");
            Stmt header(db, "SELECT rowid FROM POPINV WHERE _DELETED = 0 AND CODE = ? LIMIT 1");
            Stmt filled(db, "SELECT rowid FROM POPINVD WHERE _DELETED = 0 AND INVOICENO = ? "
                            "LIMIT 1");
            Stmt seek(db, "SELECT rowid FROM POPWIP WHERE _DELETED = 0 AND CODE = ? LIMIT 1");
            Stmt mark(db, "UPDATE POPWIP SET INVOICENO = ?, _DELETED = 1 WHERE rowid = ?");
            Stmt line(db, "INSERT INTO POPINVD (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,"
                          "REFTIME,INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES "
                          "(0,?,?,?,substr(?,1,3),?,?,?,?,?,?,1)");
            Stmt actual(db, "UPDATE POPINV SET CHGACTUAL = 1 WHERE CODE = ?");
            header.text(1, invoice);
            header.once();
            filled.text(1, invoice);
            filled.once();
            for (const auto& r : rows) {
                seek.text(1, r[0]);
                seek.step();
                const sqlite3_int64 recno = sqlite3_column_int64(seek.s, 0);
                sqlite3_reset(seek.s);
                mark.text(1, invoice);
                sqlite3_bind_int64(mark.s, 2, recno);
                mark.once();
                for (int i = 0; i < 6; ++i)
                    line.text(i + 1, r[static_cast<size_t>(i)]);
                line.text(7, invoice);
                for (int i = 6; i < 9; ++i)
                    line.text(i + 2, r[static_cast<size_t>(i)]);
                line.once();
            }
            actual.text(1, invoice);
            actual.once();
            exec(db, "COMMIT");
        }
        state.PauseTiming();
        sqlite3_close(snap);
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AcceptAllFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- The register opening on the last of 100,000 invoices ---------------------------------

void BM_RegisterLastInvoice(benchmark::State& state) {
    world().restore();
    const Database db = testsupport::openDataSet(world().data);
    for (auto _ : state)
        if (!lastInvoice(db))
            state.SkipWithError("none");
}
BENCHMARK(BM_RegisterLastInvoice)->Unit(benchmark::kMicrosecond);

void BM_RegisterLastInvoiceFloor(benchmark::State& state) {
    sqlite3* db = openRaw(containerPath(world().data));
    {
        Stmt last(db, "SELECT rowid, * FROM POPINV WHERE _DELETED = 0 ORDER BY CODE DESC, rowid "
                      "DESC LIMIT 1");
        for (auto _ : state)
            if (!last.once())
                state.SkipWithError("none");
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RegisterLastInvoiceFloor)->Unit(benchmark::kMicrosecond);

// --- The screens over the same data ------------------------------------------------------

// A run of the program on the data set, with the invoice and its client current.
std::unique_ptr<testsupport::Fixture> newRun() {
    auto fx = std::make_unique<testsupport::Fixture>();
    fx->dataset.select(world().data);
    fx->g.invoice = world().invoice;
    fx->g.client = QString::fromStdString(kClient);
    return fx;
}

void shown(QWidget& screen) {
    screen.show();
    QCoreApplication::processEvents();
}

// From Invoice Details pressed to the wizard on screen: the snapshot of the
// 10,000 entries, then the screen over it.
void BM_WizardShown(benchmark::State& state) {
    world().restore();
    auto fx = newRun();
    const Database db = testsupport::openDataSet(world().data);
    for (auto _ : state) {
        const Snapshot s = unbilledSnapshot(db, fx->g.tempdir, fx->g.client);
        fx->g.picked = int(s.rows);
        fx->g.chgtotal = s.total;
        invoicing::Wizard wizard(fx->ctx, {fx->g.invoice, fx->g.picked, fx->g.chgtotal, false});
        shown(wizard);
    }
}
BENCHMARK(BM_WizardShown)->Unit(benchmark::kMillisecond);

void BM_RegisterShown(benchmark::State& state) {
    world().restore();
    auto fx = newRun();
    for (auto _ : state) {
        invoicing::Register screen(fx->ctx);
        shown(screen);
    }
}
BENCHMARK(BM_RegisterShown)->Unit(benchmark::kMillisecond);

// Its floor: the same widgets on plain Qt over the page read with sqlite3.
void BM_RegisterShownFloor(benchmark::State& state) {
    world().restore();
    sqlite3* db = openRaw(containerPath(world().data));
    {
        benchdata::InvoicePageFloor floor(db, QDate::currentDate());
        for (auto _ : state)
            floor.show();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RegisterShownFloor)->Unit(benchmark::kMillisecond);

// The invoice of 10,000 lines: its snapshot, its rows, laid out and written as PDF.
void BM_InvoicePdf(benchmark::State& state) {
    world().restore();
    auto fx = newRun();
    Database db = testsupport::openDataSet(world().data);
    {
        const Snapshot s = unbilledSnapshot(db, fx->g.tempdir, fx->g.client);
        const Database snapshot = openSnapshot(fx->g.tempdir, QStringLiteral("TMPWIP"));
        acceptWizard(db, snapshot, world().invoice, s.total, true);
    }
    const QString file = fx->path(QStringLiteral("invoice.pdf"));
    int pages = 0;
    for (auto _ : state) {
        report::sources::Request r = report::sources::ofRun(fx->g);
        r.invoice = world().invoice;
        r.client = fx->g.client;
        r.chgtotal = invoiceLinesSnapshot(db, fx->g.tempdir, world().invoice).total;
        const auto doc = report::prepare(fx->ctx, QStringLiteral("INVOICEDETLS"),
                                         report::sources::invoiceDetails(db, r));
        if (!report::ui::writePdf(*doc, doc->pageLayout(QPageSize(QPageSize::A4)), file))
            state.SkipWithError("not written");
        pages = doc->count();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_InvoicePdf)->Unit(benchmark::kMillisecond)->Iterations(3);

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
