/*
 * Turns a typed folder or a server entry into a DataSetLocation and builds the names of the data
 * set's files from it. resolve() does the checking: it settles the folder first, then looks at
 * what stands at the container, use file and marker names, and throws LocationError with one
 * shared code and statement text. The name methods afterwards only join strings, while
 * hasContainer() and folderExists() ask the file system again at each call.
 */
#include "store/datasets/location.h"

#include "platform/os/files.h"
#include "store/datasets/server.h"

#include <QDir>
#include <QFileInfo>

namespace store {

namespace {

constexpr int kCannotOpen = 14; // SQLITE_CANTOPEN

// An existing folder gets its canonical path, so two routes through links end in the same names.
// canonicalFilePath() is empty for a path that does not exist, and then only the absolute path is
// tidied of "." and "..".
QString canonicalFolder(const QString& folder) {
    const QFileInfo info(folder);
    QString path = info.isDir() ? info.canonicalFilePath() : QString();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    // The name methods append directly to the folder, so "/srv/data" must become "/srv/data/"; the
    // root "/" already ends in a separator and gets no second one.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

DataSetLocation DataSetLocation::resolve(const QString& folder, const QString& systemname) {
    if (server::isEntry(folder)) {
        server::Address where = server::parse(folder);
        return DataSetLocation(where.entry, systemname, where.conninfo);
    }
    const QString statement = QStringLiteral("open %1").arg(folder);
    // Decoding puts this character in place of bytes it could not read, so the text no longer
    // spells the real folder name. It is tested before the file system is asked about a name that
    // differs from the one meant.
    if (folder.contains(QChar::ReplacementCharacter))
        throw LocationError(kCannotOpen,
                            QStringLiteral("The folder name %1 is not valid UTF-8").arg(folder),
                            statement);
    DataSetLocation out(canonicalFolder(folder), systemname);
    const QString file = out.container();
    // The loop below would refuse a link too, but with the general message; tested here, the
    // container's link gets advice that fits it.
    if (platform::nameKind(file) == platform::NameKind::Link)
        throw LocationError(kCannotOpen,
                            QStringLiteral("%1 is a symbolic link: the data set must be opened "
                                           "through the folder that holds the file itself")
                                .arg(file),
                            statement);
    if (platform::otherNames(file) > 0)
        throw LocationError(kCannotOpen,
                            QStringLiteral("%1 has other names (hard links): the data set must "
                                           "be opened through one folder only")
                                .arg(file),
                            statement);
    // The holds are files of their own; anything else at their names would be
    // taken for another workstation's hold.
    for (const QString& name : {file, out.useFile(), out.marker()}) {
        // A missing name passes, so a folder without a data set resolves as well, and
        // hasContainer() tells the difference later.
        switch (platform::nameKind(name)) {
        case platform::NameKind::Missing:
        case platform::NameKind::File:
            break;
        case platform::NameKind::Folder:
            throw LocationError(
                kCannotOpen,
                name == file ? QStringLiteral("%1 is a folder, not a data set container").arg(name)
                             : QStringLiteral("%1 is a folder where the data set's lock "
                                              "file belongs: remove or rename it")
                                   .arg(name),
                statement);
        case platform::NameKind::Link:
        case platform::NameKind::Other:
            throw LocationError(
                kCannotOpen,
                QStringLiteral("%1 is not a plain file: remove or rename it").arg(name), statement);
        }
    }
    return out;
}

// On a server the entry itself is what opens the data set, and the other two
// names only tell the holds of this process apart: no file has them.
QString DataSetLocation::container() const {
    if (isServer())
        return folder_;
    return folder_ + systemname_ + QStringLiteral(".DBC");
}

QString DataSetLocation::useFile() const {
    if (isServer())
        return folder_ + QStringLiteral(" (use)");
    // The system name is part of the file name: folder "/srv/data/" with system name "Quillon"
    // gives "/srv/data/Quillon.USE".
    return folder_ + systemname_ + QStringLiteral(".USE");
}

QString DataSetLocation::writersFile() const {
    if (isServer())
        return folder_ + QStringLiteral(" (writers)");
    return folder_ + systemname_ + QStringLiteral(".QUE");
}

QString DataSetLocation::marker() const {
    if (isServer())
        return folder_ + QStringLiteral(" (marker)");
    // The system name plays no part here, so data sets with different system names in one folder
    // share a single marker.
    return folder_ + QStringLiteral("LOCKED.DCT");
}

bool DataSetLocation::hasContainer() const {
    if (isServer())
        return false;
    return platform::nameKind(container()) == platform::NameKind::File;
}

bool DataSetLocation::folderExists() const {
    if (isServer())
        return false;
    return QFileInfo(folder_).isDir();
}

} // namespace store
