/*
 * Turns a destination path into the real file behind it, refuses those that must not be
 * overwritten, and writes the output. Both outputRefusal() and OutputFile::open() start from
 * resolve(), so what is checked and what is written are named the same way. open() sets up fd_ for
 * writeData() in one of two modes: the destination itself, or a locked temporary that commit() has
 * replaceFile() rename onto target_. A write error stays in failed_ and makes commit() cancel
 * instead. keepFromOutput() must run before a check for its files to count; its list serves the
 * whole process under keptMutex.
 */
#include "platform/os/output.h"

#include "platform/os/filelock.h"
#include "platform/os/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The real folder of a path's last name (links along the folder followed),
// joined with that name; the name itself is left as it is.
QString realFolderAndName(const QString& path) {
    const QFileInfo info(path);
    const QByteArray folder = encoded(info.absolutePath());
    char real[PATH_MAX];
    // realpath() fails when the folder does not exist; the cleaned path is returned then, so that
    // outputRefusal() can still report the missing folder.
    if (!::realpath(folder.constData(), real))
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir(QFile::decodeName(real)).filePath(info.fileName());
}

// Where the destination really is: links at its name followed (as an open
// would), each hop's folder made real. `throughProc`: a hop passed through
// /proc (as /dev/stdout and /dev/fd/N do), whose file is someone's open file.
struct Resolved {
    QString real;
    bool throughProc = false;
};

// With output redirected to /home/u/out.txt, /dev/stdout leads to /proc/PID/fd/1 and from there to
// /home/u/out.txt: real ends as that file and throughProc stays true. The limit of 40 hops ends a
// loop of links.
Resolved resolve(const QString& path) {
    Resolved r;
    QString p = realFolderAndName(path);
    for (int hop = 0; hop < 40; ++hop) {
        if (p.startsWith(QLatin1String("/proc/")))
            r.throughProc = true;
        struct stat st {};
        if (::lstat(encoded(p).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(encoded(p).constData(), target, sizeof target - 1);
        if (n <= 0)
            break;
        target[n] = 0;
        const QString t = QFile::decodeName(target);
        if (!t.startsWith(QLatin1Char('/')) && t.contains(QLatin1Char(':')) &&
            p.startsWith(QLatin1String("/proc/")))
            break; // "pipe:[123]": no name beyond the link
        p = realFolderAndName(QDir(QFileInfo(p).absolutePath()).absoluteFilePath(t));
    }
    r.real = p;
    return r;
}

struct Kept {
    QString real;
};

QMutex keptMutex;
QList<Kept>& kept() {
    static QList<Kept> files;
    return files;
}

// The kept file that `real` is, compared by name and, where both exist, as
// the same file on the disk (a hard link).
std::optional<QString> keptFile(const QString& real) {
    struct stat dest {};
    const bool destExists = ::stat(encoded(real).constData(), &dest) == 0;
    const QMutexLocker lock(&keptMutex);
    for (const Kept& k : kept()) {
        if (k.real == real)
            return k.real;
        struct stat st {};
        if (destExists && ::stat(encoded(k.real).constData(), &st) == 0 &&
            st.st_dev == dest.st_dev && st.st_ino == dest.st_ino)
            return k.real;
    }
    return std::nullopt;
}

// Shared by the probe, the temporaries and the pattern of the sweep; changed for one of them
// alone, it would leave temporaries that no sweep finds.
const QString kTempPrefix = QStringLiteral(".quillon-out-");

// The container of ours that the real file `real` is, or is a journal, use
// file or lock marker of; nullopt when none.
std::optional<QString> containerFile(const QString& real) {
    if (isOurContainer(real))
        return QStringLiteral("it is %1, a Quillon container").arg(real);
    const QFileInfo info(real);
    const QString name = info.fileName();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QLatin1String s(suffix);
        if (name.endsWith(s) && name.size() > s.size()) {
            const QString base = resolve(real.left(real.size() - s.size())).real;
            if (isOurContainer(base))
                return QStringLiteral("it is %1, the journal of the Quillon container %2")
                    .arg(real, base);
        }
    }
    // SALES.USE and SALES.QUE both lead to SALES.DBC. LOCKED.DCT carries no container's name, so
    // each *.DBC in the folder is tried. The name alone does not decide: one of these containers
    // must exist and be ours.
    const QDir folder = info.absoluteDir();
    QStringList beside;
    // The use file and the writers' turn file are named after the container.
    if ((name.endsWith(QLatin1String(".USE")) || name.endsWith(QLatin1String(".QUE"))) &&
        name.size() > 4)
        beside << folder.filePath(name.left(name.size() - 4) + QStringLiteral(".DBC"));
    else if (name == QLatin1String("LOCKED.DCT"))
        for (const QString& dbc : folder.entryList({QStringLiteral("*.DBC")}, QDir::Files))
            beside << folder.filePath(dbc);
    for (const QString& container : beside)
        if (isOurContainer(container))
            return QStringLiteral("it is %1, a lock file of the data set in %2")
                .arg(real, folder.path());
    return std::nullopt;
}

} // namespace

bool isOurContainer(const QString& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. The type is checked on
    // the descriptor, so it is that of the very file being read.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char header[72];
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool read = regular && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    // The 16 bytes compared are the 15 characters and the closing zero. A file shorter than the 72
    // bytes read (offset 68 plus the 4 bytes of the id) is no container.
    if (!read || std::memcmp(header, "SQLite format 3", 16) != 0)
        return false;
    const quint32 id = quint32(header[68]) << 24 | quint32(header[69]) << 16 |
                       quint32(header[70]) << 8 | quint32(header[71]);
    return id == kContainerApplicationId;
}

void keepFromOutput(const QStringList& files) {
    const QMutexLocker lock(&keptMutex);
    for (const QString& f : files) {
        const QString real = resolve(f).real;
        const bool known = std::any_of(kept().cbegin(), kept().cend(),
                                       [&](const Kept& k) { return k.real == real; });
        if (!known)
            kept().append({real});
    }
}

std::optional<QString> outputRefusal(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("no output file named");
    const Resolved r = resolve(path);
    struct stat st {};
    const bool exists = ::stat(encoded(r.real).constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return QStringLiteral("%1: is a folder").arg(path);
    const QString folder = QFileInfo(r.real).absolutePath();
    if (!exists && !QFileInfo(folder).isDir())
        return QStringLiteral("%1: no such folder").arg(QFileInfo(path).absolutePath());
    // Asked before containerFile(), which opens files: closing any descriptor of a file drops the
    // POSIX record locks this process holds on it, so a kept container is refused here without
    // being opened.
    if (const auto own = keptFile(r.real))
        return QStringLiteral("%1: refused: it is %2, a file of the data set being read")
            .arg(path, *own);
    if (const auto container = containerFile(r.real))
        return QStringLiteral("%1: refused: %2").arg(path, *container);
    // Nothing is renamed over these, so the right to write the node itself is enough and no
    // temporary is tried. open() sets direct_ by the same condition, and the two must agree.
    if (exists && (!S_ISREG(st.st_mode) || r.throughProc)) {
        if (::access(encoded(r.real).constData(), W_OK) != 0)
            return QStringLiteral("%1: cannot be written: %2").arg(path, systemError(errno));
        return std::nullopt;
    }
    // A rename asks for rights on the folder only, so without this check a read-only file would be
    // replaced.
    if (exists && ::access(encoded(r.real).constData(), W_OK) != 0)
        return QStringLiteral("%1: cannot be written: %2").arg(path, systemError(errno));
    // The temporary beside it must be possible.
    QByteArray probe = encoded(QDir(folder).filePath(kTempPrefix + QStringLiteral("XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return QStringLiteral("%1: cannot be written: %2").arg(path, systemError(errno));
    ::close(fd);
    ::unlink(probe.constData());
    return std::nullopt;
}

void sweepOutputLeftovers(const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({kTempPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString file = dir.filePath(name);
        if (nameKind(file) != NameKind::File)
            continue;
        // A live writer holds its temporary locked.
        if (auto lock = FileLock::tryExclusive(file, false)) {
            if (lock->stillNamesFile())
                ::unlink(encoded(file).constData());
        }
    }
}

// ---- OutputFile ---------------------------------------------------------------

namespace {

// The mask can only be read by setting it, so it is set to 0 and put back at once. mkstemp() makes
// its file 0600; this gives the mode a plain open would, 0644 for a mask of 022.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(QString path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    cancel();
}

// Keeps the first reason and ignores later ones, and returns false so that callers can pass it on.
// failed_ stays set until the next open().
bool OutputFile::fail(const QString& what) {
    failed_ = true;
    if (why_.isEmpty())
        why_ = QStringLiteral("%1: cannot be written: %2").arg(path_, what);
    return false;
}

bool OutputFile::open() {
    if (isOpen())
        return true;
    why_.clear();
    failed_ = false;
    if (const auto refused = outputRefusal(path_)) {
        why_ = *refused;
        return false;
    }
    const Resolved r = resolve(path_);
    struct stat st {};
    const bool exists = ::stat(encoded(r.real).constData(), &st) == 0;
    direct_ = exists && (!S_ISREG(st.st_mode) || r.throughProc);
    if (direct_) {
        // Someone's open file behind /proc: added to, as a shell's ">>" would.
        const int flags = O_WRONLY | O_CLOEXEC | (S_ISREG(st.st_mode) ? O_APPEND : 0);
        int fd;
        do
            fd = ::open(encoded(r.real).constData(), flags);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return fail(systemError(errno));
        fd_ = fd;
    } else {
        target_ = r.real;
        const QString folder = QFileInfo(target_).absolutePath();
        sweepOutputLeftovers(folder);
        QByteArray name = encoded(QDir(folder).filePath(kTempPrefix + QStringLiteral("XXXXXX")));
        const int made = ::mkstemp(name.data());
        if (made < 0)
            return fail(systemError(errno));
        ::close(made);
        temp_ = QFile::decodeName(name);
        auto lock = FileLock::tryExclusive(temp_, false);
        if (!lock) {
            ::unlink(name.constData());
            temp_.clear();
            return fail(QStringLiteral("the temporary file cannot be locked"));
        }
        // The new file keeps the old one's permissions, or a new file's.
        ::fchmod(lock->descriptor(), exists ? (st.st_mode & 07777) : newFileMode());
        // fd_ only borrows the descriptor of the lock: commit() and cancel() drop lock_ in this
        // mode and close fd_ themselves only for a direct write.
        lock_ = std::make_unique<FileLock>(std::move(*lock));
        fd_ = lock_->descriptor();
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

qint64 OutputFile::writeData(const char* data, qint64 size) {
    if (fd_ < 0 || failed_)
        return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is reported as a full disk, since trying again might never
        // end. Bytes already written are not counted: the caller gets -1, and commit() will
        // cancel.
        if (n <= 0) {
            fail(systemError(n < 0 ? errno : ENOSPC));
            return -1;
        }
        done += n;
    }
    return done;
}

bool OutputFile::commit() {
    if (fd_ < 0)
        return false;
    const bool wasFailed = failed_;
    // The data must be on the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (!wasFailed && !direct_ && ::fsync(fd_) != 0)
        fail(systemError(errno));
    // A device that cannot be synced (a terminal, a pipe) has taken what it takes.
    if (!wasFailed && direct_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS &&
        errno != ENOTSUP)
        fail(systemError(errno));
    if (failed_) {
        cancel();
        return false;
    }
    if (direct_) {
        // close() can still report a write error. On Linux the descriptor is gone even after
        // EINTR, so that is no failure and fd_ is cleared either way. errno is saved first because
        // QIODevice::close() may change it.
        const int closed = ::close(fd_);
        const int error = errno;
        fd_ = -1;
        QIODevice::close();
        if (closed != 0 && error != EINTR)
            return fail(systemError(error));
        return true;
    }
    const QString temp = temp_;
    if (!replaceFile(temp, target_)) {
        const int error = errno;
        cancel();
        return fail(systemError(error));
    }
    temp_.clear();
    // The lock is held until the rename is done, so that a sweep in another process leaves the
    // temporary alone until it is in place.
    lock_.reset();
    fd_ = -1;
    QIODevice::close();
    return true;
}

// Does nothing without an open descriptor, so the destructor may call it after commit(). failed_
// and why_ are left as they are, so why() still tells what went wrong.
void OutputFile::cancel() {
    if (fd_ < 0)
        return;
    if (!temp_.isEmpty()) {
        ::unlink(encoded(temp_).constData());
        temp_.clear();
        lock_.reset();
    } else {
        ::close(fd_);
    }
    fd_ = -1;
    QIODevice::close();
}

} // namespace platform
