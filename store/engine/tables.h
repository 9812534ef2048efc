#pragma once
// Row operations on one table of an open Database, driven by its TableDef.
//
// Values in a Row (and in the maps given to append/replace) have one program
// form per field type:
//   Character            QString, blank-filled on the right to the width
//                        (values given longer are cut, shorter are filled)
//   Numeric, 0 decimals  qint64
//   Numeric, decimals>0  qint64 cents (shell::Money::fromCents / .cents());
//                        note POPWIP.REFTIME is NUMERIC(12,2): 90 minutes
//                        read back as 9000
//   Date                 QDate; a null QDate is the empty date
//   Logical              bool
//   Memo                 QString
//   Picture              QByteArray
// Field names are the definition's upper-case names.
//
// Deleted rows are invisible to get, seek, rows, matching and count until the
// table is packed; only the calls that say so see them. Every call runs its
// statements to completion: nothing stays open afterwards.

#include "store/engine/database.h"
#include "store/engine/schema.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace store {

using Values = QVariantMap;

class Table {
public:
    // The table `def.name` of `db`; the Database must outlive the Table.
    Table(Database& db, const TableDef& def);

    const TableDef& def() const { return def_; }
    const QString& name() const { return def_.name; }

    // Appends a row; fields not given get their blank value. Fields the table
    // does not have (an older structure) are ignored. Returns the new recno.
    qint64 append(const Values& values = {});
    // Replaces the given fields of the row, visible or deleted; the others keep
    // their values.
    void replace(qint64 recno, const Values& values);
    void markDeleted(qint64 recno);
    void recall(qint64 recno);
    // replace and recall in one statement.
    void recallWith(qint64 recno, const Values& values);

    // A visible row by record number.
    std::optional<Row> get(qint64 recno) const;
    // The first visible row in tag order whose leading key fields equal the
    // values given (each blank-filled or cut to its width as when stored).
    std::optional<Row> seek(const QString& tag, const QVariantList& leadingKeys) const;
    // Every visible row whose leading key fields equal the values, in tag order.
    QList<Row> matching(const QString& tag, const QVariantList& leadingKeys) const;
    // Every visible row in tag order (record order when tag is empty).
    QList<Row> rows(const QString& tag = {}) const;
    qint64 count() const;

    // Deleted rows too: the last row in tag order, with values["_DELETED"] as
    // bool (used to take over a free slot).
    std::optional<Row> lastIncludingDeleted(const QString& tag) const;
    bool isDeleted(qint64 recno) const; // false for a missing row

    // The fields this table actually has (an older structure may lack some).
    const QList<FieldDef>& presentFields() const { return present_; }

private:
    QString orderBy(const TagDef& tag) const;
    QString selectList() const;
    Row toRow(Row raw) const;
    const TagDef& tagOf(const QString& tagName) const;
    QString keyWhere(const TagDef& tag, const QVariantList& keys, QVariantList& binds) const;

    Database& db_;
    TableDef def_;
    QList<FieldDef> present_;
    QString selectList_;
    // Statement texts by tag and number of key fields, built once per table.
    mutable QHash<QString, QString> keyedSql_;
    QString insertSql_; // every present field, made at the first append
    QString keyedSql(const TagDef& tag, int keyCount, bool firstOnly) const;
};

// Conversion between the program form and the stored form of a field value.
QVariant toStorage(const FieldDef& field, const QVariant& value);
QVariant fromStorage(const FieldDef& field, const QVariant& stored);

bool hasTable(const Database& db, const QString& table);
// Field columns of the table in order, without the deleted-row mark.
QStringList columns(const Database& db, const QString& table);
QStringList tableNames(const Database& db);

// Creates the table with the fields of structure `version`; no tags.
void createTable(Database& db, const TableDef& def, const QString& version);
// Drops and creates the tags of structure `version`; tags of later versions
// that the table already has are left alone.
void buildTags(Database& db, const TableDef& def, const QString& version);
// Drops and creates one tag.
void buildTag(Database& db, const TableDef& def, const QString& tagName);
// Adds a field of the definition after the table's last field, blank in every
// row; does nothing when the table already has it. Returns true when added.
bool addField(Database& db, const TableDef& def, const QString& fieldName);
// Gives a character field the definition's width, every row's value and the
// blank default blank-filled to it; record numbers, deleted marks and tags
// stay. Does nothing when the table already has that width (a step that
// stopped is run again). Returns true when widened.
bool widenField(Database& db, const TableDef& def, const QString& fieldName);
bool hasTag(const Database& db, const QString& tagName);

// Removes deleted rows for good and renumbers the rest in record order, keeping
// the table's present fields and rebuilding the tags it had. One transaction:
// the pack completes or leaves the table as it was. Returns the row count.
qint64 pack(Database& db, const TableDef& def);

// Appends every visible row of `sourceTable` in `source` to `def` in `target`
// by field name; fields the source lacks stay blank, fields the target lacks
// are dropped. One transaction. Returns the number of rows appended.
qint64 appendFrom(Database& target, const TableDef& def, const Database& source,
                  const QString& sourceTable);

// Snapshot views. Creates, replacing any earlier table of that name, an empty
// table `newName` in `to` with the fields that `def` has in `from`, and tags
// `tags` on it. Returns the snapshot's definition for use with Table.
TableDef copyStructure(const Database& from, const TableDef& def, Database& to,
                       const QString& newName, const QList<TagDef>& tags = {});
// Appends the visible rows of `fromDef` in `from` whose leading keys of `tag`
// equal `leadingKeys` (all rows when tag is empty), in tag order, memos
// included, to `toDef` in `to`. One transaction. Returns the number copied.
qint64 copyRows(const Database& from, const TableDef& fromDef, const QString& tag,
                const QVariantList& leadingKeys, Database& to, const TableDef& toDef);
// The same, with fields given one value in every copy instead of the
// source's, and the total of a money field summed as the rows pass. The
// values are copied as stored, through one prepared insert.
struct CopyOptions {
    Values setEvery;
    QString sumField;
};
struct Copied {
    qint64 rows = 0;
    qint64 totalCents = 0;
};
Copied copyRows(const Database& from, const TableDef& fromDef, const QString& tag,
                const QVariantList& leadingKeys, Database& to, const TableDef& toDef,
                const CopyOptions& options);
// A money column of a row as read, in cents.
qint64 centsOf(const RawRow& row, int column);

} // namespace store
