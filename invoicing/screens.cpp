/*
 * Ties the invoicing screen kinds to the widgets that show them. Registering builds no widget:
 * each entry is a factory that makes a new screen when it is called and hands it the arguments of
 * its kind. The factories hold the context by reference, so it must outlive their last use.
 */
#include "invoicing/screens.h"

#include "invoicing/getpaid.h"
#include "invoicing/header.h"
#include "invoicing/history.h"
#include "kinds/invoicing/kinds.h"
#include "invoicing/lines.h"
#include "invoicing/register.h"
#include "invoicing/send.h"
#include "invoicing/wizard.h"

namespace invoicing {

void registerInvoicingScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add<screen::Invoices>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<Register>(ctx); });
    // Adding and editing share InvoiceHeader, and the meaning of its third argument depends on the
    // Use: a client for Add, an invoice for Edit.
    screens.add<screen::AddInvoice>([&ctx](const screen::AddInvoice::Args& args) {
        return std::make_unique<InvoiceHeader>(ctx, InvoiceHeader::Use::Add, args.client);
    });
    screens.add<screen::EditInvoice>([&ctx](const screen::EditInvoice::Args& args) {
        return std::make_unique<InvoiceHeader>(ctx, InvoiceHeader::Use::Edit, args.invoice);
    });
    screens.add<screen::InvoiceWizard>([&ctx](const screen::InvoiceWizard::Args& args) {
        return std::make_unique<Wizard>(ctx, args);
    });
    screens.add<screen::InvoiceDetls>([&ctx](const screen::InvoiceDetls::Args& args) {
        return std::make_unique<LinesView>(ctx, LinesView::Use::Invoice, args.invoice, args.client);
    });
    screens.add<screen::EInvoice>([&ctx](const screen::EInvoice::Args& args) {
        return std::make_unique<EInvoiceScreen>(ctx, args.invoice);
    });
    screens.add<screen::VatReading>([&ctx](const screen::VatReading::Args& args) {
        return std::make_unique<VatReadingScreen>(ctx, args);
    });
    screens.add<screen::Payments>([&ctx](const screen::Payments::Args& args) {
        return std::make_unique<PaymentsScreen>(ctx, args.invoice);
    });
    screens.add<screen::CreditNote>([&ctx](const screen::CreditNote::Args& args) {
        return std::make_unique<CreditNoteScreen>(ctx, args.invoice);
    });
    screens.add<screen::ClntInv>([&ctx](const screen::ClntInv::Args& args) {
        return std::make_unique<History>(ctx, args.client, args.chgtotal);
    });
    // The same LinesView as for InvoiceDetls above, but the History use also passes chgtotal,
    // which the Invoice use does not.
    screens.add<screen::ClntInvD>([&ctx](const screen::ClntInvD::Args& args) {
        return std::make_unique<LinesView>(ctx, LinesView::Use::History, args.invoice, args.client,
                                           args.chgtotal);
    });
}

} // namespace invoicing
