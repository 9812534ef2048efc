#include "store/locks.h"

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
    const QString path = lockMarkerPath(dataFolder);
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

bool markerPresent(const QString& dataFolder) {
    return QFileInfo::exists(lockMarkerPath(dataFolder));
}

bool removeStaleMarker(const QString& dataFolder) {
    const QString path = lockMarkerPath(dataFolder);
    for (int i = 0; i < kAttempts; ++i) {
        if (!QFileInfo::exists(path))
            return true;
        auto lock = platform::FileLock::tryExclusive(path, false);
        if (!lock) {
            // Gone in the meantime, or held by another workstation.
            if (!QFileInfo::exists(path))
                return true;
            return false;
        }
        if (lock->stillNamesFile()) {
            QFile::remove(path);
            return !QFileInfo::exists(path);
        }
    }
    return !QFileInfo::exists(path);
}

} // namespace store
