/*
 * Lists one client's invoices from a snapshot in the temporary folder and leads from there to the
 * lines of a chosen one. The constructor opens the snapshot, puts a grid on it and starts on the
 * last row. Reviewing an invoice puts its number in the globals, writes a second snapshot with its
 * lines and opens the lines screen on that. Leaving the lines screen stores a new calculated
 * charge, so the list is then read again.
 */
#include "invoicing/history.h"

#include "invoicing/common.h"
#include "kinds/invoicing/kinds.h"
#include "ui/shell/grid.h"
#include "store/datasets/handle.h"
#include "store/domain/invoicing.h"
#include "store/engine/snapshot.h"
#include "store/engine/names.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace invoicing {

namespace {

const QString kSnapshot = store::snapshots::kInvoices;

} // namespace

// The total is not shown on this screen; it is kept to be handed to the lines screen, whose print
// uses it.
History::History(shell::Context& context, const QString& client, shell::Money chgtotal,
                 QWidget* parent)
    : Screen(context, QStringLiteral("CLNTINV"), QStringLiteral("Invoices"), parent),
      client_(client), chgtotal_(chgtotal),
      snapshot_(store::openSnapshot(context.g.tempdir, kSnapshot)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* message = messageLine(QStringLiteral("MESSAGE"));
    message->setText(QStringLiteral("Invoices for : %1").arg(client_.trimmed()));
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    model_ =
        new store::GridModel(store::heldDatabase(snapshot_),
                             store::snapshotDef(store::tables::kInvoices, kSnapshot), kSnapshot,
                             {column(store::fields::kCode, QStringLiteral("Invoice No.")),
                              column(store::fields::kRefDate, QStringLiteral("Ref. Date")),
                              column(store::fields::kChgCalc, QStringLiteral("Calc. Total")),
                              column(store::fields::kChgActual, QStringLiteral("Actual Total"))},
                             {store::fields::kComments}, this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setAccessibleName(message->text());
    grid_->setMinimumWidth(460);
    auto* review = button(QStringLiteral("ReviewDetails"), QStringLiteral("&Review Details"));
    connect(review, &QPushButton::clicked, this, [this] { reviewClicked(); });
    auto* quit = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));

    layOutList({.above = {message},
                .grid = grid_,
                .comments = {{QStringLiteral("Comments / Notes:")}},
                .buttons = {review},
                .quit = quit});

    grid_->setCurrentCell(model_->toLast());
    grid_->setFocus();
}

History::~History() = default;

void History::reviewClicked() {
    // The record number is taken before the lines screen opens, so that the reload afterwards can
    // return to the same invoice.
    const auto recno = model_->recnoAt(grid_->currentRow());
    const auto row = model_->rowAt(grid_->currentRow());
    if (!row)
        return;
    ctx.g.invoice = row->text(store::fields::kCode);
    {
        // The snapshot has to be written before the screen opens, since that screen reads its
        // lines from the temporary folder. The tag matches the keys LinesView declares for its
        // history use.
        const store::Database db = ctx.dataset->open();
        store::invoiceLinesSnapshot(db, ctx.g.tempdir, ctx.g.invoice,
                                    store::LinesTag::InvoiceThenCode);
    }
    openScreen<screen::ClntInvD>({ctx.g.invoice, client_, chgtotal_});
    // The calculated charge shows as recomputed.
    {
        // Row-change signals are held back while the rows are replaced, so the comment box is
        // brought up to date by hand below.
        const QSignalBlocker quiet(grid_->selectionModel());
        grid_->setCurrentCell(model_->reload(recno));
    }
    showComment();
    grid_->setFocus();
}

} // namespace invoicing
