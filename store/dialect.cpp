/*
 * Builds SQL text for SQLite and runs none of it: the functions hold no state and hand strings
 * back for the caller to execute. Identifiers in the statements pass through quote, while row
 * values and catalogue names stay as "?" for the caller to bind. The two column declarations give
 * a NOT NULL column a blank default, which is what lets insertSql name only some columns, or none.
 */
#include "store/dialect.h"

#include "store/schema.h"

namespace store::dialect {

QString quote(const QString& identifier) {
    QString q = identifier;
    // An embedded quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

static QString blankLiteral(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Character: {
        // A width of 3 gives three spaces between the quotes, so an unset field is already padded
        // to its full width.
        QString blanks(field.width, QLatin1Char(' '));
        return QLatin1Char('\'') + blanks + QLatin1Char('\'');
    }
    case FieldType::Numeric:
    case FieldType::Logical:
        return QStringLiteral("0");
    case FieldType::Date:
    case FieldType::Memo:
        return QStringLiteral("''");
    case FieldType::Picture:
        return QStringLiteral("x''");
    }
    return QStringLiteral("''");
}

QString columnDecl(const FieldDef& field) {
    return QStringLiteral("%1 %2 NOT NULL DEFAULT %3")
        .arg(quote(field.name), declaredType(field), blankLiteral(field));
}

QString deletedColumnDecl() {
    return quote(kDeletedColumn) + QStringLiteral(" LOGICAL NOT NULL DEFAULT 0");
}

QString insertSql(const QString& table, const QStringList& columns) {
    // SQLite rejects an empty column list, so a row made wholly of defaults needs its own form.
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quote(table));
    QStringList quoted;
    QStringList marks;
    for (const QString& c : columns) {
        quoted << quote(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quote(table), quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

// The condition goes in exactly as given, so the caller must quote any identifiers within it.
QString createPartialIndexSql(const QString& index, const QString& table,
                              const QStringList& columns, const QString& condition) {
    QStringList quoted;
    for (const QString& c : columns)
        quoted << quote(c);
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3) WHERE %4")
        .arg(quote(index), quote(table), quoted.join(QLatin1Char(',')), condition);
}

QString dropIndexSql(const QString& index) {
    return QStringLiteral("DROP INDEX IF EXISTS %1").arg(quote(index));
}

QString dropTableSql(const QString& table) {
    return QStringLiteral("DROP TABLE IF EXISTS %1").arg(quote(table));
}

QString renameTableSql(const QString& from, const QString& to) {
    return QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quote(from), quote(to));
}

QString tableExistsSql() {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
}

QString listTablesSql() {
    // An underscore is a wildcard in LIKE; escaped, it hides "sqlite_sequence" but not a table
    // named "sqlites".
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
}

QString columnsSql() {
    return QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
}

QString indexExistsSql() {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?");
}

QString indexesSql() {
    // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY constraints have a NULL sql and
    // are left out.
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                          "AND sql IS NOT NULL ORDER BY name");
}

QString indexColumnsSql() {
    return QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
}

QString indexIsPartialSql() {
    return QStringLiteral("SELECT partial FROM pragma_index_list(?) WHERE name = ?");
}

} // namespace store::dialect
