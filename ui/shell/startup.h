#pragma once
// The start-up sequence, run once before the data-set loop: command line,
// start-up values, the configuration file, the printer, the single-instance
// guard and the main window with its splash and Edit menu.

#include "platform/os/filelock.h"
#include "shell/core/context.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace shell::ui {

class MainWindow;

// The instance file "Quillon.HDL" in the root folder of the workstation.
QString instanceFilePath(const Globals& g);

// The text shown when a second copy of the program starts.
QString alreadyLoadedMessage(const Globals& g);

// Takes the instance file (created, or emptied once held) and holds it
// exclusively; nullopt when another copy of the program holds it (or it
// cannot be created).
std::optional<platform::FileLock> takeInstanceFile(const QString& path);

struct StartOptions {
    MainWindow* window = nullptr; // none in tests: no splash, no Edit menu
    bool splash = true;
    QString instanceFile; // empty: instanceFilePath()
};

// Runs the start-up sequence. The instance file's lock comes back, to be held
// for the rest of the run; nullopt when the program ended during start-up
// (a second copy, or an unexpected error reported by the general handler).
std::optional<platform::FileLock> startUp(Context& ctx, const QStringList& args,
                                          const StartOptions& options = {});

} // namespace shell::ui
