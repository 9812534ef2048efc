#include "store/maintenance/archive.h"

#include "calendar/dates/dates.h"
#include "platform/os/files.h"
#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "platform/os/workfolder.h"
#include "store/engine/database.h"
#include "store/datasets/dataset.h"
#include "store/engine/dialect.h"
#include "store/datasets/locks.h"
#include "store/maintenance/maketables.h"
#include "store/engine/schema.h"
#include "store/domain/settings.h"
#include "store/maintenance/upgrade.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace store {

namespace {

constexpr qint64 kCopyWaitMs = 120000;

QString sqliteError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool syncPath(const QString& path, bool folder) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies `from` to `to` through a temporary name, so that `to` is only ever
// the old file or the complete new one (platform/os/output.h: a killed copy's
// temporary is swept by the next one).
bool copyWhole(const QString& from, const QString& to, QString& why) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("%1: %2").arg(from, in.errorString());
        return false;
    }
    platform::OutputFile out(to);
    if (!out.open()) {
        why = out.why();
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size())
            break;
    if (in.error() != QFileDevice::NoError) {
        why = QStringLiteral("%1: %2").arg(from, in.errorString());
        return false;
    }
    if (!out.commit()) {
        why = out.why();
        return false;
    }
    return true;
}

QString folderWithSeparator(const QString& f) {
    return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

} // namespace

QString archiveName(const QString& project, const QString& systemname) {
    QString number = project;
    while (number.endsWith(QLatin1Char(' ')))
        number.chop(1);
    return QStringLiteral("%1(%2).ZIP").arg(number, systemname);
}

bool backupInsideData(const QString& backupFolder, const QString& dataFolder) {
    // Compared as the folders really are, so that a link or a "." in the
    // typed path cannot hide the data folder.
    auto real = [](const QString& folder) {
        const QFileInfo info(folder.trimmed());
        return platform::withTrailingSeparator(
            info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath()));
    };
    const Qt::CaseSensitivity cs = platform::nativeStyle() == platform::PathStyle::Windows
                                       ? Qt::CaseInsensitive
                                       : Qt::CaseSensitive;
    return !dataFolder.trimmed().isEmpty() && real(backupFolder).startsWith(real(dataFolder), cs);
}

void copyContainer(const DataSetLocation& where, const QString& file) {
    // A foreign file is refused before SQLite opens it; damage shows in the copy.
    Database::open(where.container()).close();
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    auto fail = [&](sqlite3* on, const QString& what) {
        const int code = sqlite3_extended_errcode(on);
        const QString message = QStringLiteral("%1: %2").arg(what, sqliteError(on));
        sqlite3_close(src);
        sqlite3_close(dst);
        QFile::remove(file);
        throw Error(code, message);
    };
    if (sqlite3_open_v2(QFile::encodeName(where.container()).constData(), &src,
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail(src, where.container());
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &dst,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                        nullptr) != SQLITE_OK)
        fail(dst, file);
    // One read transaction around the whole copy, so that it is of one
    // moment. It is taken with short pauses rather than SQLite's busy handler,
    // whose growing sleeps would miss every gap between a busy neighbour's
    // commits; a writer then waits for the copy as it does for any reader.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        sqlite3_exec(src, "BEGIN", nullptr, nullptr, nullptr);
        const int rc =
            sqlite3_exec(src, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            break;
        sqlite3_exec(src, "ROLLBACK", nullptr, nullptr, nullptr);
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            fail(src, where.container());
        if (waited.elapsed() > kCopyWaitMs) {
            sqlite3_close(src);
            sqlite3_close(dst);
            QFile::remove(file);
            throw Busy(rc, QStringLiteral("backing up the data set"),
                       QStringLiteral("The data set is busy: backing up the data set waited too "
                                      "long for another workstation"));
        }
        QThread::usleep(200 + QRandomGenerator::global()->bounded(1800));
    }
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b)
        fail(dst, file);
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_DONE)
        fail(dst, file);
    if (sqlite3_close(dst) != SQLITE_OK)
        fail(dst, file);
    dst = nullptr;
    sqlite3_close(src);
}

namespace {

// What opening the data set would make of it: every table and column of the
// schema at its structure version, and a version this program knows.
QStringList structureProblems(const Database& db) {
    std::optional<QString> stored;
    try {
        stored = versionRow(db);
    } catch (const Busy&) {
        throw;
    } catch (const Error&) {
        // No parameter table: the schema check names it.
    }
    if (stored && isNewer(*stored, kCurrentVersion))
        return {QStringLiteral("its structure version %1 is newer than this program's %2. This "
                               "copy of the system is out-of-date. Contact support to get it "
                               "updated ASAP.")
                    .arg(*stored, kCurrentVersion)};
    const QString version =
        stored && !versionDiffers(stored, kCurrentVersion) ? kCurrentVersion : kFirstVersion;
    QStringList problems = checkSchema(db, dataSetTables(), version);
    // Without a version row a data set may be of either structure; opening
    // then brings it up to date.
    if (!stored && !problems.isEmpty() &&
        checkSchema(db, dataSetTables(), kCurrentVersion).isEmpty())
        problems.clear();
    return problems;
}

// Each index holds one entry for every row its condition takes: a tag that
// lost entries would hide rows from every list that reads through it.
QStringList indexTally(const Database& db) {
    QStringList out;
    const QList<Row> indexes =
        db.select(QStringLiteral("SELECT name AS IDX, tbl_name AS TBL, sql AS DDL FROM "
                                 "sqlite_master WHERE type = 'index' AND "
                                 "sql IS NOT NULL ORDER BY name"));
    for (const Row& index : indexes) {
        const QString name = index.values.value(QStringLiteral("IDX")).toString();
        const QString table = index.values.value(QStringLiteral("TBL")).toString();
        const QString sql = index.values.value(QStringLiteral("DDL")).toString();
        const qsizetype where = sql.lastIndexOf(QLatin1String(" WHERE "), -1, Qt::CaseInsensitive);
        const QString condition = where < 0 ? QString() : sql.mid(where);
        const qint64 entries =
            db.scalar(QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2%3")
                          .arg(dialect::quote(table), dialect::quote(name), condition))
                .toLongLong();
        const qint64 rows = db.scalar(QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED%2")
                                          .arg(dialect::quote(table), condition))
                                .toLongLong();
        if (entries != rows)
            out << QStringLiteral("index %1 does not match its table: %2 entries for %3 rows")
                       .arg(name)
                       .arg(entries)
                       .arg(rows);
    }
    return out;
}

} // namespace

QStringList restoreProblems(const QString& file) {
    if (!QFileInfo(file).isFile())
        return {QStringLiteral("%1 is missing").arg(QFileInfo(file).fileName())};
    try {
        const Database db = Database::open(file);
        // quick_check: every page, cell and free-list entry is checked, only
        // the tally of index entries against rows is left out, which makes
        // it linear; the tally follows, one count per index. (The full
        // integrity check, which also compares every entry's values, takes
        // some ten times as long; the archive's checksums already vouch for
        // every byte.)
        QStringList out;
        for (const Row& r : db.select(QStringLiteral("PRAGMA quick_check")))
            if (const QString line = r.values.isEmpty() ? QString() : r.values.first().toString();
                line != QLatin1String("ok"))
                out << line;
        if (out.isEmpty())
            out = indexTally(db);
        if (out.isEmpty())
            out = structureProblems(db);
        return out;
    } catch (const Error& e) {
        return {e.message()};
    }
}

void replaceContainer(const DataSetLocation& where, const QString& file) {
    const QString container = where.container();
    const QString journal = container + QStringLiteral("-journal");
    // A journal left by a workstation that ended in a write belongs to the old
    // file: opening it rolls that back. Left beside the new file, it would be
    // played into it.
    if (QFileInfo::exists(journal))
        Database::tryOpen(container).reset();
    if (QFileInfo::exists(journal) && !QFile::remove(journal))
        throw Error(1, QStringLiteral("%1 cannot be removed").arg(journal));
    if (!syncPath(file, false))
        throw Error(errno, QStringLiteral("%1 cannot be written").arg(file));
    // The new file keeps the old one's mode, group and owner, so the
    // workstations that could write the data set still can.
    if (!platform::replaceFile(file, container))
        throw Error(errno, QStringLiteral("%1 cannot replace %2: %3")
                               .arg(file, container, QString::fromLocal8Bit(std::strerror(errno))));
}

ArchiveResult backUpDataSet(const ArchiveJob& job) {
    const DataSetLocation where = DataSetLocation::resolve(job.dataFolder, job.systemname);
    if (!where.hasContainer())
        return {ArchiveOutcome::NoDataSet, QStringLiteral("%1: no data set").arg(where.folder())};
    // A killed restore's files too: the lock of a live one keeps them.
    platform::sweepWorkFolders(where.folder(), QStringLiteral(".restore-"));
    // A killed back-up's copy and archive are swept by the next run.
    const platform::WorkFolder stage(job.stagingRoot, QStringLiteral("backup-"));
    if (!stage.isValid())
        return {
            ArchiveOutcome::NotCopied,
            QStringLiteral("%1: no staging folder: %2").arg(job.stagingRoot, stage.errorString())};
    const QString container = where.systemname() + QStringLiteral(".DBC");
    const QString copied = stage.filePath(QStringLiteral("data"));
    QDir().mkpath(copied);
    copyContainer(where, QDir(copied).filePath(container));

    const QString working = where.folder() + job.archiveName;
    // Made beside the working copy, so that it is put in place by a rename.
    const platform::WorkFolder made(where.folder(), QStringLiteral(".backup-"));
    if (!made.isValid())
        return {ArchiveOutcome::NotCopied, QStringLiteral("%1: no folder for the archive: %2")
                                               .arg(where.folder(), made.errorString())};
    const QString fresh = made.filePath(job.archiveName);
    const int rc = job.processes->run(job.archiver, {QStringLiteral("-a"), fresh, copied});
    if (rc != 0 || !QFileInfo(fresh).isFile())
        return {ArchiveOutcome::ArchiverFailed,
                QStringLiteral("%1 ended with %2").arg(job.archiver).arg(rc)};
    QString why;
    if (!platform::replaceFile(fresh, working))
        return {ArchiveOutcome::NotCopied, QStringLiteral("%1 cannot be written").arg(working)};
    if (job.pause)
        job.pause(kInsertDiscText);
    const QString target = folderWithSeparator(job.backupFolder) + job.archiveName;
    if (!copyWhole(working, target, why))
        return {ArchiveOutcome::NotCopied, why};
    if (job.today.isValid()) {
        Database db = openDataSet(where);
        recordLastBackup(db, calendar::formatDate(job.today, readSettings(db).dateOrder));
    }
    if (job.pause)
        job.pause(kDoneText);
    return {};
}

ArchiveResult restoreDataSet(const ArchiveJob& job) {
    const DataSetLocation where = DataSetLocation::resolve(job.dataFolder, job.systemname);
    const QString source = folderWithSeparator(job.backupFolder) + job.archiveName;
    if (!QFileInfo(source).isFile())
        return {ArchiveOutcome::NoArchive, QStringLiteral("%1 is missing").arg(source)};
    if (markerPresent(where))
        return {ArchiveOutcome::MarkerPresent, {}};
    std::optional<LockMarker> marker = LockMarker::create(where);
    if (!marker)
        return {ArchiveOutcome::MarkerPresent, {}};
    std::optional<ExclusiveUse> use = ExclusiveUse::take(where);
    if (!use)
        return {ArchiveOutcome::InUse, {}};

    const QString working = where.folder() + job.archiveName;
    QString why;
    if (!copyWhole(source, working, why))
        return {ArchiveOutcome::NotCopied, why};
    // Left by a restore that was cut short; nobody else can be using them now.
    for (const QFileInfo& old : QDir(where.folder())
                                    .entryInfoList({QStringLiteral(".restore-*")},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        QDir(old.absoluteFilePath()).removeRecursively();
    // Beside the container, so that the final rename stays on one file system.
    const platform::WorkFolder stage(where.folder(), QStringLiteral(".restore-"));
    if (!stage.isValid())
        return {
            ArchiveOutcome::NotCopied,
            QStringLiteral("%1: no staging folder: %2").arg(where.folder(), stage.errorString())};
    const int rc = job.processes->run(
        job.archiver, {QStringLiteral("-e"), QStringLiteral("-p"), working, stage.path()});
    if (rc != 0)
        return {ArchiveOutcome::ArchiverFailed,
                QStringLiteral("%1 ended with %2").arg(job.archiver).arg(rc)};
    const QString restored = stage.filePath(where.systemname() + QStringLiteral(".DBC"));
    const QStringList problems = restoreProblems(restored);
    if (!problems.isEmpty())
        return {ArchiveOutcome::NotADataSet, problems.join(QStringLiteral("; "))};
    replaceContainer(where, restored);
    if (job.endsProgram)
        use->keepToTheEnd();
    if (job.pause)
        job.pause(kDoneText);
    return {};
}

} // namespace store
