#pragma once
// The holds of a server data set: session advisory locks of the database, each
// on a connection of its own that lives as long as the hold, so two holds of
// one process conflict as two workstations' do. They never wait, and a hold
// ends with its session, however the workstation ends: nothing is left stale.

#include "platform/os/filelock.h"
#include "store/engine/database.h"
#include "store/datasets/location.h"

#include <memory>
#include <optional>

namespace store {

class ServerLock {
public:
    enum Key { Use = 2, Marker = 3 };
    static std::optional<ServerLock> tryExclusive(const DataSetLocation& where, Key key);
    static std::optional<ServerLock> tryShared(const DataSetLocation& where, Key key);

    // A hold ends with the object, as a file lock does: left to the closed
    // session, it would outlast it until the server noticed, and a probe
    // (markerPresent) would refuse the next taker for that moment.
    ServerLock(ServerLock&&) noexcept = default;
    ServerLock& operator=(ServerLock&& other) noexcept;
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
    ~ServerLock();

    // As platform::FileLock::convert: in place, false with the hold as it was.
    bool convert(bool exclusive);
    void release();
    bool isHeld() const { return db_ != nullptr; }
    bool isExclusive() const { return db_ && exclusive_; }

private:
    ServerLock(std::shared_ptr<Database> db, Key key, bool exclusive)
        : db_(std::move(db)), key_(key), exclusive_(exclusive) {}
    static std::optional<ServerLock> take(const DataSetLocation& where, Key key, bool exclusive);
    std::shared_ptr<Database> db_;
    Key key_ = Use;
    bool exclusive_ = false;
};

// A hold in a data folder (a file lock) or on a server (ServerLock), used alike.
class AnyLock {
public:
    AnyLock(platform::FileLock lock) : file_(std::move(lock)) {}
    AnyLock(ServerLock lock) : server_(std::move(lock)) {}

    bool convert(bool exclusive) {
        return file_ ? file_->convert(exclusive) : server_->convert(exclusive);
    }
    void release() {
        if (file_)
            file_->release();
        if (server_)
            server_->release();
    }
    bool isHeld() const { return file_ ? file_->isHeld() : server_->isHeld(); }
    bool isExclusive() const { return file_ ? file_->isExclusive() : server_->isExclusive(); }
    // For a file: it still names the locked file. A server lock has no name.
    bool stillNamesFile() const { return file_ && file_->stillNamesFile(); }
    QString path() const { return file_ ? file_->path() : QString(); }

private:
    std::optional<platform::FileLock> file_;
    std::optional<ServerLock> server_;
};

} // namespace store
