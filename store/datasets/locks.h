#pragma once
// The lock marker LOCKED.DCT in a data folder: held with an exclusive lock by
// the one workstation that creates, packs, re-indexes or upgrades the tables.
// A marker file whose lock can be taken was left by a workstation that ended
// without removing it: it is stale.

#include "platform/os/filelock.h"
#include "store/datasets/location.h"
#include "store/datasets/serverlock.h"

#include <QString>
#include <optional>

namespace store {

inline const QString kLockMarkerName = QStringLiteral("LOCKED.DCT");

QString lockMarkerPath(const QString& dataFolder);

class LockMarker {
public:
    // Creates the marker (or takes over a stale one) and holds it locked;
    // nullopt when it cannot be created or another workstation holds it.
    static std::optional<LockMarker> create(const DataSetLocation& location);
    static std::optional<LockMarker> create(const QString& dataFolder);

    LockMarker(LockMarker&&) noexcept = default;
    LockMarker& operator=(LockMarker&& other) noexcept;
    LockMarker(const LockMarker&) = delete;
    LockMarker& operator=(const LockMarker&) = delete;
    ~LockMarker();

    // Deletes the marker and then lets go of the lock. Idempotent.
    void release();
    bool isHeld() const { return lock_.isHeld(); }

private:
    explicit LockMarker(AnyLock lock) : lock_(std::move(lock)) {}
    AnyLock lock_;
};

// True when the folder holds a lock marker file, held or stale.
bool markerPresent(const DataSetLocation& location);

struct StaleMarker {
    enum State {
        Gone,  // no marker is left
        Held,  // another workstation holds it: the marker stays
        Stuck, // stale, but it cannot be removed (why says the system's reason)
    } state = Gone;
    QString why;
};
// Deletes a stale marker.
StaleMarker clearStaleMarker(const DataSetLocation& location);

} // namespace store
