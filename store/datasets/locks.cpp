#include "store/datasets/locks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace store {

namespace {

// A holder deletes the marker before it lets go of the lock, so a workstation
// that opened the old file in between gets a lock on a file that no longer has
// the name; it notices and tries again on the new one.
constexpr int kAttempts = 5;

} // namespace

QString lockMarkerPath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(kLockMarkerName);
}

std::optional<LockMarker> LockMarker::create(const QString& dataFolder) {
    return create(DataSetLocation::resolve(dataFolder));
}

std::optional<LockMarker> LockMarker::create(const DataSetLocation& location) {
    if (location.isServer()) {
        auto held = ServerLock::tryExclusive(location, ServerLock::Marker);
        return held ? std::optional<LockMarker>(LockMarker(std::move(*held))) : std::nullopt;
    }
    const QString path = location.marker();
    for (int i = 0; i < kAttempts; ++i) {
        auto lock = platform::FileLock::tryExclusive(path, true);
        if (!lock)
            return std::nullopt;
        if (lock->stillNamesFile())
            return LockMarker(std::move(*lock));
    }
    return std::nullopt;
}

LockMarker& LockMarker::operator=(LockMarker&& other) noexcept {
    if (this != &other) {
        release();
        lock_ = std::move(other.lock_);
    }
    return *this;
}

LockMarker::~LockMarker() {
    release();
}

void LockMarker::release() {
    if (!lock_.isHeld())
        return;
    if (lock_.stillNamesFile())
        QFile::remove(lock_.path());
    lock_.release();
}

bool markerPresent(const DataSetLocation& location) {
    // On a server the marker is a lock and nothing else: present while held.
    if (location.isServer())
        return !ServerLock::tryShared(location, ServerLock::Marker).has_value();
    return QFileInfo::exists(location.marker()) || QFileInfo(location.marker()).isSymLink();
}

StaleMarker clearStaleMarker(const DataSetLocation& location) {
    // A server's marker ends with its holder's session: it is never stale.
    if (location.isServer())
        return markerPresent(location) ? StaleMarker{StaleMarker::Held, {}} : StaleMarker{};
    const QString path = location.marker();
    for (int i = 0; i < kAttempts; ++i) {
        if (!QFileInfo::exists(path))
            return {};
        auto lock = platform::FileLock::tryExclusive(path, false);
        if (!lock) {
            // Gone in the meantime, or held by another workstation.
            if (!QFileInfo::exists(path))
                return {};
            return {StaleMarker::Held, {}};
        }
        if (lock->stillNamesFile()) {
            QFile marker(path);
            if (marker.remove() || !QFileInfo::exists(path))
                return {};
            return {StaleMarker::Stuck, marker.errorString()};
        }
    }
    if (!QFileInfo::exists(path))
        return {};
    return {StaleMarker::Held, {}};
}

} // namespace store
