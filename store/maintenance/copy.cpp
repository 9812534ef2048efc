/*
 * Copies one data set to a new place and compares the copy with its source before it counts as a
 * data set. copyDataSet opens and holds the source; inside one read, sourcesOf lists the tables,
 * prepare makes the destination, copyTable fills each table and firstDifference compares the two
 * sides. Destination records what has been made so far, so the same object can either remove it or
 * complete it. Reading, writing and comparing work from the one column list in Source. The
 * destination is not touched until the source's tables, columns and version have been accepted.
 */
#include "store/maintenance/copy.h"

#include "platform/os/files.h"
#include "store/datasets/dataset.h"
#include "store/engine/dialect.h"
#include "store/engine/schema.h"
#include "store/datasets/server.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"

#include <QDir>
#include <QFile>

namespace store {

namespace {

using dialect::quote;

// Rows move in pages along the record number: a million-row table never sits
// in memory whole, and each page is one transaction on the destination.
constexpr int kPage = 2000;

// What the copy and the check need to know of one table. `def` is not owned: it points into the
// list that dataSetTables() gives, which must outlive the Source. copyTable skips the deleted mark
// by its position, so it must stay first in `columns`.
struct Source {
    QString table;
    const TableDef* def = nullptr;
    QStringList columns; // the deleted mark first, then the fields as stored
};

// The next page is found from the last record number read, not from an offset, so gaps in the
// numbers do no harm: when a page ends at record 2350, the next is asked for with 2350 and begins
// at the first record above it. This holds only while ORDER BY makes the last row the highest. The
// first page is asked for with 0, so record numbers are taken to begin at 1.
QString selectPageSql(const Source& s) {
    QStringList list;
    for (const QString& c : s.columns)
        list << quote(c);
    return QStringLiteral("SELECT rowid AS _RECNO, %1 FROM %2 WHERE rowid > ? ORDER BY rowid "
                          "LIMIT %3")
        .arg(list.join(QLatin1Char(',')), quote(s.table))
        .arg(kPage);
}

// The record number is written explicitly, so a record keeps its number even where numbers before
// it are missing. copyTable must bind in the order used here, the record number and then
// s.columns: a deleted mark and two fields make four place markers.
QString insertSql(const Source& s) {
    QStringList list{QStringLiteral("rowid")};
    QStringList marks{QStringLiteral("?")};
    for (const QString& c : s.columns) {
        list << quote(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quote(s.table), list.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

// A value as both engines can be compared by: SQLite and the server hand over
// whole numbers as integers and texts as texts (Database's one reading).
QString canonical(const QVariant& v) {
    // Null gets a text of its own, so that it is told apart from an empty text.
    if (v.isNull())
        return QStringLiteral("(null)");
    switch (v.typeId()) {
    // A whole double is written like an integer, so 3.0 from one engine equals 3 from the other.
    // The rest get 17 significant digits, enough to keep two different doubles apart; 2.5 still
    // reads "2.5".
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        const qint64 whole = qint64(d);
        return double(whole) == d ? QString::number(whole) : QString::number(d, 'g', 17);
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        return v.toString();
    }
}

// Shortens a value for the message only; the comparison has used the whole value by then.
QString shown(const QString& value) {
    return value.size() > 40 ? QLatin1Char('"') + value.left(40) + QStringLiteral("...\"")
                             : QLatin1Char('"') + value + QLatin1Char('"');
}

// The tables of a data set with their stored columns; nullopt and `unknown`
// set when one is not of this program's definition.
QList<Source> sourcesOf(const Database& db, QString* unknown) {
    // An empty list is also the answer for a data set without tables, so callers must look at
    // `unknown`, not at the list, to learn of a refusal. The search stops at the first table or
    // column that has no definition.
    QList<Source> out;
    for (const QString& table : tableNames(db)) {
        Source s;
        s.table = table;
        for (const TableDef& t : dataSetTables())
            if (t.name.compare(table, Qt::CaseInsensitive) == 0)
                s.def = &t;
        if (!s.def) {
            *unknown = QStringLiteral("the table %1 is not one of this program's").arg(table);
            return {};
        }
        // The deleted mark is put in by hand and first, so it is copied and compared like a field
        // without needing a FieldDef.
        s.columns << kDeletedColumn;
        for (const QString& c : columns(db, table)) {
            if (!s.def->field(c)) {
                *unknown =
                    QStringLiteral("the column %1.%2 is not one of this program's").arg(table, c);
                return {};
            }
            s.columns << c;
        }
        out << s;
    }
    return out;
}

QString withoutLeadingBom(const QString& text) {
    return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
}

// Walks both sides page by page with the same SQL and the same starting number, and returns at the
// first difference. One `after` serves both sides, because a page is left behind only when its
// record numbers matched pair by pair.
QString compareTable(const Database& a, const Database& b, const Source& s) {
    const bool server =
        a.engine() == dialect::Engine::Server || b.engine() == dialect::Engine::Server;
    const QString sql = selectPageSql(s);
    qint64 after = 0;
    for (;;) {
        const QList<Row> left = a.select(sql, {after});
        const QList<Row> right = b.select(sql, {after});
        for (int i = 0; i < left.size(); ++i) {
            const Row& l = left.at(i);
            if (i >= right.size())
                return QStringLiteral("%1: record %2 is missing from the copy")
                    .arg(s.table)
                    .arg(l.recno);
            const Row& r = right.at(i);
            if (l.recno != r.recno)
                return QStringLiteral("%1: record %2 is missing from the copy")
                    .arg(s.table)
                    .arg(std::min(l.recno, r.recno));
            for (const QString& c : s.columns) {
                QString lv = canonical(l[c.toUpper()]);
                QString rv = canonical(r[c.toUpper()]);
                // The server's driver drops a byte-order mark at the start of
                // a text as it reads it (the server keeps it): both sides are
                // compared as the program reads them there.
                if (server && lv != rv) {
                    // Stripped only after a plain comparison has failed, and only when a server is
                    // on one side. Between two folders a leading mark still counts as a
                    // difference.
                    lv = withoutLeadingBom(lv);
                    rv = withoutLeadingBom(rv);
                }
                // The values go in last and in a single arg() call, which fills its places at
                // once; a "%4" inside a stored text is therefore not taken for a place marker.
                if (lv != rv)
                    return QStringLiteral(
                               "%1: record %2, %3 is %4 in the source but %5 in the copy")
                        .arg(s.table)
                        .arg(l.recno)
                        .arg(c, shown(lv), shown(rv));
            }
        }
        // Reached when every row on the left found its partner. With 500 rows in the source and
        // 501 in the copy, right.at(500) is the extra one. It must come before the test for a
        // short page, which would otherwise end the comparison as equal.
        if (right.size() > left.size())
            return QStringLiteral("%1: record %2 is in the copy only")
                .arg(s.table)
                .arg(right.at(left.size()).recno);
        // A short page is the last one. A table of exactly 4000 rows takes a third, empty page,
        // which ends here before last() could be called on an empty list.
        if (left.size() < kPage)
            return {};
        after = left.last().recno;
    }
}

// The destination as it is being made, and its removal when the copy fails.
struct Destination {
    DataSetLocation where;
    Database db;
    // Taken by prepare() and kept until remove() or complete() lets it go, so it spans the writing
    // and the check.
    std::optional<ExclusiveUse> hold;
    // The two flags limit what remove() may delete: a database that was there before is kept, and
    // files in a folder go only when the container was made here.
    bool createdDatabase = false; // on a server: the database was made here
    bool madeContainer = false;   // in a folder: the container was made here
    // In a folder the copy is written under another name and moved into place
    // when checked; on a server the database carries no application id until
    // then. Either way an interrupted copy is never taken for a data set.
    QString building;

    // Only works out the names; disk and server stay untouched until prepare() runs.
    explicit Destination(DataSetLocation w)
        : where(std::move(w)),
          building(where.isServer() ? QString() : where.container() + QStringLiteral(".copy")) {}

    // PostgreSQL does not let a session drop the database it is connected to, so creating and
    // dropping go through the server's own "postgres" database.
    QString maintenanceEntry() const {
        return server::withDatabase(where.folder(), QStringLiteral("postgres"));
    }

    void remove() {
        if (where.isServer()) {
            if (createdDatabase) {
                // Our own connection must be closed first, as PostgreSQL refuses to drop a
                // database that still has sessions.
                db.close();
                hold.reset();
                server::dropDatabase(maintenanceEntry(), server::parse(where.folder()).database);
                return;
            }
            // The database was there before the copy, so it stays and only the tables go, in one
            // transaction. quillon_meta is dropped by name in addition to the tables that
            // tableNames lists.
            if (db.isOpen())
                db.immediate([&] {
                    for (const QString& t : tableNames(db))
                        db.exec(dialect::dropTableSql(t));
                    db.exec(dialect::dropTableSql(QStringLiteral("quillon_meta")));
                });
            db.close();
            hold.reset();
            return;
        }
        db.close();
        if (madeContainer) {
            // The journal goes too: SQLite would take one left beside a later file of the same
            // name for that file's own and play it back.
            QFile::remove(building + QStringLiteral("-journal"));
            QFile::remove(building);
        }
        // Let go last, so the files are gone before another workstation can take the place.
        hold.reset();
    }

    // The checked copy becomes the data set.
    void complete() {
        if (where.isServer()) {
            // The last write to the copy: with the application id set, the database counts as a
            // data set.
            db.exec(QStringLiteral("UPDATE quillon_meta SET application_id = ?"),
                    {Database::kApplicationId});
            db.close();
            hold.reset();
            return;
        }
        // Closed before the move, so that SQLite has finished with the file when its name changes.
        db.close();
        const platform::MoveOutcome moved = platform::moveNoReplace(building, where.container());
        // copyDataSet calls complete() outside its try block, so nobody calls remove() after this
        // throw; the file and the hold are cleared here instead.
        if (moved != platform::MoveOutcome::Moved) {
            QFile::remove(building);
            hold.reset();
            throw Error(1,
                        QStringLiteral("Cannot put the copy in place as %1: %2")
                            .arg(where.container(),
                                 moved == platform::MoveOutcome::TargetExists
                                     ? QStringLiteral("something of that name appeared meanwhile")
                                     : QStringLiteral("the file system cannot move it there")),
                        QStringLiteral("copy"));
        }
        hold.reset();
    }
};

CopyResult refused(CopyOutcome outcome, const QString& why) {
    CopyResult r;
    r.outcome = outcome;
    r.why = why;
    return r;
}

// Makes the empty destination and holds it; a refusal leaves it as it was.
std::optional<CopyResult> prepare(Destination& dest) {
    const QString name = dest.where.folder();
    const QString holds = QStringLiteral("%1 already holds a data set").arg(name);
    // A server is probed by trying it. If openServer succeeds, a data set is already there and the
    // copy is refused. A ServerError goes on to the caller, since a server that cannot be used
    // says nothing about what it holds.
    if (dest.where.isServer()) {
        const server::Address addr = server::parse(name);
        if (const auto why = server::unusableDatabase(name))
            return refused(CopyOutcome::DestinationHolds, *why);
        try {
            Database::openServer(addr);
            return refused(CopyOutcome::DestinationHolds, holds);
        } catch (const ServerError&) {
            throw;
        } catch (const Error& e) {
            if (e.number() == Database::kUnfinishedCopy)
                return refused(CopyOutcome::DestinationHolds, e.message());
            // Not ours, or no database at all: looked at below.
        }
        try {
            dest.db = Database::createServer(addr);
        } catch (const ServerError&) {
            throw;
        } catch (const Error& e) {
            if (e.number() == Database::kUnusableDatabase)
                return refused(CopyOutcome::DestinationHolds, e.message());
            // These cases end in a refusal. Any other Error is taken to mean that the database
            // does not exist yet: it is created through the maintenance entry and createServer is
            // tried once more.
            if (e.number() == 19 || addr.database.isEmpty())
                return refused(
                    CopyOutcome::DestinationHolds,
                    QStringLiteral("%1 already holds tables of another program").arg(name));
            server::createDatabase(dest.maintenanceEntry(), addr.database);
            // Set as soon as the database exists, so that remove() drops it whole rather than only
            // its tables.
            dest.createdDatabase = true;
            dest.db = Database::createServer(addr);
        }
        dest.hold = ExclusiveUse::take(dest.where);
        if (!dest.hold) {
            dest.remove();
            return refused(CopyOutcome::DestinationHeld,
                           QStringLiteral("another workstation is at %1").arg(name));
        }
        dest.db.exec(QStringLiteral("UPDATE quillon_meta SET application_id = 0"));
        return std::nullopt;
    }
    // Asked before the folder is made or held, so this refusal changes nothing. A container that
    // appears later is met by moveNoReplace in complete(), which does not overwrite it.
    if (platform::nameKind(dest.where.container()) != platform::NameKind::Missing)
        return refused(CopyOutcome::DestinationHolds, holds);
    if (!platform::makeFolders(name))
        throw Error(14, QStringLiteral("Cannot create the folder %1").arg(name),
                    QStringLiteral("copy"));
    dest.hold = ExclusiveUse::take(dest.where);
    if (!dest.hold)
        return refused(CopyOutcome::DestinationHeld,
                       QStringLiteral("another workstation is at %1").arg(name));
    // Left by a copy that was interrupted: ours to replace under the hold.
    QFile::remove(dest.building + QStringLiteral("-journal"));
    QFile::remove(dest.building);
    dest.db = Database::create(dest.building);
    // Set only when create() has returned; until then remove() deletes no files.
    dest.madeContainer = true;
    return std::nullopt;
}

// The server hands out record numbers from a counter of its own, which rows
// inserted with their numbers do not move: set past the highest one.
void moveCounter(Database& db, const QString& table) {
    if (db.engine() != dialect::Engine::Server)
        return; // SQLite takes the highest record number plus one
    // The false makes the number given the next one handed out: with 17 as the highest record the
    // next insert gets 18, and an empty table starts at 1. The table name is bound in its quoted
    // form because pg_get_serial_sequence reads it as an identifier and would otherwise fold its
    // case.
    db.scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), "
                             "(SELECT coalesce(max(rowid), 0) + 1 FROM %1), false)")
                  .arg(quote(table)),
              {quote(table)});
}

// Makes the table at the source's version, fills it page by page and builds the tags once the rows
// are in. Returns the number of rows copied, deleted ones included. A throw leaves the table half
// filled; copyDataSet then removes the whole destination.
qint64 copyTable(const Database& from, Database& to, const Source& s, const QString& version) {
    createTable(to, *s.def, version);
    // A field that a later step added to the source is added the same way.
    const QStringList made = columns(to, s.table);
    // mid(1) leaves out the deleted mark, which is no field of the definition and must not reach
    // addField.
    for (const QString& c : s.columns.mid(1))
        if (!made.contains(c, Qt::CaseInsensitive))
            addField(to, *s.def, c);
    const QString read = selectPageSql(s);
    const QString write = insertSql(s);
    const bool server = to.engine() == dialect::Engine::Server;
    qint64 count = 0;
    qint64 after = 0;
    for (;;) {
        // Read before the transaction on the destination begins, so that transaction covers only
        // the inserts of one page.
        const QList<Row> page = from.select(read, {after});
        to.immediate([&] {
            for (const Row& r : page) {
                QVariantList binds{r.recno};
                for (const QString& c : s.columns) {
                    const QVariant& v = r[c.toUpper()];
                    // A server's texts cannot hold NUL: said at once, naming
                    // the row, rather than by the server's parser.
                    if (server && v.typeId() == QMetaType::QString &&
                        v.toString().contains(QChar(0)))
                        throw Error(1, QStringLiteral("%1: record %2, %3 holds a NUL character, "
                                                      "which a server data set cannot keep; the "
                                                      "copy was stopped and removed")
                                           .arg(s.table)
                                           .arg(r.recno)
                                           .arg(c));
                    binds << v;
                }
                to.exec(write, binds);
            }
        });
        count += page.size();
        // 4500 rows come as pages of 2000, 2000 and 500, and the 500 ends the loop. This must
        // stand before last(), as the final page may be empty.
        if (page.size() < kPage)
            break;
        after = page.last().recno;
    }
    moveCounter(to, s.table);
    buildTags(to, *s.def, version);
    return count;
}

} // namespace

QString firstDifference(const Database& a, const Database& b) {
    // One text serves both calls and is tested after each, so a problem in `a` is reported before
    // `b` is looked at.
    QString unknown;
    const QList<Source> left = sourcesOf(a, &unknown);
    if (!unknown.isEmpty())
        return unknown;
    const QList<Source> right = sourcesOf(b, &unknown);
    if (!unknown.isEmpty())
        return unknown;
    // Names are compared sorted and in upper case, so neither the order of the tables nor the case
    // of their names counts as a difference.
    QStringList ln, rn;
    for (const Source& s : left)
        ln << s.table.toUpper();
    for (const Source& s : right)
        rn << s.table.toUpper();
    ln.sort();
    rn.sort();
    if (ln != rn)
        return QStringLiteral("the tables differ: %1 in the source, %2 in the copy")
            .arg(ln.join(QLatin1Char(' ')), rn.join(QLatin1Char(' ')));
    // The columns are compared as sets before the rows, because compareTable puts the column names
    // of `a` into its SQL for both sides.
    for (const Source& s : left) {
        QStringList lc = s.columns, rc;
        for (const Source& t : right)
            if (t.table.compare(s.table, Qt::CaseInsensitive) == 0)
                rc = t.columns;
        lc.sort(Qt::CaseInsensitive);
        rc.sort(Qt::CaseInsensitive);
        if (lc.join(QLatin1Char(',')).toUpper() != rc.join(QLatin1Char(',')).toUpper())
            return QStringLiteral("%1: the columns differ").arg(s.table);
        const QString found = compareTable(a, b, s);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

CopyResult copyDataSet(const DataSetLocation& from, const DataSetLocation& to,
                       const CopyProgress& progress) {
    // Only a folder can be judged without opening it; for a server, openDataSet below gives the
    // answer.
    if (!from.isServer() && !from.hasContainer())
        return refused(CopyOutcome::SourceMissing,
                       QStringLiteral("%1 holds no data set").arg(from.folder()));
    // Refused before anything is opened, so a data set is never made the destination of its own
    // copy.
    if (from == to)
        return refused(CopyOutcome::DestinationHolds,
                       QStringLiteral("%1 already holds a data set").arg(to.folder()));
    Database src;
    try {
        src = openDataSet(from);
    } catch (const ServerError&) {
        throw;
    } catch (const Busy&) {
        throw;
    } catch (const Error& e) {
        return refused(CopyOutcome::SourceMissing, e.message());
    }
    // A shared hold: the firm may go on working in the source; the picture
    // below keeps the copy consistent, and no pack or upgrade runs meanwhile.
    std::optional<DataSetHold> sourceHold = DataSetHold::open(from);
    if (!sourceHold)
        return refused(CopyOutcome::SourceHeld,
                       QStringLiteral("another workstation is packing, upgrading or restoring %1")
                           .arg(from.folder()));

    CopyResult result;
    Destination dest(to);
    // Becomes true once the destination is ours. It decides whether there is anything to remove or
    // complete, and it stops a second run of the block below.
    bool started = false;
    try {
        src.read([&] {
            // If read() runs the block again after the destination was made, a second pass would
            // write into tables that are already filled; the copy is given up instead.
            if (started)
                throw Error(1, QStringLiteral("The source changed while it was being copied"),
                            QStringLiteral("copy"));
            QString unknown;
            const QList<Source> sources = sourcesOf(src, &unknown);
            if (!unknown.isEmpty()) {
                result = refused(CopyOutcome::Unknown,
                                 QStringLiteral("%1: %2").arg(from.folder(), unknown));
                return;
            }
            // A source without a version row counts as the first structure. The test for a newer
            // version comes before prepare(), so a refusal here leaves the destination alone.
            result.version = versionRow(src).value_or(kFirstVersion);
            if (isNewer(result.version, kCurrentVersion)) {
                result = refused(CopyOutcome::Unknown,
                                 QStringLiteral("%1: structure version %2 is newer than this "
                                                "program's %3")
                                     .arg(from.folder(), result.version, kCurrentVersion));
                return;
            }
            // A refusal leaves `started` false, so neither remove() nor complete() runs and the
            // result goes back as it is.
            if (auto refusal = prepare(dest)) {
                result = *refusal;
                return;
            }
            started = true;
            for (const Source& s : sources) {
                const qint64 n = copyTable(src, dest.db, s, result.version);
                result.rows += n;
                if (progress.copied)
                    progress.copied(s.table, n);
            }
            if (progress.beforeCheck)
                progress.beforeCheck(dest.db);
            // Still inside the same read, so rows the firm changes during the copy do not show up
            // as differences.
            const QString difference = firstDifference(src, dest.db);
            if (!difference.isEmpty()) {
                result.outcome = CopyOutcome::CheckFailed;
                result.why = QStringLiteral("%1: the copy differs from the source (%2); it "
                                            "was removed")
                                 .arg(to.folder(), difference);
                return;
            }
            if (progress.checked)
                for (const Source& s : sources)
                    progress.checked(s.table);
        });
    } catch (...) {
        // Covers a failed copy and a failed comparison alike: the destination is removed first,
        // then the error goes on unchanged.
        if (started)
            dest.remove();
        throw;
    }
    // Three ways out: a failed check removes the copy, a matching one is completed, and a refusal
    // from before `started` touches nothing.
    if (result.outcome == CopyOutcome::CheckFailed)
        dest.remove();
    else if (started)
        dest.complete();
    return result;
}

} // namespace store
