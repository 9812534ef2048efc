/*
 * Holds a lock on a whole file for as long as a FileLock object lives, by keeping open the
 * descriptor the lock was taken on. Both try functions go through take, which opens the file, asks
 * for the lock without waiting and hands the descriptor to the object. A descriptor of -1 marks an
 * object that holds nothing, as after a move or a release.
 */
#include "platform/filelock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// OFD locks need Linux 3.15; the classic lock serves elsewhere.
int setLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file
#ifdef F_OFD_SETLK
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return 0;
    // EINVAL means the OFD command is not known here, so the classic lock is tried; another error,
    // such as a conflicting lock, is final.
    if (errno != EINVAL)
        return -1;
#endif
    return ::fcntl(fd, F_SETLK, &fl);
}

// The lock type that conflicts with an exclusive lock, or F_UNLCK.
short conflicting(int fd) {
    struct flock fl {};
    // Asking for a write lock makes shared holders count as conflicts too; the call overwrites
    // l_type with its answer.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
#ifdef F_OFD_GETLK
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0)
        return fl.l_type;
    if (errno != EINVAL)
        return F_UNLCK;
    fl.l_pid = 0;
#endif
    if (::fcntl(fd, F_GETLK, &fl) == 0)
        return fl.l_type;
    return F_UNLCK;
}

int openFile(const QString& path, bool create, bool writable) {
    const QByteArray name = QFile::encodeName(path);
    int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (create)
        flags |= O_CREAT;
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::optional<FileLock> FileLock::take(const QString& path, bool create, bool exclusive) {
    int fd = openFile(path, create, true);
    // A shared lock needs only read access.
    if (fd < 0 && !exclusive && (errno == EACCES || errno == EROFS))
        fd = openFile(path, false, false);
    if (fd < 0)
        return std::nullopt;
    if (setLock(fd, exclusive ? F_WRLCK : F_RDLCK) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return FileLock(fd, path);
}

std::optional<FileLock> FileLock::tryExclusive(const QString& path, bool create) {
    return take(path, create, true);
}

std::optional<FileLock> FileLock::tryShared(const QString& path, bool create) {
    return take(path, create, false);
}

// With classic locks (no OFD support) closing this probe descriptor would drop
// any lock this process holds on the file; with OFD locks it cannot.
bool FileLock::isLockedByOther(const QString& path) {
    const int fd = openFile(path, false, false);
    if (fd < 0)
        return false;
    const bool locked = conflicting(fd) != F_UNLCK;
    ::close(fd);
    return locked;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    // Without this the moved-from object's destructor would close the descriptor now owned here.
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The old descriptor must be closed before it is overwritten, or its lock would stay held
        // with no owner.
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool FileLock::truncate() {
    if (fd_ < 0)
        return false;
    int rc = -1;
    do {
        // Fails on a descriptor that take could open only for reading, so such a shared lock
        // yields false.
        rc = ::ftruncate(fd_, 0);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

bool FileLock::stillNamesFile() const {
    if (fd_ < 0)
        return false;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) != 0 || ::stat(QFile::encodeName(path_).constData(), &named) != 0)
        return false;
    // Device and inode together identify a file. They differ once the path has been deleted and
    // created anew, and then this lock no longer guards what others open by that name.
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace platform
