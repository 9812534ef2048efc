#pragma once
// One open database container (a data set's "Quillon.DBC", the data-set list,
// the defaults container, a private snapshot container). Every statement runs
// to completion inside the call that issues it: nothing stays open while a
// screen waits for the user, so other workstations' writes are never held up.

#include "seams/interfaces/failure.h"
#include "store/engine/dialect.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace store {

// An unexpected database error; the general error report shows it.
// Its message and statement never carry a password: a server's and libpq's
// texts may quote the entry whole (store/datasets/entry.h, withoutPassword).
class Error : public seams::Failure {
public:
    Error(int number, const QString& message, const QString& statement = {},
          seams::SourceLocation where = seams::SourceLocation::current());
};

// Another workstation held the data set longer than a read or a write waits.
class Busy : public seams::Busy {
public:
    using seams::Busy::Busy;
};

// A server data set that cannot be used: the server cannot be reached, refuses
// the login, or the connection broke off (the server then rolled back the
// change under way: nothing of it is kept).
class ServerError : public Error {
public:
    using Error::Error;
    // The next action opens the data set afresh, so the user may go on.
    bool userCanRetry() const override { return true; }
};

namespace server {
struct Address;
}

// A row as read: field name (upper case, as in the table definition) to value,
// plus the record number (stable until the table is packed). A result column
// named _RECNO fills recno instead of a value.
struct Row {
    qint64 recno = 0;
    QVariantMap values;
    QVariant operator[](const QString& field) const { return values.value(field); }
    QString text(const QString& field) const { return values.value(field).toString(); }
};

// One result row during Database::selectEach; valid only inside that call.
class RawRow {
public:
    enum class Type { Null, Integer, Real, Text, Blob };
    int count() const;
    Type type(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QByteArray utf8(int column) const; // texts and blobs; the bytes are copied
    // The bytes of a text or blob column, valid until the next access.
    const char* data(int column, int* size) const;

    struct Fetched; // a server row

private:
    friend class Database;
    explicit RawRow(void* statement) : st_(statement) {}
    explicit RawRow(const Fetched* fetched) : st_(nullptr), fetched_(fetched) {}
    void* st_;
    const Fetched* fetched_ = nullptr;
};

class Database {
public:
    Database();
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;

    // Whether the caller writes to the container. A container opened for
    // writing that SQLite could open for reading only is refused at the
    // opening, not at the first write.
    enum class Access { Write, ReadOnly };

    // Opens an existing container; throws Error when it is missing, foreign or
    // corrupt. The file's header is read first, read-only: a file that is not
    // one of ours is never opened by SQLite, so nothing in it changes. Whether
    // other workstations may use the data set at the same time is decided by
    // the data set's use lock (store/datasets/dataset.h), not here.
    static Database open(const QString& containerFile, Access access = Access::Write);
    // Creates a new, empty container. Nothing may have the name, not even a
    // dangling link: the file is made by this call, never found.
    static Database create(const QString& containerFile);
    // A data set on a server (store/datasets/server.h). openServer throws ServerError
    // when the server cannot be reached or refuses the login, and Error when
    // the database holds no data set of ours. createServer marks an empty
    // database as a data set; one that holds tables already is refused, and
    // so are the server's maintenance database and a template
    // (kUnusableDatabase), whichever the connection lands on.
    static Database openServer(const server::Address& where);
    static Database createServer(const server::Address& where);

    // A container private to this workstation and thread (a snapshot): the
    // connection is kept when closed and serves the next openPrivate of the
    // same file in this thread, with its statements still prepared, as long
    // as the file is still the one it opened. createPrivate makes the file
    // as create does.
    static Database openPrivate(const QString& containerFile);
    static Database createPrivate(const QString& containerFile);
    // No connection kept in this thread serves the file any more: it is
    // about to go.
    static void forgetPrivate(const QString& containerFile);

    // Like open, but reports failure by returning nullopt instead of throwing.
    static std::optional<Database> tryOpen(const QString& containerFile,
                                           Access access = Access::Write);

    // How long a read or a write waits for other workstations in all before
    // it throws Busy. For tests; two minutes unless set.
    static void setWaitLimit(qint64 ms);

    dialect::Engine engine() const;
    bool isOpen() const;
    // A server connection is kept for the next opening in this thread when
    // closed; one that carries a session's own state (a hold's locks) is not.
    void keepOwnConnection();
    // Whether the connection still reaches what it opened: a container not
    // removed or replaced since (a restore, a pack), a server session not lost.
    bool reachesWhatItOpened() const;
    void close();
    QString file() const;

    // Statements with bound parameters only. A statement that meets another
    // workstation's lock outside a transaction waits and tries again, up to
    // the wait limit.
    QList<Row> select(const QString& sql, const QVariantList& binds = {}) const;
    std::optional<Row> selectOne(const QString& sql, const QVariantList& binds = {}) const;
    // Hands each result row, as SQLite holds it, to `each`: for readers that
    // keep many rows compactly (a grid's pages), with no value built per column.
    void selectEach(const QString& sql, const QVariantList& binds,
                    const std::function<void(const RawRow&)>& each) const;
    // Copies rows between containers through one prepared statement: runs
    // `insert` (no RETURNING) on this container for each row of `select` on
    // `source`, in one transaction (a step of the caller's, inside one). The
    // insert's first parameters take the row's columns, bound as read; the
    // rest take `constants`, the same in every row. `each` sees each row
    // first; the row is left out when it returns false. `written` sees each
    // row after its insert, and whether the insert wrote it (an insert may
    // write nothing: INSERT ... SELECT with a condition of its own). Returns
    // the rows written.
    qint64 insertEach(const QString& insert, const Database& source, const QString& select,
                      const QVariantList& binds, const QVariantList& constants = {},
                      const std::function<bool(const RawRow&)>& each = {},
                      const std::function<void(const RawRow&, bool)>& written = {});
    QVariant scalar(const QString& sql, const QVariantList& binds = {}) const;
    qint64 exec(const QString& sql, const QVariantList& binds = {});   // rows changed
    qint64 insert(const QString& sql, const QVariantList& binds = {}); // new record number

    // Runs `work` in one immediate transaction: the write lock is taken before
    // anything is read, so a check-then-write step is atomic across
    // workstations. Commits when `work` returns, rolls back when it throws.
    void immediate(const std::function<void()>& work);
    // SQLite keeps no queue of writers: one that meets the write lock polls
    // for it and may lose the gap to the others again and again. Once set,
    // each immediate transaction of this connection first waits for its turn
    // at the side file's lock (platform/os/turnlock.h), within the wait limit,
    // and keeps it until its commit begins (SQLite's lock covers the commit,
    // so the next writer wakes while it syncs) or its rollback ends. A side
    // file that cannot be made leaves SQLite's lock alone to keep the writers
    // apart.
    void queueWriters(const QString& writersFile);

    // Runs `work` in one read transaction: every read in it sees the data set
    // as it stood at the first of them, whatever other workstations commit
    // meanwhile. Their commits wait for its end, so it should only read.
    // When the first read meets another workstation's write, `work` starts
    // again from the beginning (up to the wait limit): it must start afresh.
    void read(const std::function<void()>& work) const;

    bool inTransaction() const;

    // Facts worked out once for this connection (a table's columns, indexes
    // known to exist), so that they cost no statement the next time. Dropped
    // when this connection changes the structure, and when a server
    // connection is kept for another opening.
    QVariant remembered(const QString& key) const;
    void remember(const QString& key, const QVariant& value) const;

    // The statements this connection has sent to a server, each one a round
    // trip (preparing one counts too); 0 on SQLite. For measuring.
    qint64 roundTrips() const;

    // The application id every container of ours carries.
    static constexpr int kApplicationId = 0x514C4E31;
    // Error numbers of a server database that is not a data set: it does not
    // exist, or it holds a copy that was cut off before it was complete.
    static constexpr int kNoSuchDatabase = 1001;
    static constexpr int kUnfinishedCopy = 1002;
    // createServer on a database that may never hold a data set: the
    // server's maintenance database or a template.
    static constexpr int kUnusableDatabase = 1003;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace store
