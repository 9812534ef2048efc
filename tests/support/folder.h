#pragma once
// The store's data-set calls for a folder (or server entry) as entered, as
// tests and helper programs name their data sets: the location is resolved
// here and the store's location call made. The store's own overloads are
// brought in too, so a call reads the same whatever it is given.

#include "store/datasets/dataset.h"
#include "store/datasets/location.h"
#include "store/datasets/locks.h"
#include "store/maintenance/upgrade.h"

#include <QString>
#include <optional>

namespace testsupport {

using store::markerPresent;
using store::openDataSet;
using store::upgradeDataSet;
using store::versionRow;

inline store::Database openDataSet(const QString& dataFolder,
                                   const QString& systemname = QStringLiteral("Quillon")) {
    return store::openDataSet(store::DataSetLocation::resolve(dataFolder, systemname));
}

inline bool markerPresent(const QString& dataFolder) {
    return store::markerPresent(store::DataSetLocation::resolve(dataFolder));
}

// True when no marker is left afterwards.
inline bool removeStaleMarker(const QString& dataFolder) {
    return store::clearStaleMarker(store::DataSetLocation::resolve(dataFolder)).state ==
           store::StaleMarker::Gone;
}

// The stored version of the data set in the folder (opened and closed for it).
inline std::optional<QString> versionRow(const QString& dataFolder,
                                         const QString& systemname = QStringLiteral("Quillon")) {
    return store::versionRow(openDataSet(dataFolder, systemname));
}

inline store::UpgradeOutcome upgradeDataSet(const QString& dataFolder,
                                            const store::UpgradeProgress& progress,
                                            const QString& systemname = QStringLiteral("Quillon")) {
    return store::upgradeDataSet(store::DataSetLocation::resolve(dataFolder, systemname), progress);
}

} // namespace testsupport
