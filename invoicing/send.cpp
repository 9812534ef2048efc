/*
 * Sends a held invoice out, as a printed layout or as an XML e-invoice, and settles how the amount
 * billed on an older invoice splits into net, VAT and gross. Both ways look for an unsettled VAT
 * first; askVatReading then puts the question through an opener, VatReadingScreen returns the
 * choice and storeReading records it. No database is held open during that question, so the
 * invoice is read again afterwards and may have changed or gone. Printing stores the reading
 * before it builds its data, the e-invoice after its checks have passed and its file is open.
 */
#include "invoicing/send.h"

#include "einvoice/write.h"
#include "invoicing/common.h"
#include "invoicing/getpaid.h"
#include "kinds/invoicing/kinds.h"
#include "platform/os/output.h"
#include "report/layout/run.h"
#include "report/sources/invoice.h"
#include "store/datasets/handle.h"
#include "store/domain/payments.h"
#include "store/domain/project.h"
#include "store/domain/billing.h"
#include "store/domain/export.h"
#include "store/domain/invoicing.h"
#include "store/domain/settings.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

namespace invoicing {

namespace {

const QString kTitle = QStringLiteral("E-Invoice");

screen::VatReading::Amounts shown(const store::InvoiceAmounts& a) {
    return {a.net, a.vat, a.gross};
}

// Stores the reading; false, said so, when the invoice changed meanwhile.
bool storeReading(shell::Context& ctx, store::Database& db, const QString& invoice,
                  const store::UnsettledVat& u, store::VatReading reading, const QString& title) {
    // The values in u were read before the user was asked, not afresh, so the store is given the
    // state on which the answer was based.
    if (store::settleAmounts(db, invoice, u, reading))
        return true;
    ctx.messages.ok(QStringLiteral("The invoice %1 was changed meanwhile; "
                                   "nothing was stored. Try again.")
                        .arg(shownNumber(invoice)),
                    title, seams::Icon::Exclamation);
    return false;
}

} // namespace

std::optional<store::VatReading> askVatReading(const VatReadingOpener& open,
                                               const QString& invoice,
                                               const store::UnsettledVat& u) {
    // Where there is nothing to ask, the opener is never called and the reading is Outside.
    // Callers still get a value and go on to store it, as with an answer.
    if (!u.asks)
        return store::VatReading::Outside;
    // All three splits go along with the question, so the screen can show the figures of a choice
    // without a database of its own.
    const auto given = open({store::invoiceNumber(invoice), u.asNet.currency, u.billed,
                             shown(u.asNet), shown(u.asGross), shown(u.outside)});
    // An empty result means cancelled and is passed on as such. It must not become Outside, which
    // callers would store.
    if (!given)
        return std::nullopt;
    switch (given->reading) {
    case screen::VatReading::Reading::Net:
        return store::VatReading::Net;
    case screen::VatReading::Reading::Gross:
        return store::VatReading::Gross;
    case screen::VatReading::Reading::Outside:
        break;
    }
    return store::VatReading::Outside;
}

// The checks run in a fixed order: items missing for printing, then credit notes, then unsettled
// VAT. An invoice that cannot be printed is refused before the user is asked anything, and nothing
// is stored for it.
void printInvoice(shell::Context& ctx, const QString& invoice) {
    const QString title = QStringLiteral("Print Invoice");
    store::Database db = ctx.dataset->open();
    if (const QStringList missing = report::sources::missingToPrint(db, invoice); !missing.isEmpty()) {
        db.close();
        ctx.messages.ok(QStringLiteral("The invoice %1 cannot be printed:\r\n\r\n%2")
                            .arg(invoice.trimmed(), missing.join(shell::crlf)),
                        title, seams::Icon::Exclamation);
        return;
    }
    // A credit note is recognised by the invoice it credits. It leaves here for its own layout,
    // before the VAT question, so that question is not put for it on this path.
    if (const auto owed = store::owedOn(db, invoice); owed && !owed->creditOf.isEmpty()) {
        db.close();
        printCreditNote(ctx, invoice);
        return;
    }
    if (const auto unsettled = store::unsettledVat(db, invoice)) {
        db.close(); // nothing held open while the user answers
        const auto reading = askVatReading(
            [&ctx](const screen::VatReading::Args& a) {
                // Without a screen registry the opener gives nullopt, which counts as a cancelled
                // question: nothing is stored and nothing is printed.
                return ctx.screens ? ctx.screens->open<screen::VatReading>(a) : std::nullopt;
            },
            invoice, *unsettled);
        if (!reading)
            return;
        // Opened again because the handle was closed for the question. If the invoice changed in
        // between, storeReading says so and printing stops here.
        db = ctx.dataset->open();
        if (!storeReading(ctx, db, invoice, *unsettled, *reading, title))
            return;
    }
    // Built after the reading is stored, so the data is read from the invoice with its VAT already
    // settled.
    auto data =
        report::sources::invoice(db, invoice, {store::readSettings(db).dateOrder});
    // The invoice can be deleted after the checks above, above all while the question is open, so
    // its absence is handled here as well.
    if (!data) {
        ctx.messages.ok(QStringLiteral("Sorry - Invoice has vanished"), QStringLiteral("Error"),
                        seams::Icon::Exclamation);
        return;
    }
    // The letterhead comes from the first project. With no project the invoice is still printed,
    // without these values.
    if (const auto p = store::firstProject(db))
        report::sources::letterhead(*data, {p->number.trimmed(), p->title.trimmed(), p->logo});
    // The data now holds what the report needs, so the database is closed before the report runs.
    db.close();
    report::run(ctx, QStringLiteral("INVOICE"), std::move(*data));
}

// No reading is checked at the start, so the user has to choose one: Confirm stays disabled and
// the figures stay blank until then. The arguments are copied into args_, because chosen() points
// into them later.
VatReadingScreen::VatReadingScreen(shell::Context& context, const screen::VatReading::Args& args,
                                   QWidget* parent)
    : Screen(context, screen::VatReading::name(), QStringLiteral("VAT of an Older Invoice"),
             parent),
      args_(args) {
    const QString number = shownNumber(args.invoice);
    auto* why = new QLabel(
        QStringLiteral("Invoice %1 was raised before its VAT was recorded. It bills %2 %3. "
                       "Say once how that amount is to be read; it is stored with the invoice "
                       "when it is sent or credited, and not if that is cancelled or refused.")
            .arg(number, args.currency, args.billed.grouped()),
        this);
    why->setObjectName(QStringLiteral("Why"));
    why->setWordWrap(true);

    auto* reading = new QGroupBox(QStringLiteral("The amount billed is"), this);
    reading->setObjectName(QStringLiteral("Reading"));
    net_ = new QRadioButton(QStringLiteral("the &net, VAT added"), reading);
    net_->setObjectName(QStringLiteral("Net"));
    gross_ = new QRadioButton(QStringLiteral("the &gross, VAT included"), reading);
    gross_->setObjectName(QStringLiteral("Gross"));
    outside_ = new QRadioButton(QStringLiteral("&outside VAT"), reading);
    outside_->setObjectName(QStringLiteral("Outside"));
    auto* group = new QButtonGroup(this);
    auto* readingLayout = new QVBoxLayout(reading);
    for (QRadioButton* b : {net_, gross_, outside_}) {
        group->addButton(b);
        readingLayout->addWidget(b);
        // Changing the choice toggles two buttons, the old one off and the new one on. Reacting to
        // the one going on updates the figures once for each change, when the new button is
        // already checked.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                chosen();
        });
    }

    auto* figures = new QGridLayout;
    int row = 0;
    // Pairs each caption with the address of the member it fills, so one loop creates the three
    // labels and sets the pointers that chosen() uses. The minimum width leaves room for a
    // ten-digit amount with its currency, so the column does not jump when blank labels are
    // filled.
    for (auto [label, shownAt, name] :
         {std::tuple{QStringLiteral("Net:"), &netShown_, QStringLiteral("NetAmount")},
          std::tuple{QStringLiteral("VAT:"), &vatShown_, QStringLiteral("VatAmount")},
          std::tuple{QStringLiteral("Gross:"), &grossShown_, QStringLiteral("GrossAmount")}}) {
        *shownAt = new QLabel(this);
        (*shownAt)->setObjectName(name);
        (*shownAt)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*shownAt)->setMinimumWidth(fontMetrics().horizontalAdvance(
            QStringLiteral("%1 9,999,999,999.99").arg(args.currency)));
        figures->addWidget(labelFor(label, *shownAt), row, 0);
        figures->addWidget(*shownAt, row++, 1);
    }
    figures->setColumnStretch(2, 1);

    confirm_ = button(QStringLiteral("Confirm"), QStringLiteral("&Confirm"));
    confirm_->setDefault(true);
    confirm_->setEnabled(false); // until a reading is chosen
    QToolButton* quit = closeButton(QStringLiteral("Quit"), QStringLiteral("Cancel"));
    connect(confirm_, &QPushButton::clicked, this, [this] { confirmClicked(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("VAT of Invoice %1").arg(number)));
    layout->addWidget(why);
    layout->addWidget(reading);
    layout->addLayout(figures);
    layout->addStretch(1);
    layout->addLayout(buttonRow({confirm_}, quit));
    setTabChain({net_, gross_, outside_, confirm_, quit});
    // Sets the blank state through the same code as a later choice. It has to come last, since it
    // uses the buttons, the three labels and confirm_.
    chosen();
}

// Picks the amounts of the checked button, or null when none is checked; null both disables
// Confirm and clears the figures, so the two cannot disagree.
void VatReadingScreen::chosen() {
    const screen::VatReading::Amounts* a = net_->isChecked()     ? &args_.asNet
                                           : gross_->isChecked() ? &args_.asGross
                                           : outside_->isChecked() ? &args_.outside
                                                                   : nullptr;
    confirm_->setEnabled(a != nullptr);
    auto show = [this](QLabel* l, const QString& caption, const shell::Money* m) {
        const QString value =
            m ? QStringLiteral("%1 %2").arg(args_.currency, m->grouped()) : QString();
        l->setText(value);
        // The accessible name carries caption and value together, such as "VAT EUR 20.00", as the
        // label's own text lacks the caption. While blank it is the caption alone.
        l->setAccessibleName(value.isEmpty() ? caption : caption + QLatin1Char(' ') + value);
    };
    show(netShown_, QStringLiteral("Net"), a ? &a->net : nullptr);
    show(vatShown_, QStringLiteral("VAT"), a ? &a->vat : nullptr);
    show(grossShown_, QStringLiteral("Gross"), a ? &a->gross : nullptr);
}

// Finishes with the reading alone; the amounts are not returned, and the caller works them out
// from its own UnsettledVat. With nothing checked it does nothing and the screen stays open.
void VatReadingScreen::confirmClicked() {
    using R = screen::VatReading::Reading;
    if (net_->isChecked())
        finish(screen::VatReading::Result{R::Net});
    else if (gross_->isChecked())
        finish(screen::VatReading::Result{R::Gross});
    else if (outside_->isChecked())
        finish(screen::VatReading::Result{R::Outside});
}

EInvoiceScreen::EInvoiceScreen(shell::Context& context, const QString& invoice, QWidget* parent)
    : Screen(context, screen::EInvoice::name(), kTitle, parent), invoice_(invoice) {
    auto* syntax = new QGroupBox(QStringLiteral("Format"), this);
    syntax->setObjectName(QStringLiteral("Syntax"));
    auto* group = new QButtonGroup(this);
    auto* syntaxLayout = new QVBoxLayout(syntax);
    // The client's usual format first, checked; the others in their order.
    QString usual;
    {
        // The inner block closes this database before the screen is built further. If the invoice
        // or its client is not found, usual stays empty and the choices keep their own order.
        const store::Database db = ctx.dataset->open();
        if (const auto header = store::findInvoiceHeader(db, invoice))
            if (const auto client = store::clientDetails(db, header->client))
                usual = client->einvoiceFormat;
    }
    struct Choice {
        einvoice::Format format;
        const char* name;
        const char* label;
    };
    const Choice choices[] = {
        {einvoice::Format::Cii, "Cii", "EN 16931, UN/CEFACT &CII (Cross Industry Invoice)"},
        {einvoice::Format::Ubl, "Ubl", "EN 16931, &UBL 2.1"},
        {einvoice::Format::Peppol, "Peppol", "&Peppol BIS Billing 3 (UBL)"},
        {einvoice::Format::XRechnungUbl, "XRechnungUbl", "&XRechnung 3.0 (UBL)"},
        {einvoice::Format::XRechnungCii, "XRechnungCii", "XRechnung 3.0 (CI&I)"},
    };
    // Two orders are kept: formats_ follows the table, while shown puts the client's usual format
    // in front. If that is Peppol, shown runs Peppol, Cii, Ubl, XRechnungUbl, XRechnungCii. Layout
    // and tab order use shown, so the keyboard follows what is seen.
    QList<QRadioButton*> shown;
    for (const Choice& c : choices) {
        auto* b = new QRadioButton(QLatin1String(c.label), syntax);
        b->setObjectName(QLatin1String(c.name));
        // The format travels with its button as a name, which writeClicked() turns back into the
        // enum. The same name is compared with the client's usual format below.
        b->setProperty("format", einvoice::formatName(c.format));
        group->addButton(b);
        formats_ << b;
        if (einvoice::formatName(c.format) == usual)
            shown.prepend(b);
        else
            shown << b;
    }
    for (QRadioButton* b : shown)
        syntaxLayout->addWidget(b);
    // With no usual format, or one that matches no button, this checks Cii, the first in the
    // table. One format is thus checked from the start.
    shown.first()->setChecked(true);

    orderRef_ = field(QStringLiteral("OrderRef"), 40);

    file_ = field(QStringLiteral("File"), 250);
    file_->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    // A suggested path in the home folder; invoice 123, for instance, gives invoice-123.xml. The
    // user may type over it or browse.
    file_->setText(QDir(QDir::homePath())
                       .filePath(QStringLiteral("invoice-%1.xml").arg(shownNumber(invoice))));
    QPushButton* browse = button(QStringLiteral("Browse"), QStringLiteral("&Browse..."));
    QPushButton* write = button(QStringLiteral("Write"), QStringLiteral("&Write E-Invoice"));
    write->setDefault(true);
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });
    connect(write, &QPushButton::clicked, this, [this] { writeClicked(); });

    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(labelFor(QStringLiteral("&Order Reference (if the client gave one)"), orderRef_));
    orderRow->addWidget(orderRef_, 1);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(labelFor(QStringLiteral("&File"), file_));
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(write);
    buttons->addStretch(1);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("E-Invoice for Invoice %1").arg(shownNumber(invoice))));
    layout->addWidget(syntax);
    layout->addLayout(orderRow);
    layout->addLayout(fileRow);
    layout->addStretch(1);
    layout->addLayout(buttons);
    for (qsizetype i = 1; i < shown.size(); ++i)
        setTabOrder(shown.at(i - 1), shown.at(i));
    setTabOrder(shown.last(), orderRef_);
    setTabOrder(orderRef_, file_);
    setTabOrder(file_, browse);
    setTabOrder(browse, write);
}

void EInvoiceScreen::browse() {
    seams::FileChoice choice;
    choice.title = QStringLiteral("Save E-Invoice");
    choice.startFolder = QFileInfo(file_->text()).absolutePath();
    choice.extensions = {QStringLiteral("XML")};
    choice.fileLabel = QStringLiteral("File name");
    choice.acceptLabel = QStringLiteral("Save");
    choice.save = true;
    // An empty answer means that no file was chosen, and the path already in the field is kept.
    const QString chosen = ctx.choosers.chooseFile(choice);
    if (!chosen.isEmpty())
        file_->setText(chosen);
    file_->setFocus();
}

// Each refusal or cancelled question returns with the screen still open, so the user can correct
// the entry and try again. Only a committed file reaches finish().
void EInvoiceScreen::writeClicked() {
    const QString path = file_->text().trimmed();
    const QFileInfo info(path);
    // Never renamed over a device, a pipe, a folder or a data set's container.
    if (path.isEmpty() || (info.exists() && !info.isFile()) || info.isSymLink() ||
        info.suffix().compare(QLatin1String("DBC"), Qt::CaseInsensitive) == 0) {
        ctx.messages.ok(QStringLiteral("Choose a file to write the e-invoice to"), kTitle,
                        seams::Icon::Exclamation);
        file_->setFocus();
        return;
    }
    // The amounts stored, or those the user reads an older invoice's amount
    // billed as; stored once every check has passed and the file is open.
    std::optional<store::UnsettledVat> unsettled;
    std::optional<store::VatReading> reading;
    std::optional<store::InvoiceAmounts> amounts;
    {
        // The block closes the database before the question below. Stored amounts are looked up
        // only when no reading is outstanding, so amounts come from one source or the other.
        store::Database db = ctx.dataset->open();
        unsettled = store::unsettledVat(db, invoice_);
        if (!unsettled)
            amounts = store::storedAmounts(db, invoice_);
    }
    if (unsettled) {
        reading = askVatReading([this](const screen::VatReading::Args& a) {
            return openScreen<screen::VatReading>(a);
        }, invoice_, *unsettled);
        if (!reading)
            return;
        // Works out the amounts in memory, without storing them. The checks below therefore see
        // the figures the chosen reading gives while the invoice itself is still unchanged.
        amounts = unsettled->read(*reading);
    }
    store::Database db = ctx.dataset->open();
    std::optional<einvoice::Invoice> invoice;
    // Without amounts the invoice is not built, so a lack of stored amounts and an invoice deleted
    // meanwhile end in the same message.
    if (amounts)
        invoice = report::sources::invoiceWith(db, invoice_, *amounts);
    if (!invoice) {
        ctx.messages.ok(QStringLiteral("Sorry - Invoice has vanished"), QStringLiteral("Error"),
                        seams::Icon::Exclamation);
        return;
    }
    einvoice::Format format = einvoice::Format::Cii;
    for (const QRadioButton* b : formats_)
        if (b->isChecked())
            einvoice::formatNamed(b->property("format").toString(), &format);
    // The order reference has to be set before the check for missing items, which looks at the
    // finished invoice against the rules of the chosen format.
    invoice->orderReference = orderRef_->text().trimmed();
    const QStringList missing = einvoice::missingItems(*invoice, format);
    if (!missing.isEmpty()) {
        db.close();
        ctx.messages.ok(QStringLiteral("The invoice %1 cannot be sent as an e-invoice:\r\n\r\n%2")
                            .arg(invoice->number, missing.join(shell::crlf)),
                        kTitle, seams::Icon::Exclamation);
        return;
    }
    // The order matters: the file is opened first, so a path that cannot be written leaves the
    // reading unstored. If storing is then refused, the method returns before anything is written
    // or committed.
    platform::OutputFile out(path);
    bool written = out.open();
    if (written && unsettled && !storeReading(ctx, db, invoice_, *unsettled, *reading, kTitle))
        return;
    db.close();
    if (written) {
        einvoice::write(*invoice, format, out);
        // The result of the commit replaces that of the open, so a failure at either step leads to
        // the one message below, with the reason taken from out.
        written = out.commit();
    }
    if (!written) {
        ctx.messages.ok(QStringLiteral("The file cannot be written: %1").arg(out.why()), kTitle,
                        seams::Icon::Exclamation);
        return;
    }
    ctx.messages.ok(QStringLiteral("The e-invoice %1 was written to %2").arg(invoice->number, path),
                    kTitle, seams::Icon::Information);
    finish(seams::Done{});
}

} // namespace invoicing
