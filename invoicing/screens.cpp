#include "invoicing/screens.h"

#include "invoicing/header.h"
#include "invoicing/kinds.h"

namespace invoicing {

void registerInvoicingScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add<screen::AddInvoice>([&ctx](const screen::AddInvoice::Args& args) {
        return std::make_unique<InvoiceHeader>(ctx, InvoiceHeader::Use::Add, args.client);
    });
    screens.add<screen::EditInvoice>([&ctx](const screen::EditInvoice::Args& args) {
        return std::make_unique<InvoiceHeader>(ctx, InvoiceHeader::Use::Edit, args.invoice);
    });
}

} // namespace invoicing
