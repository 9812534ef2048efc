#include "store/database.h"

#include "platform/files.h"
#include "store/server.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QAtomicInteger<quint64> connectionCounter;

int errorNumber(const QSqlError& e) {
    bool ok = false;
    const int n = e.nativeErrorCode().toInt(&ok);
    return ok ? n : static_cast<int>(e.type());
}

[[noreturn]] void fail(const QSqlError& e, const QString& statement) {
    QString text = e.driverText();
    if (!e.databaseText().isEmpty())
        text = e.databaseText();
    throw Error(errorNumber(e), text, statement);
}

constexpr int kReadOnly = 8;      // SQLITE_READONLY
constexpr int kNotADatabase = 26; // SQLITE_NOTADB
constexpr int kBusy = 5;          // SQLITE_BUSY
constexpr int kLocked = 6;        // SQLITE_LOCKED

// How long a read or a write waits for other workstations in all. SQLite's
// own busy handler waits up to its timeout per attempt and can be overtaken
// again and again by a busy neighbour; retrying with short random pauses up to
// this bound is fairer, and waiting is better than failing a user's work.
qint64 waitLimitMs = 120000;
constexpr int kBusyTimeoutMs = 10000; // per attempt
// How long a container that SQLite opened for reading only is opened again.
constexpr qint64 kReadOnlyWaitMs = 3000;

bool isBusy(int code) {
    return (code & 0xff) == kBusy || (code & 0xff) == kLocked;
}
bool isBusy(const Error& e) {
    return isBusy(e.number());
}

// What a statement was doing, for the user: "reading POPWIP".
QString operationOf(const QString& sql) {
    static const QRegularExpression table(
        QStringLiteral("\\b(?:FROM|INTO|UPDATE|TABLE)\\s+\"?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    QString name = table.match(sql).captured(1);
    // SQLite's own tables mean nothing to the user.
    if (name.startsWith(QLatin1String("pragma_"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        name.clear();
    if (head == QLatin1String("SELECT") || head == QLatin1String("PRAGMA") ||
        head == QLatin1String("WITH"))
        return name.isEmpty() ? QStringLiteral("reading the data set")
                              : QStringLiteral("reading %1").arg(name);
    if (head == QLatin1String("BEGIN"))
        return QStringLiteral("starting a change");
    if (head == QLatin1String("COMMIT"))
        return QStringLiteral("saving a change");
    return name.isEmpty() ? QStringLiteral("saving") : QStringLiteral("saving to %1").arg(name);
}

[[noreturn]] void giveUp(const Error& e) {
    const QString operation = operationOf(e.statement());
    throw Busy(e.number(), operation,
               QStringLiteral("The data set is busy: %1 waited too long for another "
                              "workstation")
                   .arg(operation),
               e.statement());
}

void pause() {
    QThread::msleep(1 + QRandomGenerator::global()->bounded(20));
}

// Runs a statement that may meet another workstation's lock, retrying it.
template <class F> void retryWhileBusy(F&& statement) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            statement();
            return;
        } catch (const Error& e) {
            if (!isBusy(e))
                throw;
            if (waited.elapsed() > waitLimitMs)
                giveUp(e);
        }
        pause();
    }
}

// The containers this process has open, by file. SQLite's locks are classic
// process locks, which closing any descriptor of the file would drop: a file
// open here already is not opened a second time to read its header.
using FileKey = QPair<quint64, quint64>;
QMutex openFilesMutex;
QHash<FileKey, int> openFiles;

std::optional<FileKey> keyOf(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return std::nullopt;
    return FileKey(quint64(st.st_dev), quint64(st.st_ino));
}

bool openHere(const QString& file) {
    const auto key = keyOf(file);
    QMutexLocker guard(&openFilesMutex);
    return key && openFiles.contains(*key);
}

// The first 100 bytes of an SQLite file; the application id at offset 68.
constexpr int kHeaderSize = 100;
constexpr char kMagic[] = "SQLite format 3";

} // namespace

struct RawRow::Fetched {
    QVariantList values;
    // Each column's bytes once asked for, kept until the next row: a reader may
    // hold the views of several columns at once, as SQLite allows.
    mutable QList<QByteArray> bytes;
    mutable QList<bool> made;
};

namespace {

// The advisory lock keys of a server data set (one per database): the first
// half is the program's own, so that other users of the database do not meet
// them.
constexpr int kWriterKey = 1;      // held by every change, for its transaction
constexpr int kServerLost = 10;    // SQLITE_IOERR: the connection broke off
constexpr int kServerRefused = 23; // SQLITE_AUTH

} // namespace

struct Database::Impl {
    QString name;
    bool server = false;
    QString entry;        // a server data set as entered, for messages
    PGconn* pg = nullptr; // the driver's connection, to tell a lost one
    QString file;
    std::optional<FileKey> key; // in openFiles while open
    QSqlDatabase db;
    QHash<QString, QSqlQuery> cache;
    struct Columns {
        QStringList names;
        int recno = -1;
    };
    QHash<QString, Columns> columns; // result columns of the cached reads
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

    ~Impl() { shut(); }

    void dropRaw() {
        for (sqlite3_stmt* st : std::as_const(rawCache))
            sqlite3_finalize(st);
        rawCache.clear();
    }

    sqlite3_stmt* rawPrepared(const QString& sql) {
        auto it = rawCache.find(sql);
        if (it != rawCache.end())
            return *it;
        if (rawCache.size() > 200) {
            dropRaw();
            columns.clear();
        }
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(raw, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                               &st, nullptr) != SQLITE_OK) {
            const int code = sqlite3_errcode(raw);
            const QString message = QString::fromUtf8(sqlite3_errmsg(raw));
            sqlite3_finalize(st);
            throw Error(code, message, sql);
        }
        return *rawCache.insert(sql, st);
    }

    const Columns& rawColumns(const QString& sql, sqlite3_stmt* st) {
        const int count = sqlite3_column_count(st);
        auto it = columns.find(sql);
        if (it == columns.end() || it->names.size() != count) {
            Columns c;
            for (int i = 0; i < count; ++i)
                c.names << QString::fromUtf8(sqlite3_column_name(st, i));
            c.recno = int(c.names.indexOf(QStringLiteral("_RECNO")));
            it = columns.insert(sql, c);
        }
        return *it;
    }

    void shut() {
        if (name.isEmpty())
            return;
        dropRaw();
        raw = nullptr;
        cache.clear();
        columns.clear();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        name.clear();
        if (key) {
            QMutexLocker guard(&openFilesMutex);
            if (--openFiles[*key] <= 0)
                openFiles.remove(*key);
            key.reset();
        }
    }

    [[noreturn]] void failed(const QSqlError& e, const QString& sql) {
        if (!server)
            fail(e, sql);
        const QString state = e.nativeErrorCode();
        // Every error of the server's carries a state; one without may be a
        // connection that libpq has not yet seen closed: an empty query tells.
        if (pg && state.isEmpty() && PQstatus(pg) == CONNECTION_OK)
            PQclear(PQexec(pg, ""));
        // Gone, or going: the server ends the session (stopped, crashed,
        // restarted, or the session was ended by an administrator).
        if (!pg || PQstatus(pg) == CONNECTION_BAD || state.startsWith(QLatin1String("08")) ||
            state.startsWith(QLatin1String("57P")))
            throw ServerError(kServerLost,
                              QStringLiteral("The connection to the server of %1 was lost. The "
                                             "change under way was not saved; please try "
                                             "again once the server is back.")
                                  .arg(entry),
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

    // Prepared statements are kept for reuse; each is finished after use so
    // that it holds no lock.
    QSqlQuery& prepared(const QString& sql) {
        auto it = cache.find(sql);
        if (it == cache.end()) {
            QSqlQuery q(db);
            // The whole result is fetched at once: a reader may look something
            // up while it goes through the rows (a report's client names), and a
            // result streamed row by row would hold the connection until its end.
            q.setForwardOnly(false);
            // Decimals come as text and are read exactly (serverValue).
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (!q.prepare(sql))
                failed(q.lastError(), sql);
            if (cache.size() > 200)
                cache.clear();
            it = cache.insert(sql, q);
        }
        return *it;
    }

    QSqlQuery& run(const QString& sql, const QVariantList& binds) {
        QSqlQuery& q = prepared(sql);
        for (int i = 0; i < binds.size(); ++i) {
            const QVariant& v = binds.at(i);
            // SQLite stores a truth as 1 or 0, and so do the server's marks.
            if (server && v.typeId() == QMetaType::Bool)
                q.bindValue(i, v.toBool() ? 1 : 0);
            else
                q.bindValue(i, v);
        }
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            q.finish();
            failed(e, sql);
        }
        return q;
    }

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
            retryWhileBusy(once);
    }

    void plain(const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            failed(q.lastError(), sql);
        q.finish();
    }
};

Database::Database() = default;
Database::~Database() {
    close();
}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

static std::unique_ptr<Database::Impl> connectOnce(const QString& file) {
    auto d = std::make_unique<Database::Impl>();
    d->name = QStringLiteral("quillon-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    d->file = file;
    d->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->name);
    d->db.setDatabaseName(file);
    d->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1")
                                .arg(std::min<qint64>(kBusyTimeoutMs, waitLimitMs)));
    if (!d->db.open())
        fail(d->db.lastError(), QStringLiteral("open %1").arg(file));
    const QVariant handle = d->db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        d->raw = *static_cast<sqlite3* const*>(handle.data());
    if (!d->raw)
        throw Error(21, QStringLiteral("The SQLite driver gives no connection handle"),
                    QStringLiteral("open %1").arg(file));
    // A double-quoted name that names nothing must be an error, not a string:
    // otherwise a misspelt column silently matches nothing.
    sqlite3_db_config(d->raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(d->raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return d;
}

// SQLite's unix VFS opens a file for reading only, without a word, when
// opening it for reading and writing fails; that connection then refuses
// every write ("attempt to write a readonly database"), long after the
// opening, in the middle of a user's save. Such a connection is made again for
// a short while, as a busy neighbour is waited for; a container that stays
// read-only is refused here, where its opening fails, with a message that says so.
static std::unique_ptr<Database::Impl> connect(const QString& file, Database::Access access) {
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<Database::Impl> d = connectOnce(file);
    while (access == Database::Access::Write && sqlite3_db_readonly(d->raw, "main") == 1) {
        d.reset();
        if (waited.elapsed() > std::min(kReadOnlyWaitMs, waitLimitMs))
            throw Error(kReadOnly,
                        QStringLiteral("%1 can be opened for reading only: this workstation "
                                       "may not change it or its folder")
                            .arg(file),
                        QStringLiteral("open %1").arg(file));
        pause();
        d = connectOnce(file);
    }
    // Rollback journal, not WAL: WAL does not work over network file systems.
    // Setting the journal mode reads the file, so it may meet a writer too.
    retryWhileBusy([&] { d->plain(QStringLiteral("PRAGMA journal_mode=DELETE")); });
    d->plain(QStringLiteral("PRAGMA synchronous=FULL"));
    if ((d->key = keyOf(file))) {
        QMutexLocker guard(&openFilesMutex);
        ++openFiles[*d->key];
    }
    return d;
}

namespace {

// Judges the file from its header alone, read-only, before SQLite sees it:
// opening another program's file (in WAL mode, say) would already change it.
void requireOurs(const QString& containerFile) {
    if (openHere(containerFile))
        return; // judged when it was first opened
    const QString statement = QStringLiteral("open %1").arg(containerFile);
    switch (platform::nameKind(containerFile)) {
    case platform::NameKind::File:
        break;
    case platform::NameKind::Missing:
        throw Error(14, QStringLiteral("File %1 does not exist").arg(containerFile), statement);
    case platform::NameKind::Folder:
        throw Error(14, QStringLiteral("%1 is a folder, not a database").arg(containerFile),
                    statement);
    case platform::NameKind::Link:
    case platform::NameKind::Other:
        throw Error(14, QStringLiteral("%1 is not a plain file").arg(containerFile), statement);
    }
    QFile f(containerFile);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(14, QStringLiteral("Cannot read %1: %2").arg(containerFile, f.errorString()),
                    statement);
    const QByteArray header = f.read(kHeaderSize);
    // An empty file is an empty database: it carries no id.
    if (header.isEmpty())
        throw Error(kNotADatabase,
                    QStringLiteral("%1 is not a Quillon database").arg(containerFile), statement);
    if (header.size() < kHeaderSize || !header.startsWith(QByteArray(kMagic, sizeof kMagic)))
        throw Error(kNotADatabase,
                    QStringLiteral("%1 is corrupt or is not a database").arg(containerFile),
                    statement);
    const auto byte = [&](int i) { return quint32(quint8(header.at(i))); };
    const quint32 id = byte(68) << 24 | byte(69) << 16 | byte(70) << 8 | byte(71);
    if (id != quint32(Database::kApplicationId))
        throw Error(kNotADatabase,
                    QStringLiteral("%1 is not a Quillon database").arg(containerFile), statement);
}

} // namespace

Database Database::open(const QString& containerFile, Access access) {
    requireOurs(containerFile);
    Database out;
    out.d = connect(containerFile, access);
    QVariant id;
    try {
        id = out.scalar(QStringLiteral("PRAGMA application_id"));
    } catch (const Error& e) {
        if (e.number() == kNotADatabase)
            throw Error(e.number(),
                        QStringLiteral("%1 is corrupt or is not a database").arg(containerFile),
                        e.statement());
        throw;
    }
    if (id.toInt() != kApplicationId)
        throw Error(kNotADatabase,
                    QStringLiteral("%1 is not a Quillon database").arg(containerFile),
                    QStringLiteral("PRAGMA application_id"));
    return out;
}

std::optional<Database> Database::tryOpen(const QString& containerFile, Access access) {
    try {
        return open(containerFile, access);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// --- A data set on a server ------------------------------------------------

namespace {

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

} // namespace

// Open server connections kept for reuse: screens open the data set for each
// action, and a new session costs the server a process and the login. Kept
// per thread (a driver connection belongs to the thread that made it), idle,
// outside any transaction, a few per data set.
namespace {

constexpr int kIdleKept = 3;
QMutex idleMutex;
std::vector<std::unique_ptr<Database::Impl>> idleConnections;

void dropIdle() {
    std::vector<std::unique_ptr<Database::Impl>> gone;
    {
        QMutexLocker guard(&idleMutex);
        gone.swap(idleConnections);
    }
}

bool keepIdle(std::unique_ptr<Database::Impl>& d) {
    if (!d->server || !d->reusable || d->depth > 0 || !d->pg || d->name.isEmpty() ||
        PQstatus(d->pg) != CONNECTION_OK || PQtransactionStatus(d->pg) != PQTRANS_IDLE ||
        d->thread != QThread::currentThread() || !QCoreApplication::instance())
        return false;
    QMutexLocker guard(&idleMutex);
    int kept = 0;
    for (const auto& c : idleConnections)
        kept += c->conninfo == d->conninfo ? 1 : 0;
    if (kept >= kIdleKept)
        return false;
    static const bool registered = [] {
        qAddPostRoutine(dropIdle); // before the application object goes
        return true;
    }();
    Q_UNUSED(registered);
    // Statements prepared for one use are not kept: the next may find the
    // structure changed.
    d->cache.clear();
    d->columns.clear();
    idleConnections.push_back(std::move(d));
    return true;
}

std::unique_ptr<Database::Impl> takeIdle(const QString& conninfo) {
    QMutexLocker guard(&idleMutex);
    for (auto it = idleConnections.begin(); it != idleConnections.end(); ++it)
        if ((*it)->conninfo == conninfo && (*it)->thread == QThread::currentThread()) {
            std::unique_ptr<Database::Impl> d = std::move(*it);
            idleConnections.erase(it);
            return d;
        }
    return nullptr;
}

} // namespace

static std::unique_ptr<Database::Impl> connectServer(const server::Address& where) {
    const QString statement = QStringLiteral("open %1").arg(where.entry);
    auto d = std::make_unique<Database::Impl>();
    d->name = QStringLiteral("quillon-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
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
static void limitWaits(Database::Impl& d) {
    if (d.lockTimeout == waitLimitMs)
        return;
    d.plain(QStringLiteral("SET lock_timeout = %1").arg(waitLimitMs));
    d.lockTimeout = waitLimitMs;
}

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

Database Database::create(const QString& containerFile) {
    const QString statement = QStringLiteral("create %1").arg(containerFile);
    if (platform::nameKind(containerFile) != platform::NameKind::Missing)
        throw Error(19, QStringLiteral("File %1 already exists").arg(containerFile), statement);
    // O_EXCL refuses any existing name, a dangling link included; SQLite then
    // opens the file made here.
    const int fd = ::open(QFile::encodeName(containerFile).constData(),
                          O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        throw Error(err == EEXIST ? 19 : 14,
                    err == EEXIST ? QStringLiteral("File %1 already exists").arg(containerFile)
                                  : QStringLiteral("Cannot create %1: %2")
                                        .arg(containerFile, QString::fromLocal8Bit(strerror(err))),
                    statement);
    }
    ::close(fd);
    Database out;
    out.d = connect(containerFile, Access::Write);
    out.d->plain(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId));
    return out;
}

void Database::setWaitLimit(qint64 ms) {
    waitLimitMs = ms;
}

dialect::Engine Database::engine() const {
    return d && d->server ? dialect::Engine::Server : dialect::Engine::Sqlite;
}

bool Database::isOpen() const {
    return d && !d->name.isEmpty();
}

void Database::close() {
    if (d && !keepIdle(d))
        d->shut();
    d.reset();
}

void Database::keepOwnConnection() {
    if (d)
        d->reusable = false;
}

QString Database::file() const {
    return d ? d->file : QString();
}

QString Database::connectionName() const {
    return d ? d->name : QString();
}

bool Database::inTransaction() const {
    return d && d->depth > 0;
}

static void requireOpen(const std::unique_ptr<Database::Impl>& d, const QString& sql) {
    if (!d || d->name.isEmpty())
        throw Error(21, QStringLiteral("The database is not open"), sql);
}

namespace {

// Binds as Qt SQL's SQLite driver does, so both paths see the same values.
void bindRaw(sqlite3_stmt* st, int index, const QVariant& v) {
    const int type = v.typeId();
    if (v.isNull() || (type == QMetaType::QString && v.toString().isNull()) ||
        (type == QMetaType::QByteArray && v.toByteArray().isNull())) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        sqlite3_bind_int(st, index, v.toInt());
        return;
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(st, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QString text = v.toString();
        sqlite3_bind_text16(st, index, text.utf16(), int(text.size() * sizeof(QChar)),
                            SQLITE_TRANSIENT);
        return;
    }
    }
}

QVariant columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        return QVariant(QByteArray(p, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_NULL:
        return QVariant();
    default: {
        const auto* p = static_cast<const QChar*>(sqlite3_column_text16(st, i));
        return QVariant(QString(p, sqlite3_column_bytes16(st, i) / int(sizeof(QChar))));
    }
    }
}

// Leaves the statement reset, holding no lock, however the read ends.
struct ResetAfterUse {
    sqlite3_stmt* st;
    ~ResetAfterUse() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

} // namespace

// The one read path: runs the statement to its end, handing each row to
// `row`. A read that meets a writer waits and starts again from the beginning
// (`restart` drops what was handed over), up to the wait limit.
template <class OnRow, class OnRestart>
static void readRows(Database::Impl& d, const QString& sql, const QVariantList& binds, OnRow&& row,
                     OnRestart&& restart) {
    sqlite3_stmt* st = d.rawPrepared(sql);
    ResetAfterUse reset{st};
    for (int i = 0; i < binds.size(); ++i)
        bindRaw(st, i + 1, binds.at(i));
    QElapsedTimer waited;
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            return;
        if (rc == SQLITE_ROW) {
            row(st);
            continue;
        }
        const Error e(sqlite3_errcode(d.raw), QString::fromUtf8(sqlite3_errmsg(d.raw)), sql);
        // Inside a transaction the lock is ours, or waiting cannot end.
        if (!isBusy(rc) || d.depth > 0)
            throw e;
        if (!waited.isValid())
            waited.start();
        else if (waited.elapsed() > waitLimitMs)
            giveUp(e);
        sqlite3_reset(st);
        restart();
        pause();
    }
}

namespace {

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

QList<Row> Database::select(const QString& sql, const QVariantList& binds) const {
    requireOpen(d, sql);
    QList<Row> rows;
    if (d->server) {
        std::optional<ServerColumns> columns;
        serverRows(*d, sql, binds, [&](const QSqlQuery& q) {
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
    readRows(
        *d, sql, binds,
        [&](sqlite3_stmt* st) {
            const Impl::Columns& columns = d->rawColumns(sql, st);
            Row r;
            for (int i = 0; i < columns.names.size(); ++i) {
                if (i == columns.recno)
                    r.recno = sqlite3_column_int64(st, i);
                else
                    r.values.insert(columns.names.at(i), columnValue(st, i));
            }
            rows.append(std::move(r));
        },
        [&] { rows.clear(); });
    return rows;
}

static sqlite3_stmt* statementOf(void* st) {
    return static_cast<sqlite3_stmt*>(st);
}

int RawRow::count() const {
    if (fetched_) [[unlikely]]
        return int(fetched_->values.size());
    return sqlite3_data_count(statementOf(st_));
}

RawRow::Type RawRow::type(int column) const {
    if (fetched_) [[unlikely]] {
        const QVariant& v = fetched_->values.at(column);
        if (v.isNull())
            return Type::Null;
        switch (v.typeId()) {
        case QMetaType::LongLong:
            return Type::Integer;
        case QMetaType::Double:
            return Type::Real;
        case QMetaType::QByteArray:
            return Type::Blob;
        default:
            return Type::Text;
        }
    }
    switch (sqlite3_column_type(statementOf(st_), column)) {
    case SQLITE_INTEGER:
        return Type::Integer;
    case SQLITE_FLOAT:
        return Type::Real;
    case SQLITE_TEXT:
        return Type::Text;
    case SQLITE_BLOB:
        return Type::Blob;
    default:
        return Type::Null;
    }
}

qint64 RawRow::integer(int column) const {
    if (fetched_) [[unlikely]]
        return fetched_->values.at(column).toLongLong();
    return sqlite3_column_int64(statementOf(st_), column);
}

double RawRow::real(int column) const {
    if (fetched_) [[unlikely]]
        return fetched_->values.at(column).toDouble();
    return sqlite3_column_double(statementOf(st_), column);
}

const char* RawRow::data(int column, int* size) const {
    if (fetched_) [[unlikely]] {
        if (!fetched_->made.at(column)) {
            const QVariant& v = fetched_->values.at(column);
            fetched_->bytes[column] =
                v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            fetched_->made[column] = true;
        }
        const QByteArray& bytes = fetched_->bytes.at(column);
        *size = int(bytes.size());
        return bytes.constData();
    }
    // For a text the blob is its UTF-8, read without a conversion.
    sqlite3_stmt* st = statementOf(st_);
    const auto* p = static_cast<const char*>(sqlite3_column_blob(st, column));
    *size = sqlite3_column_bytes(st, column);
    return p;
}

QByteArray RawRow::utf8(int column) const {
    int size = 0;
    const char* p = data(column, &size);
    return QByteArray(p, size);
}

void Database::selectEach(const QString& sql, const QVariantList& binds,
                          const std::function<void(const RawRow&)>& each) const {
    requireOpen(d, sql);
    if (d->server) {
        RawRow::Fetched fetched;
        const RawRow row(&fetched);
        QList<bool> decimal;
        bool first = true;
        serverRows(*d, sql, binds, [&](const QSqlQuery& q) {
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
        return;
    }
    if (!d->raw)
        throw Error(21, QStringLiteral("No SQLite connection"), sql);
    sqlite3_stmt* st = d->rawPrepared(sql);
    ResetAfterUse reset{st};
    for (int i = 0; i < binds.size(); ++i)
        bindRaw(st, i + 1, binds.at(i));
    const RawRow row(st);
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw Error(sqlite3_errcode(d->raw), QString::fromUtf8(sqlite3_errmsg(d->raw)), sql);
        each(row);
    }
}

std::optional<Row> Database::selectOne(const QString& sql, const QVariantList& binds) const {
    QList<Row> rows = select(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

QVariant Database::scalar(const QString& sql, const QVariantList& binds) const {
    requireOpen(d, sql);
    QVariant v;
    bool first = true;
    if (d->server) {
        serverRows(*d, sql, binds, [&](const QSqlQuery& q) {
            if (first && q.record().count() > 0)
                v = serverValue(q, 0, decimalColumns(q).value(0));
            first = false;
        });
        return v;
    }
    readRows(
        *d, sql, binds,
        [&](sqlite3_stmt* st) {
            if (first && sqlite3_column_count(st) > 0)
                v = columnValue(st, 0);
            first = false;
        },
        [&] {
            v = QVariant();
            first = true;
        });
    return v;
}

qint64 Database::exec(const QString& sql, const QVariantList& binds) {
    requireOpen(d, sql);
    // A change of structure can change what a cached SELECT returns.
    const QString head = sql.left(6).toUpper();
    if (head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER")) ||
        head.startsWith(QLatin1String("DROP")))
        d->columns.clear();
    qint64 n = 0;
    if (d->server) {
        if (d->depth == 0 && !runsAlone(sql)) {
            // A change on its own waits for every other change as on SQLite.
            immediate([&] { n = exec(sql, binds); });
            return n;
        }
        if (binds.isEmpty() && (isStructure(sql) || runsAlone(sql))) {
            d->cache.clear(); // prepared plans may name what changes
            d->plain(sql);
            return 0;
        }
        QSqlQuery& q = d->run(sql, binds);
        n = q.numRowsAffected();
        q.finish();
        return n;
    }
    d->write(sql, binds, [&](QSqlQuery& q) { n = q.numRowsAffected(); });
    return n;
}

qint64 Database::insert(const QString& sql, const QVariantList& binds) {
    requireOpen(d, sql);
    qint64 id = 0;
    if (d->server) {
        if (d->depth == 0) {
            immediate([&] { id = insert(sql, binds); });
            return id;
        }
        // The statement returns the record number (dialect::insertSql).
        QSqlQuery& q = d->run(sql, binds);
        if (q.next())
            id = q.value(0).toLongLong();
        q.finish();
        return id;
    }
    d->write(sql, binds, [&](QSqlQuery& q) { id = q.lastInsertId().toLongLong(); });
    return id;
}

void Database::immediate(const std::function<void()>& work) {
    requireOpen(d, QStringLiteral("BEGIN IMMEDIATE"));
    // Nested steps run inside the outer transaction as savepoints.
    const bool outer = d->depth == 0;
    const QString savepoint = QStringLiteral("step%1").arg(d->depth);
    if (outer && d->server) {
        // Each statement sees every change committed before it (read
        // committed), and the writer lock, taken first and held to the end,
        // lets one change run at a time as SQLite's one writer does: a check
        // and the write that follows it cannot interleave with another's.
        d->plain(QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"));
        try {
            d->plain(writerLockSql());
        } catch (...) {
            try {
                d->plain(QStringLiteral("ROLLBACK"));
            } catch (const Error&) {
            }
            throw;
        }
    } else if (outer)
        retryWhileBusy([&] { d->plain(QStringLiteral("BEGIN IMMEDIATE")); });
    else
        d->plain(QStringLiteral("SAVEPOINT ") + savepoint);
    ++d->depth;
    try {
        work();
    } catch (...) {
        --d->depth;
        try {
            if (outer)
                d->plain(QStringLiteral("ROLLBACK"));
            else {
                d->plain(QStringLiteral("ROLLBACK TO ") + savepoint);
                d->plain(QStringLiteral("RELEASE ") + savepoint);
            }
        } catch (const Error&) {
            // The original failure is the one to report.
        }
        throw;
    }
    --d->depth;
    if (!outer) {
        d->plain(QStringLiteral("RELEASE ") + savepoint);
        return;
    }
    try {
        // Readers of other workstations can hold the commit up; the
        // transaction stays open meanwhile, so retrying loses nothing.
        if (d->server)
            d->plain(QStringLiteral("COMMIT"));
        else
            retryWhileBusy([&] { d->plain(QStringLiteral("COMMIT")); });
    } catch (const Error&) {
        try {
            d->plain(QStringLiteral("ROLLBACK"));
        } catch (const Error&) {
            // The failed commit is the one to report.
        }
        throw;
    }
}

void Database::read(const std::function<void()>& work) const {
    requireOpen(d, QStringLiteral("BEGIN"));
    if (d->depth > 0) {
        work(); // the enclosing transaction already gives one picture
        return;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Deferred: the first read takes the shared lock and fixes the picture.
        // On the server the picture is the snapshot of the first statement.
        d->plain(d->server ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                           : QStringLiteral("BEGIN"));
        ++d->depth;
        try {
            work();
        } catch (const Error& e) {
            --d->depth;
            try {
                d->plain(QStringLiteral("ROLLBACK"));
            } catch (const Error&) {
                // The read's own failure is the one to report.
            }
            if (!isBusy(e))
                throw;
            if (waited.elapsed() > waitLimitMs)
                giveUp(e);
            pause();
            continue;
        } catch (...) {
            --d->depth;
            try {
                d->plain(QStringLiteral("ROLLBACK"));
            } catch (const Error&) {
            }
            throw;
        }
        --d->depth;
        d->plain(QStringLiteral("COMMIT"));
        return;
    }
}

} // namespace store
