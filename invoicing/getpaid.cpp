/*
 * Takes payments against one invoice and makes credit notes for one, leaving every decision about
 * what may be stored to the store's procedures. Both screens work alike: the fields are read and
 * checked for form, a request is sent, and an outcome comes back that is either a question (a yes
 * sets a permission in the same request and sends it again) or a final result told to the user.
 * The payments screen keeps its data set open, because its grid reads from it, and reads grid and
 * sums afresh after a payment is recorded or deleted. The credit note screen opens the data set
 * for each try and closes it before it asks anything.
 */
#include "invoicing/getpaid.h"

#include "calendar/dates/dates.h"
#include "ui/calendar/datefield.h"
#include "invoicing/common.h"
#include "invoicing/send.h"
#include "kinds/invoicing/kinds.h"
#include "report/layout/run.h"
#include "report/sources/invoice.h"
#include "report/sources/receivables.h"
#include "ui/shell/grid.h"
#include "store/datasets/handle.h"
#include "store/grid/gridmodel.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/domain/project.h"
#include "store/engine/schema.h"
#include "store/domain/settings.h"
#include "store/engine/names.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace invoicing {

namespace {

QDate today(const shell::Context& ctx) {
    return ctx.clock.now().date();
}

// Trimmed so that it can stand inside a sentence; refresh also puts this text into the amount
// field, from which amountOf must be able to read it back.
QString money(shell::Money m) {
    return m.toString().trimmed();
}

const QString kEarlyTitle = QStringLiteral("Date Before the Invoice");

// "The payment is dated ..., before the invoice's date ...": asked, never refused.
QString earlyQuestion(const QString& what, QDate date, QDate invoiceDate, shell::DateOrder order) {
    // All three texts go in through one arg call, which fills the places in a single pass, so
    // nothing inside one text can be taken for the place of the next. `what` opens the sentence
    // and so carries its capital: "The payment", "The credit note".
    return QStringLiteral("%1 is dated %2, before the invoice's date %3.\nTake it all the same?")
        .arg(what, calendar::formatDate(date, order), calendar::formatDate(invoiceDate, order));
}

// Makes only the button, owned by `parent`. The caller names it and hands it to attachCalendar
// with the date field it serves.
QToolButton* calendarButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    return b;
}

} // namespace

// ---- Payments ---------------------------------------------------------------

PaymentsScreen::PaymentsScreen(shell::Context& context, const QString& invoice, QWidget* parent)
    : Screen(context, screen::Payments::name(), QStringLiteral("Payments"), parent),
      invoice_(store::invoiceNumber(invoice)),
      db_(context.dataset->open()) {
    // The grid, its model and the labels are made first because refresh, called near the end,
    // writes to all of them and to the amount field.
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    model_ =
        new store::GridModel(store::heldDatabase(db_),
                             store::dataSetTable(store::tables::kPayments), store::tags::kPayments,
                             {column(QStringLiteral("PAYDATE"), QStringLiteral("Date")),
                              column(QStringLiteral("AMOUNT"), QStringLiteral("Amount")),
                              column(QStringLiteral("REFERENCE"), QStringLiteral("Reference"))},
                             {}, this);
    // Keeps the grid to this invoice's rows, which also keeps deleteClicked to them, since it
    // takes its record from the grid. The value is bound, not written into the condition, and is
    // the number as store::invoiceNumber gave it.
    model_->setCondition(QStringLiteral("\"INVOICE\" = ?"), {invoice_});
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setAccessibleName(QStringLiteral("Payments"));

    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("Total"));
    paid_ = new QLabel(this);
    paid_->setObjectName(QStringLiteral("Paid"));
    outstanding_ = new QLabel(this);
    outstanding_->setObjectName(QStringLiteral("Outstanding"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));

    date_ = field(QStringLiteral("PayDate"), 10, shell::ui::Field::Case::AsTyped, true);
    date_->setText(calendar::formatDate(today(ctx), ctx.g.dateOrder));
    QToolButton* cal = calendarButton(this);
    cal->setObjectName(QStringLiteral("PCALENDAR"));
    calendar::ui::attachCalendar(ctx, date_, cal);
    amount_ = field(QStringLiteral("Amount"), 12, shell::ui::Field::Case::AsTyped, true);
    // Without the `negative` argument no minus can be typed, so a payment cannot be entered as a
    // refund. The validator belongs to the field and goes with it.
    amount_->setValidator(amountValidator(amount_));
    reference_ = field(QStringLiteral("Reference"), 35, shell::ui::Field::Case::AsTyped, true);
    QPushButton* record = button(QStringLiteral("Record"), QStringLiteral("&Record Payment"));
    record->setDefault(true);
    QPushButton* del = button(QStringLiteral("Delete"), QStringLiteral("&Delete Payment"));
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    connect(record, &QPushButton::clicked, this, [this] { recordClicked(); });
    connect(del, &QPushButton::clicked, this, [this] { deleteClicked(); });

    auto* sums = new QGridLayout;
    sums->addWidget(labelFor(QStringLiteral("Invoice total:"), total_), 0, 0);
    sums->addWidget(total_, 0, 1);
    sums->addWidget(labelFor(QStringLiteral("Received:"), paid_), 1, 0);
    sums->addWidget(paid_, 1, 1);
    sums->addWidget(labelFor(QStringLiteral("Outstanding:"), outstanding_), 2, 0);
    sums->addWidget(outstanding_, 2, 1);
    sums->addWidget(labelFor(QStringLiteral("Status:"), status_), 3, 0);
    sums->addWidget(status_, 3, 1);
    auto* entry = new QGridLayout;
    entry->addWidget(labelFor(QStringLiteral("Da&te"), date_), 0, 0);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(date_);
    dateRow->addWidget(cal);
    dateRow->addStretch();
    entry->addLayout(dateRow, 0, 1);
    entry->addWidget(labelFor(QStringLiteral("A&mount"), amount_), 1, 0);
    entry->addWidget(amount_, 1, 1);
    entry->addWidget(labelFor(QStringLiteral("Re&ference"), reference_), 2, 0);
    entry->addWidget(reference_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(record);
    buttons->addWidget(del);
    buttons->addStretch();
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        heading(QStringLiteral("Payments for Invoice %1").arg(shownNumber(invoice_))));
    layout->addLayout(sums);
    layout->addWidget(grid_, 1);
    layout->addLayout(entry);
    layout->addLayout(buttons);
    // Each call places its second widget straight after its first, so the calls have to run along
    // the chain; a new field needs the pair around it split in two.
    setTabOrder(grid_, date_);
    setTabOrder(date_, cal);
    setTabOrder(cal, amount_);
    setTabOrder(amount_, reference_);
    setTabOrder(reference_, record);
    setTabOrder(record, del);
    setTabOrder(del, quit);
    // Fills the sums and offers the outstanding amount, so it has to come after the fields exist
    // and before the focus goes to the amount.
    refresh();
    amount_->setFocus();
}

PaymentsScreen::~PaymentsScreen() = default;

// Brings the whole screen in line with what is stored: the rows, the four labels and the amount
// offered. Anything typed in the amount field is replaced, so call it only once an entry is dealt
// with.
void PaymentsScreen::refresh() {
    grid_->setCurrentCell(model_->reload());
    // Worked out from the data set each time, not from the rows in the grid. When it gives
    // nothing, the labels and the amount keep what they showed.
    const auto owed = store::owedOn(db_, invoice_);
    if (!owed)
        return;
    // A label showing a value is heard with it.
    auto show = [](QLabel* l, const QString& caption, const QString& value) {
        l->setText(value);
        l->setAccessibleName(caption + QLatin1Char(' ') + value);
    };
    show(total_, QStringLiteral("Invoice total"), money(owed->total));
    // Credits share the label with the money received, and so are heard with it: 60.00 received
    // and 30.00 credited reads "60.00  (credited 30.00)". With no credit the bracket is left out.
    show(paid_, QStringLiteral("Received"),
         money(owed->paid) +
             (owed->credited.cents() != 0
                  ? QStringLiteral("  (credited %1)").arg(money(owed->credited))
                  : QString()));
    show(outstanding_, QStringLiteral("Outstanding"), money(owed->outstanding()));
    show(status_, QStringLiteral("Status"), store::statusText(store::statusOf(*owed, today(ctx))));
    // With 40.00 outstanding the field holds 40.00, so settling in full needs no typing. At zero
    // or below it is emptied, and another press of Record asks for an amount instead of sending
    // the last one again.
    if (owed->outstanding().cents() > 0)
        amount_->setText(money(owed->outstanding()));
    else
        amount_->clear();
}

// Checks only that the date and amount can be read; the rules about the invoice are
// recordPayment's. Each refusal leaves the fields as typed and puts the focus on the one to
// change.
void PaymentsScreen::recordClicked() {
    const QString title = QStringLiteral("Payments");
    const QDate date = calendar::readDate(date_->text(), ctx.g.dateOrder);
    if (!date.isValid()) {
        ctx.messages.ok(QStringLiteral("Enter the date the payment was received"), title,
                        seams::Icon::Exclamation);
        date_->setFocus();
        return;
    }
    // Two cases end in the same message: a text such as "1,5" gives no amount at all, and an empty
    // field reads as 0, which the second test catches.
    const auto amount = amountOf(amount_->text());
    if (!amount || amount->cents() <= 0) {
        ctx.messages.ok(QStringLiteral("Enter the amount received"), title,
                        seams::Icon::Exclamation);
        amount_->setFocus();
        return;
    }
    // Filled by position, so the values must follow the order of the struct's members. Both
    // permissions start as false; the questions below turn them on one at a time. Today is passed
    // in so that the screen's clock decides which dates lie ahead.
    store::PaymentEntry e{invoice_, date, *amount, reference_->text(), false, today(ctx), false};
    store::PaymentResult r = store::recordPayment(db_, e);
    // Each question asked once; a yes sends the payment again, checked afresh.
    for (;;) {
        // The loop ends because a question is asked only while its permission is off: two yeses at
        // most, so three calls at most. An early payment of 150.00 with 100.00 outstanding may
        // come back as BeforeInvoice, then as Overpays, then as Recorded. Should an outcome return
        // although its permission is on, the last branch leaves the loop.
        if (r.outcome == store::PaymentOutcome::BeforeInvoice && !e.earlyAllowed) {
            if (!ctx.messages.yes(earlyQuestion(QStringLiteral("The payment"), date,
                                                r.invoiceDate, ctx.g.dateOrder),
                                  kEarlyTitle)) {
                date_->setFocus();
                return;
            }
            // Stays on for the later rounds, so a yes here is not lost when the overpayment
            // question follows.
            e.earlyAllowed = true;
        } else if (r.outcome == store::PaymentOutcome::Overpays && !e.overpaymentAllowed) {
            if (!ctx.messages.yes(
                    QStringLiteral("The payment of %1 is more than the %2 outstanding.\n"
                                   "Record it as an overpayment?")
                        .arg(money(*amount), money(r.outstanding)),
                    QStringLiteral("Overpayment"))) {
                amount_->setFocus();
                return;
            }
            e.overpaymentAllowed = true;
        } else {
            break;
        }
        r = store::recordPayment(db_, e);
    }
    // The cases that return leave the entry as typed for correction; those that break go on to
    // refresh, which replaces the amount.
    switch (r.outcome) {
    case store::PaymentOutcome::AfterToday:
    case store::PaymentOutcome::BeforeFirstYear:
        ctx.messages.ok(r.outcome == store::PaymentOutcome::AfterToday
                            ? QStringLiteral("A payment cannot be dated after today")
                            : QStringLiteral("Enter a date from %1 on").arg(store::kFirstEntryYear),
                        title, seams::Icon::Exclamation);
        date_->setFocus();
        return;
    case store::PaymentOutcome::TooLarge:
        // The limit is taken from the definition of the PAIDAMT field, so the message follows the
        // schema. It bounds all that the invoice has received, not this payment alone, and a
        // modest amount can therefore meet it.
        ctx.messages.ok(QStringLiteral("The invoice cannot record that much: what it has "
                                       "received would be more than %1")
                            .arg(store::largestText(*store::dataSetTable(store::tables::kInvoices)
                                                         .field(QStringLiteral("PAIDAMT")))),
                        title, seams::Icon::Exclamation);
        amount_->setFocus();
        return;
    case store::PaymentOutcome::Recorded:
        // Only the reference is emptied. The date stays for a further payment of the same day, and
        // refresh puts in the new amount.
        reference_->clear();
        break;
    case store::PaymentOutcome::Gone:
        ctx.messages.ok(QStringLiteral("Sorry - Invoice has vanished"), QStringLiteral("Error"),
                        seams::Icon::Exclamation);
        // With the invoice gone there is nothing left to pay or show, so the screen closes.
        reject();
        return;
    case store::PaymentOutcome::CreditNote:
        ctx.messages.ok(QStringLiteral("A credit note is not paid"), title,
                        seams::Icon::Exclamation);
        break;
    default:
        break;
    }
    refresh();
    amount_->setFocus();
}

void PaymentsScreen::deleteClicked() {
    // Taken before the question, so the record deleted is the one that was current when the button
    // was pressed. With no current row there is nothing to ask about.
    const auto recno = model_->recnoAt(grid_->currentRow());
    if (!recno)
        return;
    if (!ctx.messages.yes(QStringLiteral("Are You Sure"), QStringLiteral("Delete Payment")))
        return;
    store::deletePayment(db_, *recno);
    // The sums and the offered amount depend on the payments, so they are read again along with
    // the rows.
    refresh();
}

// ---- Credit notes -----------------------------------------------------------

void printCreditNote(shell::Context& ctx, const QString& number) {
    store::Database db = ctx.dataset->open();
    // The date order comes from the data set's own settings, not from the running session's. When
    // there is no such credit note, nothing is previewed and nothing is said.
    auto data = report::sources::creditNote(db, number, store::readSettings(db).dateOrder);
    if (!data)
        return;
    // The letterhead is added only when the data set holds a project; without one the note is
    // printed with the data it has.
    if (const auto p = store::firstProject(db))
        report::sources::letterhead(*data, {p->number.trimmed(), p->title.trimmed(), p->logo});
    // All that the layout needs is in `data` by now, so the data set is not held open while the
    // report runs. `data` is moved into that call and must not be used after it.
    db.close();
    report::run(ctx, QStringLiteral("CREDITNOTE"), std::move(*data));
}

// Opens no data set: the invoice is looked up when the button is pressed, and one that has gone is
// reported then.
CreditNoteScreen::CreditNoteScreen(shell::Context& context, const QString& invoice, QWidget* parent)
    : Screen(context, screen::CreditNote::name(), QStringLiteral("Credit Note"), parent),
      invoice_(store::invoiceNumber(invoice)) {
    auto* which = new QGroupBox(QStringLiteral("Lines credited"), this);
    which->setObjectName(QStringLiteral("Which"));
    all_ = new QRadioButton(QStringLiteral("&All lines not yet credited"), which);
    all_->setObjectName(QStringLiteral("All"));
    some_ = new QRadioButton(QStringLiteral("&Only the lines (codes, apart by commas):"), which);
    some_->setObjectName(QStringLiteral("Some"));
    all_->setChecked(true);
    auto* group = new QButtonGroup(this);
    group->addButton(all_);
    group->addButton(some_);
    lines_ = field(QStringLiteral("Lines"), 200);
    lines_->setAccessibleName(QStringLiteral("Line codes"));
    auto* whichLayout = new QVBoxLayout(which);
    whichLayout->addWidget(all_);
    whichLayout->addWidget(some_);
    whichLayout->addWidget(lines_);
    // Typing codes picks the second choice by itself. Otherwise codes typed while "All" is still
    // chosen would be passed over and every uncredited line credited. textEdited answers to the
    // user's typing only, not to text set by the program.
    connect(lines_, &QLineEdit::textEdited, this, [this] { some_->setChecked(true); });

    number_ = field(QStringLiteral("Number"), 10);
    // Nothing typed goes to the store as an empty number; the placeholder tells the user what that
    // stands for.
    number_->setPlaceholderText(QStringLiteral("next number"));
    date_ = field(QStringLiteral("RefDate"), 10, shell::ui::Field::Case::AsTyped, true);
    date_->setText(calendar::formatDate(today(ctx), ctx.g.dateOrder));
    QToolButton* cal = calendarButton(this);
    cal->setObjectName(QStringLiteral("PCALENDAR"));
    calendar::ui::attachCalendar(ctx, date_, cal);
    // A check box starts unticked, so credited time goes back to the work in progress only when
    // the user asks for it.
    back_ =
        new QCheckBox(QStringLiteral("Return the credited time to the &work in progress"), this);
    back_->setObjectName(QStringLiteral("ReturnToWip"));
    QPushButton* make = button(QStringLiteral("Make"), QStringLiteral("&Make Credit Note"));
    make->setDefault(true);
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    connect(make, &QPushButton::clicked, this, [this] { makeClicked(); });

    auto* grid = new QGridLayout;
    grid->addWidget(labelFor(QStringLiteral("Credit Note &No."), number_), 0, 0);
    grid->addWidget(number_, 0, 1);
    grid->addWidget(labelFor(QStringLiteral("Da&te"), date_), 1, 0);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(date_);
    dateRow->addWidget(cal);
    dateRow->addStretch();
    grid->addLayout(dateRow, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make);
    buttons->addStretch();
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        heading(QStringLiteral("Credit Note for Invoice %1").arg(shownNumber(invoice_))));
    layout->addWidget(which);
    layout->addLayout(grid);
    layout->addWidget(back_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setTabOrder(all_, some_);
    setTabOrder(some_, lines_);
    setTabOrder(lines_, number_);
    setTabOrder(number_, date_);
    setTabOrder(date_, cal);
    setTabOrder(cal, back_);
    setTabOrder(back_, make);
    setTabOrder(make, quit);
}

// Sends one request up to four times. Each question is passed once, in the order date, VAT
// reading, overcredit, and its answer stays in `req` for the calls that follow; whatever outcome
// remains is told by the switch at the end.
void CreditNoteScreen::makeClicked() {
    const QString title = QStringLiteral("Credit Note");
    store::CreditNoteRequest req;
    req.invoice = invoice_;
    req.number = number_->text().trimmed();
    req.date = calendar::readDate(date_->text(), ctx.g.dateOrder);
    req.returnToWip = back_->isChecked();
    // Codes are trimmed and empty pieces dropped: "A1, ,B2," gives A1 and B2. With "All" chosen
    // the list stays empty, even if codes stand in the field.
    if (some_->isChecked())
        for (const QString& code : lines_->text().split(QLatin1Char(',')))
            if (!code.trimmed().isEmpty())
                req.lines << code.trimmed();
    // Says why and puts the focus where the user can change it; the screen stays open with all
    // that was typed. It returns nothing, so callers can leave with `return refuse(...)`.
    auto refuse = [&](const QString& why, QWidget* focus) {
        ctx.messages.ok(why, title, seams::Icon::Exclamation);
        focus->setFocus();
    };
    if (!req.date.isValid())
        return refuse(QStringLiteral("Enter the credit note's date"), date_);
    // An empty list is also what "All" sends, so without this check a field holding only commas
    // would credit the whole invoice.
    if (some_->isChecked() && req.lines.isEmpty())
        return refuse(QStringLiteral("Enter the codes of the lines to credit"), lines_);
    req.today = today(ctx);
    store::Database db = ctx.dataset->open();
    // The first try carries no permissions, so the store reports whatever needs asking.
    store::CreditResult r = store::makeCreditNote(db, req);
    if (r.outcome == store::CreditOutcome::BeforeInvoice) {
        // Asked with the data set closed: no statement stays open while the user reads.
        db.close();
        if (!ctx.messages.yes(earlyQuestion(QStringLiteral("The credit note"), req.date,
                                            r.invoiceDate, ctx.g.dateOrder),
                              kEarlyTitle))
            return date_->setFocus();
        req.earlyAllowed = true;
        db = ctx.dataset->open();
        r = store::makeCreditNote(db, req);
    }
    // Without the unsettled figures there is nothing to put to the user, and the outcome goes on
    // to the switch.
    if (r.outcome == store::CreditOutcome::NeedsReading && r.unsettled) {
        // It is credited at what it owes, which its reading decides; stored
        // with the note, so cancelling here stores nothing.
        db.close();
        // The screen is opened through the function passed in, so askVatReading needs to know
        // nothing of this one.
        req.reading = askVatReading(
            [this](const screen::VatReading::Args& a) { return openScreen<screen::VatReading>(a); },
            invoice_, *r.unsettled);
        if (!req.reading)
            return all_->setFocus();
        // The figures the user answered on go back with the answer. They have to be copied here,
        // since the next call overwrites `r`.
        req.shown = r.unsettled;
        db = ctx.dataset->open();
        r = store::makeCreditNote(db, req);
    }
    // With a credit of 120.00 and 50.00 outstanding, the question names 70.00 as owed back to the
    // client.
    if (r.outcome == store::CreditOutcome::Overcredits) {
        // As an overpayment is: the client is then owed the difference back.
        db.close();
        if (!ctx.messages.yes(
                QStringLiteral("The credit of %1 is more than the %2 outstanding on this invoice, "
                               "which has been paid.\nMake the credit note, so that %3 is owed "
                               "back to the client?")
                    .arg(money(r.gross), money(r.outstanding), money(r.gross - r.outstanding)),
                QStringLiteral("Credit After Payment"))) {
            all_->setFocus();
            return;
        }
        req.overcreditAllowed = true;
        db = ctx.dataset->open();
        r = store::makeCreditNote(db, req);
    }
    // Each question above that is answered with yes opens the data set again, so it is open on
    // every way to this point. It is closed before any message appears and before printCreditNote
    // opens its own.
    db.close();
    // There is no default: an outcome added to the enum needs its own case, or a press of the
    // button would end without a word.
    switch (r.outcome) {
    case store::CreditOutcome::AfterToday:
        return refuse(QStringLiteral("A credit note cannot be dated after today"), date_);
    case store::CreditOutcome::BeforeFirstYear:
        return refuse(QStringLiteral("Enter a date from %1 on").arg(store::kFirstEntryYear), date_);
    // Only a later try can bring this here, since the first one's BeforeInvoice was asked about
    // above.
    case store::CreditOutcome::BeforeInvoice:
        return refuse(QStringLiteral("The invoice's date has changed meanwhile; check the date"),
                      date_);
    // The number shown, printed and returned is the store's, as the field may have been left
    // empty. The preview comes before finish, which closes the screen with its result.
    case store::CreditOutcome::Made:
        ctx.messages.ok(QStringLiteral("Credit note %1 made: %2 credited")
                            .arg(shownNumber(r.number), money(r.gross)),
                        title, seams::Icon::Information);
        printCreditNote(ctx, r.number);
        finish(screen::CreditNote::Result{r.number});
        return;
    case store::CreditOutcome::InvoiceGone:
        ctx.messages.ok(QStringLiteral("Sorry - Invoice has vanished"), QStringLiteral("Error"),
                        seams::Icon::Exclamation);
        reject();
        return;
    case store::CreditOutcome::IsCreditNote:
        return refuse(QStringLiteral("A credit note cannot be credited"), all_);
    case store::CreditOutcome::NumberTaken:
        return refuse(QStringLiteral("Invoice No. %1 already exists").arg(shownNumber(r.number)),
                      number_);
    case store::CreditOutcome::NoNumber:
        return refuse(QStringLiteral("Enter a number for the credit note"), number_);
    case store::CreditOutcome::NotOnInvoice:
        return refuse(
            QStringLiteral("Not lines of this invoice: %1").arg(r.lines.join(QStringLiteral(", "))),
            lines_);
    // No codes in the answer means the invoice as a whole. The focus goes to the codes when they
    // were what was asked for; the cast gives both branches of the choice one type.
    case store::CreditOutcome::AlreadyCredited:
        return refuse(
            r.lines.isEmpty()
                ? QStringLiteral("Every line of this invoice is credited already")
                : QStringLiteral("Credited already: %1").arg(r.lines.join(QStringLiteral(", "))),
            some_->isChecked() ? static_cast<QWidget*>(lines_) : all_);
    case store::CreditOutcome::NoLines:
        return refuse(QStringLiteral("No Invoice Details to credit"), all_);
    case store::CreditOutcome::NothingLeft:
        return refuse(QStringLiteral("This invoice is credited in full already"), all_);
    case store::CreditOutcome::Overcredits: // paid further meanwhile; asked again next time
        return refuse(QStringLiteral("The credit is more than is outstanding on this invoice"),
                      all_);
    case store::CreditOutcome::NeedsReading: // its reading was stored and cleared meanwhile
    case store::CreditOutcome::ChangedMeanwhile:
        return refuse(QStringLiteral("The invoice %1 was changed meanwhile; nothing was stored. "
                                     "Try again.")
                          .arg(shownNumber(invoice_)),
                      all_);
    }
}

} // namespace invoicing
