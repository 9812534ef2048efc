#pragma once
// The printed invoice and the client's invoice history: the lines snapshot
// TMPINVD as report rows, with the invoice, its client and the values in force.

#include "report/data.h"
#include "shell/globals.h"
#include "store/database.h"

namespace invoicing {

// Rows CODE, REFDATE, WORKER, ACTTYPE, COMMENTS (first line), REFTIME
// (minutes), CHGRATE, CHGTOTAL in line-code order; values `invoice`, `client`,
// `chgtotal` and client.name, client.address, invoice.date, invoice.actual,
// invoice.difference (billed less the lines' charges); the project row.
report::Data linesReport(const store::Database& db, const shell::Globals& g);

// The first line of a decoded comment, cut to `width` characters (0: whole).
QString firstLine(const QString& comments, int width = 0);

} // namespace invoicing
