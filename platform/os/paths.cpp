#include "platform/os/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

QString fromEnvironment(const char* name) {
    return qEnvironmentVariableIsEmpty(name) ? QString() : qEnvironmentVariable(name);
}

#ifndef Q_OS_WIN
// The account's own record, for a process started with no environment.
const passwd* account() {
    return getpwuid(getuid());
}

// HOME, else the home folder of the user's account.
QString homeFolder() {
    if (QString home = fromEnvironment("HOME"); !home.isEmpty())
        return home;
    if (const passwd* a = account(); a && a->pw_dir && *a->pw_dir)
        return QString::fromLocal8Bit(a->pw_dir);
    return QDir::homePath();
}

QString userName() {
    if (const passwd* a = account(); a && a->pw_name)
        return QString::fromLocal8Bit(a->pw_name);
    return fromEnvironment("USER");
}
#endif

// A folder given by the system (forward slashes from Qt) in the platform's
// own form with its trailing separator.
QString nativeFolder(const QString& folder) {
    return withTrailingSeparator(QDir::toNativeSeparators(folder));
}

} // namespace

QChar separator(PathStyle style) {
    return style == PathStyle::Windows ? u'\\' : u'/';
}

bool isFolderEnd(QChar c, PathStyle style) {
    return style == PathStyle::Windows ? (c == u'\\' || c == u':') : c == u'/';
}

QString withTrailingSeparator(const QString& path, PathStyle style) {
    if (path.isEmpty() || isFolderEnd(path.back(), style))
        return path;
    return path + separator(style);
}

QString absolutePath(const QString& path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.front() == u'/' ||
        isFolderEnd(path.front()))
        return path;
#ifdef Q_OS_WIN
    // "D:DATA" is relative to the current folder of drive D:, not to ours.
    if (path.size() >= 2 && path.at(1) == u':')
        return path;
#endif
    const QString absolute = QDir::toNativeSeparators(
        QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(path))));
    return isFolderEnd(path.back()) || path.back() == u'/' ? withTrailingSeparator(absolute)
                                                           : absolute;
}

QString rootFolder() {
    if (QString root = fromEnvironment("QUILLON_ROOT"); !root.isEmpty())
        return nativeFolder(absolutePath(root));
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Started with no environment at all (a service, "env -i"), Qt would take
    // "/" for the home folder; the user's account names the real one.
    if (qEnvironmentVariableIsEmpty("HOME") && qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
        data = homeFolder() + QStringLiteral("/.local/share");
    return nativeFolder(data + QStringLiteral("/Quillon"));
#endif
}

QString programFolder() {
    if (QString home = fromEnvironment("QUILLON_HOME"); !home.isEmpty())
        return nativeFolder(absolutePath(home));
    return programFolderOf(executableFolder());
}

QString programFolderOf(const QString& executableFolder) {
    const QDir bin(executableFolder);
    if (bin.dirName() == QLatin1String("bin") &&
        QFileInfo(bin.filePath(QStringLiteral("../share/quillon"))).isDir())
        return rootFolder() + QStringLiteral("Program") + separator();
    return nativeFolder(executableFolder);
}

QString systemSettingsFileOf(const QString& executableFolder) {
    const QDir bin(executableFolder);
    if (bin.dirName() != QLatin1String("bin") ||
        !QFileInfo(bin.filePath(QStringLiteral("../share/quillon"))).isDir())
        return {};
    // /usr and /usr/local keep theirs in /etc; any other prefix in its own etc/.
    const QString prefix = QDir::cleanPath(bin.filePath(QStringLiteral("..")));
    const QString etc = prefix == QLatin1String("/usr") || prefix == QLatin1String("/usr/local")
                            ? QStringLiteral("/etc")
                            : prefix + QStringLiteral("/etc");
    return etc + QStringLiteral("/quillon/quillon.conf");
}

QString systemSettingsFile() {
    if (QString file = fromEnvironment("QUILLON_CONFIG"); !file.isEmpty())
        return absolutePath(file);
    return systemSettingsFileOf(executableFolder());
}

QString executableFolder() {
    if (QCoreApplication::instance())
        return nativeFolder(QCoreApplication::applicationDirPath());
    // Before the application object exists (tools, fuzzers): ask the system.
    return nativeFolder(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
}

QString windowsFolder() {
    QString windir = fromEnvironment("WINDIR");
    return windir.isEmpty() ? QString() : withTrailingSeparator(windir);
}

QString memoryFolder() {
    QStringList candidates{fromEnvironment("XDG_RUNTIME_DIR")};
#ifdef Q_OS_LINUX
    candidates << QStringLiteral("/dev/shm");
#endif
    for (const QString& c : candidates)
        if (!c.isEmpty() && QFileInfo(c).isDir() && QFileInfo(c).isWritable())
            return c;
    return QDir::tempPath();
}

bool namesDrive(const QString& path) {
    const QString p = path.trimmed();
    return p.size() >= 2 && p.at(1) == u':' && p.at(0).isLetter() && p.at(0).unicode() < 128;
}

QString firstBackupFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("A:\\");
#else
    // The mount table is read as text: asking every mount for its state
    // would hang start-up on a network share whose server has gone.
    QStringList mounts;
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (table.open(QIODevice::ReadOnly))
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 4 || fields.at(3).split(',').contains("ro"))
                continue;
            // Blanks and the like are written as octal escapes ("\040").
            QByteArray point = fields.at(1);
            for (qsizetype at = point.indexOf('\\'); at >= 0 && at + 3 < point.size();
                 at = point.indexOf('\\', at + 1))
                point.replace(at, 4, QByteArray(1, char(point.mid(at + 1, 3).toInt(nullptr, 8))));
            mounts << QString::fromLocal8Bit(point);
        }
    return firstBackupFolderAmong(mounts, userName(), homeFolder());
#endif
}

QString firstBackupFolderAmong(const QStringList& mountPoints, const QString& user,
                               const QString& home) {
    QStringList removable;
    for (const QString& m : mountPoints) {
        const QString folder = QDir::cleanPath(m);
        const QString parent = QFileInfo(folder).path();
        const bool underUser = !user.isEmpty() && (parent == QStringLiteral("/media/") + user ||
                                                   parent == QStringLiteral("/run/media/") + user);
        if (underUser || (parent == QLatin1String("/media") && folder != QLatin1String("/media")))
            removable << folder;
    }
    removable.sort();
    if (!removable.isEmpty())
        return withTrailingSeparator(removable.first(), PathStyle::Posix);
    return withTrailingSeparator(QDir::cleanPath(home), PathStyle::Posix);
}

} // namespace platform
