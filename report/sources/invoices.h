#pragma once
// The invoice layouts: INVOICEDETLS and CLNTINVD print one invoice's lines.

#include "report/sources/request.h"

namespace report::sources {

// The first line of a comment, cut to `width` characters when width > 0.
QString firstLine(const QString& comments, int width = 0);

// INVOICEDETLS and CLNTINVD: the opener's snapshot TMPINVD of the request's
// invoice, in line-code order. Values: invoice, client, chgtotal (as the opener
// fixed it: the lines' charges for INVOICEDETLS, the actual charges of the
// client's invoices for CLNTINVD), client.name, client.address, invoice.date,
// invoice.actual, invoice.difference (actual less the lines' charges).
Data invoiceDetails(const store::Database& db, const Request& r);

} // namespace report::sources
