/*
 * Runs the invoice register: a grid directly on the data set, with buttons that act on the current
 * row. Handlers read that row through current() or takeCurrent(), do their work, often in another
 * screen, and end in refresh(), which reads the rows again and selects an invoice by its number.
 * takeCurrent() also sets the globals that the wizard and the reports work from. Comments typed
 * below the grid go to the invoice held in commentsOf_, which has to follow each change of row.
 */
#include "invoicing/register.h"

#include "invoicing/send.h"

#include "calendar/dates/dates.h"
#include "invoicing/common.h"
#include "kinds/invoicing/kinds.h"
#include "report/sources/invoices.h"
#include "report/layout/run.h"
#include "ui/shell/grid.h"
#include "store/datasets/handle.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/engine/schema.h"
#include "store/engine/names.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace invoicing {

namespace {

using store::fields::kClient;
using store::fields::kCode;

} // namespace

// The database is opened once and stays open as long as the screen, since the grid model reads
// from it and the handlers write through it.
Register::Register(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("INVOICES"), QStringLiteral("Invoices"), parent),
      db_(context.dataset->open()) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    // The second list names fields that get no column of their own. The status column is given the
    // whole row, not just its own field.
    model_ = new store::GridModel(
        store::heldDatabase(db_), store::dataSetTable(store::tables::kInvoices),
        store::tags::kInvoicesByCode,
        {column(kCode, QStringLiteral("Invoice No")),
         column(store::fields::kRefDate, QStringLiteral("Ref. Date")),
         column(kClient, QStringLiteral("Client")),
         column(store::fields::kChgCalc, QStringLiteral("Total WIP")),
         column(store::fields::kChgActual, QStringLiteral("Actual Charge")), statusColumn()},
        {store::fields::kComments, QStringLiteral("VATTREAT"), QStringLiteral("GROSSAMT"),
         QStringLiteral("CREDITAMT"), QStringLiteral("CREDITOF"), QStringLiteral("DUEDATE")},
        this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setAccessibleName(QStringLiteral("Invoices"));
    grid_->setMinimumWidth(560);

    auto* add = button(QStringLiteral("AddInvoice"), QStringLiteral("&Add Invoice"));
    auto* edit = button(QStringLiteral("EditInvoice"), QStringLiteral("&Edit Invoice"));
    auto* del = button(QStringLiteral("Delete"), QStringLiteral("&Delete Invoice"));
    auto* details = button(QStringLiteral("InvoiceDetails"), QStringLiteral("&Invoice Details"));
    auto* print = printButton(this);
    auto* printInvoice = button(QStringLiteral("PrintInvoice"), QStringLiteral("Print In&voice"));
    auto* payments = button(QStringLiteral("Payments"), QStringLiteral("Pa&yments..."));
    auto* credit = button(QStringLiteral("CreditNote"), QStringLiteral("Credit &Note..."));
    unpaid_ = new QCheckBox(QStringLiteral("&Unpaid only"), this);
    unpaid_->setObjectName(QStringLiteral("UnpaidOnly"));
    auto* quit = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));
    connect(payments, &QPushButton::clicked, this, [this] { paymentsClicked(); });
    connect(credit, &QPushButton::clicked, this, [this] { creditNoteClicked(); });
    // The current invoice is read before the condition changes, as the row numbers may mean other
    // invoices afterwards. An empty condition lifts the filter.
    connect(unpaid_, &QCheckBox::toggled, this, [this](bool on) {
        const auto c = current();
        model_->setCondition(on ? store::unpaidCondition() : QString());
        refresh(c ? std::optional(c->code) : std::nullopt);
    });
    connect(printInvoice, &QPushButton::clicked, this, [this] { printInvoiceClicked(); });
    connect(add, &QPushButton::clicked, this, [this] { addClicked(); });
    connect(edit, &QPushButton::clicked, this, [this] { editClicked(); });
    connect(del, &QPushButton::clicked, this, [this] { deleteClicked(); });
    connect(details, &QPushButton::clicked, this, [this] { detailsClicked(); });
    connect(print, &QToolButton::clicked, this, [this] { printClicked(); });

    QLabel* printLabel = labelFor(QStringLiteral("Print Preview"), print);
    layOutList(
        {.above = {unpaid_},
         .grid = grid_,
         .comments = {{QStringLiteral("Comments / Notes:"),
                       [this](const QString& text) {
                           // The text goes to the invoice last noted by rowChanged(), not to
                           // whatever row the grid is on at the moment of saving. With no row
                           // noted, nothing is written.
                           if (commentsOf_)
                               store::setInvoiceComments(db_, *commentsOf_, text);
                       }}},
         .buttons = {add, edit, del, details, print, printLabel, printInvoice, payments, credit},
         .quit = quit});

    // The selection model belongs to the model set above, so this cannot be connected before
    // setModel(). Qt runs slots in the order they were connected, so whatever layOutList() ties to
    // the same signal still finds the old commentsOf_.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { rowChanged(); });
    refresh(std::nullopt);
}

Register::~Register() = default;

// The invoice's payment status as of the clock's day.
store::GridColumn Register::statusColumn() {
    // The column is bound to the paid amount but displays a text worked out from the whole row and
    // today's date, so it can change overnight without any change to the data.
    store::GridColumn c = column(QStringLiteral("PAIDAMT"), QStringLiteral("Status"), 11);
    c.showRow = [this](const store::Row& r) {
        return store::statusText(store::statusOfRow(r, ctx.clock.now().date()));
    };
    return c;
}

void Register::paymentsClicked() {
    const auto c = current();
    if (!c)
        return;
    // When nothing is found for the invoice, the empty default counts as not being a credit note
    // and the payments screen opens.
    if (store::owedOn(db_, c->code).value_or(store::Owed{}).creditOf.size()) {
        ctx.messages.ok(QStringLiteral("A credit note is not paid"), QStringLiteral("Payments"),
                        seams::Icon::Exclamation);
        return;
    }
    openScreen<screen::Payments>({c->code});
    refresh(c->code);
}

void Register::creditNoteClicked() {
    const auto c = current();
    if (!c)
        return;
    const auto owed = store::owedOn(db_, c->code);
    if (owed && !owed->creditOf.isEmpty()) {
        ctx.messages.ok(QStringLiteral("A credit note cannot be credited"),
                        QStringLiteral("Credit Note"), seams::Icon::Exclamation);
        return;
    }
    // A credit note needs lines to credit, so an invoice without them is turned away before the
    // screen opens.
    if (!store::invoiceHasLines(db_, c->code)) {
        ctx.messages.ok(QStringLiteral("No Invoice Details to credit"), QStringLiteral("No details"),
                        seams::Icon::Exclamation);
        return;
    }
    const auto made = openScreen<screen::CreditNote>({c->code});
    // Selects the new credit note if one was made; otherwise the selection stays on the invoice.
    refresh(made ? std::optional<QString>(made->number) : std::optional(c->code));
}

// Gives the number and client as the row holds them, untrimmed, or nothing when the grid has no
// current row. Each handler has to allow for the latter.
std::optional<Register::Current> Register::current() const {
    const auto row = model_->rowAt(grid_->currentRow());
    if (!row)
        return std::nullopt;
    return Current{row->text(kCode), row->text(kClient)};
}

// Looks the number up again to get its record, since rows may have come or gone meanwhile. Without
// a number, or when the invoice no longer exists, the last row is selected.
void Register::refresh(const std::optional<QString>& code) {
    std::optional<store::Invoice> wanted =
        code ? store::findInvoice(db_, *code) : std::optional<store::Invoice>();
    {
        // Without this, rowChanged() could run halfway through the reload. The two calls after the
        // block do the work of the held-back signals.
        const QSignalBlocker quiet(grid_->selectionModel());
        if (wanted)
            grid_->setCurrentCell(model_->reload(wanted->recno));
        else {
            model_->reload();
            grid_->setCurrentCell(model_->toLast());
        }
    }
    // commentsOf_ is set before the comment is shown, so that the box and the invoice it saves to
    // belong together.
    rowChanged();
    showComment();
    grid_->setFocus();
}

void Register::rowChanged() {
    const auto row = model_->rowAt(grid_->currentRow());
    commentsOf_ = row ? std::optional<QString>(row->text(kCode)) : std::nullopt;
}

void Register::addClicked() {
    // The number of an earlier invoice must not linger in the globals while a new one is being
    // entered.
    ctx.g.invoice.clear();
    const auto c = current();
    const auto made = openScreen<screen::AddInvoice>({c ? c->client.trimmed() : QString()});
    refresh(made ? std::optional<QString>(made->invoice)
                 : (c ? std::optional(c->code) : std::nullopt));
    // Goes straight on to the details. This relies on the refresh above having selected the new
    // invoice, because detailsClicked() works on the current row.
    if (made)
        detailsClicked();
}

void Register::editClicked() {
    const auto c = current();
    if (!c)
        return;
    openScreen<screen::EditInvoice>({c->code});
    refresh(c->code);
}

void Register::deleteClicked() {
    const auto c = current();
    if (!c)
        return;
    const QString problem =
        QStringLiteral("Cannot delete invoice - W.I.P records are linked to it.");
    // Lines and payments are checked before the question, so that the user is not asked to confirm
    // a deletion that would be refused.
    if (store::invoiceHasLines(db_, c->code)) {
        ctx.messages.ok(problem, QStringLiteral("Problem"), seams::Icon::Exclamation);
        return;
    }
    if (refusePaidDelete(c->code))
        return;
    if (!ctx.messages.yes(QStringLiteral("Are You Sure"), QStringLiteral("Delete Invoice")))
        return;
    // The data may have changed while the question was open, so the deletion reports its own
    // outcome and the refusals are repeated here.
    switch (store::deleteInvoice(db_, c->code)) {
    case store::InvoiceDeleteOutcome::Deleted: {
        ctx.messages.ok(QStringLiteral("Invoice Deleted"), QStringLiteral("Done"),
                        seams::Icon::Exclamation);
        // Moves to the invoice before the deleted one, found by the old number. If there is none,
        // refresh() takes the last row.
        const auto before = store::invoiceBefore(db_, c->code);
        refresh(before ? std::optional(before->code) : std::nullopt);
        return;
    }
    case store::InvoiceDeleteOutcome::HasLines: // filled at another workstation meanwhile
        ctx.messages.ok(problem, QStringLiteral("Problem"), seams::Icon::Exclamation);
        break;
    case store::InvoiceDeleteOutcome::HasPayments: // paid at another workstation meanwhile
        refusePaidDelete(c->code);
        break;
    // Already deleted elsewhere: no message, and the refresh below no longer finds it and lands on
    // the last row.
    case store::InvoiceDeleteOutcome::Gone:
        break;
    }
    refresh(c->code);
}

// An invoice that payments were received against stays, so that the money
// stays on a live invoice: the message names them.
bool Register::refusePaidDelete(const QString& code) {
    // Returns true once it has refused and shown the message, false when there are no payments.
    // The payments are read anew on each call, so the second call in deleteClicked() names those
    // that arrived meanwhile.
    const QList<store::Payment> payments = store::paymentsOf(db_, code);
    if (payments.isEmpty())
        return false;
    QStringList named;
    // A payment of 50.00 with the reference A1 reads as its date, then "received 50.00 (A1)";
    // without a reference the brackets are left out. The three-argument arg() fills the markers in
    // one pass, so a "%1" inside a reference stays as typed.
    for (const store::Payment& p : payments)
        named << QStringLiteral("%1 received %2%3")
                     .arg(calendar::formatDate(p.date, ctx.g.dateOrder),
                          p.amount.toString().trimmed(),
                          p.reference.isEmpty() ? QString()
                                                : QStringLiteral(" (%1)").arg(p.reference));
    ctx.messages.ok(QStringLiteral("Cannot delete invoice - payments are recorded against it:\n") +
                        named.join(QLatin1Char('\n')),
                    QStringLiteral("Problem"), seams::Icon::Exclamation);
    return true;
}

// Makes the current row the invoice the globals speak of. The total and the picked count are
// zeroed so that nothing from the previous invoice carries over; carrychg is left as it is.
std::optional<Register::Current> Register::takeCurrent() {
    const auto c = current();
    if (!c)
        return std::nullopt;
    shell::Globals& g = ctx.g;
    g.chgtotal = shell::Money();
    g.picked = 0;
    g.invoice = c->code;
    g.client = c->client;
    return c;
}

void Register::detailsClicked() {
    shell::Globals& g = ctx.g;
    const auto c = takeCurrent();
    if (!c)
        return;
    // An invoice without lines first goes through the wizard, which is offered the client's
    // unbilled time with its row count and total.
    if (!store::invoiceHasLines(db_, c->code)) {
        const store::Snapshot s = store::unbilledSnapshot(db_, g.tempdir, g.client);
        g.picked = int(s.rows);
        g.chgtotal = s.total;
        openScreen<screen::InvoiceWizard>({c->code, g.picked, g.chgtotal, g.carrychg});
    }
    // Asked again because the wizard may have added lines. If it did, the details follow in the
    // same click; if it was left without adding any, they are skipped.
    if (store::invoiceHasLines(db_, c->code)) {
        // Written first, because the details screen opens this snapshot when it is built.
        store::invoiceLinesSnapshot(db_, g.tempdir, c->code);
        openScreen<screen::InvoiceDetls>({c->code, c->client});
    }
    // Leaving the details has stored a new calculated charge, which the grid shows only after a
    // reload.
    refresh(c->code);
}

// The invoice as the client gets it; one without lines has nothing to send.
void Register::printInvoiceClicked() {
    const auto c = current();
    if (!c)
        return;
    if (store::invoiceHasLines(db_, c->code))
        printInvoice(ctx, c->code);
    else
        ctx.messages.ok(QStringLiteral("No Invoice Details to report"),
                        QStringLiteral("No details"), seams::Icon::Exclamation);
    refresh(c->code);
}

void Register::printClicked() {
    shell::Globals& g = ctx.g;
    const auto c = takeCurrent();
    if (!c)
        return;
    if (store::invoiceHasLines(db_, c->code)) {
        // Prints the same report as the details screen without opening it. The total is that of
        // the snapshot just written, where LinesView::print() takes the one
        // storeCalculatedCharge() returns.
        g.chgtotal = store::invoiceLinesSnapshot(db_, g.tempdir, c->code).total;
        report::sources::Request r = report::sources::ofRun(g);
        r.invoice = c->code;
        r.client = c->client;
        r.chgtotal = g.chgtotal;
        report::run(ctx, QStringLiteral("INVOICEDETLS"), report::sources::invoiceDetails(db_, r));
    } else {
        ctx.messages.ok(QStringLiteral("No Invoice Details to report"),
                        QStringLiteral("No details"), seams::Icon::Exclamation);
    }
    refresh(c->code);
}

} // namespace invoicing
