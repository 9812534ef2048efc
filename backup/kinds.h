#pragma once
// What the back-up screens take and give back (see seams/widgets/screens.h);
// plain types, no widgets.

#include "seams/interfaces/screenkind.h"

#include <QString>

namespace backup::screen {

// Warns that the data set has not been backed up for a week.
// Globals: reads none; sets backupwarning.
struct WarnBack {
    static QString name() { return QStringLiteral("WARNBACK"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Where the archiver program is.
// Globals: reads zippath, zipexe and the rest of the configuration file's; sets zippath, zipexe.
struct ZipLoc {
    static QString name() { return QStringLiteral("ZIPLOC"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Backs the current data set up into a chosen folder.
// Globals: reads project, export_path, zippath, zipexe, tempdir; sets export_path.
struct BackUp {
    static QString name() { return QStringLiteral("BACKUP"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Restores the current data set from a chosen folder; on success the program
// ends, as the data set under the main menu is no longer the one it opened.
// Globals: reads project, export_path, zippath, zipexe; sets export_path.
struct Restore {
    static QString name() { return QStringLiteral("RESTORE"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

} // namespace backup::screen
