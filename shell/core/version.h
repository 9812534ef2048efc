#pragma once
// The program's version. Its one source is the project version in the top
// CMakeLists.txt; the structure version of a data set follows it, so a new
// program version needs an upgrade step to it (store/maintenance/upgrade.h).

#include <QString>

namespace shell {

// "1.01": without the blanks that the global variable `version` carries.
const QString& programVersion();

} // namespace shell
