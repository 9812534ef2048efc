#pragma once
// The printer of the system: the operating system's default one, or one the
// user chose; kept in `printername` and the configuration file.

#include "shell/core/context.h"

namespace shell {

inline const QString kDefaultPrinter = QStringLiteral("DEFAULT");

// Prints to the system's default printer from now on. `datalocation` is the
// data set chosen, for the configuration file (updateIniFile).
void useDefaultPrinter(Context& ctx, const QString& datalocation);
// SETPRINTER: the printer chooser; a chosen printer becomes the printer,
// `printername` and the configuration entry; cancelling changes nothing.
// Always true.
bool setPrinter(Context& ctx, const QString& datalocation);

} // namespace shell
