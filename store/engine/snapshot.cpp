#include "store/engine/snapshot.h"

#include "store/engine/dialect.h"
#include "store/engine/names.h"
#include "store/engine/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace store {

namespace {

TagDef snapshotTag(const QString& name, const QStringList& keys) {
    return TagDef{name, keys.isEmpty() ? QStringList{QStringLiteral("CODE")} : keys};
}

// A snapshot is private to this workstation and made afresh before every use,
// so a write need not wait for the disk: a copy lost in a crash is made again.
Database withoutFlushes(Database db) {
    db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    return db;
}

// The container of the snapshot made last under the name serves again: its
// table is made afresh (copyStructure), and the connection kept from it has
// read its catalogue and prepared its statements already. A journal left by a
// run that ended inside a write is rolled back into it by SQLite. One that
// cannot be opened or read is replaced; its journal goes with it, or it would
// be rolled back into the new file.
Database freshContainer(const QString& file) {
    if (QFileInfo(file).isFile()) {
        try {
            Database db = Database::openPrivate(file);
            db.scalar(dialect::catalogueCountSql(db.engine()));
            return withoutFlushes(std::move(db));
        } catch (const Busy&) {
            throw;
        } catch (const Error&) {
        }
    }
    Database::forgetPrivate(file);
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file);
    return withoutFlushes(Database::createPrivate(file));
}

} // namespace

QString snapshotFile(const QString& tempdir, const QString& name) {
    return QDir(tempdir).filePath(name + QStringLiteral(".DBC"));
}

void removeSnapshots(const QString& tempdir) {
    if (tempdir.isEmpty())
        return;
    for (const QLatin1StringView name :
         {snapshots::kWip, snapshots::kInvoices, snapshots::kInvoiceLines}) {
        const QString file = snapshotFile(tempdir, name);
        Database::forgetPrivate(file);
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
    }
}

Snapshot makeSnapshot(const Database& from, const QString& table, const QString& tag,
                      const QVariantList& keys, const QString& tempdir, const QString& name,
                      const QString& sumField, const QStringList& tagKeys,
                      const QVariantMap& setEvery) {
    const TableDef& source = dataSetTable(table);
    Snapshot out{snapshotFile(tempdir, name), 0, {}};
    Database to = freshContainer(out.file);
    const TableDef def = copyStructure(from, source, to, name, {snapshotTag(name, tagKeys)});
    const Copied copied = copyRows(from, source, tag, keys, to, def, {setEvery, sumField});
    out.rows = copied.rows;
    out.total = shell::Money::fromCents(copied.totalCents);
    return out;
}

Snapshot makeEmptySnapshot(const Database& from, const QString& table, const QString& tempdir,
                           const QString& name) {
    Snapshot out{snapshotFile(tempdir, name), 0, {}};
    Database to = freshContainer(out.file);
    copyStructure(from, dataSetTable(table), to, name, {snapshotTag(name, {})});
    return out;
}

TableDef snapshotDef(const QString& table, const QString& name, const QStringList& tagKeys) {
    return dataSetTable(table).renamed(name, {snapshotTag(name, tagKeys)});
}

Database openSnapshot(const QString& tempdir, const QString& name) {
    return withoutFlushes(Database::openPrivate(snapshotFile(tempdir, name)));
}

} // namespace store
