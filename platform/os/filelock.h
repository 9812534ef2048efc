#pragma once
// Advisory locks on a whole file that never wait. They are open-file-description
// locks (F_OFD_SETLK): they belong to the open file, not to the process, so
// two locks taken in one process conflict with each other just as locks of two
// processes do, and opening or closing some other descriptor on the same file
// never drops them. On kernels or file systems without OFD locks the classic
// process-owned F_SETLK serves, with the same meaning kept by the process: a
// hold on a file this process already holds conflicts as it would between
// processes, and descriptors of a held file stay open until its last hold ends
// (closing any of them would drop every classic lock on the file).
//
// Never take one of these on an SQLite file: with classic locks, closing any
// descriptor of the file would drop SQLite's own locks.

#include <QString>
#include <optional>

namespace platform {

class FileLock {
public:
    // Takes an exclusive (write) lock on the file; nullopt when the file is
    // missing (and create is false), cannot be opened, or another holder has
    // any lock on it.
    static std::optional<FileLock> tryExclusive(const QString& path, bool create);
    // Takes a shared (read) lock; nullopt when another holder has an exclusive
    // lock, or the file is missing and create is false.
    static std::optional<FileLock> tryShared(const QString& path, bool create);
    // True when someone holds a lock on the file that an exclusive lock would
    // conflict with. A missing file is not locked.
    static bool isLockedByOther(const QString& path);
    // For tests: use the classic locks even where OFD locks work.
    static void forceClassicLocks(bool force);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Empties the locked file. Files are opened without truncation so that a
    // refused lock leaves the holder's file alone; the holder empties it.
    // False when the file is not held or the system refuses.
    bool truncate();
    // Turns the held lock into an exclusive or a shared one in place, in one
    // step of the kernel: the file is never without this hold, so no other
    // holder can take it in between. False, with the lock as it was, when
    // another holder's lock stands in the way (another hold of this process
    // included) or the lock is not held.
    bool convert(bool exclusive);
    // Closes the file, which releases the lock. Idempotent.
    void release();
    bool isHeld() const { return fd_ >= 0; }
    bool isExclusive() const { return fd_ >= 0 && exclusive_; }
    const QString& path() const { return path_; }
    int descriptor() const { return fd_; }
    // True while the path still names the very file that is locked (it was not
    // deleted or replaced since the lock was taken).
    bool stillNamesFile() const;

private:
    FileLock(int fd, QString path, bool classic, bool exclusive)
        : fd_(fd), path_(std::move(path)), classic_(classic), exclusive_(exclusive) {}
    static std::optional<FileLock> take(const QString& path, bool create, bool exclusive);

    int fd_ = -1;
    QString path_;
    bool classic_ = false;
    bool exclusive_ = false;
};

} // namespace platform
