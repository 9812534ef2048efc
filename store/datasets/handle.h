#pragma once
// The data set the program has open, as screens reach it (the context's
// `dataset`). The handle holds the location as chosen: the data-set list and
// the loop choose and leave a data set through it (select, clear), and it
// writes the global datalocation on each choice, as the program always set
// it; the global is never read back to find the data set (the configuration
// file is written from chosen()). The system name is the global systemname.
// The resolution is kept for as long as the two names stay the same.

#include "shell/core/globals.h"
#include "store/datasets/dataset.h"
#include "store/datasets/location.h"

#include <QString>
#include <optional>

namespace store {

class DataSetHandle {
public:
    // No data set is chosen yet. `datalocation` is written on each choice and
    // `systemname` read at every call: both must outlive the handle.
    DataSetHandle(QString& datalocation, const QString& systemname)
        : datalocation_(datalocation), systemname_(systemname) {}
    DataSetHandle(const DataSetHandle&) = delete;
    DataSetHandle& operator=(const DataSetHandle&) = delete;

    // The data set chosen (a folder or server entry as chosen), or none: the
    // mark of no data set open.
    void select(const QString& chosen) {
        chosen_ = chosen;
        datalocation_ = chosen;
    }
    void clear() { select(shell::kNoDataSet); }

    // Where the data set named now lives. A folder that does not exist yet is
    // resolved again at the next call (it is only made absolute until it
    // exists). Throws LocationError.
    DataSetLocation location() const;
    // Opens it (openDataSet). Throws store::Error.
    Database open() const { return openDataSet(location()); }
    // The connection the screens share, opened at the first call and again
    // once the names change or it no longer reaches what it opened (a
    // container restored or packed, a server session lost). Throws
    // store::Error. Only the thread that made the handle uses it.
    Database& shared() const;
    // Closes the shared connection: the program leaves the data set.
    void closeShared() const { shared_.reset(); }

    // Told by the entry alone: nothing is resolved, nothing is thrown.
    bool isServer() const;
    // A folder of its own to work in, back up and restore into.
    bool hasFolder() const { return !isServer(); }
    // The folder with its closing separator, or the server entry: the
    // location as the store's procedures take it.
    QString entry() const;
    // The location as it was chosen: what a screen shows of it and starts a
    // chooser from.
    const QString& chosen() const { return chosen_; }

private:
    QString& datalocation_;
    QString chosen_ = shell::kNoDataSet;
    const QString& systemname_;
    // The last resolution kept, and the two names it was made from.
    mutable std::optional<DataSetLocation> kept_;
    mutable QString keptFrom_;
    mutable QString keptAs_;
    mutable std::optional<Database> shared_;
    mutable QString sharedFrom_;
    mutable QString sharedAs_;
};

} // namespace store
