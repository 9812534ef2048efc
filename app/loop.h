#pragma once
// The data-set loop: the user picks a data set, the loop makes sure it is not
// locked by another workstation, creates or upgrades its tables and opens the
// main menu; when the main menu closes the list is shown again.

#include "shell/core/context.h"
#include "store/datasets/location.h"

#include <QString>

namespace app {

// GET_DATALOCATION: opens PICKDATA and waits. False when it returns without a
// folder; otherwise datalocation holds the folder picked and the
// configuration file is rewritten.
bool getDataLocation(shell::Context& ctx);

inline const QString kLockedText = QStringLiteral("System Is Locked - Try Later");
// "{data folder}LOCKED.DCT exists"
QString lockedTitle(const QString& dataFolder);

// Removes a stale lock marker from the data set the loop resolved. False
// (after the message, with the program ended) when another workstation holds
// it.
bool clearLockMarker(shell::Context& ctx, const store::DataSetLocation& where);

// The chores of every opening of a data set, each ignoring any error: delete
// PKZIP25.EXE from the program folder; create DEFAULTS there, the temporary
// folder and the list folder when missing.
void openingChores(const shell::Globals& g);

// Runs the loop until the program ends, then removes the run's snapshots
// from the temporary folder. Returns only where ending the program returns
// (in tests).
void runDataSetLoop(shell::Context& ctx);

} // namespace app
