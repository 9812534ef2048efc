#pragma once
// A data set made straight from the schema, for tests below the screens and
// for screens that need one to exist.

#include "store/dataset.h"
#include "store/schema.h"
#include "store/tables.h"

#include <QDir>

namespace testsupport {

// A container in `folder` (made when missing) with every data-set table and
// its tags at `version`.
inline store::Database makeDataSet(const QString& folder,
                                   const QString& version = store::kCurrentVersion) {
    QDir().mkpath(folder);
    store::Database db = store::Database::create(store::containerPath(folder));
    for (const store::TableDef& def : store::dataSetTables()) {
        store::createTable(db, def, version);
        store::buildTags(db, def, version);
    }
    return db;
}

} // namespace testsupport
