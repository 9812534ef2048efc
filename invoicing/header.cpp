/*
 * Enters the head of a new invoice or changes that of an existing one, with one form for both
 * uses. The constructor builds the widgets, fills the client list and then binds the fields to a
 * RecordForm, which is given the start values and calls back when a field is left and on saving.
 * The save callbacks return a refusal naming the field to correct, or nothing once the store has
 * taken the invoice. The number then goes through ctx.g.invoice to the screen's result, while
 * ctx.g.carrychg tells the later steps whether a total was typed here.
 */
#include "invoicing/header.h"

#include "ui/calendar/datefield.h"
#include "invoicing/common.h"
#include "kinds/invoicing/kinds.h"
#include "store/datasets/handle.h"
#include "store/domain/invoicing.h"
#include "store/domain/nextcode.h"
#include "store/domain/reference.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace invoicing {

namespace {

using shell::ui::RecordForm;
using shell::ui::Refusal;

// The keys that tie a field to its value: the bindings, the start row, the refusals and the save
// methods all use them, so a field goes by one key throughout.
const QString kCode = QStringLiteral("CODE");
const QString kDate = QStringLiteral("REFDATE");
const QString kClient = QStringLiteral("CLIENT");
const QString kActual = QStringLiteral("CHGACTUAL");
const QString kCalc = QStringLiteral("CHGCALC");
const QString kComments = QStringLiteral("COMMENTS");

} // namespace

// `value` means a different thing in each use: the client to start with when adding, the number of
// the invoice when editing.
InvoiceHeader::InvoiceHeader(shell::Context& context, Use use, const QString& value,
                             QWidget* parent)
    : Screen(
          context, use == Use::Add ? QStringLiteral("ADDINVOICE") : QStringLiteral("EDITINVOICE"),
          use == Use::Add ? QStringLiteral("Add Invoice") : QStringLiteral("Edit Invoice"), parent),
      use_(use), start_(value) {
    // The title bar gets no close button, which leaves the screen's own Quit button as the visible
    // way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The order matters: loadClients needs the combo that build makes, and bindForm writes the
    // start values last, replacing whatever the filled combo shows.
    build();
    loadClients();
    bindForm();
}

// Lays out both uses. The calendar button exists only when adding and the calculated charge only
// when editing, so code that touches either must keep to that case.
void InvoiceHeader::build() {
    const bool adding = use_ == Use::Add;
    auto* title = heading(adding ? QStringLiteral("Add Invoice") : QStringLiteral("Edit Invoice"));
    code_ = field(QStringLiteral("Code"), store::kCodeWidth, shell::ui::Field::Case::Upper, true);
    refDate_ = field(QStringLiteral("RefDate"), 10, shell::ui::Field::Case::AsTyped, true);
    client_ = new QComboBox(this);
    client_->setObjectName(QStringLiteral("Client"));
    client_->setEditable(true);
    // A code typed by hand stays in the edit line and is not added to the list of clients.
    client_->setInsertPolicy(QComboBox::NoInsert);
    auto* clientEdit = field(QStringLiteral("ClientEdit"), store::kPersonCodeWidth,
                             shell::ui::Field::Case::Upper, true);
    // The combo takes over this line, which gives typed codes the upper case and the width of a
    // client code.
    client_->setLineEdit(clientEdit);
    chgActual_ = field(QStringLiteral("ChgActual"), 10, shell::ui::Field::Case::AsTyped, true);
    chgActual_->setValidator(amountValidator(chgActual_));
    comments_ = new QPlainTextEdit(this);
    comments_->setObjectName(QStringLiteral("COMMENTS"));
    // Tab moves on to the Save button instead of putting a tab into the comment.
    comments_->setTabChangesFocus(true);
    save_ =
        button(QStringLiteral("Save"), adding ? QStringLiteral("&Save and Select W.I.P. Details")
                                              : QStringLiteral("&Save Invoice"));
    auto* quit = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));

    auto* grid = new QGridLayout;
    grid->addWidget(labelFor(QStringLiteral("Invoice No."), code_), 0, 0);
    grid->addWidget(code_, 0, 1);
    grid->addWidget(labelFor(QStringLiteral("Ref. Date"), refDate_), 1, 0);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(refDate_);
    QToolButton* calendarButton = nullptr;
    if (adding) {
        calendarButton = new QToolButton(this);
        calendarButton->setObjectName(QStringLiteral("PCALENDAR"));
        calendarButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        dateRow->addWidget(calendarButton);
        calendar::ui::attachCalendar(ctx, refDate_, calendarButton);
    }
    dateRow->addStretch();
    grid->addLayout(dateRow, 1, 1);
    grid->addWidget(labelFor(QStringLiteral("Client"), client_), 2, 0);
    grid->addWidget(client_, 2, 1);
    grid->addWidget(labelFor(QStringLiteral("Total Charge"), chgActual_), 3, 0);
    grid->addWidget(chgActual_, 3, 1);
    if (!adding) {
        chgCalc_ = field(QStringLiteral("ChgCalc"), 10);
        chgCalc_->setEnabled(false);
        grid->addWidget(labelFor(QStringLiteral("Calculated Charge"), chgCalc_), 4, 0);
        grid->addWidget(chgCalc_, 4, 1);
    }
    locked_ = new QLabel(this);
    locked_->setObjectName(QStringLiteral("Locked"));
    locked_->setWordWrap(true);
    // Shown by bindForm only when the invoice turns out to be locked.
    locked_->hide();
    grid->addWidget(locked_, 5, 0, 1, 2);
    grid->addWidget(labelFor(QStringLiteral("Comments / Notes:"), comments_), 6, 0, 1, 2);
    grid->addWidget(comments_, 7, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_);
    buttons->addStretch();
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    setTabOrder(code_, refDate_);
    // Carries the chain past the calendar button, which is missing when editing.
    QWidget* last = refDate_;
    if (calendarButton) {
        setTabOrder(refDate_, calendarButton);
        last = calendarButton;
    }
    setTabOrder(last, client_);
    setTabOrder(client_, chgActual_);
    setTabOrder(chgActual_, comments_);
    setTabOrder(comments_, save_);
    setTabOrder(save_, quit);

    if (adding) {
        // Cleared first, so that a total typed for an earlier invoice does not count for this one.
        // From then on each change sets it anew: "250.00" turns it on, while "0.00", an empty
        // field or an unreadable "1,5" turns it off.
        ctx.g.carrychg = false;
        // Every change, typed or not: an amount typed here is carried into
        // the wizard instead of the picked total.
        connect(chgActual_, &QLineEdit::textChanged, this,
                [this](const QString& t) { ctx.g.carrychg = amountOf(t).value_or(shell::Money()).cents() != 0;
                });
    } else {
        // The number is what saveEdit finds the invoice by, so it cannot be changed here.
        code_->setEnabled(false);
    }
}

// Fills the drop-down with codes and names side by side. The data set is open only for the length
// of this method; the model keeps its own copies of the texts.
void InvoiceHeader::loadClients() {
    const store::Database db = ctx.dataset->open();
    auto* model = new QStandardItemModel(0, 2, client_);
    for (const store::Client& c : store::invoiceClientChoices(db))
        model->appendRow(
            {new QStandardItem(c.code.trimmed()), new QStandardItem(c.name.trimmed())});
    // Two columns in the list; the value is the code.
    auto* view = new QTableView(client_);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    // The model goes in before the view, and the columns are sized after both, when the view has
    // rows to measure.
    client_->setModel(model);
    client_->setView(view);
    view->resizeColumnsToContents();
    view->setMinimumWidth(360);
    // Column 0 is the code, so picking a row puts the code in the edit line, not the name.
    client_->setModelColumn(0);
}

// Connects the widgets to the form, sets the rules for the use at hand and starts it. All
// bindings, checks and callbacks must be in place before begin, which hands the start values over.
void InvoiceHeader::bindForm() {
    form_ = new RecordForm(*this, ctx, RecordForm::Use::WholeScreen);
    form_->bind(kCode, code_);
    form_->bind(kDate, refDate_, RecordForm::Kind::Date);
    RecordForm::Binding client;
    client.focus = client_;
    // Read from the edit line, so typed and picked clients come out alike: " ab1 " gives "AB1".
    client.read = [this] {
        return shell::ui::FieldValue(client_->currentText().trimmed().toUpper());
    };
    // Sets the text without looking for it in the list, so an invoice whose client is no longer
    // offered still shows its code.
    client.write = [this](const shell::ui::FieldValue& v) {
        client_->setEditText(std::get<QString>(v).trimmed());
    };
    form_->bind(kClient, client);
    RecordForm::Binding actual;
    actual.focus = chgActual_;
    // A text that cannot be read comes out as zero here. The check on the amount below is what
    // keeps "1,5" from being saved as 0.00.
    actual.read = [this] {
        return shell::ui::FieldValue(amountOf(chgActual_->text()).value_or(shell::Money()));
    };
    actual.write = [this](const shell::ui::FieldValue& v) {
        chgActual_->setText(std::get<shell::Money>(v).toString());
    };
    form_->bind(kActual, actual);
    form_->bind(kComments, comments_);
    form_->require([this](const RecordForm&) { return amountOf(chgActual_->text()).has_value(); },
                   Refusal(amountRefusedText(), kActual, QStringLiteral("Total Charge")));
    form_->setButtons(save_);

    shell::ui::RecordValues row;
    // A new invoice starts with today's date, the client handed in and no amount. The checks on
    // leaving the number and the date belong to this use alone.
    if (use_ == Use::Add) {
        row = {{kCode, QString()},
               {kDate, ctx.clock.today()},
               {kClient, start_},
               {kActual, shell::Money()},
               {kComments, QString()}};
        form_->onLeaving(kCode, [this](RecordForm& f) { codeLeft(f); });
        form_->onLeaving(kDate, [this](RecordForm& f) { dateLeft(f); });
        // A date the user answered No to blocks saving until dateLeft has accepted another.
        form_->require([this](const RecordForm&) { return !dateRefused_; },
                       Refusal(QString(), kDate));
        form_->onSave([this](const RecordForm& f) { return saveAdd(f); });
    } else {
        const store::Database db = ctx.dataset->open();
        // When the invoice is gone already, the form still opens, with its number and empty
        // values; saveEdit then reports that it has vanished.
        const auto invoice = store::findInvoice(db, start_);
        row = {{kCode, invoice ? invoice->code : start_},
               {kDate, invoice ? invoice->date : QDate()},
               {kClient, invoice ? invoice->client.trimmed() : QString()},
               {kActual, invoice ? invoice->actual : shell::Money()},
               {kComments, invoice ? invoice->comments : QString()}};
        if (invoice)
            chgCalc_->setText(invoice->calculated.toString());
        // Read once, for what the form lets the user change. A payment or credit that arrives
        // later is caught by editInvoice on saving.
        lock_ = store::invoiceLock(db, start_);
        form_->onSave([this](const RecordForm& f) { return saveEdit(f); });
    }
    // Runs after a save callback has returned no refusal, by which time that callback has put the
    // number in ctx.g.invoice.
    form_->onSaved([this] {
        if (use_ == Use::Add)
            finish(screen::AddInvoice::Result{ctx.g.invoice});
        else
            finish(screen::EditInvoice::Result{ctx.g.invoice});
    });
    form_->begin(row);
    // The fields are disabled but stay bound, so saveEdit still sends their values along with the
    // new comment.
    if (lock_ != store::InvoiceLock::None) {
        // What payments and credit notes were made against stays; the
        // comments can still be changed.
        for (QWidget* w : {static_cast<QWidget*>(refDate_), static_cast<QWidget*>(client_),
                           static_cast<QWidget*>(chgActual_)})
            w->setEnabled(false);
        locked_->setText(lockedText(lock_));
        locked_->setAccessibleName(locked_->text());
        locked_->show();
        // The usual first field is disabled in this case and could not take the focus.
        form_->setFirstField(kComments);
        comments_->setFocus();
        return;
    }
    form_->setFirstField(use_ == Use::Add ? kCode : kDate);
    (use_ == Use::Add ? static_cast<QWidget*>(code_) : refDate_)->setFocus();
}

// Rewrites the number in place, so the user sees the form it will be saved in. saveAdd converts it
// again and does not depend on this having run.
void InvoiceHeader::codeLeft(RecordForm& f) {
    f.set(kCode, store::invoiceNumber(f.text(kCode)));
}

// Asks about dates unusual for an invoice, without forbidding them. A No is remembered in
// dateRefused_, which bindForm's check looks at before saving.
void InvoiceHeader::dateLeft(RecordForm& f) {
    const store::InvoiceDateQuestion q =
        store::invoiceDateQuestion(f.date(kDate), ctx.clock.today());
    // Cleared before the early return, so that changing a refused date to an ordinary one lets the
    // invoice be saved.
    dateRefused_ = false;
    if (q == store::InvoiceDateQuestion::None)
        return;
    const QString text =
        q == store::InvoiceDateQuestion::FarAhead
            ? QStringLiteral("The date you have entered is more than Four Weeks in the Future, "
                             "which is not normal for invoicing.")
            : QStringLiteral("The date you have entered more than Six Weeks ago, which is not "
                             "normal for invoicing.");
    if (ctx.messages.yes(text + shell::crlf + shell::crlf + QStringLiteral("DO YOU STILL WANT TO ADD THE ENTRY"),
                         QStringLiteral("Are You Sure"), seams::Icon::Exclamation))
        return;
    dateRefused_ = true;
    refDate_->setFocus();
}

// Returns the first thing wrong, for the form to show with its field, or nothing once the invoice
// is stored. The order of the checks decides which message the user sees first.
std::optional<Refusal> InvoiceHeader::saveAdd(const RecordForm& f) {
    const QString code = store::invoiceNumber(f.text(kCode));
    store::Database db = ctx.dataset->open();
    // Used twice: for a number found before the save, and for one that addInvoice itself finds
    // taken.
    const Refusal taken(QStringLiteral("Sorry - Invoice Already exists"), kCode);
    // A taken number is refused before anything else is looked at.
    if (store::findInvoice(db, code))
        return taken;
    const Refusal noNumber(QStringLiteral("You Must Complete the Invoice No."), kCode,
                           QStringLiteral("Complete Invoice No."));
    const Refusal noDate(QStringLiteral("You Must Complete the Ref. Date"), kDate,
                         QStringLiteral("Complete Date"));
    const bool numberMissing = store::isNoInvoiceNumber(code);
    const bool dateMissing = !f.date(kDate).isValid();
    // A refusal carries a single message, so the one about the number is shown here and the one
    // about the date is returned, which leaves the user at the date.
    if (numberMissing && dateMissing) {
        // Both are told, one after the other.
        ctx.messages.ok(noNumber.text, noNumber.title, seams::Icon::Exclamation);
        return noDate;
    }
    if (numberMissing)
        return noNumber;
    if (dateMissing)
        return noDate;
    if (f.text(kClient).isEmpty())
        return Refusal(QStringLiteral("You Must Complete the Client Ref."), kClient,
                       QStringLiteral("Complete Client"));
    const shell::Money actual = f.money(kActual);
    if (store::addInvoice(db, {code, f.date(kDate), f.text(kClient), actual, f.text(kComments)}) ==
        store::InvoiceSaveOutcome::AlreadyExists)
        return taken; // saved at another workstation meanwhile
    // Only ever turns the flag on; for a zero amount it stays as the field's last change left it.
    if (actual.cents() != 0)
        ctx.g.carrychg = true;
    ctx.g.invoice = code;
    return std::nullopt;
}

// Works as saveAdd does, but the invoice must exist, and unusual dates are not asked about.
std::optional<Refusal> InvoiceHeader::saveEdit(const RecordForm& f) {
    const QString code = store::invoiceNumber(f.text(kCode));
    store::Database db = ctx.dataset->open();
    const Refusal gone(QStringLiteral("Sorry - Invoice has vanished"));
    if (!store::findInvoice(db, code))
        return gone;
    if (!f.date(kDate).isValid())
        return Refusal(QStringLiteral("You Must Complete the Ref. Date"), kDate,
                       QStringLiteral("Complete Date"));
    if (f.text(kClient).isEmpty())
        return Refusal(QStringLiteral("You Must Complete the Client Ref."), kClient,
                       QStringLiteral("Complete Client"));
    switch (store::editInvoice(
        db, {code, f.date(kDate), f.text(kClient), f.money(kActual), f.text(kComments)})) {
    case store::InvoiceSaveOutcome::Gone:
        return gone;
    case store::InvoiceSaveOutcome::Kept: // paid or credited at another workstation meanwhile
        // The lock is read again, because the one found when the form opened is out of date; the
        // new one picks the text that explains the refusal.
        return Refusal(lockedText(store::invoiceLock(db, code)), kActual,
                       QStringLiteral("Edit Invoice"));
    default:
        break;
    }
    ctx.g.invoice = code;
    return std::nullopt;
}

// Used both when the form opens and when a save is turned down, so the user reads the same reason
// either way. Credited leaves the switch for the last text, which also gives the function a result
// for every value.
QString InvoiceHeader::lockedText(store::InvoiceLock lock) {
    switch (lock) {
    case store::InvoiceLock::CreditNote:
        return QStringLiteral("This is a credit note: its amounts come from the lines it credits, "
                              "and its client and date stay as they are. Only its comments can be "
                              "changed.");
    case store::InvoiceLock::Paid:
        return QStringLiteral("Payments have been received against this invoice: its Total "
                              "Charge, client and date stay as they are. Only its comments can be "
                              "changed.");
    case store::InvoiceLock::Credited:
    case store::InvoiceLock::None:
        break;
    }
    return QStringLiteral("Credit notes have been made against this invoice: its Total Charge, "
                          "client and date stay as they are. Only its comments can be changed.");
}

void InvoiceHeader::closeClicked() {
    // Emptied before closing, so that a number left from an earlier invoice is not taken for one
    // entered here.
    ctx.g.invoice.clear();
    reject();
}

} // namespace invoicing
