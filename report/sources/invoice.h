#pragma once
// The invoice a firm sends its client: one producer for the printed layout
// INVOICE and for the e-invoice, so both say the same.

#include "einvoice/invoice.h"
#include "report/layout/data.h"
#include "report/sources/request.h"
#include "store/engine/database.h"

#include <optional>

namespace report::sources {

// The invoice as it is sent: the firm, the client, the lines in line-code
// order (the activity's description, the employee's name) and the amounts
// stored with it. An invoice raised before amounts were kept gets the
// client's treatment in force stored first, so every later copy agrees.
// nullopt when there is no such invoice.
std::optional<einvoice::Invoice> invoiceToSend(store::Database& db, const QString& number);
// The seller (the firm's details), the buyer (the client's), the bank and the
// terms, as an invoice to that client carries them.
void fillParties(const store::Database& db, const QString& client, einvoice::Invoice& inv);
// The same without writing: nullopt also when no amounts are stored yet.
std::optional<einvoice::Invoice> storedInvoiceToSend(const store::Database& db,
                                                     const QString& number);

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
// The same read from the data set (nullopt: no such invoice).
std::optional<report::Data> invoice(store::Database& db, const QString& number,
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
