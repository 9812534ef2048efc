#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    return nativeFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/Quillon"));
#endif
}

QString programFolder() {
    if (QString home = fromEnvironment("QUILLON_HOME"); !home.isEmpty())
        return nativeFolder(absolutePath(home));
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
