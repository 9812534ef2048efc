#include "store/dataset.h"

#include <QDir>
#include <QFileInfo>

namespace store {

QString containerPath(const QString& dataFolder, const QString& systemname) {
    return QDir(dataFolder).filePath(systemname + QStringLiteral(".DBC"));
}

bool hasContainer(const QString& dataFolder, const QString& systemname) {
    return QFileInfo(containerPath(dataFolder, systemname)).isFile();
}

Database openDataSet(const QString& dataFolder, Use use, const QString& systemname) {
    const QString file = containerPath(dataFolder, systemname);
    Database db = Database::open(file, use);
    // Reading the schema touches every schema page: a damaged file shows here,
    // before anything is written to it.
    try {
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const Error& e) {
        throw Error(e.number(), QStringLiteral("%1 is corrupt: %2").arg(file, e.message()),
                    e.statement());
    }
    return db;
}

QString DataSetUse::path(const QString& dataFolder, const QString& systemname) {
    return QDir(dataFolder).filePath(systemname + QStringLiteral(".USE"));
}

std::optional<DataSetUse> DataSetUse::tryShared(const QString& dataFolder,
                                                const QString& systemname) {
    auto lock = platform::FileLock::tryShared(path(dataFolder, systemname), true);
    if (!lock)
        return std::nullopt;
    return DataSetUse(std::move(*lock));
}

std::optional<DataSetUse> DataSetUse::tryExclusive(const QString& dataFolder,
                                                   const QString& systemname) {
    auto lock = platform::FileLock::tryExclusive(path(dataFolder, systemname), true);
    if (!lock)
        return std::nullopt;
    return DataSetUse(std::move(*lock));
}

} // namespace store
