#pragma once
// The data location as the store takes it: a folder, given its closing
// separator, or a server entry, which names no folder and stays as it is.

#include "platform/os/paths.h"
#include "store/datasets/server.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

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

// What a server entry may show of itself, found from its own structure (a
// URI's user, password, hosts, database and query; the keyword/value pairs of
// "service=..."), whether libpq can read it or not. A secret is a password
// (libpq's hidden keywords), the value of a keyword libpq does not know, and
// whatever cannot be told apart; where an entry that libpq cannot read splits
// in more than one way, every way's secrets count.
class EntryMask {
public:
    explicit EntryMask(const QString& entry);

    // The entry built from its non-secret parts, each secret as "***"; a text
    // that is no server entry (a folder) as it is.
    const QString& shown() const { return shown_; }
    // A message about the entry (libpq's, a server's, one of ours): the entry
    // in it shown as above, each secret in it (as typed or decoded) masked,
    // and every other run of three or more characters of the entry that only
    // its secrets hold removed, so that a secret quoted in part or with a
    // neighbour goes too.
    QString apply(const QString& text) const;
    bool hasSecrets() const { return !secretForms_.isEmpty() || !ranges_.isEmpty(); }

private:
    QString entry_;
    QString shown_;
    QList<std::pair<qsizetype, qsizetype>> ranges_; // [start, end) in entry_
    QList<qsizetype> secretBefore_;                 // secret characters before each index
    QStringList secretForms_;
};

inline QString shownEntry(const QString& entry) {
    return EntryMask(entry).shown();
}
inline QString maskedFor(const QString& entry, const QString& text) {
    return EntryMask(entry).apply(text);
}

} // namespace store
