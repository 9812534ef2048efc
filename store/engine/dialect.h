#pragma once
// The places where SQL differs between the engines a data set can live on:
// SQLite (a container file in a folder) and a PostgreSQL server. Every other
// statement in store/ is written so that both read it alike: names quoted,
// the record number as the column `rowid`, bound parameters only.

#include <QString>
#include <QStringList>

namespace store {
struct FieldDef;
}

namespace store::dialect {

enum class Engine { Sqlite, Server };

// A quoted identifier: "NAME".
QString quote(const QString& identifier);
// Column declaration "NAME TYPE NOT NULL DEFAULT blank" for a field.
QString columnDecl(Engine engine, const FieldDef& field);
// The columns every table starts with: on the server the record number (a
// column named rowid, as SQLite's own), then the deleted-row mark.
QString leadingColumnsDecl(Engine engine);
// Statements to run after CREATE TABLE or ADD COLUMN, one per field: the
// server keeps each column's declared type as its comment, so that the
// structure check and the blank values read the same types as on SQLite.
QStringList columnNotes(Engine engine, const QString& table, const QList<FieldDef>& fields);
// INSERT of the given columns with one bound parameter each; the statement
// yields the new record number through Database::insert.
QString insertSql(Engine engine, const QString& table, const QStringList& columns);
// A bound parameter of a field's type: on the server a value that reaches
// its column through a SELECT list (no column to take its type from) is cast.
QString typedParameter(Engine engine, const FieldDef& field);
// An index over visible rows only. On the server the record number closes the
// key, so that keyset paging over (keys, rowid) runs along the index.
QString createPartialIndexSql(Engine engine, const QString& index, const QString& table,
                              const QStringList& columns, const QString& condition);
QString dropIndexSql(const QString& index);
// On the server, the statements that give an existing column the field's
// declaration (its default and declared-type note; the column type is the
// same for every width). SQLite cannot change a column: the table is rebuilt.
QStringList redeclareColumnSql(const QString& table, const FieldDef& field);
QString dropTableSql(const QString& table);
QString renameTableSql(const QString& from, const QString& to);
// Catalogue queries. Each takes the table name as its one bound parameter
// (except listTables; indexIsPartial binds table, then index) and yields rows with the named
// columns.
QString tableExistsSql(Engine engine);    // one row when the table exists
QString listTablesSql(Engine engine);     // column "name"
QString columnsSql(Engine engine);        // columns "name", "type" (as declared) in order
QString indexExistsSql(Engine engine);    // one row when the index bound exists
QString indexesSql(Engine engine);        // columns "name" for the table bound
QString indexColumnsSql(Engine engine);   // column "name" in key order
QString indexIsPartialSql(Engine engine); // column "partial" (1/0)
// One value: the application id the data set carries.
QString applicationIdSql(Engine engine);
// One value: the count of the data set's tables and indexes; reading it
// touches the whole catalogue.
QString catalogueCountSql(Engine engine);
// SQLite: the catalogue's version, which every change of structure moves on.
QString structureVersionSql();

} // namespace store::dialect
