#pragma once
// The data location as the store takes it: a folder, given its closing
// separator, or a server entry, which names no folder and stays as it is.

#include "platform/paths.h"
#include "store/server.h"

#include <QString>

namespace store {

inline QString dataSetEntry(const QString& datalocation) {
    const QString trimmed = datalocation.trimmed();
    return server::isEntry(trimmed) ? trimmed : platform::withTrailingSeparator(trimmed);
}

} // namespace store
