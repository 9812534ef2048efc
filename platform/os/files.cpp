#include "platform/os/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::function<void()>& beforeMove() {
    static std::function<void()> hook;
    return hook;
}

bool& linkMoveForced() {
    static bool forced = false;
    return forced;
}

} // namespace

void setBeforeMoveHook(std::function<void()> hook) {
    beforeMove() = std::move(hook);
}

void forceLinkMove(bool force) {
    linkMoveForced() = force;
}

MoveOutcome moveNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (beforeMove())
        beforeMove()();
    if (!linkMoveForced()) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return MoveOutcome::Moved;
        if (errno == EEXIST)
            return MoveOutcome::TargetExists;
        // These three errors mean that the kernel or the file system does not offer the refusing
        // rename, so control falls through to link(). Other errors end the move here.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return MoveOutcome::Failed;
    }
    // link() never replaces and never follows a link at the new name.
    if (::link(source.constData(), target.constData()) != 0) {
        if (errno == EEXIST)
            return MoveOutcome::TargetExists;
        if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS)
            return MoveOutcome::Unsupported;
        return MoveOutcome::Failed;
    }
    ::unlink(source.constData());
    // The new name was made before the old one was removed, so the file was never without a name.
    return MoveOutcome::Moved;
}

// The setting belongs to the calling process and normally survives exec, which is why it is made
// in the child after the fork.
void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

bool syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

namespace {

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// What a file of the kind `mode` made in a folder of `folderMode` must grant
// at least.
mode_t grantedBy(mode_t folderMode, mode_t mode) {
    mode_t add = folderMode & 0077;
    if (S_ISDIR(mode))
        add |= folderMode & S_ISGID;
    else
        add &= 0066; // search on a folder is no licence to run a file
    if (folderMode & S_ISVTX)
        add &= ~mode_t(0002);
    return add;
}

void shareOpen(int fd, const struct stat& folder) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    if (st.st_gid != folder.st_gid && ::fchown(fd, uid_t(-1), folder.st_gid) == 0)
        ::fstat(fd, &st); // changing the group may clear setgid
    const mode_t want = (st.st_mode & 07777) | grantedBy(folder.st_mode, st.st_mode);
    if (want != (st.st_mode & 07777))
        ::fchmod(fd, want);
}

// Opens a name for its attributes only, never through a link at it.
int openForAttributes(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

void shareAsFolder(int fd, const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        shareOpen(fd, st);
}

namespace {

void shareAs(const QString& path, const QString& folder) {
    const int fd = openForAttributes(path);
    if (fd < 0)
        return;
    shareAsFolder(fd, folder);
    ::close(fd);
}

} // namespace

void shareAsFolder(const QString& path) {
    shareAs(path, folderOf(path));
}

void keepAttributesOf(const QString& file, const QString& like) {
    struct stat old {};
    if (::stat(QFile::encodeName(like).constData(), &old) != 0)
        return;
    const int fd = openForAttributes(file);
    if (fd < 0)
        return;
    // The owner only where the user may give files away; the group wherever
    // the user is in it. Both before the mode, which a change of owner can clear.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // Not in the group either: the file stays the user's, with the mode.
    }
    // Never setuid, setgid or sticky: a file another user gave those bits
    // would otherwise hand them on to a file of this user's.
    ::fchmod(fd, old.st_mode & 0777);
    ::close(fd);
}

bool makeFolders(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (nameKind(clean) == NameKind::Folder)
        return true;
    const QString parent = folderOf(clean);
    if (parent == clean || !makeFolders(parent))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0777) != 0)
        return errno == EEXIST && QFileInfo(clean).isDir();
    shareAsFolder(clean);
    return true;
}

bool replaceFile(const QString& from, const QString& to) {
    if (nameKind(to) == NameKind::File)
        keepAttributesOf(from, to);
    else
        shareAs(from, folderOf(to));
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The rename is durable only once the folder is written.
    const QByteArray dir = QFile::encodeName(QFileInfo(to).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

SmallFile readSmallFile(const QString& path, qint64 limit, QByteArray& bytes) {
    bytes.clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SmallFile::Missing : SmallFile::Unreadable;
    if (!S_ISREG(st.st_mode))
        return SmallFile::NotAFile;
    // Non-blocking and checked again once open: it may have been swapped since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? SmallFile::Missing : SmallFile::Unreadable;
    SmallFile outcome = SmallFile::Read;
    if (::fstat(fd, &st) != 0)
        outcome = SmallFile::Unreadable;
    else if (!S_ISREG(st.st_mode))
        outcome = SmallFile::NotAFile;
    while (outcome == SmallFile::Read && bytes.size() < limit) {
        char buf[4096];
        const ssize_t n =
            ::read(fd, buf, size_t(std::min<qint64>(qint64(sizeof buf), limit - bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            outcome = SmallFile::Unreadable;
        if (n <= 0)
            break;
        bytes.append(buf, n);
    }
    ::close(fd);
    if (outcome != SmallFile::Read)
        bytes.clear();
    return outcome;
}

// A link counts as Link whatever it points to, even when its target is gone. A failing lstat gives
// Missing, whatever the error was.
NameKind nameKind(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return NameKind::Missing;
    if (S_ISLNK(st.st_mode))
        return NameKind::Link;
    if (S_ISDIR(st.st_mode))
        return NameKind::Folder;
    if (S_ISREG(st.st_mode))
        return NameKind::File;
    return NameKind::Other;
}

int otherNames(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // The link count includes this name, so a count of 3 gives 2.
    return int(st.st_nlink) - 1;
}

namespace {

// mountinfo escapes blanks and a few other bytes as octal \NNN.
QString unescaped(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The field "/mnt/my\040disk" shows the step: octal 040 is 32, a blank, and i moves past
        // the three digits. A backslash without three octal digits behind it is kept as it stands.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QFile::decodeName(out);
}

bool within(const QString& folder, const QString& mountPoint) {
    if (mountPoint == QLatin1String("/"))
        return true;
    // The added slash keeps "/mnt/ab" from matching the mount point "/mnt/a". The root needs its
    // own case above, since "//" would match no clean path.
    return folder == mountPoint || folder.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

std::optional<QString> lockUnsafeMount(const QString& folder, const QByteArray& mountinfo) {
    QString clean = folder;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    // The last matching mount in the table is the one on top.
    qsizetype best = -1;
    QString type, options;
    for (const QByteArray& line : mountinfo.split('\n')) {
        // id parent major:minor root mountpoint options [optional...] - type source super
        const QList<QByteArray> f = line.split(' ');
        // In "36 35 0:40 / /mnt rw shared:1 - nfs4 host:/x rw,nolock" the dash is field 7, the
        // type field 8 and the super options field 10. Six fixed fields precede the optional ones,
        // so a dash before index 6 marks a line that cannot be used, as does the empty last line.
        const qsizetype dash = f.indexOf("-");
        if (dash < 6 || dash + 1 >= f.size())
            continue;
        const QString point = unescaped(f.at(4));
        // The longest matching mount point wins; one of equal length replaces the earlier find,
        // because it is mounted over it.
        if (!within(clean, point) || point.size() < best)
            continue;
        best = point.size();
        type = QString::fromLatin1(f.at(dash + 1));
        // Mount and super options are joined into one list, so the checks below need not know
        // which of the two holds a word.
        options = QString::fromLatin1(f.at(5)) + QLatin1Char(',') +
                  QString::fromLatin1(dash + 3 < f.size() ? f.at(dash + 3) : QByteArray());
    }
    if (best < 0)
        return std::nullopt;
    const QStringList opts = options.split(QLatin1Char(','));
    if (type.startsWith(QLatin1String("nfs"))) {
        if (opts.contains(QLatin1String("nolock")))
            return QStringLiteral("an NFS share mounted with nolock");
        if (opts.contains(QLatin1String("local_lock=all")) ||
            opts.contains(QLatin1String("local_lock=posix")))
            return QStringLiteral("an NFS share mounted with local locks");
    }
    if ((type == QLatin1String("cifs") || type == QLatin1String("smb3")) &&
        opts.contains(QLatin1String("nobrl")))
        return QStringLiteral("a CIFS share mounted with nobrl");
    return std::nullopt;
}

std::optional<QString> lockUnsafeMount(const QString& folder) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    return lockUnsafeMount(folder, table.readAll());
}

} // namespace platform
