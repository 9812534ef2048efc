#pragma once
// A data folder: its container "Quillon.DBC" and its use lock "Quillon.USE".

#include "platform/filelock.h"
#include "store/database.h"
#include "store/location.h"

#include <QString>
#include <optional>

namespace store {

// The container file in the folder: systemname + ".DBC". The folder may or may
// not end with a separator.
QString containerPath(const QString& dataFolder,
                      const QString& systemname = QStringLiteral("Quillon"));
bool hasContainer(const QString& dataFolder, const QString& systemname = QStringLiteral("Quillon"));
// Opens the data set's container; throws store::Error naming the file when it
// is missing, foreign or corrupt (such a file is never modified).
Database openDataSet(const DataSetLocation& location);
// The same for a folder as entered (resolved first).
Database openDataSet(const QString& dataFolder,
                     const QString& systemname = QStringLiteral("Quillon"));

// Why locks taken in the data folder may not reach other workstations (a
// share mounted without byte-range locks, locks that one descriptor does not
// see through another); nullopt when nothing speaks against it.
std::optional<QString> lockingProblem(const DataSetLocation& location);

// The use lock every workstation holds, shared, while it has the data set open.
// Exclusive use is taking it exclusively; neither call waits.
class DataSetUse {
public:
    static QString path(const QString& dataFolder,
                        const QString& systemname = QStringLiteral("Quillon"));
    static std::optional<DataSetUse> tryShared(const DataSetLocation& location);
    static std::optional<DataSetUse> tryExclusive(const DataSetLocation& location);
    static std::optional<DataSetUse>
    tryShared(const QString& dataFolder, const QString& systemname = QStringLiteral("Quillon"));
    static std::optional<DataSetUse>
    tryExclusive(const QString& dataFolder, const QString& systemname = QStringLiteral("Quillon"));

    void release() { lock_.release(); }
    bool isHeld() const { return lock_.isHeld(); }

private:
    explicit DataSetUse(platform::FileLock lock) : lock_(std::move(lock)) {}
    platform::FileLock lock_;
};

} // namespace store
