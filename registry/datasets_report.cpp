/*
 * Turns the data-set list into report data, one row per entry, its cells in the same order as the
 * field names.
 */
#include "registry/datasets_report.h"

namespace registry {

report::Data dataSetsReport(const store::DataSetList& list) {
    report::Data data;
    data.fields = {QStringLiteral("DESC"), QStringLiteral("PATH")};
    const QList<store::ListEntry> entries = list.entries();
    data.rows.reserve(entries.size());
    for (const store::ListEntry& e : entries)
        data.rows.append({e.desc, e.path});
    return data;
}

} // namespace registry
