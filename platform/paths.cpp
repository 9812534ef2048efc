#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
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
    if (qEnvironmentVariableIsEmpty("HOME") && qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
        if (const passwd* account = getpwuid(getuid());
            account && account->pw_dir && *account->pw_dir)
            data = QString::fromLocal8Bit(account->pw_dir) + QStringLiteral("/.local/share");
    }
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

} // namespace platform
