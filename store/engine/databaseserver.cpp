// The server side of store::Database: a data set on a PostgreSQL server.
// Connections are kept for reuse, values are handed over as SQLite would hand
// them, and a lost connection or a refused login is told apart from a fault.

#include "store/engine/databaseimpl.h"

#include "store/datasets/entry.h"
#include "store/datasets/server.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <libpq-fe.h>

namespace store {

using namespace detail;

namespace {

// The advisory lock keys of a server data set (one per database): the first
// half is the program's own, so that other users of the database do not meet
// them.
constexpr int kWriterKey = 1;      // held by every change, for its transaction
constexpr int kServerLost = 10;    // SQLITE_IOERR: the connection broke off
constexpr int kServerRefused = 23; // SQLITE_AUTH

// A value as SQLite would hand it over: decimals that are whole as integers
// (numeric affinity), others as reals; marks and counts as integers.
// Which result columns are decimals (the driver hands them over as text).
QList<bool> decimalColumns(const QSqlQuery& q) {
    const QSqlRecord rec = q.record();
    QList<bool> out(rec.count());
    for (int i = 0; i < rec.count(); ++i)
        out[i] = rec.field(i).metaType().id() == QMetaType::Double;
    return out;
}

QVariant serverValue(const QSqlQuery& q, int i, bool decimal) {
    QVariant v = q.value(i);
    if (v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QString:
        if (decimal) {
            const QString text = v.toString();
            bool whole = false;
            const qint64 n = text.toLongLong(&whole);
            if (whole)
                return QVariant(n);
            const int dot = int(text.indexOf(QLatin1Char('.')));
            if (dot >= 0) {
                bool zeros = true;
                for (int k = dot + 1; k < text.size(); ++k)
                    zeros = zeros && text.at(k) == QLatin1Char('0');
                if (zeros)
                    return QVariant(text.left(dot).toLongLong());
            }
            return QVariant(text.toDouble());
        }
        return v;
    case QMetaType::Bool:
        return QVariant(qint64(v.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QVariant(v.toLongLong());
    default:
        return v;
    }
}

[[noreturn]] void notOurs(const server::Address& where, const QString& statement) {
    throw Error(kNotADatabase, QStringLiteral("%1 holds no Quillon data set").arg(where.entry),
                statement);
}

// Open server connections kept for reuse: screens open the data set for each
// action, and a new session costs the server a process and the login. Kept
// per thread (a driver connection belongs to the thread that made it), idle,
// outside any transaction, a few per data set.
constexpr int kIdleKept = 3;
IdlePool& idle() {
    static IdlePool pool;
    return pool;
}

std::unique_ptr<Database::Impl> takeIdle(const QString& conninfo) {
    return idle().take([&](const Database::Impl& c) { return c.conninfo == conninfo; });
}

std::unique_ptr<Database::Impl> connectServer(const server::Address& where) {
    const QString statement = QStringLiteral("open %1").arg(where.entry);
    auto d = std::make_unique<Database::Impl>();
    d->name = newConnectionName();
    d->server = true;
    d->file = where.entry;
    d->entry = where.entry;
    d->db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), d->name);
    if (!d->db.isValid())
        throw ServerError(
            kServerRefused,
            QStringLiteral("This workstation has no PostgreSQL driver for %1").arg(where.entry),
            statement);
    d->db.setConnectOptions(where.conninfo);
    if (!d->db.open()) {
        const QSqlError e = d->db.lastError();
        const QString why = (e.databaseText().isEmpty() ? e.driverText() : e.databaseText())
                                .trimmed()
                                .section(QLatin1Char('\n'), 0, 0);
        if (PQping(where.conninfo.toUtf8().constData()) == PQPING_NO_RESPONSE)
            throw ServerError(kServerLost,
                              QStringLiteral("The server of %1 cannot be reached").arg(where.entry),
                              statement);
        if (why.contains(QLatin1String("database")) &&
            why.contains(QLatin1String("does not exist")))
            throw Error(Database::kNoSuchDatabase,
                        QStringLiteral("%1: the database %2 does not exist on its server")
                            .arg(where.entry, where.database),
                        statement);
        throw ServerError(
            kServerRefused,
            QStringLiteral("The server of %1 refused the login: %2").arg(where.entry, why),
            statement);
    }
    const QVariant handle = d->db.driver()->handle();
    // The driver names the handle's type after libpq's struct (pg_conn*).
    const QByteArray type = QByteArray(handle.typeName()).replace(' ', "");
    if (handle.isValid() && (type == "PGconn*" || type == "pg_conn*"))
        d->pg = *static_cast<PGconn* const*>(handle.data());
    if (!d->pg)
        throw Error(21, QStringLiteral("The PostgreSQL driver gives no connection handle"),
                    statement);
    // The server's notices (an index dropped that was not there) are no news
    // for the user; libpq would print them on the error channel.
    d->plain(QStringLiteral("SET client_min_messages = warning"));
    d->conninfo = where.conninfo;
    d->thread = QThread::currentThread();
    d->reusable = true;
    return d;
}

// A wait for another workstation's change ends at the wait limit as on SQLite
// (Busy), instead of for ever.
void limitWaits(Database::Impl& d) {
    if (d.lockTimeout == waitLimitMs())
        return;
    d.plain(QStringLiteral("SET lock_timeout = %1").arg(waitLimitMs()));
    d.lockTimeout = waitLimitMs();
}

// Hands each row of a server statement to `row`; the statement is finished
// however the reading ends. The server needs no retry: a read never waits for
// a writer there.
template <class OnRow>
void serverRows(Database::Impl& d, const QString& sql, const QVariantList& binds, OnRow&& row) {
    QSqlQuery& q = d.run(sql, binds);
    struct Finish {
        QSqlQuery& q;
        ~Finish() { q.finish(); }
    } finish{q};
    while (q.next())
        row(q);
    if (q.lastError().isValid())
        d.failed(q.lastError(), sql);
}

struct ServerColumns {
    QStringList names;
    QList<bool> decimal;
    int recno = -1;
    QList<int> kept; // the columns that become values
};

ServerColumns serverColumns(const QSqlQuery& q) {
    ServerColumns c;
    c.decimal = decimalColumns(q);
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        c.names << name;
        // Unquoted aliases come back in lower case; the record number column
        // itself is SQLite's hidden rowid, never a value.
        if (name.compare(QLatin1String("_RECNO"), Qt::CaseInsensitive) == 0) {
            c.recno = i;
            c.names.last() = QStringLiteral("_RECNO");
        } else if (name != QLatin1String("rowid")) {
            c.kept << i;
        }
    }
    return c;
}

} // namespace

namespace serverSide {

QString writerLockSql() {
    return QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)")
        .arg(Database::kApplicationId)
        .arg(kWriterKey);
}

// A statement the server runs only outside a transaction.
bool runsAlone(const QString& sql) {
    static const QRegularExpression alone(
        QStringLiteral("^\\s*(VACUUM|REINDEX\\s+DATABASE|CREATE\\s+DATABASE|DROP\\s+DATABASE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return alone.match(sql).hasMatch();
}

bool isStructure(const QString& sql) {
    const QString head = sql.trimmed().left(7).toUpper();
    return head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER")) ||
           head.startsWith(QLatin1String("DROP")) || head.startsWith(QLatin1String("COMMENT"));
}

bool alive(const Database::Impl& d) {
    return d.pg && PQstatus(d.pg) == CONNECTION_OK;
}

bool keepIdle(std::unique_ptr<Database::Impl>& d) {
    if (!d->server || !d->reusable || d->depth > 0 || !d->pg || d->name.isEmpty() ||
        PQstatus(d->pg) != CONNECTION_OK || PQtransactionStatus(d->pg) != PQTRANS_IDLE ||
        d->thread != QThread::currentThread() || !QCoreApplication::instance())
        return false;
    // Statements prepared for one use are not kept: the next may find the
    // structure changed.
    d->cache.clear();
    d->columns.clear();
    d->memo.clear();
    const QString conninfo = d->conninfo;
    return idle().keep(
        d, [&](const Database::Impl& c) { return c.conninfo == conninfo; }, kIdleKept,
        std::numeric_limits<size_t>::max());
}

[[noreturn]] void failed(Database::Impl& d, const QSqlError& e, const QString& sql) {
    const QString state = e.nativeErrorCode();
    // Every error of the server's carries a state; one without may be a
    // connection that libpq has not yet seen closed: an empty query tells.
    if (d.pg && state.isEmpty() && PQstatus(d.pg) == CONNECTION_OK)
        PQclear(PQexec(d.pg, ""));
    // Gone, or going: the server ends the session (stopped, crashed,
    // restarted, or the session was ended by an administrator).
    if (!d.pg || PQstatus(d.pg) == CONNECTION_BAD || state.startsWith(QLatin1String("08")) ||
        state.startsWith(QLatin1String("57P")))
        throw ServerError(kServerLost,
                          QStringLiteral("The connection to the server of %1 was lost. The "
                                         "change under way was not saved; please try "
                                         "again once the server is back.")
                              .arg(d.entry),
                          sql);
    QString text = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
    text = text.trimmed();
    if (state == QLatin1String("55P03")) // lock_not_available: the wait limit passed
        giveUp(Error(kBusy, text, sql));
    if (state.startsWith(QLatin1String("23"))) // integrity constraint
        throw Error(19, text, sql);
    // The driver's text already ends with the state's code.
    throw Error(1, text, sql);
}

QList<Row> select(Database::Impl& d, const QString& sql, const QVariantList& binds) {
    QList<Row> rows;
    std::optional<ServerColumns> columns;
    serverRows(d, sql, binds, [&](const QSqlQuery& q) {
        if (!columns)
            columns = serverColumns(q);
        Row r;
        if (columns->recno >= 0)
            r.recno = q.value(columns->recno).toLongLong();
        for (int i : std::as_const(columns->kept))
            r.values.insert(columns->names.at(i), serverValue(q, i, columns->decimal.at(i)));
        rows.append(std::move(r));
    });
    return rows;
}

QVariant scalar(Database::Impl& d, const QString& sql, const QVariantList& binds) {
    QVariant v;
    bool first = true;
    serverRows(d, sql, binds, [&](const QSqlQuery& q) {
        if (first && q.record().count() > 0)
            v = serverValue(q, 0, decimalColumns(q).value(0));
        first = false;
    });
    return v;
}

void each(Database::Impl& d, const QString& sql, const QVariantList& binds,
          const std::function<void(const RawRow&)>& each) {
    RawRow::Fetched fetched;
    const RawRow row = Database::Impl::rawRow(&fetched);
    QList<bool> decimal;
    bool first = true;
    serverRows(d, sql, binds, [&](const QSqlQuery& q) {
        if (first)
            decimal = decimalColumns(q);
        first = false;
        const int count = int(decimal.size());
        fetched.values.resize(count);
        fetched.bytes.resize(count);
        fetched.made.fill(false, count);
        for (int i = 0; i < count; ++i)
            fetched.values[i] = serverValue(q, i, decimal.at(i));
        each(row);
    });
}

} // namespace serverSide

Database Database::openServer(const server::Address& where) {
    Database out;
    const QString probe = QStringLiteral("SELECT to_regclass('quillon_meta') IS NOT NULL");
    bool ours = false;
    if ((out.d = takeIdle(where.conninfo))) {
        out.d->file = where.entry;
        out.d->entry = where.entry;
        try {
            limitWaits(*out.d);
            ours = out.scalar(probe).toBool();
        } catch (const ServerError&) {
            // Gone while it was idle (a server restarted): a new one serves.
            out.d->reusable = false;
            out.d.reset();
        }
    }
    if (!out.d) {
        out.d = connectServer(where);
        limitWaits(*out.d);
        ours = out.scalar(probe).toBool();
    }
    if (!ours)
        notOurs(where, probe);
    const QString idSql = dialect::applicationIdSql(dialect::Engine::Server);
    const int id = out.scalar(idSql).toInt();
    // A copy marks its destination 0 until it has been compared whole.
    if (id == 0)
        throw Error(kUnfinishedCopy,
                    QStringLiteral("%1 holds an unfinished copy of a data set (a copy into it was "
                                   "cut off): remove the database (DROP DATABASE %2) and copy "
                                   "again")
                        .arg(where.entry, dialect::quote(where.database)),
                    idSql);
    if (id != kApplicationId)
        notOurs(where, idSql);
    return out;
}

Database Database::createServer(const server::Address& where) {
    Database out;
    out.d = connectServer(where);
    limitWaits(*out.d);
    out.immediate([&] {
        // The database the connection is on, not only the one the entry
        // names: an entry that names none lands on libpq's default.
        const QString database = out.scalar(server::whereDatabaseSql()).toString();
        if (const auto why = server::unusableDatabase(shownEntry(where.entry), database,
                                                      out.scalar(server::isTemplateSql()).toBool()))
            throw Error(kUnusableDatabase, *why, server::isTemplateSql());
        const QString count = dialect::catalogueCountSql(dialect::Engine::Server) +
                              QStringLiteral(" AND relkind = 'r'");
        if (out.scalar(count).toLongLong() > 0)
            throw Error(19, QStringLiteral("%1 already holds tables").arg(where.entry), count);
        out.exec(QStringLiteral("CREATE TABLE quillon_meta (application_id integer NOT NULL, "
                                "user_version integer NOT NULL DEFAULT 0)"));
        out.exec(QStringLiteral("INSERT INTO quillon_meta (application_id) VALUES (?)"),
                 {kApplicationId});
    });
    return out;
}

} // namespace store
