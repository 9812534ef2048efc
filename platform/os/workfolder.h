#pragma once
// A folder of our own for one run's temporary files (a workbook being made, a
// back-up's copy, a restore's extracted files). The run holds a lock on a
// file inside it for as long as it lives, so a later run can tell the folder
// of one that was killed, and removes it, from that of one still at work.

#include "platform/os/filelock.h"

#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace platform {

// A folder of a work folder's name that has no lock file is swept once it has
// been left unchanged this long (seconds): a live run lacks its lock file
// only for the moments of making and removing the folder.
inline constexpr qint64 kUnlockedWorkFolderAge = 600;

// Removes the folders `root/prefix*` that no live run holds, and those of the
// name a work folder is made under (the prefix and six letters or digits)
// without a lock file, unchanged for kUnlockedWorkFolderAge.
void sweepWorkFolders(const QString& root, const QString& prefix);

class WorkFolder {
public:
    // Sweeps the stale folders of the prefix, then makes `root/prefixXXXXXX`.
    WorkFolder(const QString& root, const QString& prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool isValid() const { return dir_.isValid() && lock_.has_value(); }
    QString errorString() const;
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    std::optional<FileLock> lock_;
};

} // namespace platform
