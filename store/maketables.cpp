#include "store/maketables.h"

#include "platform/files.h"
#include "store/dataset.h"
#include "store/dialect.h"
#include "store/locks.h"
#include "store/schema.h"
#include "store/tables.h"
#include "store/upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace store {

using dialect::quote;

namespace {

constexpr int kPurgeDays = 6 * 365;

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

void purgeOld(Database& db, const TableDef& def, const QDate& today) {
    // Rows without a date lie before no day and stay.
    db.exec(QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %2 = 0 AND %3 <> '' AND %3 < ?")
                .arg(quote(def.name), quote(kDeletedColumn), quote(QStringLiteral("REFDATE"))),
            {purgeLimit(today).toString(Qt::ISODate)});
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

} // namespace

QString doneText(qint64 count) {
    return QStringLiteral("Done:%1 Records").arg(count, 8);
}

QDate purgeLimit(const QDate& today) {
    return today.addDays(-kPurgeDays);
}

QStringList integrityProblems(const Database& db) {
    QStringList out;
    for (const Row& r : db.select(QStringLiteral("PRAGMA integrity_check"))) {
        const QString line = r.values.isEmpty() ? QString() : r.values.first().toString();
        if (line != QLatin1String("ok"))
            out << line;
    }
    return out;
}

MakeOutcome makeTables(const MakeSettings& s, const MakeProgress& progress) {
    // Resolved once: the marker, the use lock and the container are the files
    // beside the one really opened.
    const DataSetLocation where = DataSetLocation::resolve(s.dataFolder, s.systemname);
    const QString folder = where.folder();
    if (markerPresent(where))
        return MakeOutcome::MarkerPresent;
    std::optional<LockMarker> marker = LockMarker::create(where);
    if (!marker)
        return MakeOutcome::MarkerNotCreatable;
    std::optional<DataSetUse> use = DataSetUse::tryExclusive(where);
    if (!use)
        return MakeOutcome::InUse;

    const QString container = where.container();
    const bool newContainer = !where.hasContainer();
    // A new container is built under another name and moved into place when
    // complete, so that an interrupted creation never leaves a half data set
    // behind.
    const QString building = container + QStringLiteral(".new");
    Database db;
    if (newContainer) {
        say(progress, kMessageBox, QStringLiteral("Creating Database"));
        QFile::remove(building + QStringLiteral("-journal"));
        QFile::remove(building);
        db = Database::create(building);
        say(progress, kMessageBox, QStringLiteral("Creating Tables"));
    } else {
        db = openDataSet(where);
        if (hasTable(db, QStringLiteral("POPPM"))) {
            const auto stored = versionRow(db);
            if (stored && compareVersions(*stored, kCurrentVersion) > 0)
                throw Error(1,
                            QStringLiteral("The data set in %1 has structure version %2, newer "
                                           "than this program's %3: it cannot be packed here")
                                .arg(folder, *stored, kCurrentVersion),
                            container);
        }
    }

    Defaults defaults(
        containerPath(QDir(s.whereami).filePath(QStringLiteral("DEFAULTS")), s.systemname));
    for (const TableDef& def : dataSetTables()) {
        const Plan plan = planFor(def.name);
        if (progress)
            progress(def.name, QString());
        if (!hasTable(db, def.name)) {
            const QString version = creationVersion(db, newContainer);
            db.immediate([&] {
                say(progress, def.name, plan.creating);
                createTable(db, def, version);
                if (plan.defaults)
                    addStartingRows(db, def, defaults);
                say(progress, def.name, plan.indexNew);
                buildTags(db, def, version);
            });
        } else {
            db.immediate([&] {
                if (!plan.deleting.isEmpty()) {
                    say(progress, def.name, plan.deleting);
                    purgeOld(db, def, s.today);
                }
                say(progress, def.name, plan.packing);
                pack(db, def);
                // The pack rebuilt the tags the table had; build those that
                // were missing. Tags of later versions are the upgrade's.
                say(progress, def.name, plan.indexExisting);
                for (const TagDef& tag : def.tagsAt(kFirstVersion))
                    if (!hasTag(db, tag.name))
                        buildTag(db, def, tag.name);
            });
        }
        say(progress, def.name, doneText(visibleRows(db, def.name)));
    }
    db.close();
    if (newContainer) {
        // Never onto an existing name: whatever appeared there meanwhile stays.
        const platform::MoveOutcome moved = platform::moveNoReplace(building, container);
        if (moved != platform::MoveOutcome::Moved) {
            QFile::remove(building);
            throw Error(1, moveRefusal(moved, container), container);
        }
    }
    marker->release();
    use->release();
    return MakeOutcome::Done;
}

} // namespace store
