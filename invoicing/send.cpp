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
#include "store/domain/settings.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace invoicing {

namespace {

const QString kTitle = QStringLiteral("E-Invoice");

} // namespace

void printInvoice(shell::Context& ctx, const QString& invoice) {
    store::Database db = ctx.dataset->open();
    if (const QStringList missing = report::sources::missingToPrint(db, invoice); !missing.isEmpty()) {
        db.close();
        ctx.messages.ok(QStringLiteral("The invoice %1 cannot be printed:\r\n\r\n%2")
                            .arg(invoice.trimmed(), missing.join(shell::crlf)),
                        QStringLiteral("Print Invoice"), seams::Icon::Exclamation);
        return;
    }
    if (const auto owed = store::owedOn(db, invoice); owed && !owed->creditOf.isEmpty()) {
        db.close();
        printCreditNote(ctx, invoice);
        return;
    }
    auto data =
        report::sources::invoice(db, invoice, {store::readSettings(db).dateOrder});
    if (!data) {
        ctx.messages.ok(QStringLiteral("Sorry - Invoice has vanished"), QStringLiteral("Error"),
                        seams::Icon::Exclamation);
        return;
    }
    if (const auto p = store::firstProject(db))
        report::sources::letterhead(*data, {p->number.trimmed(), p->title.trimmed(), p->logo});
    db.close();
    report::run(ctx, QStringLiteral("INVOICE"), std::move(*data));
}

EInvoiceScreen::EInvoiceScreen(shell::Context& context, const QString& invoice, QWidget* parent)
    : Screen(context, screen::EInvoice::name(), kTitle, parent), invoice_(invoice) {
    auto* syntax = new QGroupBox(QStringLiteral("Syntax"), this);
    syntax->setObjectName(QStringLiteral("Syntax"));
    cii_ = new QRadioButton(QStringLiteral("UN/CEFACT &CII (Cross Industry Invoice)"), syntax);
    cii_->setObjectName(QStringLiteral("Cii"));
    ubl_ = new QRadioButton(QStringLiteral("&UBL 2.1 Invoice"), syntax);
    ubl_->setObjectName(QStringLiteral("Ubl"));
    cii_->setChecked(true);
    auto* group = new QButtonGroup(this);
    group->addButton(cii_);
    group->addButton(ubl_);
    auto* syntaxLayout = new QVBoxLayout(syntax);
    syntaxLayout->addWidget(cii_);
    syntaxLayout->addWidget(ubl_);

    file_ = field(QStringLiteral("File"), 250);
    file_->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    file_->setText(QDir(QDir::homePath())
                       .filePath(QStringLiteral("invoice-%1.xml").arg(shownNumber(invoice))));
    QPushButton* browse = button(QStringLiteral("Browse"), QStringLiteral("&Browse..."));
    QPushButton* write = button(QStringLiteral("Write"), QStringLiteral("&Write E-Invoice"));
    write->setDefault(true);
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });
    connect(write, &QPushButton::clicked, this, [this] { writeClicked(); });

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
    layout->addLayout(fileRow);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setTabOrder(cii_, ubl_);
    setTabOrder(ubl_, file_);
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
    const QString chosen = ctx.choosers.chooseFile(choice);
    if (!chosen.isEmpty())
        file_->setText(chosen);
    file_->setFocus();
}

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
    std::optional<einvoice::Invoice> invoice;
    {
        store::Database db = ctx.dataset->open();
        invoice = report::sources::invoiceToSend(db, invoice_);
    }
    if (!invoice) {
        ctx.messages.ok(QStringLiteral("Sorry - Invoice has vanished"), QStringLiteral("Error"),
                        seams::Icon::Exclamation);
        return;
    }
    const QStringList missing = einvoice::missingItems(*invoice);
    if (!missing.isEmpty()) {
        ctx.messages.ok(QStringLiteral("The invoice %1 cannot be sent as an e-invoice:\r\n\r\n%2")
                            .arg(invoice->number, missing.join(shell::crlf)),
                        kTitle, seams::Icon::Exclamation);
        return;
    }
    platform::OutputFile out(path);
    bool written = out.open();
    if (written) {
        einvoice::write(*invoice, cii_->isChecked() ? einvoice::Syntax::Cii : einvoice::Syntax::Ubl,
                        out);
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
