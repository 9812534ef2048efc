/*
 * Keeps a shared list of descriptions and paths as rows of one table, with a lock file and a
 * one-line suggestion file beside the container. A picker starts with ListUse::open, which probes
 * the container, packs it if it can get the lock alone, and then keeps a shared lock. While that
 * lock is held, record numbers from entries() or add() can be handed to entry(), update() and
 * remove(). create() and usable() turn store errors into false; the other calls that open the
 * container let them through to the caller.
 */
#include "store/datasets/datasetlist.h"

#include "platform/os/files.h"
#include "shell/core/procedures.h"
#include "store/engine/database.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace store {

namespace {

const QString kTag = QStringLiteral("DTAFILES");
const QString kDesc = QStringLiteral("DESC");
const QString kPath = QStringLiteral("PATH");

ListEntry toEntry(const Row& r) {
    return {r.recno, shell::withoutTrailingBlanks(r.text(kDesc)),
            shell::withoutTrailingBlanks(r.text(kPath))};
}

// The stored form of a character value, for comparing with what a row holds.
QString stored(const QString& value, const QString& field) {
    // The field is looked up and dereferenced unchecked, so it must be one of the list table's
    // own.
    return toStorage(*listTable().field(field), value).toString();
}

} // namespace

DataSetList::DataSetList(QString folder, QString dtafile)
    : folder_(std::move(folder)), dtafile_(std::move(dtafile)) {}

QString DataSetList::containerFile() const {
    return QDir(folder_).filePath(dtafile_ + QStringLiteral(".DBC"));
}

QString DataSetList::useFile() const {
    return QDir(folder_).filePath(dtafile_ + QStringLiteral(".USE"));
}

bool DataSetList::containerExists() const {
    return QFileInfo(containerFile()).isFile();
}

QString DataSetList::suggestionFile() const {
    return QDir(folder_).filePath(dtafile_ + QStringLiteral(".SUG"));
}

QString DataSetList::suggestion() const {
    QByteArray bytes;
    if (platform::readSmallFile(suggestionFile(), 4096, bytes) != platform::SmallFile::Read)
        return {};
    // Only the first line counts, and trimming also drops a carriage return: "Demo\r\nmore" gives
    // "Demo".
    return QString::fromUtf8(bytes).section(u'\n', 0, 0).trimmed();
}

bool DataSetList::suggest(const QString& desc) const {
    const QString target = suggestionFile();
    // The process id keeps two programs on one machine from writing the same scratch file, for
    // example "QlonFiles.SUG.new4711".
    const QString scratch =
        target + QStringLiteral(".new%1").arg(QCoreApplication::applicationPid());
    QFile file(scratch);
    const QByteArray line = desc.trimmed().toUtf8() + '\n';
    // A short write counts as failure, and the flush brings out a write error while the old
    // suggestion is still in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(line) != line.size() || !file.flush()) {
        file.close();
        QFile::remove(scratch);
        return false;
    }
    file.close();
    if (platform::replaceFile(scratch, target))
        return true;
    QFile::remove(scratch);
    return false;
}

bool DataSetList::create() const {
    const QString target = containerFile();
    const QString scratch =
        target + QStringLiteral(".new%1").arg(QCoreApplication::applicationPid());
    // Clears what an earlier run with the same process id may have left.
    QFile::remove(scratch);
    try {
        Database db = Database::create(scratch);
        createTable(db, listTable(), kFirstVersion);
        buildTags(db, listTable(), kFirstVersion);
        // Closed inside the try, so that the file is complete and no longer in use before it is
        // moved.
        db.close();
    } catch (const Error&) {
        QFile::remove(scratch);
        return false;
    }
    // Never replaces: when another workstation was quicker, its container
    // stays and ours is dropped.
    if (platform::moveNoReplace(scratch, target) != platform::MoveOutcome::Moved)
        QFile::remove(scratch);
    // Asks whether a container stands there, not whether our move won, so losing the race still
    // returns true.
    return containerExists();
}

bool DataSetList::usable() const {
    std::optional<Database> db = Database::tryOpen(containerFile());
    if (!db)
        return false;
    try {
        // Reads the schema: a damaged or locked file fails here, before any write.
        return hasTable(*db, listTable().name);
    } catch (const Error&) {
        return false;
    }
}

void DataSetList::maintain() const {
    // Takes no lock itself: the caller must hold the use file exclusively, as ListUse::open does,
    // because packing renumbers the rows. The tag is rebuilt afterwards, over the new numbers.
    Database db = Database::open(containerFile());
    pack(db, listTable());
    buildTag(db, listTable(), kTag);
}

QList<ListEntry> DataSetList::entries() const {
    Database db = Database::open(containerFile());
    QList<ListEntry> out;
    for (const Row& r : Table(db, listTable()).rows(kTag))
        out.append(toEntry(r));
    return out;
}

std::optional<ListEntry> DataSetList::entry(qint64 recno) const {
    Database db = Database::open(containerFile());
    if (auto r = Table(db, listTable()).get(recno))
        return toEntry(*r);
    return std::nullopt;
}

std::optional<ListEntry> DataSetList::findDescription(const QString& desc) const {
    Database db = Database::open(containerFile());
    if (auto r = Table(db, listTable()).seek(kTag, {desc}))
        return toEntry(*r);
    return std::nullopt;
}

AddOutcome DataSetList::add(const QString& desc, const QString& path, qint64* recno) const {
    Database db = Database::open(containerFile());
    AddOutcome outcome = AddOutcome::Added;
    db.immediate([&] {
        Table t(db, listTable());
        // The description is checked first, so when both are taken the outcome is
        // DescriptionTaken. Each return leaves only the lambda, with nothing written.
        if (t.seek(kTag, {desc})) {
            outcome = AddOutcome::DescriptionTaken;
            return;
        }
        // Rows hold the stored form, so the path is converted once before the scan.
        const QString storedPath = stored(path, kPath);
        for (const Row& r : t.rows())
            if (r.text(kPath) == storedPath) {
                outcome = AddOutcome::PathTaken;
                return;
            }
        const qint64 n = t.append({{kDesc, desc}, {kPath, path}});
        // Set only when a row was added; on the other outcomes the caller's variable keeps its
        // value.
        if (recno)
            *recno = n;
    });
    return outcome;
}

UpdateOutcome DataSetList::update(qint64 recno, const QString& desc, const QString& path) const {
    Database db = Database::open(containerFile());
    UpdateOutcome outcome = UpdateOutcome::Saved;
    db.immediate([&] {
        Table t(db, listTable());
        const std::optional<Row> current = t.get(recno);
        if (!current) {
            outcome = UpdateOutcome::Gone;
            return;
        }
        // An unchanged description skips the uniqueness check, and only the path is written.
        // Unlike add(), no path is compared with other rows here.
        if (current->text(kDesc) == stored(desc, kDesc)) {
            t.replace(recno, {{kPath, path}});
            return;
        }
        // Finding the row itself is no conflict; only another record number is.
        if (auto other = t.seek(kTag, {desc}); other && other->recno != recno) {
            outcome = UpdateOutcome::DescriptionTaken;
            return;
        }
        t.replace(recno, {{kDesc, desc}, {kPath, path}});
    });
    return outcome;
}

int DataSetList::repoint(const QString& from, const QString& to) const {
    // Used for comparing only; `to` is stored as passed. "/data/a//" becomes "/data/a", while a
    // lone "/" stays because one character is always kept.
    const auto folder = [](QString p) {
        p = p.trimmed();
        while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
            p.chop(1);
        return p;
    };
    Database db = Database::open(containerFile());
    int moved = 0;
    db.immediate([&] {
        Table t(db, listTable());
        for (const Row& r : t.rows())
            if (folder(r.text(kPath)) == folder(from)) {
                t.replace(r.recno, {{kPath, to}});
                ++moved;
            }
    });
    return moved;
}

qint64 DataSetList::placeholder() const {
    Database db = Database::open(containerFile());
    qint64 recno = 0;
    db.immediate([&] {
        Table t(db, listTable());
        // An existing placeholder is returned as it stands, whatever its path holds by now.
        if (auto r = t.seek(kTag, {kPlaceholderDesc}))
            recno = r->recno;
        else
            recno = t.append({{kDesc, kPlaceholderDesc}, {kPath, QString()}});
    });
    return recno;
}

bool DataSetList::remove(qint64 recno) const {
    Database db = Database::open(containerFile());
    bool removed = false;
    db.immediate([&] {
        Table t(db, listTable());
        removed = t.get(recno).has_value();
        // Only marked, so the other rows keep their numbers until the next pack.
        if (removed)
            t.markDeleted(recno);
    });
    return removed;
}

qint64 DataSetList::storedRows() const {
    Database db = Database::open(containerFile());
    return db.scalar(QStringLiteral("SELECT count(*) FROM DTAFILES")).toLongLong();
}

ListUse::Outcome ListUse::open(const DataSetList& list, std::optional<ListUse>& out) {
    // A hold still in `out` must go first, or it would stand in the way of the exclusive lock
    // below.
    out.reset();
    if (!list.usable())
        return Outcome::Unavailable;
    if (auto sole = platform::FileLock::tryExclusive(list.useFile(), true)) {
        list.maintain();
        // Let go before the shared lock is tried, which would otherwise meet our own exclusive
        // one. Another picker may slip in between; the loop below waits for it.
        sole->release();
    }
    // Another picker may be in its own maintenance right now; that takes a
    // moment, so wait for it rather than calling the list locked.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (auto shared = platform::FileLock::tryShared(list.useFile(), true)) {
            // The constructor is private, so the object is made here and moved in.
            out.emplace(ListUse(std::move(*shared)));
            return Outcome::Open;
        }
        // 500 tries 20 ms apart block the calling thread for about 10 seconds before giving up.
        QThread::msleep(20);
    }
    return Outcome::Unavailable;
}

} // namespace store
