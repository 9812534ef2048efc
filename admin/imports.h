#pragma once
// quillon-admin import-tables and import: the older program's tables into a
// new data set, and spreadsheets into the lists of a data set.

#include "admin/commands.h"

namespace admin {

// `args` without the command's own name.
int importTablesCommand(const QStringList& args, const Environment& env);
int importSheetCommand(const QStringList& args, const Environment& env);

// The lines the usage text gives these commands.
QString importUsage();

} // namespace admin
