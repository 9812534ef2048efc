#pragma once
// Sending an invoice to its client: "Print Invoice" (the layout INVOICE) from
// the register and from Invoice Details, and "E-Invoice..." (EINVOICE), the
// invoice as an EN 16931 file in the format the user picks (the client's
// usual one offered first).

#include "kinds/invoicing/kinds.h"
#include "store/domain/billing.h"
#include "ui/shell/form.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;

namespace invoicing {

// Previews the layout INVOICE of the invoice (as held). An invoice raised
// before its VAT was recorded gets it stored first, read as the user says
// (VATREADING); nothing is stored when it is refused or the user cancels. A
// credit note previews as the layout CREDITNOTE.
void printInvoice(shell::Context& ctx, const QString& invoice);

// How the user reads the amount billed of an invoice raised before its VAT
// was recorded, asked through VATREADING as `open` opens it; a firm not
// registered for VAT charges none, so nobody is asked. nullopt: cancelled.
using VatReadingOpener = std::function<std::optional<screen::VatReading::Result>(
    const screen::VatReading::Args&)>;
std::optional<store::VatReading> askVatReading(const VatReadingOpener& open,
                                               const QString& invoice,
                                               const store::UnsettledVat& u);

class EInvoiceScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    EInvoiceScreen(shell::Context& ctx, const QString& invoice, QWidget* parent = nullptr);

private:
    void browse();
    void writeClicked();

    QString invoice_;
    // One for each of einvoice::kFormats, in its order.
    QList<QRadioButton*> formats_;
    shell::ui::Field* orderRef_ = nullptr;
    shell::ui::Field* file_ = nullptr;
};

// VATREADING: the three readings of the amount billed, the net, VAT and
// gross of the one chosen shown, and Confirm, which gives it.
class VatReadingScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    VatReadingScreen(shell::Context& ctx, const screen::VatReading::Args& args,
                     QWidget* parent = nullptr);

private:
    void chosen();
    void confirmClicked();

    screen::VatReading::Args args_;
    QRadioButton* net_ = nullptr;
    QRadioButton* gross_ = nullptr;
    QRadioButton* outside_ = nullptr;
    QLabel* netShown_ = nullptr;
    QLabel* vatShown_ = nullptr;
    QLabel* grossShown_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

} // namespace invoicing
