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
    const QString& file() const { return lock_.path(); }
    // Shared to exclusive and back in one step, so that no other workstation
    // can slip in between; false when another holder refuses it (the hold
    // stays as it was).
    bool trade(bool exclusive) { return lock_.trade(exclusive); }

private:
    explicit DataSetUse(platform::FileLock lock) : lock_(std::move(lock)) {}
    platform::FileLock lock_;
};

// The shared hold this workstation keeps while its main menu has the data set
// open. Work started from the menu that needs the data set to itself trades
// this hold: a second hold of its own would conflict with it.
class OwnUse {
public:
    explicit OwnUse(DataSetUse& use);
    ~OwnUse();
    OwnUse(const OwnUse&) = delete;
    OwnUse& operator=(const OwnUse&) = delete;
    // This workstation's hold on that data set, or nullptr.
    static DataSetUse* of(const DataSetLocation& location);

private:
    DataSetUse* previous_;
};

// The data set to this workstation alone for one piece of work: its own hold
// traded for the exclusive one and traded back at the end, or a new exclusive
// hold when it has none.
class ExclusiveUse {
public:
    // nullopt when another workstation has the data set open.
    static std::optional<ExclusiveUse> take(const DataSetLocation& location);
    ExclusiveUse(ExclusiveUse&& other) noexcept;
    ExclusiveUse& operator=(ExclusiveUse&&) = delete;
    ~ExclusiveUse();

private:
    ExclusiveUse() = default;
    DataSetUse* traded_ = nullptr;
    std::optional<DataSetUse> own_;
};

} // namespace store
