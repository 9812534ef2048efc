#pragma once
// The invoice a firm sends its client: one producer for the printed layout
// INVOICE and for the e-invoice, so both say the same.

#include "einvoice/invoice.h"
#include "report/layout/data.h"
#include "report/sources/request.h"
#include "store/domain/billing.h"
#include "store/engine/database.h"

#include <optional>

namespace report::sources {

// The invoice as it is sent with `amounts` (stored with it, or about to be):
// the firm, the client, the lines in line-code order (the activity's
// description, the employee's name). nullopt when there is no such invoice.
std::optional<einvoice::Invoice> invoiceWith(const store::Database& db, const QString& number,
                                             const store::InvoiceAmounts& amounts);
// The seller (the firm's details), the buyer (the client's), the bank and the
// terms, as an invoice to that client carries them.
void fillParties(const store::Database& db, const QString& client, einvoice::Invoice& inv);
// The same with the amounts stored: nullopt also when none are stored yet (an
// invoice raised before its VAT was recorded, see store::unsettledVat).
std::optional<einvoice::Invoice> storedInvoiceToSend(const store::Database& db,
                                                     const QString& number);

// "net GBP 833.33, VAT GBP 166.67, gross GBP 1,000.00": what an invoice
// would owe with the amounts.
QString amountsText(const store::InvoiceAmounts& amounts);

// The amounts an invoice is sent with from the command line: those stored,
// or, for one raised before its VAT was recorded, those of the reading `vat`
// names ("net", "gross", "none"; empty when not given), which a VAT-registered
// firm's such invoice needs and no other takes. Nothing is stored here.
// Throws Refusal: usage for a name that is none of them.
struct VatToSend {
    store::InvoiceAmounts amounts;
    std::optional<store::UnsettledVat> unsettled; // set: to be stored once sent
    store::VatReading reading = store::VatReading::Net;
};
VatToSend vatToSend(const store::Database& db, const QString& number, const QString& vat);
// Stores what `vatToSend` gave, when it is to be stored; throws Refusal when
// the invoice changed meanwhile (nothing is written then).
void storeVatToSend(store::Database& db, const QString& number, const VatToSend& send);

struct InvoiceOptions {
    shell::DateOrder dateOrder = shell::DateOrder::DayFirst;
};

// The rows and values of the layout INVOICE: a row per line (CODE, REFDATE,
// ACTIVITY, EMPLOYEE, REFTIME, CHGRATE, CHGTOTAL) by activity, in line order
// within each (so a layout may group on ACTIVITY), then the adjustment as a
// line of its own when the amount billed differs from the lines, so that the
// printed totals add up; values firm.*, client.*, invoice.* (number, date,
// due, period, net, vat, gross, currency, vat.words, terms, bank).
report::Data invoiceReport(const einvoice::Invoice& invoice, const InvoiceOptions& options);
// The same read from the data set with its stored amounts (nullopt: no such
// invoice, or none stored).
std::optional<report::Data> invoice(const store::Database& db, const QString& number,
                                    const InvoiceOptions& options);
// The table of layouts' producer of INVOICE (its amounts settled before):
// the request's invoice with the project row.
Data invoiceToSendReport(const store::Database& db, const Request& r);
// The data set's project row over an invoice or credit note: its title left
// out where it is the firm's name, which the layout prints already.
void letterhead(report::Data& data, Project project);
// What an invoice of a VAT-registered firm cannot be printed without, each
// item with the screen that sets it; empty when it can be printed.
QStringList missingToPrint(const store::Database& db, const QString& number);

} // namespace report::sources
