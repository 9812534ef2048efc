#pragma once
// Where the program's files live, and the path conventions of the platform.
// Windows paths use "\" and the drive colon; everything else uses "/".

#include <QChar>
#include <QString>
#include <QStringList>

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
// (~/.local/share/Quillon/, the home folder taken from the user's account when
// HOME is unset). Ends with a separator.
QString rootFolder();

// The folder of the running program, with a trailing separator. QUILLON_HOME
// when set (a relative one taken from the current folder), else
// programFolderOf(executableFolder()).
QString programFolder();

// The program folder of a program whose executable lies in `executableFolder`.
// The program writes its configuration file and default tables there, so an
// installed program, whose executable lies in a "bin" folder beside
// "share/quillon", keeps them in rootFolder() + "Program/" instead; any other
// program (a build tree, a copied folder) uses its executable's own folder.
QString programFolderOf(const QString& executableFolder);

// The firm's settings for every user of the machine: QUILLON_CONFIG when set;
// for an installed program (as programFolderOf tells it), the file quillon.conf
// in the folder quillon/ of the system's configuration folder
// (/etc/quillon/quillon.conf for a program in /usr/bin); else none (empty).
QString systemSettingsFile();
QString systemSettingsFileOf(const QString& executableFolder);

// The folder that holds the running executable, with a trailing separator. The
// programs shipped with Quillon (the archiver) are installed beside it.
QString executableFolder();

// The Windows folder (WINDIR) with a trailing separator; empty when unset.
QString windowsFolder();

// A folder for scratch files that are made again when lost, in memory where
// the system has one: XDG_RUNTIME_DIR, else /dev/shm, else the temporary
// folder. Writes there never wait for a disk.
QString memoryFolder();

// True for a path that starts with a drive letter ("A:\", "e:", "E:/BACK/").
// Where there are no drive letters such a path is relative: it would lie
// inside whatever folder is current.
bool namesDrive(const QString& path);

// The folder a workstation backs up to until the user chooses one: "A:\" on
// Windows; elsewhere the first removable medium mounted for the user, else
// the user's home folder. Ends with a separator.
QString firstBackupFolder();

// The choice itself: among the mount points given, the first (in name order)
// under /media/USER/, /run/media/USER/ or straight under /media/; else `home`.
QString firstBackupFolderAmong(const QStringList& mountPoints, const QString& user,
                               const QString& home);

} // namespace platform
