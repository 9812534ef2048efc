#pragma once
// The tables of the older program brought into a new data set: the nine
// table files of an old data folder ("POPWIP.DBF" with its memo file), read
// field by field by name into a data set made as `create` makes one, with the
// record numbers and deleted marks kept and the structure version taken from
// the old parameter table; then the structure upgrade runs as on opening.
//
// All or nothing: the container is written beside the destination's and put
// in place only when every table is in and the data set passes the check. A
// value that does not fit its field is refused with the file, the record and
// the field named, never cut; so are records past a table's count unless
// asked for, and codes that live rows hold twice. Number codes (time
// entries', invoices') come in right-aligned, as the program keeps them. The
// old folder is only read, and is no destination. Of several imports into
// one folder at once exactly one goes on; the others touch nothing there.
// A dry run builds and checks in a temporary folder of its own.
//
// The old data-set list (QlonFiles.DBF) and DEFAULTS tables come in by the
// same reader: list entries with their folders mapped to this workstation's,
// and the defaults for new data sets.

#include "store/engine/schema.h"
#include "xbase/table.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace importing {

struct TableSummary {
    QString table;
    qint64 read = 0;     // records in the old table
    qint64 deleted = 0;  // of them, deleted
    qint64 imported = 0; // records written (the deleted ones as deleted)
};

struct Progress {
    // A table starts; `records` is its old record count.
    std::function<void(const QString& table, qint64 records)> table;
    // Records done in the table in work; returning false stops the import
    // (nothing is left behind). Called every few hundred records.
    std::function<bool(qint64 done)> records;
};

struct OldTablesJob {
    QString oldFolder;
    QString destination;  // the folder of the new data set (made when missing)
    xbase::Options read;  // the code page of tables without a mark
    bool dryRun = false;  // read and check everything, write nothing
    Progress progress;
};

enum class Outcome {
    Done,
    Refused, // a fault in the old tables or the destination: `why` says which
    Stopped, // the progress callback stopped it
};

struct OldTablesResult {
    Outcome outcome = Outcome::Done;
    QString why;
    QString version; // the old structure version, and the one reached
    QString reached;
    QList<TableSummary> tables;
    QStringList notes; // fields left out, records read past a header's count
    // Refused for whole records past a table's count (xbase::Options::beyondCount).
    bool beyondCount = false;
};

// The old table file of a table in the folder, whatever the case of its name;
// empty when there is none.
QString oldTableFile(const QString& folder, const QString& table);

OldTablesResult importOldTables(const OldTablesJob& job);

// One table's field values converted to a table definition's fields, as the
// import converts them: the program form of store/engine/tables.h, in the order of
// `fields`. Throws xbase::Error naming the record and field.
class FieldMapping {
public:
    // Throws xbase::Error when an old field of one of `fields`' names has a
    // kind that cannot fill it.
    // The codes that this program keeps as right-aligned numbers (time
    // entries' and invoices' codes, the invoice numbers that point at them)
    // are right-aligned on the way in when `table` names the table.
    FieldMapping(const xbase::Table& table, const QList<store::FieldDef>& fields,
                 const QString& tableName = {});
    QVariantList values(const xbase::Table& table) const;
    // Old fields that no field of the definition takes.
    const QStringList& leftOut() const { return leftOut_; }
    // Fields of later structures than the one made that the old table has.
    bool has(const QString& field) const;

private:
    QList<store::FieldDef> fields_;
    QList<int> from_; // old field index per field, -1 when missing
    QList<int> numberCode_; // per field: 0 none, 1 a code that must be a number, 2 may be
    QStringList leftOut_;
};

// ---- the old data-set list and defaults -------------------------------------

// An old folder given again on this workstation: OLD=NEW, OLD as the old list
// wrote it ("C:\FIRMS", "F:"), compared without case, backslashes and
// slashes alike.
struct FolderMap {
    QString from;
    QString to;
};
std::optional<FolderMap> parseMap(const QString& text);
// Why the map cannot serve: an old folder that names no folder ("\\", "C:.."),
// a new one that is not a folder here. Empty when it can.
QString mapProblem(const FolderMap& map);
// The folder on this workstation for an old one: the first map whose old
// folder is it or holds it; else the path itself when it is a folder here
// already; else nullopt.
std::optional<QString> mapFolder(const QString& oldPath, const QList<FolderMap>& maps);

struct ListImport {
    int added = 0;
    QStringList skipped; // entries left out, each with why
};
// The visible rows of the old list, mapped; nothing is written when
// `listFolder` is empty (a dry run). Throws xbase::Error.
ListImport importOldList(const QString& oldList, const QList<FolderMap>& maps,
                         const QString& listFolder, const xbase::Options& read);

// The old DEFAULTS tables present in `oldDefaults` (POPPJ, POPPM, POPHOL,
// POPACT, POPCLNT) into the DEFAULTS container of `whereami`; nothing is
// written when `whereami` is empty. Returns the tables found. Throws
// xbase::Error.
QStringList importOldDefaults(const QString& oldDefaults, const QString& whereami,
                              const xbase::Options& read);

} // namespace importing
