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

QString rootFolder() {
    if (QString root = fromEnvironment("QUILLON_ROOT"); !root.isEmpty())
        return nativeFolder(root);
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    return nativeFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/Quillon"));
#endif
}

QString programFolder() {
    if (QString home = fromEnvironment("QUILLON_HOME"); !home.isEmpty())
        return nativeFolder(home);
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
