#pragma once
// The tables of a data set and of the data-set list, defined once as data.
// DDL, appending by field name, copying a structure, the structure upgrade and
// the schema check are all generated from these definitions.
//
// Every structure version is a text such as "1.00"; a field or tag belongs to a
// version when its `since` is not newer than it.
//
// Several field names are SQL keywords (DESC, DEFAULT, RETURN): every
// identifier in generated SQL is quoted (store/engine/dialect.h).

#include "shell/core/version.h"
#include "store/engine/dialect.h"
#include "store/engine/names.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace store {

class Database;

enum class FieldType { Character, Numeric, Date, Logical, Memo, Picture };

// A width a field had before a structure step widened it: `width` in every
// structure older than `until`.
struct EarlierWidth {
    QString until;
    int width = 0;
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Character;
    int width = 0;    // characters, or total numeric width including the point
    int decimals = 0; // numeric only
    QString since = QStringLiteral("1.00");
    QList<EarlierWidth> earlier = {}; // oldest first; empty for a field never widened

    // The width in structure `version`.
    int widthAt(const QString& version) const;
};

// An index tag: its key is the concatenation of the key fields in order.
struct TagDef {
    QString name;
    QStringList keys; // field names
    QString since = QStringLiteral("1.00");
};

struct TableDef {
    QString name;
    QList<FieldDef> fields;
    QList<TagDef> tags;
    QString since = QStringLiteral("1.00"); // the structure version that made the table

    const FieldDef* field(const QString& fieldName) const; // nullptr when unknown
    const TagDef* tag(const QString& tagName) const;       // nullptr when unknown
    // The fields and tags that a table of the given structure version has;
    // each field with its width there (and no earlier widths).
    QList<FieldDef> fieldsAt(const QString& version) const;
    QList<TagDef> tagsAt(const QString& version) const;
    // The same fields under another table name with other tags (snapshot views).
    TableDef renamed(const QString& newName, const QList<TagDef>& newTags) const;
};

// The structure version a new table is created with, and the program's: the
// tables defined here are those of the program's version.
inline const QString kFirstVersion = QStringLiteral("1.00");
inline const QString kCurrentVersion = shell::programVersion();

// Numeric comparison of two version texts ("1.00" < "1.01" < "1.1"); blanks
// around them do not matter, an empty or unreadable text counts as 0.
int compareVersions(const QString& a, const QString& b);
// True when something introduced in `since` exists in structure `version`.
bool belongsTo(const QString& since, const QString& version);

// The tables of a data set, in the order they are created and packed:
// POPPJ, POPPM, POPACT, POPINV, POPHOL, POPCLNT, POPEMP, POPWIP, POPINVD, and
// since 1.03 POPPAY (payments received against invoices), since 1.05 POPRATE
// (agreed rates), POPROUND (how time is billed) and POPTIMER (running timers).
const QList<TableDef>& dataSetTables();
// One of them by name (case-insensitive); throws store::Error when unknown.
const TableDef& dataSetTable(const QString& name);
// The data-set list table DTAFILES (DESC C(60), PATH C(250), tag DTAFILES on DESC).
const TableDef& listTable();

// The hidden first column that carries the deleted-row mark.
inline const QString kDeletedColumn = QStringLiteral("_DELETED");
// SQL index name of a tag: "TAG_" + tag name.
QString tagIndexName(const QString& tagName);
// Declared column type: CHARACTER(n), NUMERIC(w,d), DATE, LOGICAL, MEMO TEXT, PICTURE.
QString declaredType(const FieldDef& field);

// The value an unset field holds, in its program form (see store/engine/tables.h).
QVariant blankValue(const FieldDef& field);

// What a numeric field holds, as the server's numeric(w,d) holds it: values
// in units of its last decimal (cents for NUMERIC(12,2)) below 10^w in size,
// so at most 9,999,999,999.99 there. SQLite would keep more; writes are held
// to the same bound so that a data set always copies to a server.
bool fitsField(const FieldDef& field, qint64 units);
// The value in the field's decimals ("-12.50") and the largest it holds.
QString numericText(const FieldDef& field, qint64 units);
QString largestText(const FieldDef& field);

// DDL for the table (under `tableName`, default def.name) as structure `version`.
// On the server the result is several statements, run together by exec.
QString createTableSql(const TableDef& def, const QString& version, const QString& tableName = {},
                       dialect::Engine engine = dialect::Engine::Sqlite);
// DDL for one tag of the table (partial index over visible rows).
QString createTagSql(const TableDef& def, const TagDef& tag, const QString& tableName = {},
                     dialect::Engine engine = dialect::Engine::Sqlite);
QString dropTagSql(const TagDef& tag);
// DDL that adds a field after the last one, blank in every existing row.
QString addFieldSql(const TableDef& def, const FieldDef& field, const QString& tableName = {},
                    dialect::Engine engine = dialect::Engine::Sqlite);
// The width a character column's declared type gives ("CHARACTER(7)" -> 7);
// 0 for any other type.
int declaredWidth(const QString& declaredType);

// Compares a container with the definitions for structure `version`: missing or
// extra tables and columns, column order and declared types, missing tags and
// tags with other keys. Returns one line per finding; empty means it matches.
QStringList checkSchema(const Database& db, const QList<TableDef>& tables, const QString& version);
// The whole data set: its application id, its stored structure version (the
// POPPM row "0","-1", missing = "1.00") and then checkSchema for that version
// (a version newer than the program's against the program's tables).
QStringList checkDataSet(const Database& db);
// Every stored numeric value beyond its field's width (see fitsField), one
// line per value, naming table, row and field; tables and columns the data
// set lacks are left to checkDataSet.
QStringList valuesBeyondWidth(const Database& db);

} // namespace store
