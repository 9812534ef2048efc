/*
 * Recognises and reads server entries with libpq, and runs single administrative statements on
 * short-lived connections. parse() is the gate: runAlone() calls it before connecting, so an entry
 * that carries a password is refused before any statement goes out. unusableDatabase() first
 * judges the name, then asks the server, and falls back on the maintenance database through
 * withDatabase(). Creating and dropping a database also go through runAlone(), which masks the
 * entry in the errors it builds.
 */
#include "store/datasets/server.h"

#include "store/datasets/entry.h"
#include "store/datasets/location.h"
#include "store/engine/dialect.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>
#include <libpq-fe.h>
#include <memory>

namespace store::server {

namespace {

constexpr int kCannotOpen = 14;

// Frees libpq's option list on every way out, including the exceptions parse() throws in mid-loop.
// Copying it would free the same list twice.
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

// Backslashes are doubled first; in the other order the ones added before quotes would be doubled
// too. The value it's becomes 'it\'s', and the outer quotes keep blanks and empty values intact.
QString quoted(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Gives each connection a name of its own, since Qt replaces an existing connection when another
// is added under the same name. It is atomic so that calls on different threads never draw the
// same number.
QAtomicInteger<quint64> adminCounter;

// Runs one statement outside any transaction on a connection of its own;
// the values of its first row, if any.
QVariantList runAlone(const QString& entry, const QString& sql, const QVariantList& binds = {}) {
    QVariantList first;
    const Address where = parse(entry);
    const QString name = QStringLiteral("quillon-admin-%1").arg(adminCounter.fetchAndAddRelaxed(1));
    {
        // Qt requires that no QSqlDatabase or QSqlQuery still uses a connection when
        // removeDatabase() is called. Hence the inner block, and the resetting of both handles on
        // the failure paths.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(where.conninfo);
        const auto failed = [&](const QSqlError& e) {
            const QString text = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
            const EntryMask mask(entry);
            return Error(1, QStringLiteral("%1: %2").arg(mask.shown(), mask.apply(text.trimmed())),
                         sql);
        };
        if (!db.open()) {
            // The error is built before the handle is dropped, because its text comes from the
            // connection.
            const Error e = failed(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw e;
        }
        QSqlQuery q(db);
        bool ran = false;
        // Without values the text is sent as it is: PostgreSQL cannot prepare statements such as
        // CREATE DATABASE.
        if (binds.isEmpty()) {
            ran = q.exec(sql);
        } else {
            ran = q.prepare(sql);
            for (const QVariant& b : binds)
                q.addBindValue(b);
            ran = ran && q.exec();
        }
        if (!ran) {
            const Error e = failed(q.lastError());
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw e;
        }
        // A statement that yields no row leaves the list empty, and callers reading value(0) then
        // get an invalid QVariant, which counts as false.
        if (q.isSelect() && q.next())
            for (int i = 0; i < q.record().count(); ++i)
                first << q.value(i);
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return first;
}

} // namespace

// Looks at the prefix only and ignores no leading blanks, so callers trim first; whether libpq can
// read the rest shows in parse().
bool isEntry(const QString& entry) {
    return isUri(entry) || entry.startsWith(QLatin1String("service="));
}

Address parse(const QString& entry) {
    const QString statement = QStringLiteral("open %1").arg(entry);
    char* error = nullptr;
    Options options;
    // Only settings written in the entry get a value; libpq adds no defaults here and does not
    // look up the service. For "service=NAME" the database therefore stays empty.
    options.list = PQconninfoParse(entry.toUtf8().constData(), &error);
    if (!options.list) {
        // libpq's text may quote the entry, or any piece of it.
        const QString why =
            error ? EntryMask(entry).apply(QString::fromUtf8(error).trimmed()) : QString();
        PQfreemem(error);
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
        // Neither the message nor the statement text quotes the entry, since it holds the
        // password.
        if (key == QLatin1String("password") || key == QLatin1String("sslpassword"))
            throw LocationError(kCannotOpen,
                                QStringLiteral("The server entry carries a password. Passwords are "
                                               "never kept in the data-set list: put it in the "
                                               "password file (PGPASSFILE) instead."),
                                QStringLiteral("open"));
        // The driver takes ";" between its own options: a value holding one
        // would be cut there (a database made under one name, opened under
        // another).
        if (value.contains(QLatin1Char(';')))
            throw LocationError(kCannotOpen,
                                QStringLiteral("The server entry's %1 \"%2\" holds a semicolon, "
                                               "which the connection cannot carry: choose a name "
                                               "without one.")
                                    .arg(key, value),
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
        // Encoding keeps "&", "=" and "/" inside a value from being read as URI structure: a
        // socket directory "/run/pg" travels as "%2Frun%2Fpg".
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

QString whereDatabaseSql() {
    return QStringLiteral("SELECT current_database()");
}

QString isTemplateSql() {
    return QStringLiteral(
        "SELECT datistemplate FROM pg_database WHERE datname = current_database()");
}

// Decides from its arguments alone, without contacting the server, so it serves both a name taken
// from an entry and one reported by a connection.
std::optional<QString> unusableDatabase(const QString& shown, const QString& database,
                                        bool isTemplate) {
    if (database == QLatin1String("postgres"))
        return QStringLiteral("%1: postgres is the server's maintenance database, which holds no "
                              "data set")
            .arg(shown);
    if (isTemplate)
        return QStringLiteral("%1: %2 is a template database: every database made on the server "
                              "afterwards would hold the data set")
            .arg(shown, database);
    return std::nullopt;
}

std::optional<QString> unusableDatabase(const QString& entry) {
    const Address where = parse(entry);
    const QString shown = shownEntry(entry);
    // An entry that names postgres outright is refused here without a connection; an empty name
    // passes and is settled by the server's answer.
    if (const auto why = unusableDatabase(shown, where.database, false))
        return why;
    try {
        const QVariantList row = runAlone(
            entry, QStringLiteral("SELECT current_database(), datistemplate FROM pg_database "
                                  "WHERE datname = current_database()"));
        return unusableDatabase(shown, row.value(0).toString(), row.value(1).toBool());
    } catch (const Error&) {
        // No such database yet, one that takes no connections (template0),
        // or the server out of reach: asked of the maintenance database.
    }
    if (where.database.isEmpty())
        return std::nullopt; // the opening says why
    // Stays invalid when the server has no database of that name, which reads as "no template", so
    // a database still to be created is accepted.
    QVariant isTemplate;
    try {
        isTemplate =
            runAlone(withDatabase(entry, QStringLiteral("postgres")),
                     QStringLiteral("SELECT datistemplate FROM pg_database WHERE datname = ?"),
                     {where.database})
                .value(0);
    } catch (const Error&) {
        // The maintenance database is out of reach: the opening says why.
        return std::nullopt;
    }
    return unusableDatabase(shown, where.database, isTemplate.toBool());
}

// template0 is named because PostgreSQL refuses an encoding or collation that differs from that of
// any other template. The database name is an identifier and cannot be a bound value, so it is
// quoted into the text.
void createDatabase(const QString& entry, const QString& database) {
    runAlone(entry, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                   "LC_COLLATE 'C' LC_CTYPE 'C'")
                        .arg(dialect::quote(database)));
}

// The entry must lead to another database than the one dropped, as PostgreSQL will not drop the
// database a session is connected to. A missing database is no error.
void dropDatabase(const QString& entry, const QString& database) {
    runAlone(
        entry,
        QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(dialect::quote(database)));
}

} // namespace store::server
