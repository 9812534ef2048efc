#pragma once
// Changing a data set's project number: every character field PROJECTNO or
// JOBNO of every table of the container is set to the new number, in one
// transaction under the lock marker and exclusive use, so that an interruption
// leaves every table with the old number or every table with the new one.
// The data folder may then be renamed to match.

#include "store/datasets/location.h"

#include <QString>
#include <functional>

namespace store {

enum class RenumberOutcome {
    Done,
    MarkerPresent,      // LOCKED.DCT already in the folder: nothing was touched
    MarkerNotCreatable, // the lock marker could not be created
    InUse,              // another workstation has the data set open
};

// Called with each table's name as the change reaches it.
using RenumberProgress = std::function<void(const QString& table)>;

// Sets the number in every row (deleted ones too) of every table that has the
// fields; tables without them are left alone. This workstation's hold on the
// data set stays exclusive afterwards (the program must be started again).
RenumberOutcome changeProjectNumber(const DataSetLocation& location, const QString& number,
                                    const RenumberProgress& progress = {});

enum class FolderMove {
    Moved,
    Failed,    // the system refused (a missing parent folder, a file in use)
    NoDataSet, // moved, but the new folder holds no container
};

// Renames the data folder (never onto an existing name). On Moved, the
// entries of this workstation's data-set list in `listFolder` whose path is
// the old folder follow it; entries inside it stay as they are.
FolderMove moveDataFolder(const QString& from, const QString& to, const QString& listFolder,
                          const QString& dtafile = QStringLiteral("QlonFiles"),
                          const QString& systemname = QStringLiteral("Quillon"));

} // namespace store
