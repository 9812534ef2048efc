#pragma once
// The data location as the store takes it: a folder, given its closing
// separator, or a server entry, which names no folder and stays as it is.

#include "platform/os/paths.h"
#include "store/datasets/server.h"

#include <QString>

namespace store {

inline QString dataSetEntry(const QString& datalocation) {
    const QString trimmed = datalocation.trimmed();
    return server::isEntry(trimmed) ? trimmed : platform::withTrailingSeparator(trimmed);
}

// A text as it may be shown or logged: an entry as typed, a command line, a
// server's or libpq's message quoting an entry. Every password in it (which
// the program never uses) becomes asterisks, found without parsing, since a
// text that does not parse is the one most likely to be echoed: the value of
// a password or sslpassword keyword (key=value, a URI query parameter, its
// name percent-encoded or not), and the password of the user part of any
// "scheme://user:password@" text, up to the last "@" on its line.
QString withoutPassword(const QString& text);

} // namespace store
