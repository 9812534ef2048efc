/*
 * Shows the lines of one invoice from a snapshot that the opener has already written, either as
 * the invoice's details or as a client's history. The use given to the constructor decides the
 * title, the columns, the snapshot's keys and whether the invoice itself can be printed or sent
 * from here. The grid reads only the snapshot, while printing and closing open the data set
 * afresh. The calculated charge is stored through that second handle, in both uses on closing and
 * in the details use on printing as well.
 */
#include "invoicing/lines.h"

#include "kinds/invoicing/kinds.h"
#include "invoicing/send.h"
#include <QPushButton>

#include "invoicing/common.h"
#include "report/sources/invoices.h"
#include "report/layout/run.h"
#include "ui/shell/grid.h"
#include "store/datasets/handle.h"
#include "store/domain/invoicing.h"
#include "store/engine/snapshot.h"
#include "store/engine/names.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace invoicing {

namespace {

const QString kLines = store::snapshots::kInvoiceLines;

// Both uses come to seven columns. The details start with the line's code; the history leaves the
// code out and shows the comments after the activity instead.
QList<store::GridColumn> columns(LinesView::Use use) {
    const store::GridColumn date = column(store::fields::kRefDate, QStringLiteral("Ref. Date"));
    const store::GridColumn worker = column(store::fields::kWorker, QStringLiteral("Employee"));
    const store::GridColumn activity =
        column(store::fields::kActType, QStringLiteral("Activity Type"));
    const store::GridColumn time = minutesColumn(store::fields::kRefTime, QStringLiteral("hh:mm"));
    const store::GridColumn rate = column(store::fields::kChgRate, QStringLiteral("Charge Rate"));
    const store::GridColumn charge =
        column(store::fields::kChgTotal, QStringLiteral("Total Charge"));
    if (use == LinesView::Use::Invoice)
        return {column(store::fields::kCode, QStringLiteral("Code")),
                date,
                worker,
                activity,
                time,
                rate,
                charge};
    return {date,     worker,
            activity, commentColumn(store::fields::kComments, QStringLiteral("Comments"), 10),
            time,     rate,
            charge};
}

} // namespace

LinesView::LinesView(shell::Context& context, Use use, const QString& invoice,
                     const QString& client, shell::Money chgtotal, QWidget* parent)
    : Screen(context,
             use == Use::Invoice ? QStringLiteral("INVOICEDETLS") : QStringLiteral("CLNTINVD"),
             use == Use::Invoice ? QStringLiteral("InvoiceDetails")
                                 : QStringLiteral("W.I.P History"),
             parent),
      use_(use), snapshot_(store::openSnapshot(context.g.tempdir, kLines)), invoice_(invoice),
      client_(client), chgtotal_(chgtotal) {
    // These flags give a title bar without a close button. The way out matters here, because
    // closeClicked stores the charge.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The shown form of the number is for the caption only; lookups, prints and the e-invoice take
    // invoice_ as it was passed in.
    const QString number = shownNumber(invoice_);
    auto* message = messageLine(QStringLiteral("MESSAGE"));
    message->setText(use == Use::Invoice
                         ? QStringLiteral("Invoice Details for: %1").arg(number)
                         : QStringLiteral("WIP History for Invoice : %1").arg(number));

    // The keys have to agree with how the opener wrote the snapshot: History writes it with the
    // tag InvoiceThenCode, Register names no tag. A change on one side needs the same change on
    // the other.
    const QStringList keys = use == Use::Invoice
                                 ? QStringList{}
                                 : QStringList{store::fields::kInvoiceNo, store::fields::kCode};
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    model_ = new store::GridModel(store::heldDatabase(snapshot_),
                                  store::snapshotDef(store::tables::kInvoiceLines, kLines, keys),
                                  kLines, columns(use), {store::fields::kComments}, this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setAccessibleName(message->text());
    grid_->setMinimumWidth(620);

    auto* print = printButton(this);
    // The class name is needed because the local button called print hides the method of that
    // name.
    connect(print, &QToolButton::clicked, this, [this] { LinesView::print(); });
    auto* quit = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));

    QList<QWidget*> buttons{print, labelFor(QStringLiteral("Print Preview"), print)};
    if (use == Use::Invoice) {
        // The invoice as the client gets it, printed or as an e-invoice.
        auto* printInvoice = button(QStringLiteral("PrintInvoice"), QStringLiteral("Print In&voice"));
        auto* eInvoice = button(QStringLiteral("EInvoice"), QStringLiteral("&E-Invoice..."));
        // Qualified for the same reason: the local button hides the free function printInvoice.
        connect(printInvoice, &QPushButton::clicked, this,
                [this] { invoicing::printInvoice(ctx, invoice_); });
        connect(eInvoice, &QPushButton::clicked, this,
                [this] { openScreen<screen::EInvoice>({invoice_}); });
        buttons << printInvoice << eInvoice;
    }
    layOutList({.above = {message},
                .grid = grid_,
                .comments = {{QStringLiteral("Comments / Notes:")}},
                .buttons = buttons,
                .quit = quit});

    grid_->setCurrentCell(model_->toLast());
    grid_->setFocus();
}

LinesView::~LinesView() = default;

void LinesView::print() {
    store::Database db = ctx.dataset->open();
    // The request is made from the globals before the total is worked out, so both branches below
    // set its total themselves.
    report::sources::Request r = report::sources::ofRun(ctx.g);
    r.invoice = invoice_;
    r.client = client_;
    if (use_ == Use::Invoice) {
        // Sums the lines, stores the sum on the invoice and returns it, so the paper, the global
        // and the invoice show one figure.
        ctx.g.chgtotal = store::storeCalculatedCharge(db, ctx.g.tempdir, invoice_);
        r.chgtotal = ctx.g.chgtotal;
        report::run(ctx, QStringLiteral("INVOICEDETLS"), report::sources::invoiceDetails(db, r));
    } else {
        // The history prints the total its opener passed in, not the sum of these lines, and
        // stores nothing at this point.
        r.chgtotal = chgtotal_;
        report::run(ctx, QStringLiteral("CLNTINVD"), report::sources::invoiceDetails(db, r));
    }
}

// Stores the charge before the screen goes, even if nothing was printed. The last argument is true
// for the history only, whose opener reloads its own list afterwards to show the new figure.
void LinesView::closeClicked() {
    store::Database db = ctx.dataset->open();
    store::storeCalculatedCharge(db, ctx.g.tempdir, invoice_, use_ == Use::History);
    reject();
}

} // namespace invoicing
