#include "store/maintenance/maketables.h"

#include "platform/os/files.h"
#include "store/datasets/dataset.h"
#include "store/engine/dialect.h"
#include "store/datasets/locks.h"
#include "store/engine/schema.h"
#include "store/datasets/server.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>
#include <optional>

namespace store {

using dialect::quote;

namespace {

// The rows of an invoice table that a pack purges besides the deleted ones:
// those dated before the purge limit, bound as the one parameter. Rows without
// a date lie before no day and stay.
QString purgedRows() {
    return QStringLiteral("(%1 <> '' AND %1 < ?)").arg(quote(QStringLiteral("REFDATE")));
}

constexpr int kPurgeDays = 6 * 365;

// The payments a pack keeps: those of an invoice it keeps. A payment of an
// invoice purged (or gone already) would otherwise be taken for one of a later
// invoice given that number. `invoices` names the invoice table as packed.
QString paymentsOfKeptInvoices(const QString& invoices) {
    return QStringLiteral("%1 IN (SELECT %2 FROM %3 WHERE %2 IS NOT NULL)")
        .arg(quote(QStringLiteral("INVOICE")), quote(QString(fields::kCode)), invoices);
}

QString moveRefusal(platform::MoveOutcome moved, const QString& container) {
    switch (moved) {
    case platform::MoveOutcome::TargetExists:
        return QStringLiteral("Cannot create %1: something of that name appeared meanwhile; "
                              "it has been left as it is")
            .arg(container);
    case platform::MoveOutcome::Unsupported:
        return QStringLiteral("Cannot create %1: the folder's file system can move a file into "
                              "place only by replacing what is there")
            .arg(container);
    default:
        return QStringLiteral("Cannot create %1").arg(container);
    }
}

// What each table's box shows, and when. Empty texts are not shown.
struct Plan {
    QString creating;      // before a missing table is created
    QString indexNew;      // before the tags of a created table are built
    QString deleting;      // before the purge (invoice tables only)
    QString packing;       // before the pack
    QString indexExisting; // before the tags of a packed table are built
    bool defaults = false; // starts with the rows of the DEFAULTS table
};

Plan planFor(const QString& table) {
    const QString creating = QStringLiteral("Creating...");
    const QString indexing = QStringLiteral("Indexing...");
    const QString packing = QStringLiteral("Packing...");
    if (table == QLatin1String("POPPJ"))
        return {creating, indexing, {}, packing, indexing, false};
    if (table == QLatin1String("POPPM")) {
        const QString idx = QStringLiteral("Indexing POPPM...");
        return {creating, idx, {}, packing, idx, true};
    }
    if (table == QLatin1String("POPACT") || table == QLatin1String("POPHOL"))
        return {creating, indexing, {}, packing, indexing, true};
    const QString named = table + QStringLiteral("...");
    if (table == QLatin1String("POPINV") || table == QLatin1String("POPINVD"))
        return {named, {}, QStringLiteral("Deleting..."), packing, {}, false};
    if (table == QLatin1String("POPWIP"))
        return {named, {}, {}, packing, {}, false};
    // POPCLNT, POPEMP: nothing is shown while an existing table is packed.
    return {named, {}, {}, {}, {}, table == QLatin1String("POPCLNT")};
}

// The DEFAULTS container beside the program, opened the first time a created
// table asks for it. A default container that cannot be read is an error.
class Defaults {
public:
    explicit Defaults(QString file) : file_(std::move(file)) {}
    const Database* table(const QString& name) {
        if (!tried_) {
            tried_ = true;
            if (QFileInfo(file_).isFile())
                db_ = Database::open(file_, Database::Access::ReadOnly);
        }
        if (db_ && hasTable(*db_, name))
            return &*db_;
        return nullptr;
    }

private:
    QString file_;
    bool tried_ = false;
    std::optional<Database> db_;
};

void addStartingRows(Database& db, const TableDef& def, Defaults& defaults) {
    const Database* source = defaults.table(def.name);
    if (def.name == QLatin1String("POPPM")) {
        Table t(db, def);
        if (!source) {
            t.append({{QStringLiteral("DESIGNATOR"), QStringLiteral("0")},
                      {QStringLiteral("CODE"), QStringLiteral("-1")},
                      {QStringLiteral("DESCRIP"), kFirstVersion}});
            return;
        }
        // The default rows replace the version row; the first of theirs that
        // has the version key records "1.00". Without one there is no row and
        // the structure check treats the data set as "1.00".
        appendFrom(db, def, *source, def.name);
        if (const auto row =
                t.seek(QStringLiteral("POPPM"), {QStringLiteral("0"), QStringLiteral("-1")}))
            t.replace(row->recno, {{QStringLiteral("DESCRIP"), kFirstVersion}});
        return;
    }
    if (source)
        appendFrom(db, def, *source, def.name);
}

// The structure a missing table is recreated with: a new data set starts at
// "1.00" and is upgraded at once; in a data set that has been upgraded
// already, a recreated table gets the fields of the program's version, or the
// upgrade (which only looks at the version) would never add them.
QString creationVersion(const Database& db, bool newContainer) {
    if (newContainer || !hasTable(db, QStringLiteral("POPPM")))
        return kFirstVersion;
    const auto stored = versionRow(db);
    if (stored && compareVersions(*stored, kCurrentVersion) >= 0)
        return kCurrentVersion;
    return kFirstVersion;
}

qint64 visibleRows(const Database& db, const QString& table) {
    return db
        .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 0")
                    .arg(quote(table), quote(kDeletedColumn)))
        .toLongLong();
}

void say(const MakeProgress& progress, const QString& box, const QString& text) {
    if (progress && !text.isEmpty())
        progress(box, text);
}

const QString kOld = QStringLiteral("old");

// The statements that made the objects of the old container, as SQLite keeps
// them: a copy made from them has the very structure of the original,
// whatever version or extra tables it has.
struct Object {
    QString type;
    QString name;
    QString table;
    QString sql;
};

QList<Object> objectsOf(const Database& db) {
    QList<Object> out;
    for (const Row& r : db.select(
             QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                            "WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                            "ORDER BY rowid")))
        out.append({r.text(QStringLiteral("type")), r.text(QStringLiteral("name")),
                    r.text(QStringLiteral("tbl_name")), r.text(QStringLiteral("sql"))});
    return out;
}

bool isTagIndex(const TableDef& def, const QString& index) {
    for (const TagDef& t : def.tags)
        if (tagIndexName(t.name).compare(index, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Copies the rows of a table from the attached old container in record order,
// keeping their record numbers; `where` chooses the rows. Returns the count.
qint64 copyRows(Database& out, const Database& old, const QString& table, const QString& where,
                const QVariantList& binds) {
    QStringList names;
    for (const Row& c : old.select(dialect::columnsSql(old.engine()), {table}))
        names << quote(c.text(QStringLiteral("name")));
    const QString list = names.join(QLatin1Char(','));
    return out.exec(QStringLiteral("INSERT INTO main.%1 (rowid,%2) SELECT rowid,%2 FROM %3.%1%4 "
                                   "ORDER BY rowid")
                        .arg(quote(table), list, quote(kOld),
                             where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                    binds);
}

// Bytes the live content of the container takes: an upper bound of the packed
// copy, which is written beside it before the old one goes.
qint64 usedBytes(const Database& db) {
    const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    const qint64 free = db.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong();
    const qint64 size = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    return (pages - free) * size;
}

// A data set of a later structure than this program's is not packed here.
void refuseNewerStructure(const Database& db, const QString& folder, const QString& file) {
    const auto stored = versionRow(db);
    if (stored && compareVersions(*stored, kCurrentVersion) > 0)
        throw Error(1,
                    QStringLiteral("The data set in %1 has structure version %2, newer "
                                   "than this program's %3: it cannot be packed here")
                        .arg(folder, *stored, kCurrentVersion),
                    file);
}

// The copy being written: the tags are sorted by SQLite's worker threads, and
// it needs no journal and no syncing while it is written (an unfinished copy
// is thrown away, and a finished one is made durable before it is put in
// place). The old container is attached to copy from.
void prepareCopy(Database& db, const QString& container) {
    db.exec(QStringLiteral("PRAGMA threads=%1").arg(qBound(1, QThread::idealThreadCount(), 8)));
    db.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    db.exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(quote(kOld)), {container});
}

// The statement that made the old container's object of that type and name.
QString ddl(const QList<Object>& objects, const QString& type, const QString& name) {
    for (const Object& o : objects)
        if (o.type == type && o.name.compare(name, Qt::CaseInsensitive) == 0)
            return o.sql;
    return {};
}

// A table of the data set that the old container has: made as it was made
// there, its kept rows copied, its tags built afresh. Returns the rows kept.
qint64 packTable(Database& db, const Database& old, const QList<Object>& objects,
                 const TableDef& def, const Plan& plan, const MakeSettings& s,
                 const MakeProgress& progress) {
    db.exec(ddl(objects, QStringLiteral("table"), def.name));
    QString keep = quote(kDeletedColumn) + QStringLiteral(" = 0");
    QVariantList binds;
    if (!plan.deleting.isEmpty()) {
        say(progress, def.name, plan.deleting);
        keep += QStringLiteral(" AND NOT ") + purgedRows();
        binds << purgeLimit(s.today).toString(Qt::ISODate);
    }
    if (def.name == tables::kPayments) // after the invoices: the tables' order
        keep += QStringLiteral(" AND ") +
                paymentsOfKeptInvoices(QStringLiteral("main.") + quote(QString(tables::kInvoices)));
    say(progress, def.name, plan.packing);
    const qint64 count = copyRows(db, old, def.name, keep, binds);
    // The tags it had and those of its first version, built afresh from the
    // rows; tags of later versions are the upgrade's. Indexes that are not
    // tags are kept as they were made.
    say(progress, def.name, plan.indexExisting);
    for (const TagDef& tag : def.tags)
        if (hasTag(old, tag.name) || belongsTo(tag.since, kFirstVersion))
            db.exec(createTagSql(def, tag, {}, db.engine()));
    for (const Object& o : objects)
        if (o.type == QLatin1String("index") &&
            o.table.compare(def.name, Qt::CaseInsensitive) == 0 && !isTagIndex(def, o.name))
            db.exec(o.sql);
    return count;
}

// A table of the data set that is missing: created with its starting rows and
// its tags. Returns its rows.
qint64 createMissingTable(Database& db, const TableDef& def, const Plan& plan,
                          const QString& version, Defaults& defaults,
                          const MakeProgress& progress) {
    say(progress, def.name, plan.creating);
    createTable(db, def, version);
    if (plan.defaults)
        addStartingRows(db, def, defaults);
    say(progress, def.name, plan.indexNew);
    buildTags(db, def, version);
    return visibleRows(db, def.name);
}

// Whatever else the old container holds (a log-on table other programs keep,
// say) is carried over whole, with its indexes, views and triggers, and the
// container's user version.
void carryOverTheRest(Database& db, const Database& old, const QList<Object>& objects,
                      const QStringList& ours) {
    for (const Object& o : objects)
        if (o.type == QLatin1String("table") && !ours.contains(o.name.toUpper())) {
            db.exec(o.sql);
            copyRows(db, old, o.name, {}, {});
        }
    for (const Object& o : objects)
        if ((o.type == QLatin1String("index") && !ours.contains(o.table.toUpper())) ||
            o.type == QLatin1String("view") || o.type == QLatin1String("trigger"))
            db.exec(o.sql);
    db.exec(QStringLiteral("PRAGMA user_version=%1")
                .arg(old.scalar(QStringLiteral("PRAGMA user_version")).toLongLong()));
}

// Writes every table of the data set into the copy, in one transaction: the
// copy is complete or it is not used.
void writeCopy(Database& db, const Database* old, const MakeSettings& s,
               const MakeProgress& progress) {
    const QList<Object> objects = old ? objectsOf(*old) : QList<Object>{};
    const QString version = old ? creationVersion(*old, false) : kFirstVersion;
    Defaults defaults(
        containerPath(QDir(s.whereami).filePath(QStringLiteral("DEFAULTS")), s.systemname));
    QStringList ours;
    db.immediate([&] {
        for (const TableDef& def : dataSetTables()) {
            const bool had = old && hasTable(*old, def.name);
            if (!had && !belongsTo(def.since, version))
                continue; // the structure upgrade makes it
            ours << def.name.toUpper();
            const Plan plan = planFor(def.name);
            if (progress)
                progress(def.name, QString());
            const qint64 count =
                had ? packTable(db, *old, objects, def, plan, s, progress)
                    : createMissingTable(db, def, plan, version, defaults, progress);
            say(progress, def.name, doneText(count));
        }
        if (old)
            carryOverTheRest(db, *old, objects, ours);
    });
}

// The finished copy takes the container's place: a new container never onto
// an existing name (whatever appeared there meanwhile stays); a packed one
// replaces the old container once it is durable.
void putInPlace(const QString& building, const QString& container, bool newContainer) {
    if (newContainer) {
        const platform::MoveOutcome moved = platform::moveNoReplace(building, container);
        if (moved != platform::MoveOutcome::Moved)
            throw Error(1, moveRefusal(moved, container), container);
        return;
    }
    // A journal beside the old container would be taken for the new one's.
    if (QFileInfo::exists(container + QStringLiteral("-journal")) ||
        !platform::syncFile(building) || !platform::replaceFile(building, container))
        throw Error(1,
                    QStringLiteral("Cannot put the packed copy of %1 in its place").arg(container),
                    container);
}

// In a folder the container is written anew under another name and moved
// into place when complete: an interrupted creation leaves no half data set
// behind, and an interrupted pack leaves the old container untouched. False
// when there is not room for the packed copy (nothing is changed).
bool makeInFolder(const DataSetLocation& where, const MakeSettings& s,
                  const MakeProgress& progress) {
    const QString folder = where.folder();
    const QString container = where.container();
    const bool newContainer = !where.hasContainer();
    const QString building =
        container + (newContainer ? QStringLiteral(".new") : QStringLiteral(".pack"));
    QFile::remove(building + QStringLiteral("-journal"));
    QFile::remove(building);

    std::optional<Database> old;
    if (newContainer) {
        say(progress, kMessageBox, QStringLiteral("Creating Database"));
    } else {
        old = openDataSet(where);
        if (hasTable(*old, QStringLiteral("POPPM")))
            refuseNewerStructure(*old, folder, container);
        const PackSpace space{usedBytes(*old), s.freeSpace ? s.freeSpace(folder)
                                                           : QStorageInfo(folder).bytesAvailable()};
        if (!space.enough())
            return false;
    }
    Database db = Database::create(building);
    // A copy that is not finished is never used: it goes with any failure.
    struct Discard {
        const QString& file;
        Database& db;
        bool keep = false;
        ~Discard() {
            if (keep)
                return;
            db.close();
            QFile::remove(file);
        }
    } discard{building, db};
    if (newContainer)
        say(progress, kMessageBox, QStringLiteral("Creating Tables"));
    else
        prepareCopy(db, container);
    writeCopy(db, old ? &*old : nullptr, s, progress);
    if (old) {
        db.exec(QStringLiteral("DETACH DATABASE %1").arg(quote(kOld)));
        old->close();
    }
    db.close();
    putInPlace(building, container, newContainer);
    discard.keep = true;
    return true;
}

// On a server the tables are worked on in place, in one transaction (the
// server's structure changes are transactional, so an interruption leaves the
// data set as it was): a missing table is created with its default rows; an
// existing one loses its marked rows (and old invoice data) for good, keeping
// the record numbers of the rest, and its tags are built afresh. Then the
// server gives the space back and renews its statistics (VACUUM, which runs
// outside any transaction). The data set was marked as one of ours when its
// database was made (Database::createServer).
void makeOnServer(const DataSetLocation& where, const MakeSettings& s,
                  const MakeProgress& progress) {
    Database db = openDataSet(where);
    const bool fresh = !hasTable(db, QStringLiteral("POPPM"));
    if (!fresh)
        refuseNewerStructure(db, where.folder(), where.folder());
    if (fresh) {
        say(progress, kMessageBox, QStringLiteral("Creating Database"));
        say(progress, kMessageBox, QStringLiteral("Creating Tables"));
    }
    Defaults defaults(
        containerPath(QDir(s.whereami).filePath(QStringLiteral("DEFAULTS")), s.systemname));
    QStringList packed;
    db.immediate([&] {
        const QString version = creationVersion(db, fresh);
        for (const TableDef& def : dataSetTables()) {
            if (!hasTable(db, def.name) && !belongsTo(def.since, version))
                continue; // the structure upgrade makes it
            const Plan plan = planFor(def.name);
            if (progress)
                progress(def.name, QString());
            if (!hasTable(db, def.name)) {
                say(progress, def.name, plan.creating);
                createTable(db, def, version);
                if (plan.defaults)
                    addStartingRows(db, def, defaults);
                say(progress, def.name, plan.indexNew);
                buildTags(db, def, version);
            } else {
                QString gone = quote(kDeletedColumn) + QStringLiteral(" <> 0");
                QVariantList binds;
                if (!plan.deleting.isEmpty()) {
                    say(progress, def.name, plan.deleting);
                    gone += QStringLiteral(" OR ") + purgedRows();
                    binds << purgeLimit(s.today).toString(Qt::ISODate);
                }
                if (def.name == tables::kPayments) // after the invoices
                    gone += QStringLiteral(" OR NOT ") +
                            paymentsOfKeptInvoices(quote(QString(tables::kInvoices)));
                say(progress, def.name, plan.packing);
                db.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quote(def.name), gone),
                        binds);
                say(progress, def.name, plan.indexExisting);
                for (const TagDef& tag : def.tags)
                    if (hasTag(db, tag.name) || belongsTo(tag.since, kFirstVersion))
                        buildTag(db, def, tag.name);
                packed << def.name;
            }
            say(progress, def.name, doneText(visibleRows(db, def.name)));
        }
    });
    for (const QString& table : std::as_const(packed))
        db.exec(QStringLiteral("VACUUM (ANALYZE) %1").arg(quote(table)));
}

} // namespace

QString doneText(qint64 count) {
    return QStringLiteral("Done:%1 Records").arg(count, 8);
}

QDate purgeLimit(const QDate& today) {
    return today.addDays(-kPurgeDays);
}

QStringList integrityProblems(const Database& db) {
    QStringList out;
    if (db.engine() == dialect::Engine::Server) {
        // The server keeps its own pages whole; what can be lost is ours: the
        // mark that the database holds a data set, and tables that no longer
        // read.
        if (db.scalar(dialect::applicationIdSql(db.engine())).toInt() != Database::kApplicationId)
            out << QStringLiteral("not a Quillon data set (application id)");
        for (const QString& table : tableNames(db)) {
            try {
                db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quote(table)));
            } catch (const ServerError&) {
                throw;
            } catch (const Error& e) {
                out << QStringLiteral("%1: %2").arg(table, e.message());
            }
        }
        return out;
    }
    for (const Row& r : db.select(QStringLiteral("PRAGMA integrity_check"))) {
        const QString line = r.values.isEmpty() ? QString() : r.values.first().toString();
        if (line != QLatin1String("ok"))
            out << line;
    }
    return out;
}

QString noSpaceText(const QString& dataFolder, const PackSpace& space) {
    const auto mb = [](qint64 bytes) { return QString::number((bytes + 999'999) / 1'000'000); };
    return QStringLiteral("There is not enough free disk space to pack the data set in %1.\r\n"
                          "The packed copy needs up to %2 MB beside it and %3 MB are free.\r\n"
                          "Nothing has been changed.")
        .arg(dataFolder, mb(space.needed + space.needed / 20), mb(space.free));
}

PackSpace packSpace(const DataSetLocation& where) {
    const Database db = openDataSet(where);
    return {usedBytes(db), QStorageInfo(where.folder()).bytesAvailable()};
}

MakeOutcome makeTables(const MakeSettings& s, const MakeProgress& progress) {
    // Resolved once: the marker, the use lock and the container are the files
    // beside the one really opened.
    const DataSetLocation where = DataSetLocation::resolve(s.dataFolder, s.systemname);
    if (markerPresent(where))
        return MakeOutcome::MarkerPresent;
    std::optional<LockMarker> marker = LockMarker::create(where);
    if (!marker)
        return MakeOutcome::MarkerNotCreatable;
    std::optional<ExclusiveUse> use = ExclusiveUse::take(where);
    if (!use)
        return MakeOutcome::InUse;
    if (s.restartAfter)
        use->keepToTheEnd();
    if (where.isServer())
        makeOnServer(where, s, progress);
    else if (!makeInFolder(where, s, progress))
        return MakeOutcome::NoSpace;
    marker->release();
    use->release();
    return MakeOutcome::Done;
}

} // namespace store
