/*
 * Locates the container and lock files of a data set, opens the container and takes the use lock.
 * The forms that accept a folder and a name resolve them to a DataSetLocation and pass it to the
 * form that does the work. openDataSet does not take the use lock itself, so holding one is up to
 * the caller.
 */
#include "store/dataset.h"

#include "platform/files.h"

#include <QDir>
#include <QFileInfo>

namespace store {

QString containerPath(const QString& dataFolder, const QString& systemname) {
    return QDir(dataFolder).filePath(systemname + QStringLiteral(".DBC"));
}

// False for a missing file and also for a directory of that name.
bool hasContainer(const QString& dataFolder, const QString& systemname) {
    return QFileInfo(containerPath(dataFolder, systemname)).isFile();
}

Database openDataSet(const DataSetLocation& location) {
    const QString file = location.container();
    Database db = Database::open(file);
    // Reading the schema touches every schema page: a damaged file shows here,
    // before anything is written to it.
    try {
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const Busy&) {
        // Passed on unchanged: a container that is merely in use must not be reported as corrupt.
        throw;
    } catch (const Error& e) {
        // Number and statement are kept, so callers can still tell errors apart. Both values go
        // into one arg call, so a "%2" inside the file name is not taken for a placeholder.
        throw Error(e.number(), QStringLiteral("%1 is corrupt: %2").arg(file, e.message()),
                    e.statement());
    }
    return db;
}

Database openDataSet(const QString& dataFolder, const QString& systemname) {
    return openDataSet(DataSetLocation::resolve(dataFolder, systemname));
}

std::optional<QString> lockingProblem(const DataSetLocation& location) {
    if (auto mount = platform::lockUnsafeMount(location.folder()))
        return QStringLiteral("%1 lies on %2: workstations would not see each other's locks, "
                              "and their changes could overwrite each other")
            .arg(location.folder(), *mount);
    // A hold taken through one descriptor must be seen through another.
    auto probe = platform::FileLock::tryShared(location.useFile(), true);
    // The probe must still be alive here, since the check looks for that very hold. Without a
    // probe, for instance while somebody has exclusive use, nothing can be concluded and no
    // problem is reported.
    if (probe && !platform::FileLock::isLockedByOther(location.useFile()))
        return QStringLiteral("%1 does not keep file locks: workstations would not see each "
                              "other's locks, and their changes could overwrite each other")
            .arg(location.folder());
    return std::nullopt;
}

QString DataSetUse::path(const QString& dataFolder, const QString& systemname) {
    return QDir(dataFolder).filePath(systemname + QStringLiteral(".USE"));
}

std::optional<DataSetUse> DataSetUse::tryShared(const DataSetLocation& location) {
    auto lock = platform::FileLock::tryShared(location.useFile(), true);
    if (!lock)
        return std::nullopt;
    return DataSetUse(std::move(*lock));
}

std::optional<DataSetUse> DataSetUse::tryExclusive(const DataSetLocation& location) {
    auto lock = platform::FileLock::tryExclusive(location.useFile(), true);
    if (!lock)
        return std::nullopt;
    return DataSetUse(std::move(*lock));
}

std::optional<DataSetUse> DataSetUse::tryShared(const QString& dataFolder,
                                                const QString& systemname) {
    return tryShared(DataSetLocation::resolve(dataFolder, systemname));
}

std::optional<DataSetUse> DataSetUse::tryExclusive(const QString& dataFolder,
                                                   const QString& systemname) {
    return tryExclusive(DataSetLocation::resolve(dataFolder, systemname));
}

} // namespace store
