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

bool DataSetHandle::isServer() const {
    return server::isEntry(chosen_.trimmed());
}

QString DataSetHandle::entry() const {
    return dataSetEntry(chosen_);
}

} // namespace store
