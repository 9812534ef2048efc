#include "store/database.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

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

constexpr int kNotADatabase = 26; // SQLITE_NOTADB
constexpr int kBusy = 5;          // SQLITE_BUSY
constexpr int kLocked = 6;        // SQLITE_LOCKED

// How long a write waits for other workstations in all. SQLite's own busy
// handler waits up to its timeout per attempt and can be overtaken again and
// again by a busy neighbour; retrying with short random pauses up to this
// bound is fairer, and waiting is better than failing a user's save.
constexpr qint64 kWriteWaitMs = 120000;

bool isBusy(const Error& e) { return e.number() == kBusy || e.number() == kLocked; }

// Runs a statement that may meet another workstation's lock, retrying it.
template <class F> void retryWhileBusy(F&& statement) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            statement();
            return;
        } catch (const Error& e) {
            if (!isBusy(e) || waited.elapsed() > kWriteWaitMs)
                throw;
        }
        QThread::msleep(1 + QRandomGenerator::global()->bounded(20));
    }
}

} // namespace

struct Database::Impl {
    QString name;
    QString file;
    QSqlDatabase db;
    QHash<QString, QSqlQuery> cache;
    struct Columns {
        QStringList names;
        int recno = -1;
    };
    QHash<QString, Columns> columns; // result columns of the cached statements

    const Columns& columnsOf(const QString& sql, const QSqlQuery& q) {
        auto it = columns.find(sql);
        if (it == columns.end()) {
            Columns c;
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i)
                c.names << rec.fieldName(i);
            c.recno = int(c.names.indexOf(QStringLiteral("_RECNO")));
            it = columns.insert(sql, c);
        }
        return *it;
    }
    int depth = 0;

    // Reads run on SQLite's own interface over the same connection: Qt SQL's
    // layer costs more than the look-up itself.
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
    }

    // Prepared statements are kept for reuse; each is finished after use so
    // that it holds no lock.
    QSqlQuery& prepared(const QString& sql) {
        auto it = cache.find(sql);
        if (it == cache.end()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.prepare(sql))
                fail(q.lastError(), sql);
            if (cache.size() > 200) {
                cache.clear();
                columns.clear();
            }
            it = cache.insert(sql, q);
        }
        return *it;
    }

    QSqlQuery& run(const QString& sql, const QVariantList& binds) {
        QSqlQuery& q = prepared(sql);
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            q.finish();
            fail(e, sql);
        }
        return q;
    }

    void plain(const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            fail(q.lastError(), sql);
        q.finish();
    }
};

Database::Database() = default;
Database::~Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

static std::unique_ptr<Database::Impl> connect(const QString& file) {
    auto d = std::make_unique<Database::Impl>();
    d->name = QStringLiteral("quillon-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    d->file = file;
    d->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->name);
    d->db.setDatabaseName(file);
    d->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!d->db.open())
        fail(d->db.lastError(), QStringLiteral("open %1").arg(file));
    // A double-quoted name that names nothing must be an error, not a string:
    // otherwise a misspelt column silently matches nothing.
    const QVariant handle = d->db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (auto* raw = *static_cast<sqlite3* const*>(handle.data())) {
            sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
            sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
            d->raw = raw;
        }
    }
    // Rollback journal, not WAL: WAL does not work over network file systems.
    d->plain(QStringLiteral("PRAGMA journal_mode=DELETE"));
    d->plain(QStringLiteral("PRAGMA synchronous=FULL"));
    return d;
}

Database Database::open(const QString& containerFile, Use) {
    if (!QFileInfo(containerFile).isFile())
        throw Error(14, QStringLiteral("File %1 does not exist").arg(containerFile),
                    QStringLiteral("open %1").arg(containerFile));
    Database out;
    out.d = connect(containerFile);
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

std::optional<Database> Database::tryOpen(const QString& containerFile, Use use) {
    try {
        return open(containerFile, use);
    } catch (const Error&) {
        return std::nullopt;
    }
}

Database Database::create(const QString& containerFile) {
    if (QFileInfo::exists(containerFile))
        throw Error(19, QStringLiteral("File %1 already exists").arg(containerFile),
                    QStringLiteral("create %1").arg(containerFile));
    Database out;
    out.d = connect(containerFile);
    out.d->plain(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId));
    return out;
}

bool Database::isOpen() const {
    return d && !d->name.isEmpty();
}

void Database::close() {
    if (d)
        d->shut();
    d.reset();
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

QList<Row> Database::select(const QString& sql, const QVariantList& binds) const {
    requireOpen(d, sql);
    if (d->raw) {
        sqlite3_stmt* st = d->rawPrepared(sql);
        ResetAfterUse reset{st};
        for (int i = 0; i < binds.size(); ++i)
            bindRaw(st, i + 1, binds.at(i));
        QList<Row> rows;
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throw Error(sqlite3_errcode(d->raw), QString::fromUtf8(sqlite3_errmsg(d->raw)),
                            sql);
            const Impl::Columns& columns = d->rawColumns(sql, st);
            Row r;
            for (int i = 0; i < columns.names.size(); ++i) {
                if (i == columns.recno)
                    r.recno = sqlite3_column_int64(st, i);
                else
                    r.values.insert(columns.names.at(i), columnValue(st, i));
            }
            rows.append(std::move(r));
        }
        return rows;
    }
    QSqlQuery& q = d->run(sql, binds);
    QList<Row> rows;
    const Impl::Columns& columns = d->columnsOf(sql, q);
    while (q.next()) {
        Row r;
        for (int i = 0; i < columns.names.size(); ++i) {
            if (i == columns.recno)
                r.recno = q.value(i).toLongLong();
            else
                r.values.insert(columns.names.at(i), q.value(i));
        }
        rows.append(std::move(r));
    }
    const QSqlError e = q.lastError();
    q.finish();
    if (e.isValid())
        fail(e, sql);
    return rows;
}

static sqlite3_stmt* statementOf(void* st) {
    return static_cast<sqlite3_stmt*>(st);
}

int RawRow::count() const {
    return sqlite3_data_count(statementOf(st_));
}

RawRow::Type RawRow::type(int column) const {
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
    return sqlite3_column_int64(statementOf(st_), column);
}

double RawRow::real(int column) const {
    return sqlite3_column_double(statementOf(st_), column);
}

const char* RawRow::data(int column, int* size) const {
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
    QSqlQuery& q = d->run(sql, binds);
    QVariant v;
    if (q.next())
        v = q.value(0);
    q.finish();
    return v;
}

qint64 Database::exec(const QString& sql, const QVariantList& binds) {
    requireOpen(d, sql);
    // A change of structure can change what a cached SELECT returns.
    const QString head = sql.left(6).toUpper();
    if (head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER")) ||
        head.startsWith(QLatin1String("DROP")))
        d->columns.clear();
    QSqlQuery& q = d->run(sql, binds);
    const qint64 n = q.numRowsAffected();
    q.finish();
    return n;
}

qint64 Database::insert(const QString& sql, const QVariantList& binds) {
    requireOpen(d, sql);
    QSqlQuery& q = d->run(sql, binds);
    const qint64 id = q.lastInsertId().toLongLong();
    q.finish();
    return id;
}

void Database::immediate(const std::function<void()>& work) {
    requireOpen(d, QStringLiteral("BEGIN IMMEDIATE"));
    // Nested steps run inside the outer transaction as savepoints.
    const bool outer = d->depth == 0;
    const QString savepoint = QStringLiteral("step%1").arg(d->depth);
    if (outer)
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

} // namespace store
