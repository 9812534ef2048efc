/*
 * Turns a libpq connection entry into settings Qt can use, points an entry at another database,
 * and creates or drops a database. The parse function lets libpq split the entry and rebuilds it
 * as keyword=value text, while withDatabase rebuilds it as a URI. Creating and dropping both go
 * through runAlone, which parses the entry, opens a connection under a name of its own, runs one
 * statement and removes the connection again. Failures leave as exceptions: LocationError for an
 * entry that cannot be used, Error for a connection or statement that fails.
 */
#include "store/server.h"

#include "store/dialect.h"
#include "store/location.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <libpq-fe.h>
#include <memory>

namespace store::server {

namespace {

constexpr int kCannotOpen = 14;

// Owns the array from PQconninfoParse and frees it on every way out, including a throw while the
// options are being walked. The strings die with the array, so callers copy them into QString
// first.
struct Options {
    PQconninfoOption* list = nullptr;
    ~Options() {
        if (list)
            PQconninfoFree(list);
    }
};

bool isUri(const QString& entry) {
    return entry.startsWith(QLatin1String("postgresql://")) ||
           entry.startsWith(QLatin1String("postgres://"));
}

// Backslashes are doubled before quotes are escaped; the other order would double the backslash
// just added for a quote. The value it's becomes 'it\'s', which libpq reads back unchanged.
QString quoted(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QAtomicInteger<quint64> adminCounter;

// Runs one statement outside any transaction on a connection of its own.
void runAlone(const QString& entry, const QString& sql) {
    const Address where = parse(entry);
    // Qt keeps connections in a registry shared by the whole process, and adding a name twice
    // replaces the first one. The counter gives every call its own name.
    const QString name = QStringLiteral("quillon-admin-%1").arg(adminCounter.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(where.conninfo);
        const auto failed = [&](const QSqlError& e) {
            const QString text = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
            return Error(1, QStringLiteral("%1: %2").arg(entry, text.trimmed()), sql);
        };
        if (!db.open()) {
            const Error e = failed(db.lastError());
            // The error is copied out first; then the handle is emptied, because removeDatabase
            // expects no QSqlDatabase to hold the connection any more.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw e;
        }
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            const Error e = failed(q.lastError());
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw e;
        }
        q = QSqlQuery();
        db.close();
    }
    // Stands outside the block so that both the query and the handle are gone before the name is
    // removed.
    QSqlDatabase::removeDatabase(name);
}

} // namespace

bool isEntry(const QString& entry) {
    return isUri(entry) || entry.startsWith(QLatin1String("service="));
}

Address parse(const QString& entry) {
    const QString statement = QStringLiteral("open %1").arg(entry);
    char* error = nullptr;
    Options options;
    options.list = PQconninfoParse(entry.toUtf8().constData(), &error);
    if (!options.list) {
        const QString why = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        // libpq's text may quote the entry: the error masks a password in it.
        throw LocationError(kCannotOpen,
                            QStringLiteral("The server entry is not valid: %1")
                                .arg(why.isEmpty() ? QStringLiteral("libpq cannot read it") : why),
                            QStringLiteral("open"));
    }
    Address out;
    out.entry = entry;
    QStringList parts;
    for (PQconninfoOption* o = options.list; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        if (key == QLatin1String("password") || key == QLatin1String("sslpassword"))
            throw LocationError(kCannotOpen,
                                QStringLiteral("The server entry carries a password. Passwords are "
                                               "never kept in the data-set list: put it in the "
                                               "password file (PGPASSFILE) instead."),
                                QStringLiteral("open"));
        if (key == QLatin1String("dbname"))
            out.database = value;
        parts << key + QLatin1Char('=') + quoted(value);
    }
    out.conninfo = parts.join(QLatin1Char(' '));
    return out;
}

QString withDatabase(const QString& entry, const QString& database) {
    char* error = nullptr;
    Options options;
    options.list = PQconninfoParse(entry.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options.list)
        parse(entry); // throws the reason
    // Every setting but the database rides in the query part.
    QStringList query;
    for (PQconninfoOption* o = options.list; o->keyword; ++o) {
        if (!o->val || qstrcmp(o->keyword, "dbname") == 0 || qstrcmp(o->keyword, "password") == 0)
            continue;
        query << QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(o->keyword))) +
                     QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(o->val)));
    }
    QString out =
        QStringLiteral("postgresql:///") + QString::fromLatin1(QUrl::toPercentEncoding(database));
    if (!query.isEmpty())
        out += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return out;
}

// PostgreSQL accepts an encoding or locale unlike the template's only with template0. The C
// collation compares bytes, so a space sorts below a digit and right-aligned codes keep number
// order: "  9" comes before " 10".
void createDatabase(const QString& entry, const QString& database) {
    runAlone(entry, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                   "LC_COLLATE 'C' LC_CTYPE 'C'")
                        .arg(dialect::quote(database)));
}

// FORCE ends other sessions on the database, which would otherwise block the drop. The entry must
// lead to a different database, as PostgreSQL refuses to drop the one in use.
void dropDatabase(const QString& entry, const QString& database) {
    runAlone(
        entry,
        QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(dialect::quote(database)));
}

} // namespace store::server
