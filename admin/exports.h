#pragma once
// quillon-admin export and report: the data set's lists as CSV or XLSX and
// its reports as PDF, without the program.

#include "admin/commands.h"

namespace admin {

// `args` without the command's own name.
int exportCommand(const QStringList& args, const Environment& env);
int reportCommand(const QStringList& args, const Environment& env);
int einvoiceCommand(const QStringList& args, const Environment& env);
int paymentCommand(const QStringList& args, const Environment& env);
int creditNoteCommand(const QStringList& args, const Environment& env);
int ratesCommand(const QStringList& args, const Environment& env);

// The lines the usage text gives these commands.
QString exportUsage();

} // namespace admin
