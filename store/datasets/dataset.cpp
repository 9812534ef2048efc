/*
 * Finds, opens and locks a data set, which is either a container file in a folder or a database on
 * a server; most functions branch on location.isServer() first. Opening a file container registers
 * its files as off limits for output, then reads the schema as a damage check. Use of the data set
 * is guarded by one lock, taken shared or exclusive. DataSetHold keeps it shared and enters it in
 * a process-wide registry by use file; ExclusiveUse looks there first and converts that same lock,
 * or takes one of its own when the process has no hold.
 */
#include "store/datasets/dataset.h"

#include "platform/os/files.h"
#include "platform/os/output.h"
#include "store/engine/dialect.h"
#include "store/datasets/server.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace store {

// Output is kept off every container by this mark.
static_assert(quint32(Database::kApplicationId) == platform::kContainerApplicationId);

// QDir::filePath adds a separator where one is needed, so "/data" and "/data/" both give
// "/data/Quillon.DBC". A relative folder gives a relative path.
QString containerPath(const QString& dataFolder, const QString& systemname) {
    return QDir(dataFolder).filePath(systemname + QStringLiteral(".DBC"));
}

// A directory that happens to bear the container's name does not count.
bool hasContainer(const QString& dataFolder, const QString& systemname) {
    return QFileInfo(containerPath(dataFolder, systemname)).isFile();
}

// A server location returns at once, without the output guard, the writers' queue or the schema
// check, which all concern files. For a file the order matters: the paths are guarded before the
// container is opened, and the schema is read before the caller gets the database.
Database openDataSet(const DataSetLocation& location) {
    if (location.isServer())
        return Database::openServer(server::parse(location.folder()));
    const QString file = location.container();
    // No export or report of this run may land on the data set's own files.
    platform::keepFromOutput(
        {file, file + QStringLiteral("-journal"), location.useFile(), location.marker(),
         location.writersFile()});
    Database db = Database::open(file);
    db.queueWriters(location.writersFile());
    // Reading the schema touches every schema page: a damaged file shows here,
    // before anything is written to it.
    try {
        // The count itself is not used; the query is run for the errors it may raise.
        db.scalar(dialect::catalogueCountSql(db.engine()));
    } catch (const Busy&) {
        // Caught ahead of Error, so that a container which is merely busy is not reported as
        // corrupt.
        throw;
    } catch (const Error& e) {
        // Number and statement are carried over, so a caller that tests them sees the same values
        // as in the first error; the text gains the file name.
        throw Error(e.number(), QStringLiteral("%1 is corrupt: %2").arg(file, e.message()),
                    e.statement());
    }
    return db;
}

// Two tests, the cheaper evidence first: the kind of mount, then a real lock. The second takes a
// shared lock and asks whether the file looks locked by another. If the answer is no while the
// probe is held, locks do not carry between descriptors.
std::optional<QString> lockingProblem(const DataSetLocation& location) {
    if (location.isServer())
        return std::nullopt; // the server's own locks: no file in between
    if (auto mount = platform::lockUnsafeMount(location.folder()))
        return QStringLiteral("%1 lies on %2: workstations would not see each other's locks, "
                              "and their changes could overwrite each other")
            .arg(location.folder(), *mount);
    // A hold taken through one descriptor must be seen through another.
    auto probe = platform::FileLock::tryShared(location.useFile(), true);
    // A probe that could not be taken proves nothing either way, so that case ends in nullopt as
    // well.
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
    if (location.isServer()) {
        auto held = ServerLock::tryShared(location, ServerLock::Use);
        return held ? std::optional<DataSetUse>(DataSetUse(std::move(*held))) : std::nullopt;
    }
    auto lock = platform::FileLock::tryShared(location.useFile(), true);
    if (!lock)
        return std::nullopt;
    return DataSetUse(std::move(*lock));
}

std::optional<DataSetUse> DataSetUse::tryExclusive(const DataSetLocation& location) {
    if (location.isServer()) {
        auto held = ServerLock::tryExclusive(location, ServerLock::Use);
        return held ? std::optional<DataSetUse>(DataSetUse(std::move(*held))) : std::nullopt;
    }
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

// Shared by a DataSetHold and an ExclusiveUse that has traded up from it, so both act on one lock.
// The use file is kept as the key for leaving the registry.
struct DataSetHold::State {
    AnyLock lock;
    QString useFile;
};

namespace {

// The holds of this process by use file: the one place a maintenance step
// learns that this workstation already has the data set open.
struct Holds {
    QMutex mutex;
    // Weak pointers, so the registry never keeps a lock alive by itself.
    QHash<QString, std::weak_ptr<DataSetHold::State>> byFile;

    static Holds& instance() {
        static Holds holds;
        return holds;
    }
};

// A file without an entry, an expired entry and a lock no longer held all give nullptr. Otherwise
// the caller gets a strong pointer, which keeps the state alive while it works.
std::shared_ptr<DataSetHold::State> registeredHold(const QString& useFile) {
    Holds& h = Holds::instance();
    QMutexLocker guard(&h.mutex);
    auto state = h.byFile.value(useFile).lock();
    return state && state->lock.isHeld() ? state : nullptr;
}

} // namespace

// Gives nullopt both when this process already has a registered hold and when the lock is refused;
// the caller cannot tell the two apart.
std::optional<DataSetHold> DataSetHold::open(const DataSetLocation& location) {
    const QString file = location.useFile();
    if (registeredHold(file))
        return std::nullopt; // one hold per data set and process
    std::optional<AnyLock> lock;
    if (location.isServer()) {
        if (auto held = ServerLock::tryShared(location, ServerLock::Use))
            lock.emplace(std::move(*held));
    } else if (auto held = platform::FileLock::tryShared(file, true)) {
        lock.emplace(std::move(*held));
    }
    if (!lock)
        return std::nullopt;
    auto state = std::make_shared<State>(State{std::move(*lock), file});
    Holds& h = Holds::instance();
    QMutexLocker guard(&h.mutex);
    h.byFile.insert(file, state);
    return DataSetHold(std::move(state));
}

DataSetHold& DataSetHold::operator=(DataSetHold&& other) noexcept {
    if (this != &other) {
        // The old lock is given up before the new state moves in. Without the self test above,
        // assigning a hold to itself would drop its lock.
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

DataSetHold::~DataSetHold() {
    release();
}

void DataSetHold::release() {
    if (!state_)
        return;
    {
        Holds& h = Holds::instance();
        QMutexLocker guard(&h.mutex);
        // The entry goes before the lock is released, so a later lookup does not find a hold that
        // is ending.
        h.byFile.remove(state_->useFile);
    }
    // A step still under way keeps the state alive, but the hold ends here.
    state_->lock.release();
    state_.reset();
}

bool DataSetHold::isHeld() const {
    return state_ && state_->lock.isHeld();
}

bool DataSetHold::isExclusive() const {
    return state_ && state_->lock.isExclusive();
}

std::optional<ExclusiveUse> ExclusiveUse::take(const DataSetLocation& location) {
    ExclusiveUse out;
    // With a hold in this process the lock is converted rather than taken anew, since a second,
    // exclusive lock would collide with our own shared one. For example, if another workstation
    // also holds the data set shared, the conversion fails and our hold stays registered.
    if (auto held = registeredHold(location.useFile())) {
        if (held->lock.isExclusive() || !held->lock.convert(true))
            return std::nullopt; // another step of ours, or another workstation
        out.traded_ = std::move(held);
        return out;
    }
    if (location.isServer()) {
        auto held = ServerLock::tryExclusive(location, ServerLock::Use);
        if (!held)
            return std::nullopt;
        out.own_.emplace(std::move(*held));
        return out;
    }
    auto lock = platform::FileLock::tryExclusive(location.useFile(), true);
    if (!lock)
        return std::nullopt;
    out.own_.emplace(std::move(*lock));
    return out;
}

ExclusiveUse& ExclusiveUse::operator=(ExclusiveUse&& other) noexcept {
    if (this != &other) {
        release();
        traded_ = std::move(other.traded_);
        own_ = std::move(other.own_);
        // The flag must travel with the traded lock, or the new owner would step back to shared
        // after keepToTheEnd().
        keep_ = other.keep_;
    }
    return *this;
}

ExclusiveUse::~ExclusiveUse() {
    release();
}

// A traded lock goes back to its hold, while an own lock is given up entirely. Both members are
// reset, so a second call does nothing.
void ExclusiveUse::release() {
    if (traded_) {
        // Back to shared in place: always granted, and never a moment unheld.
        if (!keep_)
            traded_->lock.convert(false);
        traded_.reset();
    }
    if (own_) {
        own_->release();
        own_.reset();
    }
}

// From here on release() leaves a traded lock exclusive, until the DataSetHold itself lets go;
// meanwhile take() in this process gives nullopt. An own lock is not affected and is still
// released.
void ExclusiveUse::keepToTheEnd() {
    keep_ = true;
}

// A traded lock must be exclusive to count, since the hold beneath it may have been released
// meanwhile; an own lock was taken exclusively, so being held is enough.
bool ExclusiveUse::isHeld() const {
    return (traded_ && traded_->lock.isExclusive()) || (own_ && own_->isHeld());
}

} // namespace store
