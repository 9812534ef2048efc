#pragma once
// Where a data set lives: resolved once from the folder as entered, and then
// the one source of the names of its container, its use file and its lock
// marker. Every opening, hold and maintenance step takes this value, so that
// they all name the same files whatever path led to the folder.

#include "store/engine/database.h"

#include <QString>

namespace store {

// The folder or its container cannot stand for a data set (a link or a
// folder at the container's name, a name the file system cannot hold).
class LocationError : public Error {
public:
    using Error::Error;
};

class DataSetLocation {
public:
    // The folder is made absolute and canonical (links along the folder's
    // path are followed; a folder that does not exist yet is only made
    // absolute). A container that is a link or has other names is refused:
    // holds taken beside it would not guard the file really opened; so is a
    // folder or anything but a plain file at the container's, the use file's
    // or the marker's name. Throws LocationError.
    //
    // An entry that names a server data set (store/datasets/server.h) resolves to it:
    // nothing is looked up on the server yet. Its folder() is the entry.
    static DataSetLocation resolve(const QString& folder,
                                   const QString& systemname = QStringLiteral("Quillon"));

    // The data set lives on a server: container() is then the entry, use
    // file and marker are only names (no file has them), and conninfo() says
    // how to reach it.
    bool isServer() const { return !conninfo_.isEmpty(); }
    const QString& conninfo() const { return conninfo_; }

    // The folder, ending with a separator.
    const QString& folder() const { return folder_; }
    const QString& systemname() const { return systemname_; }
    QString container() const;
    QString useFile() const;
    QString marker() const;
    // The side file whose lock the writers of a folder's data set take in
    // turn (platform/os/turnlock.h).
    QString writersFile() const;

    // The container is present (as a file: a link or folder was refused).
    bool hasContainer() const;
    // The folder itself exists.
    bool folderExists() const;

    bool operator==(const DataSetLocation&) const = default;

private:
    DataSetLocation(QString folder, QString systemname, QString conninfo = {})
        : folder_(std::move(folder)), systemname_(std::move(systemname)),
          conninfo_(std::move(conninfo)) {}
    QString folder_;
    QString systemname_;
    QString conninfo_;
};

} // namespace store
