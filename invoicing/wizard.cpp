/*
 * Lets the user pick which work in progress goes on an invoice and what to charge for it. The
 * offered entries lie in a snapshot that the grid, the comment box and the final step share, so
 * what is handed to the store at the end is the snapshot plus the charge. Ticks reported by the
 * model are compared with a remembered state, and the differences move the running totals. Whether
 * the charge follows the ticks or stays as the invoice has it depends on carrychg_.
 */
#include "invoicing/wizard.h"

#include "invoicing/common.h"
#include "ui/shell/grid.h"
#include "store/datasets/handle.h"
#include "store/domain/invoicing.h"
#include "store/engine/snapshot.h"
#include "store/engine/names.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace invoicing {

namespace {

const QString kSnapshot = store::snapshots::kWip;
// Must equal the position of FLAG in the column list of the constructor, counted from 0: seven
// columns stand before it. If a column is added or moved without changing this, ticks no longer
// reach the totals.
constexpr int kFlagColumn = 7;

} // namespace

Wizard::Wizard(shell::Context& context, const screen::InvoiceWizard::Args& args, QWidget* parent)
    : Screen(context, QStringLiteral("INVOICEWIZARD"), QStringLiteral("Invoice Wizard"), parent),
      snapshot_(store::openSnapshot(context.g.tempdir, kSnapshot)), invoice_(args.invoice),
      carrychg_(args.carrychg) {
    // With these flags the window has a title bar but no close button, which leaves Accept and
    // Quit as the visible ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* message = messageLine(QStringLiteral("MESSAGE"));
    message->setText(QStringLiteral("Available W.I.P. for Invoice: %1").arg(shownNumber(invoice_)));

    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    const QList<store::GridColumn> columns{
        column(store::fields::kCode, QStringLiteral("Code")),
        column(store::fields::kRefDate, QStringLiteral("Ref. Date")),
        column(store::fields::kWorker, QStringLiteral("Employee")),
        column(store::fields::kActType, QStringLiteral("Activity Type")),
        minutesColumn(store::fields::kRefTime, QStringLiteral("Time")),
        column(store::fields::kChgRate, QStringLiteral("Charge Rate")),
        column(store::fields::kChgTotal, QStringLiteral("Total Charge")),
        column(QStringLiteral("FLAG"), QStringLiteral("Pick"), 4, shell::CellKind::TickBox)};
    model_ = new store::GridModel(store::heldDatabase(snapshot_),
                                  store::snapshotDef(store::tables::kWip, kSnapshot), kSnapshot,
                                  columns, {store::fields::kComments}, this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setAccessibleName(message->text());
    grid_->setMinimumWidth(680);
    // Remembers the tick and the charge of each entry by record number. ticksChanged() needs this
    // starting state to tell a real change from a repeated report, and takes the charges from here
    // rather than from the grid.
    for (const store::WizardEntry& e : store::wizardEntries(snapshot_)) {
        ticks_.insert(e.recno, e.picked);
        charges_.insert(e.recno, e.charge);
    }

    comments_ = commentsBox(this, true);
    // Leaving the comment box is what stores an edit; see eventFilter().
    comments_->installEventFilter(this);
    chgActual_ = field(QStringLiteral("ChgActual"), 10, shell::ui::Field::Case::AsTyped, true);
    chgActual_->setValidator(amountValidator(chgActual_, true));
    chgCalc_ = field(QStringLiteral("ChgCalc"), 10);
    chgCalc_->setEnabled(false);
    picked_ = field(QStringLiteral("Picked"), 6);
    picked_->setEnabled(false);
    accept_ = button(QStringLiteral("Accept"), QStringLiteral("&Accept Selected W.I.P. Items"));
    connect(accept_, &QPushButton::clicked, this, [this] { acceptClicked(); });
    auto* quit = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));

    auto* figures = new QGridLayout;
    figures->addWidget(labelFor(QStringLiteral("Total Charge"), chgActual_), 0, 0);
    figures->addWidget(chgActual_, 0, 1);
    figures->addWidget(labelFor(QStringLiteral("Calculated Charge"), chgCalc_), 1, 0);
    figures->addWidget(chgCalc_, 1, 1);
    figures->addWidget(labelFor(QStringLiteral("No. Items Picked"), picked_), 2, 0);
    figures->addWidget(picked_, 2, 1);
    auto* lower = new QHBoxLayout;
    auto* commentsColumn = new QVBoxLayout;
    commentsColumn->addWidget(labelFor(QStringLiteral("Comments / Notes:"), comments_));
    commentsColumn->addWidget(comments_);
    lower->addLayout(commentsColumn, 1);
    lower->addLayout(figures);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(accept_);
    buttons->addStretch();
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(grid_, 1);
    layout->addLayout(lower);
    layout->addLayout(buttons);
    setTabOrder(grid_, comments_);
    setTabOrder(comments_, chgActual_);
    setTabOrder(chgActual_, accept_);
    setTabOrder(accept_, quit);

    // Opening: every offered entry is ticked.
    count_ = args.picked;
    // The totals start from the arguments and are afterwards moved by differences, never added up
    // again, so the arguments have to agree with the ticks in the snapshot.
    calculated_ = args.chgtotal;
    shell::Money actual = args.chgtotal;
    // When the charge is carried, the field starts with the invoice's actual amount instead of the
    // sum of the entries, or with zero if the invoice is no longer found.
    if (carrychg_) {
        const store::Database db = ctx.dataset->open();
        const auto invoice = store::findInvoice(db, invoice_);
        actual = invoice ? invoice->actual : shell::Money();
    }
    chgActual_->setText(actual.toString());
    showTotals();

    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b) {
                // A report covers a range of columns and counts when FLAG lies within it: columns
                // 0 to 7 pass, column 2 alone does not.
                if (a.column() <= kFlagColumn && b.column() >= kFlagColumn)
                    ticksChanged(a.row(), b.row());
            });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { rowChanged(); });
    grid_->setCurrentCell(model_->toLast());
    // Called directly as well, because the signal does not come when the current row does not
    // change, as with an empty list.
    rowChanged();
    grid_->setFocus();
}

Wizard::~Wizard() = default;

void Wizard::showTotals() {
    picked_->setText(QString::number(count_));
    chgCalc_->setText(calculated_.toString());
    // Nothing can be accepted while no entry is ticked.
    accept_->setEnabled(count_ > 0);
}

// A tick changes only through the grid, so each change the model reports is
// the user's: the totals follow it.
void Wizard::ticksChanged(int first, int last) {
    const bool follows = !carrychg_;
    // Starts from the text in the field, so an amount the user typed keeps its distance from the
    // calculated one. With 300 calculated and 280 typed, unticking an entry of 50 gives 250 and
    // 230. Text that is not an amount counts as zero.
    shell::Money actual = amountOf(chgActual_->text()).value_or(shell::Money());
    for (int row = first; row <= last; ++row) {
        const auto r = model_->rowAt(row);
        if (!r)
            continue;
        const bool now = r->values.value(QStringLiteral("FLAG")).toBool();
        auto seen = ticks_.find(r->recno);
        // Entries that are unknown or whose tick is as remembered are skipped, so a change
        // reported twice is counted once.
        if (seen == ticks_.end() || *seen == now)
            continue;
        *seen = now;
        const shell::Money charge = charges_.value(r->recno);
        const shell::Money delta = now ? charge : shell::Money() - charge;
        count_ += now ? 1 : -1;
        calculated_ += delta;
        if (follows)
            actual += delta;
    }
    // A carried charge is left alone here; the count and the calculated charge still change.
    if (follows)
        chgActual_->setText(actual.toString());
    showTotals();
}

void Wizard::rowChanged() {
    // The record number and the text in the box change together, so a later edit is stored under
    // the entry it was typed for.
    commentsOf_ = model_->recnoAt(grid_->currentRow());
    comments_->setPlainText(commentsOf_ ? store::wizardComments(snapshot_, *commentsOf_)
                                        : QString());
}

bool Wizard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == comments_ && event->type() == QEvent::FocusOut && commentsOf_)
        store::setWizardComments(snapshot_, *commentsOf_, comments_->toPlainText());
    // The event is passed on in every case, so the box still handles its own loss of focus.
    return Screen::eventFilter(watched, event);
}

// The amount is checked before the question is asked, and both a refused amount and a "no" put the
// focus back on the charge with the wizard still open.
void Wizard::acceptClicked() {
    const std::optional<shell::Money> amount = amountOf(chgActual_->text());
    if (!amount) {
        ctx.messages.ok(amountRefusedText(), QStringLiteral("Total Charge"),
                        seams::Icon::Exclamation);
        chgActual_->setFocus();
        return;
    }
    if (!ctx.messages.yes(QStringLiteral("Are you happy with the Total Charge, and ready to Add "
                                         "the selected items to the Invoice?"),
                          QStringLiteral("Ready"))) {
        chgActual_->setFocus();
        return;
    }
    if (commentsOf_) // an edit not yet stored by leaving the box
        store::setWizardComments(snapshot_, *commentsOf_, comments_->toPlainText());
    store::Database db = ctx.dataset->open();
    // The ticks are not passed separately; they reach the store through the snapshot. The last
    // argument is true when the charge followed the ticks.
    const store::AcceptResult r = store::acceptWizard(db, snapshot_, invoice_, *amount, !carrychg_);
    const QString number = shownNumber(invoice_);
    switch (r.outcome) {
    case store::AcceptOutcome::InvoiceGone:
        ctx.messages.ok(QStringLiteral("Invoice %1 has been deleted at another workstation; "
                                       "nothing has been added to it.")
                            .arg(number),
                        QStringLiteral("Not Added"), seams::Icon::Exclamation);
        break;
    case store::AcceptOutcome::AlreadyFilled:
        ctx.messages.ok(QStringLiteral("Invoice %1 has been given W.I.P. items at another "
                                       "workstation; nothing has been added to it.")
                            .arg(number),
                        QStringLiteral("Not Added"), seams::Icon::Exclamation);
        break;
    case store::AcceptOutcome::Accepted:
        // Accepted can still be partial: the entries listed as missing were left out, and the user
        // is told their codes.
        if (!r.missing.isEmpty()) {
            QStringList codes;
            for (const QString& c : r.missing)
                codes << c.trimmed();
            ctx.messages.ok(
                QStringLiteral("These W.I.P. items were invoiced or deleted at another "
                               "workstation while this list was open, and have not been "
                               "added to the Invoice:") +
                    shell::crlf + codes.join(QStringLiteral(", ")),
                QStringLiteral("Not Added"), seams::Icon::Exclamation);
        }
        break;
    }
    // Reached after all three outcomes, so the wizard also closes when nothing was added.
    accept();
}

} // namespace invoicing
