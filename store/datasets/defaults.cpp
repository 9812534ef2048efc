/*
 * Keeps the container of settings tables that new data sets start from. openDefaults() makes or
 * opens it, and saveDefaults() works through that call to replace the copies held there, table by
 * table inside one transaction.
 */
#include "store/datasets/defaults.h"

#include "store/datasets/dataset.h"
#include "store/engine/dialect.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QDir>

namespace store {

QStringList defaultTables() {
    return {QStringLiteral("POPPJ"), QStringLiteral("POPPM"), QStringLiteral("POPHOL"),
            QStringLiteral("POPACT")};
}

Database openDefaults(const QString& defaultsFolder, const QString& systemname) {
    QDir().mkpath(defaultsFolder);
    const QString file = containerPath(defaultsFolder, systemname);
    // Another workstation may create it at the same moment: then it is opened.
    std::optional<Database> made;
    if (!hasContainer(defaultsFolder, systemname)) {
        try {
            made = Database::create(file);
        } catch (const Error&) {
            // A failed create is passed over only when the container is there by now: `made` then
            // stays empty and the return below opens the file.
            if (!hasContainer(defaultsFolder, systemname))
                throw;
        }
    }
    return made ? std::move(*made) : Database::open(file);
}

bool saveDefaults(const Database& dataSet, const QString& defaultsFolder,
                  const QString& systemname) {
    Database defaults = openDefaults(defaultsFolder, systemname);
    bool all = true;
    defaults.immediate([&] {
        for (const QString& name : defaultTables()) {
            if (!hasTable(dataSet, name)) {
                // Neither copy step is reached for a table the data set lacks, so an earlier copy
                // of it in the container stays as it was.
                all = false;
                continue;
            }
            const TableDef& def = dataSetTable(name);
            const TableDef copy = copyStructure(dataSet, def, defaults, name);
            copyRows(dataSet, def, {}, {}, defaults, copy);
        }
    });
    return all;
}

} // namespace store
