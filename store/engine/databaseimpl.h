#pragma once
// Inside store::Database: one open connection and what its three parts share.
// The front (database.cpp) retries and runs transactions, the SQLite side
// (databasesqlite.cpp) checks a container's header and keeps SQLite's own
// statements, the server side (databaseserver.cpp) keeps connections for reuse
// and hands values over as SQLite would. Only those files include this header.

#include "store/engine/database.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

namespace store {

namespace detail {

constexpr int kReadOnly = 8;      // SQLITE_READONLY
constexpr int kNotADatabase = 26; // SQLITE_NOTADB
constexpr int kBusy = 5;          // SQLITE_BUSY
constexpr int kLocked = 6;        // SQLITE_LOCKED

// How long a read or a write waits for other workstations in all
// (Database::setWaitLimit).
qint64 waitLimitMs();
// A new connection name for Qt SQL, unique in the process.
QString newConnectionName();

[[noreturn]] void fail(const QSqlError& e, const QString& statement);

inline bool isBusy(int code) {
    return (code & 0xff) == kBusy || (code & 0xff) == kLocked;
}
inline bool isBusy(const Error& e) {
    return isBusy(e.number());
}

// Throws Busy for a statement that waited too long, saying what it was doing.
[[noreturn]] void giveUp(const Error& e);
// A short random pause between two tries.
void pause();

// Runs a statement that may meet another workstation's lock, retrying it up to
// `limitMs` (the wait limit unless given).
template <class F> void retryWhileBusy(F&& statement, qint64 limitMs = waitLimitMs()) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            statement();
            return;
        } catch (const Error& e) {
            if (!isBusy(e))
                throw;
            if (waited.elapsed() > limitMs)
                giveUp(e);
        }
        pause();
    }
}

// A container file as the device and inode it lives on.
using FileKey = QPair<quint64, quint64>;

} // namespace detail

struct RawRow::Fetched {
    QVariantList values;
    // Each column's bytes once asked for, kept until the next row: a reader may
    // hold the views of several columns at once, as SQLite allows.
    mutable QList<QByteArray> bytes;
    mutable QList<bool> made;
};

struct Database::Impl {
    QString name;
    bool server = false;
    QString entry;         // a server data set as entered, for messages
    pg_conn* pg = nullptr; // the driver's connection, to tell a lost one
    QString file;
    std::optional<detail::FileKey> key; // among the files open here while open
    QSqlDatabase db;
    QHash<QString, QSqlQuery> cache;
    struct Columns {
        QStringList names;
        int recno = -1;
    };
    QHash<QString, Columns> columns; // result columns of the cached reads
    mutable QVariantHash memo;       // Database::remember
    qint64 trips = 0;                // statements sent to a server
    int depth = 0;
    // A server connection that may serve another opening of the same data
    // set in this thread once this one is closed (never a hold's).
    QString conninfo;
    QThread* thread = nullptr;
    bool reusable = false;
    qint64 lockTimeout = -1;

    // Reads run on SQLite's own interface over the same connection (Qt SQL's
    // layer costs more than the look-up itself); writes run through Qt SQL.
    sqlite3* raw = nullptr;
    QHash<QString, sqlite3_stmt*> rawCache;
    QElapsedTimer busySince; // SQLite's busy handler (databasesqlite.cpp)
    QString writersFile;     // Database::queueWriters

    ~Impl() { shut(); }

    // SQLite side (databasesqlite.cpp).
    void dropRaw();
    sqlite3_stmt* rawPrepared(const QString& sql);
    const Columns& rawColumns(const QString& sql, sqlite3_stmt* st);

    // Front (database.cpp): closes the connection.
    void shut();
    [[noreturn]] void failed(const QSqlError& e, const QString& sql);

    // Prepared statements are kept for reuse; each is finished after use so
    // that it holds no lock.
    QSqlQuery& prepared(const QString& sql);
    QSqlQuery& run(const QString& sql, const QVariantList& binds);

    // A write on its own (outside a transaction) that meets another
    // workstation's lock changed nothing, so it waits and tries again.
    template <class F> void write(const QString& sql, const QVariantList& binds, F&& result) {
        const auto once = [&] {
            QSqlQuery& q = run(sql, binds);
            result(q);
            q.finish();
        };
        if (depth > 0)
            once();
        else
            detail::retryWhileBusy(once);
    }

    void plain(const QString& sql);

    // A result row handed to a selectEach reader.
    static RawRow rawRow(sqlite3_stmt* st) { return RawRow(st); }
    static RawRow rawRow(const RawRow::Fetched* fetched) { return RawRow(fetched); }
};

namespace detail {

// Connections kept once closed, for the next opening in the thread that made
// each (a driver connection belongs to its thread); idle, outside any
// transaction. Every pool is emptied before the application object goes.
class IdlePool {
public:
    using Matches = std::function<bool(const Database::Impl&)>;
    IdlePool();
    IdlePool(const IdlePool&) = delete;
    IdlePool& operator=(const IdlePool&) = delete;
    // Takes out the first kept connection of this thread that matches.
    std::unique_ptr<Database::Impl> take(const Matches& matches);
    // Keeps it unless `perKind` of the kept ones are `sameKind` already; the
    // oldest goes when `most` are kept. False when it is not kept.
    bool keep(std::unique_ptr<Database::Impl>& d, const Matches& sameKind, int perKind,
              size_t most);
    // Drops the kept connections of this thread that match.
    void drop(const Matches& matches);
    void dropAll();

private:
    QMutex mutex_;
    std::vector<std::unique_ptr<Database::Impl>> kept_;
};

} // namespace detail

// The SQLite side: a container file.
namespace sqliteSide {
// Keeps a closed connection to a private container for the next
// openPrivate; false when it may not be.
bool keepIdle(std::unique_ptr<Database::Impl>& d);
// Judges a file from its header alone, before SQLite opens it.
void requireOurs(const QString& containerFile);
std::unique_ptr<Database::Impl> connect(const QString& file, Database::Access access);
// The file is no longer open on this connection.
void forget(Database::Impl& d);
// The container was removed or replaced since the connection opened it.
bool hasMoved(Database::Impl& d);
// Runs a statement without binds or result over a kept statement.
void plain(Database::Impl& d, const QString& sql);
QList<Row> select(Database::Impl& d, const QString& sql, const QVariantList& binds);
QVariant scalar(Database::Impl& d, const QString& sql, const QVariantList& binds);
void each(Database::Impl& d, const QString& sql, const QVariantList& binds,
          const std::function<void(const RawRow&)>& each);
// Writes rows through the prepared `insert`: each row's columns first, then
// `constants`, bound once. Used inside the caller's transaction.
class RowInserter {
public:
    RowInserter(Database::Impl& d, const QString& insert, const QVariantList& constants);
    ~RowInserter();
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;
    void write(const RawRow& row);

private:
    Database::Impl& d_;
    QString insert_;
    sqlite3_stmt* st_;
    int columns_; // the parameters that take a row's columns
};
} // namespace sqliteSide

// The server side: a data set on a PostgreSQL server.
namespace serverSide {
// Takes the writer lock of a change's transaction.
QString writerLockSql();
// A statement the server runs only outside a transaction.
bool runsAlone(const QString& sql);
bool isStructure(const QString& sql);
// The session is still up, as far as the driver knows.
bool alive(const Database::Impl& d);
// Keeps a closed connection for the next opening; false when it may not be.
bool keepIdle(std::unique_ptr<Database::Impl>& d);
[[noreturn]] void failed(Database::Impl& d, const QSqlError& e, const QString& sql);
QList<Row> select(Database::Impl& d, const QString& sql, const QVariantList& binds);
QVariant scalar(Database::Impl& d, const QString& sql, const QVariantList& binds);
void each(Database::Impl& d, const QString& sql, const QVariantList& binds,
          const std::function<void(const RawRow&)>& each);
} // namespace serverSide

} // namespace store
