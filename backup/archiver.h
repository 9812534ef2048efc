#pragma once
// Finding the archiver before the back-up screens open: the configured
// program, else the one installed beside the program, else the user is asked
// for it in ZIPLOC.

#include "shell/core/context.h"

namespace backup {

// The configured archiver (zippath + zipexe) exists.
bool archiverPresent(const shell::Globals& g);
// When the configured archiver is missing and the one shipped with the
// program is in the program folder or beside the executable, makes that one
// the archiver. True when it did.
bool takeShippedArchiver(shell::Globals& g);
// Before BACKUP or RESTORE: true when there is an archiver to run, after
// asking for it in ZIPLOC when none was found.
bool resolveArchiver(shell::Context& ctx);

// "Back-Up Data" and "Restore Data": the archiver resolved, then the screen.
void openBackUp(shell::Context& ctx);
void openRestore(shell::Context& ctx);
// "Location of Zip program": the shipped archiver taken when the configured
// one is missing, then ZIPLOC.
void openZipLoc(shell::Context& ctx);

} // namespace backup
