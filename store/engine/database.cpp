// The front of store::Database: what either engine does the same way. It waits
// for other workstations (retry up to the wait limit) and runs transactions;
// reading and connecting are the engine's (databasesqlite.cpp,
// databaseserver.cpp).

#include "store/engine/databaseimpl.h"

#include "platform/os/turnlock.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace store {

namespace detail {

namespace {

QAtomicInteger<quint64> connectionCounter;

// How long a read or a write waits for other workstations in all. SQLite's
// own busy handler waits up to its timeout per attempt and can be overtaken
// again and again by a busy neighbour; retrying with short random pauses up to
// this bound is fairer, and waiting is better than failing a user's work.
qint64 waitLimit = 120000;

int errorNumber(const QSqlError& e) {
    bool ok = false;
    const int n = e.nativeErrorCode().toInt(&ok);
    return ok ? n : static_cast<int>(e.type());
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

} // namespace

qint64 waitLimitMs() {
    return waitLimit;
}

QString newConnectionName() {
    return QStringLiteral("quillon-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
}

[[noreturn]] void fail(const QSqlError& e, const QString& statement) {
    QString text = e.driverText();
    if (!e.databaseText().isEmpty())
        text = e.databaseText();
    throw Error(errorNumber(e), text, statement);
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

namespace {

QMutex poolsMutex;
std::vector<IdlePool*>& pools() {
    static std::vector<IdlePool*> all;
    return all;
}

void dropPools() {
    QMutexLocker guard(&poolsMutex);
    for (IdlePool* p : pools())
        p->dropAll();
}

} // namespace

IdlePool::IdlePool() {
    QMutexLocker guard(&poolsMutex);
    pools().push_back(this);
}

std::unique_ptr<Database::Impl> IdlePool::take(const Matches& matches) {
    QMutexLocker guard(&mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if ((*it)->thread == QThread::currentThread() && matches(**it)) {
            std::unique_ptr<Database::Impl> d = std::move(*it);
            kept_.erase(it);
            return d;
        }
    return nullptr;
}

bool IdlePool::keep(std::unique_ptr<Database::Impl>& d, const Matches& sameKind, int perKind,
                    size_t most) {
    static const bool registered = [] {
        qAddPostRoutine(dropPools); // before the application object goes
        return true;
    }();
    Q_UNUSED(registered);
    std::unique_ptr<Database::Impl> gone; // closed once the lock is let go
    QMutexLocker guard(&mutex_);
    int kept = 0;
    for (const auto& c : kept_)
        kept += sameKind(*c) ? 1 : 0;
    if (kept >= perKind)
        return false;
    if (kept_.size() >= most) {
        gone = std::move(kept_.front());
        kept_.erase(kept_.begin());
    }
    kept_.push_back(std::move(d));
    return true;
}

void IdlePool::drop(const Matches& matches) {
    std::vector<std::unique_ptr<Database::Impl>> gone;
    QMutexLocker guard(&mutex_);
    for (auto it = kept_.begin(); it != kept_.end();)
        if ((*it)->thread == QThread::currentThread() && matches(**it)) {
            gone.push_back(std::move(*it));
            it = kept_.erase(it);
        } else {
            ++it;
        }
}

void IdlePool::dropAll() {
    std::vector<std::unique_ptr<Database::Impl>> gone;
    QMutexLocker guard(&mutex_);
    gone.swap(kept_);
}

} // namespace detail

using namespace detail;

void Database::Impl::shut() {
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
    sqliteSide::forget(*this);
}

[[noreturn]] void Database::Impl::failed(const QSqlError& e, const QString& sql) {
    if (server)
        serverSide::failed(*this, e, sql);
    fail(e, sql);
}

QSqlQuery& Database::Impl::prepared(const QString& sql) {
    auto it = cache.find(sql);
    if (it == cache.end()) {
        QSqlQuery q(db);
        // The whole result is fetched at once: a reader may look something
        // up while it goes through the rows (a report's client names), and a
        // result streamed row by row would hold the connection until its end.
        q.setForwardOnly(false);
        // Decimals come as text and are read exactly (databaseserver.cpp).
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        trips += server ? 1 : 0;
        if (!q.prepare(sql))
            failed(q.lastError(), sql);
        if (cache.size() > 200)
            cache.clear();
        it = cache.insert(sql, q);
    }
    return *it;
}

QSqlQuery& Database::Impl::run(const QString& sql, const QVariantList& binds) {
    QSqlQuery& q = prepared(sql);
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds.at(i);
        // SQLite stores a truth as 1 or 0, and so do the server's marks.
        if (server && v.typeId() == QMetaType::Bool)
            q.bindValue(i, v.toBool() ? 1 : 0);
        else
            q.bindValue(i, v);
    }
    trips += server ? 1 : 0;
    if (!q.exec()) {
        const QSqlError e = q.lastError();
        q.finish();
        failed(e, sql);
    }
    return q;
}

void Database::Impl::plain(const QString& sql) {
    // Transactions' own statements come at every change: on SQLite they are
    // kept prepared as the reads are.
    if (raw) {
        sqliteSide::plain(*this, sql);
        return;
    }
    QSqlQuery q(db);
    trips += server ? 1 : 0;
    if (!q.exec(sql))
        failed(q.lastError(), sql);
    q.finish();
}

Database::Database() = default;
Database::~Database() {
    close();
}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

std::optional<Database> Database::tryOpen(const QString& containerFile, Access access) {
    try {
        return open(containerFile, access);
    } catch (const Error&) {
        return std::nullopt;
    }
}

void Database::setWaitLimit(qint64 ms) {
    waitLimit = ms;
}

dialect::Engine Database::engine() const {
    return d && d->server ? dialect::Engine::Server : dialect::Engine::Sqlite;
}

bool Database::isOpen() const {
    return d && !d->name.isEmpty();
}

void Database::close() {
    if (d && !serverSide::keepIdle(d) && !sqliteSide::keepIdle(d))
        d->shut();
    d.reset();
}

void Database::keepOwnConnection() {
    if (d)
        d->reusable = false;
}

bool Database::reachesWhatItOpened() const {
    if (!isOpen())
        return false;
    return d->server ? serverSide::alive(*d) : !sqliteSide::hasMoved(*d);
}

QString Database::file() const {
    return d ? d->file : QString();
}

bool Database::inTransaction() const {
    return d && d->depth > 0;
}

QVariant Database::remembered(const QString& key) const {
    return d ? d->memo.value(key) : QVariant();
}

void Database::remember(const QString& key, const QVariant& value) const {
    if (d)
        d->memo.insert(key, value);
}

qint64 Database::roundTrips() const {
    return d ? d->trips : 0;
}

static void requireOpen(const std::unique_ptr<Database::Impl>& d, const QString& sql) {
    if (!d || d->name.isEmpty())
        throw Error(21, QStringLiteral("The database is not open"), sql);
}

QList<Row> Database::select(const QString& sql, const QVariantList& binds) const {
    requireOpen(d, sql);
    return d->server ? serverSide::select(*d, sql, binds) : sqliteSide::select(*d, sql, binds);
}

void Database::selectEach(const QString& sql, const QVariantList& binds,
                          const std::function<void(const RawRow&)>& each) const {
    requireOpen(d, sql);
    if (d->server)
        serverSide::each(*d, sql, binds, each);
    else
        sqliteSide::each(*d, sql, binds, each);
}

// A column of a result row as a bound value.
static QVariant valueOf(const RawRow& row, int i) {
    switch (row.type(i)) {
    case RawRow::Type::Null:
        return QVariant();
    case RawRow::Type::Integer:
        return QVariant(row.integer(i));
    case RawRow::Type::Real:
        return QVariant(row.real(i));
    // An empty text or blob stays one: the driver binds a null one as NULL.
    case RawRow::Type::Text: {
        const QString text = QString::fromUtf8(row.utf8(i));
        return QVariant(text.isNull() ? QStringLiteral("") : text);
    }
    case RawRow::Type::Blob: {
        const QByteArray bytes = row.utf8(i);
        return QVariant(bytes.isNull() ? QByteArray("", 0) : bytes);
    }
    }
    return QVariant();
}

qint64 Database::insertEach(const QString& insert, const Database& source, const QString& select,
                            const QVariantList& binds, const QVariantList& constants,
                            const std::function<bool(const RawRow&)>& each,
                            const std::function<void(const RawRow&, bool)>& written) {
    requireOpen(d, insert);
    qint64 n = 0;
    immediate([&] {
        if (d->server) {
            source.selectEach(select, binds, [&](const RawRow& row) {
                if (each && !each(row))
                    return;
                QVariantList values;
                for (int i = 0; i < row.count(); ++i)
                    values << valueOf(row, i);
                const bool wrote = exec(insert, values + constants) > 0;
                n += wrote ? 1 : 0;
                if (written)
                    written(row, wrote);
            });
            return;
        }
        sqliteSide::RowInserter writer(*d, insert, constants);
        source.selectEach(select, binds, [&](const RawRow& row) {
            if (each && !each(row))
                return;
            writer.write(row);
            ++n;
            if (written)
                written(row, true);
        });
    });
    return n;
}

std::optional<Row> Database::selectOne(const QString& sql, const QVariantList& binds) const {
    QList<Row> rows = select(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

QVariant Database::scalar(const QString& sql, const QVariantList& binds) const {
    requireOpen(d, sql);
    return d->server ? serverSide::scalar(*d, sql, binds) : sqliteSide::scalar(*d, sql, binds);
}

qint64 Database::exec(const QString& sql, const QVariantList& binds) {
    requireOpen(d, sql);
    // A change of structure can change what a cached SELECT returns.
    const QString head = sql.left(6).toUpper();
    if (head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER")) ||
        head.startsWith(QLatin1String("DROP"))) {
        d->columns.clear();
        d->memo.clear();
    }
    qint64 n = 0;
    if (d->server) {
        if (d->depth == 0 && !serverSide::runsAlone(sql)) {
            // A change on its own waits for every other change as on SQLite.
            immediate([&] { n = exec(sql, binds); });
            return n;
        }
        if (binds.isEmpty() && (serverSide::isStructure(sql) || serverSide::runsAlone(sql))) {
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
    // The writers' turn (when queued), held until the commit begins or the
    // rollback ends.
    std::optional<platform::TurnLock> turn;
    if (outer && d->server) {
        // Each statement sees every change committed before it (read
        // committed), and the writer lock, taken first and held to the end,
        // lets one change run at a time as SQLite's one writer does: a check
        // and the write that follows it cannot interleave with another's.
        d->plain(QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"));
        try {
            d->plain(serverSide::writerLockSql());
        } catch (...) {
            try {
                d->plain(QStringLiteral("ROLLBACK"));
            } catch (const Error&) {
            }
            throw;
        }
    } else if (outer) {
        QElapsedTimer waited;
        waited.start();
        if (!d->writersFile.isEmpty()) {
            turn = platform::TurnLock::wait(d->writersFile, waitLimitMs());
            if (turn->outcome() == platform::TurnLock::Outcome::TimedOut)
                giveUp(Error(kBusy, QStringLiteral("database is locked"),
                             QStringLiteral("BEGIN IMMEDIATE")));
        }
        retryWhileBusy([&] { d->plain(QStringLiteral("BEGIN IMMEDIATE")); },
                       std::max<qint64>(0, waitLimitMs() - waited.elapsed()));
    } else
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
        else {
            // SQLite's lock covers the commit: the next writer in turn wakes
            // now and meets only the end of this commit, while it syncs.
            if (turn)
                turn->release();
            retryWhileBusy([&] { d->plain(QStringLiteral("COMMIT")); });
        }
    } catch (const Error&) {
        try {
            d->plain(QStringLiteral("ROLLBACK"));
        } catch (const Error&) {
            // The failed commit is the one to report.
        }
        throw;
    }
}

void Database::queueWriters(const QString& writersFile) {
    if (d && !d->server)
        d->writersFile = writersFile;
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
            if (waited.elapsed() > waitLimitMs())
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
