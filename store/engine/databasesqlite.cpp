// The SQLite side of store::Database: a container file. Its header is judged
// before SQLite opens it, and reads run on SQLite's own interface over kept
// statements.

#include "store/engine/databaseimpl.h"

#include "platform/os/files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

using namespace detail;

namespace {

constexpr int kBusyTimeoutMs = 10000; // per attempt
// How long a container that SQLite opened for reading only is opened again.
constexpr qint64 kReadOnlyWaitMs = 3000;

// The containers this process has open, by file. SQLite's locks are classic
// process locks, which closing any descriptor of the file would drop: a file
// open here already is not opened a second time to read its header.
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

void Database::Impl::dropRaw() {
    for (sqlite3_stmt* st : std::as_const(rawCache))
        sqlite3_finalize(st);
    rawCache.clear();
}

sqlite3_stmt* Database::Impl::rawPrepared(const QString& sql) {
    auto it = rawCache.find(sql);
    if (it != rawCache.end())
        return *it;
    if (rawCache.size() > 200) {
        // A statement still stepping (a reader's, whose callback reads on)
        // stays: finishing it would pull the rows from under its reader.
        for (auto j = rawCache.begin(); j != rawCache.end();) {
            if (sqlite3_stmt_busy(*j)) {
                ++j;
                continue;
            }
            columns.remove(j.key());
            sqlite3_finalize(*j);
            j = rawCache.erase(j);
        }
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(raw, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK) {
        const int code = sqlite3_errcode(raw);
        const QString message = QString::fromUtf8(sqlite3_errmsg(raw));
        sqlite3_finalize(st);
        throw Error(code, message, sql);
    }
    return *rawCache.insert(sql, st);
}

const Database::Impl::Columns& Database::Impl::rawColumns(const QString& sql, sqlite3_stmt* st) {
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

namespace {

// Connections to private containers kept once closed, one per file.
constexpr size_t kPrivateKept = 4;
IdlePool& idle() {
    static IdlePool pool;
    return pool;
}

std::unique_ptr<Database::Impl> takeIdle(const QString& file) {
    std::unique_ptr<Database::Impl> d =
        idle().take([&](const Database::Impl& c) { return c.file == file; });
    if (d && sqliteSide::hasMoved(*d))
        d.reset();
    return d;
}

} // namespace

namespace sqliteSide {

// SQLite's own check of the name against the open file.
bool hasMoved(Database::Impl& d) {
    int moved = 1;
    if (!d.raw ||
        sqlite3_file_control(d.raw, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return true;
    return moved != 0;
}

bool keepIdle(std::unique_ptr<Database::Impl>& d) {
    if (d->server || !d->reusable || !d->raw || d->depth > 0 || d->name.isEmpty() ||
        !sqlite3_get_autocommit(d->raw) || d->thread != QThread::currentThread() ||
        !QCoreApplication::instance())
        return false;
    // Kept, no statement of it may still hold the file.
    for (sqlite3_stmt* st = sqlite3_next_stmt(d->raw, nullptr); st;
         st = sqlite3_next_stmt(d->raw, st))
        if (sqlite3_stmt_busy(st))
            return false;
    const QString file = d->file;
    QThread* const thread = d->thread;
    return idle().keep(
        d, [&](const Database::Impl& c) { return c.file == file && c.thread == thread; }, 1,
        kPrivateKept);
}

void forget(Database::Impl& d) {
    if (!d.key)
        return;
    QMutexLocker guard(&openFilesMutex);
    if (--openFiles[*d.key] <= 0)
        openFiles.remove(*d.key);
    d.key.reset();
}

void plain(Database::Impl& d, const QString& sql) {
    sqlite3_stmt* st = d.rawPrepared(sql);
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        const Error e(sqlite3_errcode(d.raw), QString::fromUtf8(sqlite3_errmsg(d.raw)), sql);
        sqlite3_reset(st);
        throw e;
    }
    sqlite3_reset(st);
}

// SQLite's own busy handler sleeps longer at each try (up to 100 ms a time),
// so among several writers one that met the lock a few times sleeps on while
// the others take turns: this one waits in pauses of 0.1 to 1 ms, up to the
// per-attempt timeout.
static int busyPause(void* impl, int count) {
    auto* d = static_cast<Database::Impl*>(impl);
    if (count == 0)
        d->busySince.start();
    else if (d->busySince.elapsed() > std::min<qint64>(kBusyTimeoutMs, waitLimitMs()))
        return 0;
    ::usleep(100 + QRandomGenerator::global()->bounded(900));
    return 1;
}

static std::unique_ptr<Database::Impl> connectOnce(const QString& file) {
    auto d = std::make_unique<Database::Impl>();
    d->name = newConnectionName();
    d->file = file;
    d->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->name);
    d->db.setDatabaseName(file);
    d->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1")
                                .arg(std::min<qint64>(kBusyTimeoutMs, waitLimitMs())));
    if (!d->db.open())
        fail(d->db.lastError(), QStringLiteral("open %1").arg(file));
    const QVariant handle = d->db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        d->raw = *static_cast<sqlite3* const*>(handle.data());
    if (!d->raw)
        throw Error(21, QStringLiteral("The SQLite driver gives no connection handle"),
                    QStringLiteral("open %1").arg(file));
    sqlite3_busy_handler(d->raw, &busyPause, d.get());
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
std::unique_ptr<Database::Impl> connect(const QString& file, Database::Access access) {
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<Database::Impl> d = connectOnce(file);
    while (access == Database::Access::Write && sqlite3_db_readonly(d->raw, "main") == 1) {
        d.reset();
        if (waited.elapsed() > std::min(kReadOnlyWaitMs, waitLimitMs()))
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


// The one read path: runs the statement to its end, handing each row to
// `row`. A read that meets a writer waits and starts again from the beginning
// (`restart` drops what was handed over), up to the wait limit.
template <class OnRow, class OnRestart>
void readRows(Database::Impl& d, const QString& sql, const QVariantList& binds, OnRow&& row,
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
        else if (waited.elapsed() > waitLimitMs())
            giveUp(e);
        sqlite3_reset(st);
        restart();
        pause();
    }
}

} // namespace

QList<Row> select(Database::Impl& d, const QString& sql, const QVariantList& binds) {
    QList<Row> rows;
    readRows(
        d, sql, binds,
        [&](sqlite3_stmt* st) {
            const Database::Impl::Columns& columns = d.rawColumns(sql, st);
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

QVariant scalar(Database::Impl& d, const QString& sql, const QVariantList& binds) {
    QVariant v;
    bool first = true;
    readRows(
        d, sql, binds,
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

void each(Database::Impl& d, const QString& sql, const QVariantList& binds,
          const std::function<void(const RawRow&)>& each) {
    if (!d.raw)
        throw Error(21, QStringLiteral("No SQLite connection"), sql);
    sqlite3_stmt* st = d.rawPrepared(sql);
    ResetAfterUse reset{st};
    for (int i = 0; i < binds.size(); ++i)
        bindRaw(st, i + 1, binds.at(i));
    const RawRow row = Database::Impl::rawRow(st);
    bool handed = false;
    QElapsedTimer waited;
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_ROW) {
            handed = true;
            each(row);
            continue;
        }
        const Error e(sqlite3_errcode(d.raw), QString::fromUtf8(sqlite3_errmsg(d.raw)), sql);
        // A read that met a writer before its first row starts again, as
        // readRows does; inside a transaction the lock is ours.
        if (!isBusy(rc) || handed || d.depth > 0)
            throw e;
        if (!waited.isValid())
            waited.start();
        else if (waited.elapsed() > waitLimitMs())
            giveUp(e);
        sqlite3_reset(st);
        pause();
    }
}

RowInserter::RowInserter(Database::Impl& d, const QString& insert, const QVariantList& constants)
    : d_(d), insert_(insert) {
    if (!d.raw)
        throw Error(21, QStringLiteral("No SQLite connection"), insert);
    st_ = d.rawPrepared(insert);
    columns_ = sqlite3_bind_parameter_count(st_) - int(constants.size());
    // Kept bound through every reset.
    for (int i = 0; i < constants.size(); ++i)
        bindRaw(st_, columns_ + i + 1, constants.at(i));
}

RowInserter::~RowInserter() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

void RowInserter::write(const RawRow& row) {
    for (int i = 0; i < std::min(row.count(), columns_); ++i) {
        int size = 0;
        const char* p = nullptr;
        switch (row.type(i)) {
        case RawRow::Type::Null:
            sqlite3_bind_null(st_, i + 1);
            break;
        case RawRow::Type::Integer:
            sqlite3_bind_int64(st_, i + 1, row.integer(i));
            break;
        case RawRow::Type::Real:
            sqlite3_bind_double(st_, i + 1, row.real(i));
            break;
        case RawRow::Type::Text:
            p = row.data(i, &size);
            sqlite3_bind_text(st_, i + 1, p ? p : "", size, SQLITE_TRANSIENT);
            break;
        case RawRow::Type::Blob:
            p = row.data(i, &size);
            sqlite3_bind_blob(st_, i + 1, p ? p : "", size, SQLITE_TRANSIENT);
            break;
        }
    }
    if (sqlite3_step(st_) != SQLITE_DONE) {
        const Error e(sqlite3_errcode(d_.raw), QString::fromUtf8(sqlite3_errmsg(d_.raw)), insert_);
        sqlite3_reset(st_);
        throw e;
    }
    sqlite3_reset(st_);
}

} // namespace sqliteSide

Database Database::open(const QString& containerFile, Access access) {
    sqliteSide::requireOurs(containerFile);
    Database out;
    out.d = sqliteSide::connect(containerFile, access);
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
    // Made in a folder a group shares, it is the group's to write.
    platform::shareAsFolder(fd, QFileInfo(containerFile).absolutePath());
    ::close(fd);
    Database out;
    out.d = sqliteSide::connect(containerFile, Access::Write);
    out.d->plain(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId));
    return out;
}

Database Database::openPrivate(const QString& containerFile) {
    Database out;
    if ((out.d = takeIdle(containerFile)))
        return out;
    out = open(containerFile);
    out.d->reusable = true;
    out.d->thread = QThread::currentThread();
    return out;
}

Database Database::createPrivate(const QString& containerFile) {
    forgetPrivate(containerFile);
    Database out = create(containerFile);
    out.d->reusable = true;
    out.d->thread = QThread::currentThread();
    return out;
}

void Database::forgetPrivate(const QString& containerFile) {
    // Another thread's connection is its own to close; it is not taken for a
    // file that has gone (takeIdle).
    idle().drop([&](const Database::Impl& c) { return c.file == containerFile; });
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

} // namespace store
