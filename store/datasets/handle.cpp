#include "store/datasets/handle.h"

#include "store/datasets/entry.h"
#include "store/datasets/server.h"

namespace store {

DataSetLocation DataSetHandle::location() const {
    if (kept_ && keptFrom_ == chosen_ && keptAs_ == systemname_)
        return *kept_;
    kept_.reset();
    DataSetLocation where = DataSetLocation::resolve(entry(), systemname_);
    // A folder made later may canonicalise differently (a link on its path):
    // only an existing one is kept.
    if (where.isServer() || where.folderExists()) {
        kept_ = where;
        keptFrom_ = chosen_;
        keptAs_ = systemname_;
    }
    return where;
}

Database& DataSetHandle::shared() const {
    if (shared_ && sharedFrom_ == datalocation_ && sharedAs_ == systemname_ &&
        shared_->reachesWhatItOpened())
        return *shared_;
    // Opened before the old one goes: a screen holding the shared connection
    // keeps a usable object if the opening fails.
    Database fresh = open();
    shared_ = std::move(fresh);
    sharedFrom_ = datalocation_;
    sharedAs_ = systemname_;
    return *shared_;
}

bool DataSetHandle::isServer() const {
    return server::isEntry(chosen_.trimmed());
}

QString DataSetHandle::entry() const {
    return dataSetEntry(chosen_);
}

} // namespace store
