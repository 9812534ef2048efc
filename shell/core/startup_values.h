#pragma once
// The start-up values that depend on the machine: where the program, the
// configuration file, the temporary folder and the data-set list live, and
// the day and time the run began.

#include "seams/interfaces/clock.h"
#include "shell/core/globals.h"

namespace shell {

// Sets whereami, windir, inifile, tempdir, doclocation (the default list
// folder; a -P on the command line is applied afterwards), base_path, date,
// startDate and lastclickt. Everything else keeps its declared start-up value.
void setStartupValues(Globals& g, const seams::Clock& clock);

// A configuration file left in the Windows folder by an older installation is
// moved beside the program, replacing the one there. Throws seams::Failure when
// it cannot be copied or deleted. Nothing happens when windir is empty.
void moveOldIniFile(const Globals& g);

} // namespace shell
