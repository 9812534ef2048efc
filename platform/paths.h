#pragma once
// Where the program's files live, and the path conventions of the platform.
// Windows paths use "\" and the drive colon; everything else uses "/".

#include <QChar>
#include <QString>

namespace platform {

enum class PathStyle { Windows, Posix };

constexpr PathStyle nativeStyle() {
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

// The folder separator: "\" on Windows, "/" elsewhere.
QChar separator(PathStyle style = nativeStyle());

// True for a character that ends a folder part of a path: "\" or ":" on
// Windows (a drive "C:" is a folder), "/" elsewhere.
bool isFolderEnd(QChar c, PathStyle style = nativeStyle());

// The path with a separator appended unless it already ends with a folder end
// (so "C:" stays "C:" on Windows). An empty path stays empty.
QString withTrailingSeparator(const QString& path, PathStyle style = nativeStyle());

// A relative path made absolute against the current folder, in native form
// and keeping a closing separator; an empty or absolute path (on Windows also
// one that names a drive) is returned as it is. Paths are resolved once, where
// they enter the program: the data-set loop changes the current folder to
// each data set it opens.
QString absolutePath(const QString& path);

// The folder that stands for the fixed drive root of the workstation: the
// instance file, the default list folder and the default temporary folder
// live under it. QUILLON_ROOT when set (a relative one taken from the current
// folder); "C:\" on Windows; otherwise the per-user data folder
// (~/.local/share/Quillon/). Ends with a separator.
QString rootFolder();

// The folder of the running program, with a trailing separator. QUILLON_HOME
// when set (a relative one taken from the current folder), else the folder of
// the executable.
QString programFolder();

// The Windows folder (WINDIR) with a trailing separator; empty when unset.
QString windowsFolder();

} // namespace platform
