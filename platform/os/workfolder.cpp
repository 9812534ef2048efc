#include "platform/os/workfolder.h"

#include "platform/os/files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace platform {

namespace {

const QString kLockName = QStringLiteral(".running");

// The name a work folder is made under: the prefix and six letters or digits.
bool madeName(const QString& name, const QString& prefix) {
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
        return false;
    return std::all_of(name.cbegin() + prefix.size(), name.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    });
}

} // namespace

void sweepWorkFolders(const QString& root, const QString& prefix) {
    const QDir dir(root);
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-kUnlockedWorkFolderAge);
    for (const QString& name :
         dir.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        const QString folder = dir.filePath(name);
        if (nameKind(folder) != NameKind::Folder)
            continue;
        const QString lock = QDir(folder).filePath(kLockName);
        if (nameKind(lock) != NameKind::File) {
            // No lock file: a run killed between making the folder and its lock,
            // or while removing it; or one doing either right now, or a folder
            // not ours. Only our own names, untouched for a while, go.
            if (madeName(name, prefix) &&
                QFileInfo(folder).lastModified() < stale)
                QDir(folder).removeRecursively();
            continue;
        }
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
