#pragma once
// A data folder: its container "Quillon.DBC" and its use lock "Quillon.USE".

#include "platform/os/filelock.h"
#include "store/engine/database.h"
#include "store/datasets/location.h"
#include "store/datasets/serverlock.h"

#include <QString>
#include <memory>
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
    explicit DataSetUse(AnyLock lock) : lock_(std::move(lock)) {}
    AnyLock lock_;
};

// This workstation's own hold on the data set it has open: the use lock,
// shared, held while the main menu is open. At most one per data set in a
// process; while it lives it is registered, so that a maintenance step of this
// workstation trades it (ExclusiveUse) instead of taking a second hold, which
// would conflict with it as another workstation's would.
class DataSetHold {
public:
    // Nullopt when another workstation holds the data set exclusively.
    static std::optional<DataSetHold> open(const DataSetLocation& location);

    DataSetHold(DataSetHold&&) noexcept = default;
    DataSetHold& operator=(DataSetHold&&) noexcept;
    DataSetHold(const DataSetHold&) = delete;
    DataSetHold& operator=(const DataSetHold&) = delete;
    ~DataSetHold();

    // Lets the data set go. Idempotent.
    void release();
    bool isHeld() const;
    // True while a maintenance step holds the data set exclusively through it.
    bool isExclusive() const;

    struct State;

private:
    explicit DataSetHold(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Exclusive use of a data set for one maintenance step (pack and re-index,
// structure upgrade, number change, restore). Where this workstation holds the
// data set (DataSetHold), that hold is traded in place for the exclusive one:
// there is no moment without a hold in which another workstation could open
// the data set or start a step of its own. Elsewhere (quillon-admin, the
// creation of a new data set) a hold of its own is taken. Either way another
// workstation's hold refuses it, and nothing waits.
class ExclusiveUse {
public:
    static std::optional<ExclusiveUse> take(const DataSetLocation& location);

    ExclusiveUse(ExclusiveUse&&) noexcept = default;
    ExclusiveUse& operator=(ExclusiveUse&&) noexcept;
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;
    ~ExclusiveUse();

    // Gives the exclusive use back: this workstation's hold is shared again (in
    // place), a hold of its own is let go. Idempotent.
    void release();
    // For a step after which the program must be started again: this
    // workstation's hold stays exclusive until it is let go itself (when the
    // program ends), so nobody opens the data set between the step and the
    // end. A hold of its own is let go as usual.
    void keepToTheEnd();
    bool isHeld() const;

private:
    ExclusiveUse() = default;
    std::shared_ptr<DataSetHold::State> traded_; // this workstation's hold, traded
    std::optional<AnyLock> own_;                 // or a hold of its own
    bool keep_ = false;
};

} // namespace store
