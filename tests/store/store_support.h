#pragma once
// Helpers shared by the store tests: a data set created from the schema, a
// second process that holds a lock, and short Latin-1 texts.

#include "tests/support/child.h"
#include "tests/support/dataset.h"

#include <QString>

namespace storetest {

using testsupport::makeDataSet;
using Holder = testsupport::LockHolder;

inline QString S(const char* s) {
    return QString::fromLatin1(s);
}

} // namespace storetest
