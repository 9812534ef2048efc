#pragma once
// A data set on a PostgreSQL server: one data set per database. The data-set
// list names it by a connection URI ("postgresql://host:port/database?...",
// "postgres://" alike) or by a service of the libpq service file
// ("service=NAME"). Passwords never pass through the program: libpq's
// password file, service file or the system's own authentication supply them.

#include "store/engine/database.h"

#include <QString>
#include <optional>

namespace store::server {

// The entry names a server data set rather than a folder.
bool isEntry(const QString& entry);

struct Address {
    QString entry;    // as entered; carries no password
    QString conninfo; // libpq keyword/value form, for the driver
    QString database; // the database named, empty when libpq's default applies
};

// Throws LocationError for an entry libpq cannot read or one that carries a
// password (which is never shown back).
Address parse(const QString& entry);

// The URI of another database on the same server as `entry`, with the same
// settings (host, port, user, TLS and the rest).
QString withDatabase(const QString& entry, const QString& database);

// Why the database of `entry` may never hold a data set: the server's
// maintenance database ("postgres") or a template (from which every new
// database on the server would inherit the data set). nullopt when it may.
// Asked of the server on a connection of the entry's own, since one that
// names no database lands on libpq's default (PGDATABASE, or the user's
// name); a database that does not exist yet may.
std::optional<QString> unusableDatabase(const QString& entry);

// The same for the database a connection is on (whereDatabaseSql gives its
// name, isTemplateSql whether it is a template), the entry shown as `shown`.
std::optional<QString> unusableDatabase(const QString& shown, const QString& database,
                                        bool isTemplate);
QString whereDatabaseSql();
QString isTemplateSql();

// Makes an empty database on the server of `entry` (whose own database is only
// used to connect), with byte-order collation and UTF-8, owned by the user
// connecting. Throws Error when it exists or the server refuses.
void createDatabase(const QString& entry, const QString& database);
// Removes it, ending the sessions still connected. For tests and tidy-ups.
void dropDatabase(const QString& entry, const QString& database);

} // namespace store::server
