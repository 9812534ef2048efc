#include "store/dataset.h"

#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace store {

QString containerPath(const QString& dataFolder, const QString& systemname) {
    return QDir(dataFolder).filePath(systemname + QStringLiteral(".DBC"));
}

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
        throw;
    } catch (const Error& e) {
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

namespace {
DataSetUse* ownUse = nullptr;
}

OwnUse::OwnUse(DataSetUse& use) : previous_(ownUse) {
    ownUse = &use;
}

OwnUse::~OwnUse() {
    ownUse = previous_;
}

DataSetUse* OwnUse::of(const DataSetLocation& location) {
    return ownUse && ownUse->isHeld() && ownUse->file() == location.useFile() ? ownUse : nullptr;
}

std::optional<ExclusiveUse> ExclusiveUse::take(const DataSetLocation& location) {
    ExclusiveUse use;
    if (DataSetUse* own = OwnUse::of(location)) {
        if (!own->trade(true))
            return std::nullopt;
        use.traded_ = own;
    } else {
        use.own_ = DataSetUse::tryExclusive(location);
        if (!use.own_)
            return std::nullopt;
    }
    return use;
}

ExclusiveUse::ExclusiveUse(ExclusiveUse&& other) noexcept
    : traded_(std::exchange(other.traded_, nullptr)), own_(std::move(other.own_)) {
    other.own_.reset();
}

ExclusiveUse::~ExclusiveUse() {
    // Back to shared, which always succeeds: nobody else can hold it now.
    if (traded_)
        traded_->trade(false);
}

} // namespace store
