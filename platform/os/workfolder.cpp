#include "platform/os/workfolder.h"

#include "platform/os/files.h"

#include <QDir>

namespace platform {

namespace {

const QString kLockName = QStringLiteral(".running");

} // namespace

void sweepWorkFolders(const QString& root, const QString& prefix) {
    const QDir dir(root);
    for (const QString& name :
         dir.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        const QString folder = dir.filePath(name);
        if (nameKind(folder) != NameKind::Folder)
            continue;
        const QString lock = QDir(folder).filePath(kLockName);
        // A folder without the lock file is not ours, or is just being made.
        if (nameKind(lock) != NameKind::File)
            continue;
        if (auto held = FileLock::tryExclusive(lock, false)) {
            held->release();
            QDir(folder).removeRecursively();
        }
    }
}

WorkFolder::WorkFolder(const QString& root, const QString& prefix)
    : dir_((QDir().mkpath(root), sweepWorkFolders(root, prefix),
            QDir(root).filePath(prefix + QStringLiteral("XXXXXX")))) {
    if (dir_.isValid())
        lock_ = FileLock::tryExclusive(dir_.filePath(kLockName), true);
}

WorkFolder::~WorkFolder() {
    // The folder goes first, while the lock still keeps sweepers away.
    dir_.remove();
    lock_.reset();
}

QString WorkFolder::errorString() const {
    if (!dir_.isValid())
        return dir_.errorString();
    return lock_ ? QString() : QStringLiteral("its lock cannot be taken");
}

} // namespace platform
