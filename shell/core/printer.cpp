/*
 * Switches the printer through the choosers, then records its name in the globals and the
 * configuration file.
 */
#include "shell/core/printer.h"

#include "shell/core/inifile.h"

namespace shell {

void useDefaultPrinter(Context& ctx, const QString& datalocation) {
    ctx.choosers.usePrinter(kDefaultPrinter);
    ctx.g.printername = kDefaultPrinter;
    updateIniFile(ctx.g, datalocation);
}

bool setPrinter(Context& ctx, const QString& datalocation) {
    const std::optional<QString> chosen = ctx.choosers.choosePrinter(ctx.g.printername);
    if (!chosen)
        return true;
    ctx.choosers.usePrinter(*chosen);
    // Must precede updateIniFile, which takes the printer name from the globals.
    ctx.g.printername = *chosen;
    updateIniFile(ctx.g, datalocation);
    return true;
}

} // namespace shell
