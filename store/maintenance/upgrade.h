#pragma once
// The structure version of a data set and the steps that raise it.
//
// The version is the text of the parameter row "0","-1"; versions compare as
// numbers. Each step changes the tables and stores its new version in one
// transaction, so an interrupted upgrade resumes at the last completed step.

#include "store/engine/database.h"
#include "store/datasets/location.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace store {

// The stored version without trailing blanks; nullopt when the row is missing.
std::optional<QString> versionRow(const Database& db);

// True when the structure screen must be shown: no row, or a stored text that
// differs from the program's version (trailing blanks do not matter).
bool versionDiffers(const std::optional<QString>& stored, const QString& programVersion);
// True when the data set is newer than the program (compared as numbers).
bool isNewer(const QString& stored, const QString& programVersion);
// The starting version plus 0.01, with two decimals: "1.00" -> "1.01".
QString nextVersion(const QString& version);

struct UpgradeStep {
    QString from;
    std::function<void(Database&)> change;
};
// In order; each applies while the stored version equals its starting version.
const QList<UpgradeStep>& upgradeSteps();

struct UpgradeProgress {
    // The data set is held: the stored version read again ("" when missing).
    std::function<void(const QString& stored)> started;
    // A step to this version begins.
    std::function<void(const QString& newVersion)> step;
    // The step's change is made and its version not yet stored (crash tests).
    std::function<void(const QString& newVersion)> changed;
};

// Applies the steps to an open data set that the caller holds exclusively.
// A missing or empty version is stored as "1.00" first. Returns the version
// reached; it is raised only by the steps that ran.
QString applyUpgradeSteps(Database& db, const QString& stored, const UpgradeProgress& progress);

enum class UpgradeOutcome {
    Done,
    MarkerPresent,      // LOCKED.DCT already in the folder
    MarkerNotCreatable, // the lock marker could not be created
    InUse,              // another workstation has the data set open
};

// The whole upgrade: lock marker, exclusive use, the steps. Nothing is
// changed unless the outcome is Done.
UpgradeOutcome upgradeDataSet(const DataSetLocation& location, const UpgradeProgress& progress);

} // namespace store
