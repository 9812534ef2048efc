#pragma once
// The few places where SQL differs between engines. Only SQLite is built; a
// data set on another server would get its own versions of these.

#include <QString>
#include <QStringList>

namespace store {
struct FieldDef;
}

namespace store::dialect {

// A quoted identifier: "NAME".
QString quote(const QString& identifier);
// Column declaration "NAME TYPE NOT NULL DEFAULT blank" for a field.
QString columnDecl(const FieldDef& field);
// The declaration of the deleted-row mark column.
QString deletedColumnDecl();
// INSERT of the given columns with one bound parameter each; the statement
// yields the new record number through Database::insert.
QString insertSql(const QString& table, const QStringList& columns);
// An index over visible rows only.
QString createPartialIndexSql(const QString& index, const QString& table,
                              const QStringList& columns, const QString& condition);
QString dropIndexSql(const QString& index);
QString dropTableSql(const QString& table);
QString renameTableSql(const QString& from, const QString& to);
// Catalogue queries. Each takes the table name as its one bound parameter
// (except listTables; indexIsPartial binds table, then index) and yields rows with the named
// columns.
QString tableExistsSql();    // one row when the table exists
QString listTablesSql();     // column "name"
QString columnsSql();        // columns "name", "type" in order
QString indexExistsSql();    // one row when the index bound exists
QString indexesSql();        // columns "name" for the table bound
QString indexColumnsSql();   // column "name" in key order
QString indexIsPartialSql(); // column "partial" (1/0)

} // namespace store::dialect
