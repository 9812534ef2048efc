#pragma once
// What every quillon-admin command shares: its refusals, the usage error,
// the data set named by its DIR argument, and the one line a command that
// failed leaves on the error channel.

#include "admin/commands.h"
#include "store/datasets/location.h"
#include "store/engine/database.h"

#include <QString>
#include <functional>

namespace admin {

// A refusal with the one line that explains it.
struct Refused {
    QString why;
    int code = kFailed;
};

// Wrong usage: the line, the pointer to --help, and the usage exit code.
[[noreturn]] void wrongUsage(const QString& why);

// An entry as it may be shown: built from its parts, never its secrets.
QString shown(const QString& entry);

// A folder argument that names a folder.
void requireFolder(const QString& dir);

// The folder or entry resolved once; a container or lock file that is not
// what it should be is refused before anything is touched.
store::DataSetLocation locate(const QString& dir);

// The data set named by DIR: a container of ours that opens, or a server that
// serves one; anything else is refused before a lock is taken or a file is
// touched. The server says itself what keeps it from serving the data set.
struct DataSetArgument {
    store::DataSetLocation where;
    store::Database db;
};
DataSetArgument openDataSetArgument(const QString& dir);
// The same, closed again: for a step that opens the data set its own way.
store::DataSetLocation requireDataSet(const QString& dir);

// Runs the command; a refusal, failure or error becomes one line on the error
// channel, naming DIR when one is given.
int guarded(const Environment& env, const QString& dir, const std::function<int()>& command);

} // namespace admin
