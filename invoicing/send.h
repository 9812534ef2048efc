#pragma once
// Sending an invoice to its client: "Print Invoice" (the layout INVOICE) from
// the register and from Invoice Details, and "E-Invoice..." (EINVOICE), the
// invoice as an EN 16931 file in the syntax the user picks.

#include "ui/shell/form.h"

class QRadioButton;

namespace invoicing {

// Previews the layout INVOICE of the invoice (as held); an invoice raised
// before its VAT was kept gets it stored first. A credit note previews as
// the layout CREDITNOTE.
void printInvoice(shell::Context& ctx, const QString& invoice);

class EInvoiceScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    EInvoiceScreen(shell::Context& ctx, const QString& invoice, QWidget* parent = nullptr);

private:
    void browse();
    void writeClicked();

    QString invoice_;
    QRadioButton* cii_ = nullptr;
    QRadioButton* ubl_ = nullptr;
    shell::ui::Field* file_ = nullptr;
};

} // namespace invoicing
