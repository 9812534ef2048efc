#include "platform/os/filelock.h"

#include "platform/os/files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool forcedClassic = false;

struct FileKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileKey& o) const { return dev == o.dev && ino == o.ino; }
};

size_t qHash(const FileKey& k, size_t seed = 0) {
    return ::qHash(quint64(k.dev), seed) ^ ::qHash(quint64(k.ino), seed);
}

std::optional<FileKey> keyOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileKey{st.st_dev, st.st_ino};
}

// The classic locks this process holds, by file. The kernel sees one owner,
// the process, so conflicts between holds of one process are judged here, and
// a held file's descriptors are closed only together.
struct ClassicHolds {
    struct Entry {
        int holds = 0;
        bool exclusive = false;
        QList<int> descriptors;
    };
    QMutex mutex;
    QHash<FileKey, Entry> files;
    QHash<int, FileKey> byDescriptor;

    static ClassicHolds& instance() {
        static ClassicHolds holds;
        return holds;
    }
};

int classicLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file
    return ::fcntl(fd, F_SETLK, &fl);
}

// OFD locks need Linux 3.15 and a file system that supports them.
// 1: held as an OFD lock; 0: refused (held by another); -1: no OFD locks here.
int ofdLock(int fd, short type) {
#ifdef F_OFD_SETLK
    if (!forcedClassic) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 0;
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return 1;
        if (errno != EINVAL)
            return 0;
    }
#else
    (void)fd;
    (void)type;
#endif
    return -1;
}

// The lock type that conflicts with an exclusive lock, or F_UNLCK.
short conflicting(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
#ifdef F_OFD_GETLK
    if (!forcedClassic) {
        if (::fcntl(fd, F_OFD_GETLK, &fl) == 0)
            return fl.l_type;
        if (errno != EINVAL)
            return F_UNLCK;
        fl.l_type = F_WRLCK;
        fl.l_pid = 0;
    }
#endif
    if (::fcntl(fd, F_GETLK, &fl) == 0)
        return fl.l_type;
    return F_UNLCK;
}

// A link at the lock file's name is never followed: created through a link,
// the file could land anywhere the link points.
int openFile(const QString& path, bool create, bool writable) {
    const QByteArray name = QFile::encodeName(path);
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW;
    int fd = -1;
    for (;;) {
        if (create) {
            // Made here, it is shared as its folder shares: a lock file others
            // cannot open for writing is one they can never lock exclusively.
            do {
                fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0666);
            } while (fd < 0 && errno == EINTR);
            if (fd >= 0) {
                shareAsFolder(fd, QFileInfo(path).absolutePath());
                return fd;
            }
            if (errno != EEXIST)
                return fd;
        }
        do {
            fd = ::open(name.constData(), flags);
        } while (fd < 0 && errno == EINTR);
        // Removed between the two opens: made afresh.
        if (fd >= 0 || !create || errno != ENOENT)
            return fd;
    }
}

// Takes a classic lock with the meaning of an OFD lock. On refusal the
// descriptor is closed, or kept with the file's others while it is held.
bool takeClassic(int fd, bool exclusive) {
    ClassicHolds& h = ClassicHolds::instance();
    QMutexLocker guard(&h.mutex);
    const std::optional<FileKey> key = keyOf(fd);
    if (!key) {
        ::close(fd);
        return false;
    }
    auto it = h.files.find(*key);
    if (it == h.files.end()) {
        if (classicLock(fd, exclusive ? F_WRLCK : F_RDLCK) != 0) {
            ::close(fd);
            return false;
        }
        it = h.files.insert(*key, {});
    } else if (exclusive || it->exclusive) {
        it->descriptors.append(fd); // closing it now would drop the holds
        return false;
    }
    ++it->holds;
    it->exclusive = exclusive;
    it->descriptors.append(fd);
    h.byDescriptor.insert(fd, *key);
    return true;
}

// Converts a classic hold in place: only the sole hold of this process on the
// file may become exclusive, as between processes.
bool convertClassic(int fd, bool exclusive) {
    ClassicHolds& h = ClassicHolds::instance();
    QMutexLocker guard(&h.mutex);
    const auto k = h.byDescriptor.find(fd);
    if (k == h.byDescriptor.end())
        return false;
    auto it = h.files.find(*k);
    if (exclusive && it->holds > 1)
        return false;
    if (classicLock(fd, exclusive ? F_WRLCK : F_RDLCK) != 0)
        return false;
    it->exclusive = exclusive;
    return true;
}

void releaseClassic(int fd) {
    ClassicHolds& h = ClassicHolds::instance();
    QMutexLocker guard(&h.mutex);
    const auto k = h.byDescriptor.find(fd);
    if (k == h.byDescriptor.end()) {
        ::close(fd);
        return;
    }
    const FileKey key = *k;
    h.byDescriptor.erase(k);
    auto it = h.files.find(key);
    if (--it->holds > 0)
        return; // the descriptor stays open with the file's others
    for (int d : std::as_const(it->descriptors)) {
        h.byDescriptor.remove(d);
        ::close(d);
    }
    h.files.erase(it);
}

bool heldClassic(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    ClassicHolds& h = ClassicHolds::instance();
    QMutexLocker guard(&h.mutex);
    return h.files.contains(FileKey{st.st_dev, st.st_ino});
}

} // namespace

void FileLock::forceClassicLocks(bool force) {
    forcedClassic = force;
}

std::optional<FileLock> FileLock::take(const QString& path, bool create, bool exclusive) {
    int fd = openFile(path, create, true);
    // A shared lock needs only read access.
    if (fd < 0 && !exclusive && (errno == EACCES || errno == EROFS))
        fd = openFile(path, false, false);
    if (fd < 0)
        return std::nullopt;
    const short type = exclusive ? F_WRLCK : F_RDLCK;
    const int ofd = ofdLock(fd, type);
    if (ofd == 1)
        return FileLock(fd, path, false, exclusive);
    if (ofd == 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (!takeClassic(fd, exclusive))
        return std::nullopt;
    return FileLock(fd, path, true, exclusive);
}

std::optional<FileLock> FileLock::tryExclusive(const QString& path, bool create) {
    return take(path, create, true);
}

std::optional<FileLock> FileLock::tryShared(const QString& path, bool create) {
    return take(path, create, false);
}

// A hold of this process counts, as it would with OFD locks. With classic
// locks the probe's descriptor is opened only on a file this process holds
// nothing on, since closing it would drop such holds.
bool FileLock::isLockedByOther(const QString& path) {
    if (heldClassic(path))
        return true;
    const int fd = openFile(path, false, false);
    if (fd < 0)
        return false;
    const bool locked = conflicting(fd) != F_UNLCK;
    ::close(fd);
    return locked;
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), classic_(other.classic_),
      exclusive_(other.exclusive_) {
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        classic_ = other.classic_;
        exclusive_ = other.exclusive_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_ < 0)
        return;
    if (classic_)
        releaseClassic(fd_);
    else
        ::close(fd_);
    fd_ = -1;
}

bool FileLock::convert(bool exclusive) {
    if (fd_ < 0)
        return false;
    if (exclusive == exclusive_)
        return true;
    // A conversion that meets a conflicting lock is refused before anything
    // changes, so a refused upgrade keeps the shared lock.
    const short type = exclusive ? F_WRLCK : F_RDLCK;
    bool done = false;
    if (classic_) {
        done = convertClassic(fd_, exclusive);
    } else {
#ifdef F_OFD_SETLK
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 0;
        done = ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
#endif
    }
    if (done)
        exclusive_ = exclusive;
    return done;
}

bool FileLock::truncate() {
    if (fd_ < 0)
        return false;
    int rc = -1;
    do {
        rc = ::ftruncate(fd_, 0);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

bool FileLock::stillNamesFile() const {
    if (fd_ < 0)
        return false;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) != 0 || ::lstat(QFile::encodeName(path_).constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace platform
