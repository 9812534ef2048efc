#pragma once
// The data-set list as a report: description and data path of each entry.

#include "report/layout/data.h"
#include "store/datasets/datasetlist.h"

namespace registry {

// Rows DESC, PATH in the list's order (by description).
report::Data dataSetsReport(const store::DataSetList& list);

} // namespace registry
