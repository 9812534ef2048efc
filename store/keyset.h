#pragma once
// Reading a tag's order a page at a time. A page starts from a key position
// (the row's key values and its record number), never from an offset, so a
// page deep in a million rows costs what the first one costs, and rows that
// other workstations add or delete between two reads are neither skipped nor
// shown twice. Every read runs to its end and holds nothing afterwards.

#include "store/database.h"
#include "store/schema.h"

#include <QStringList>
#include <QVariantList>
#include <optional>

namespace store {

// Where a row stands in a tag's order: its key values in stored form, then the
// record number that orders rows with equal keys.
struct KeyPosition {
    QVariantList keys;
    qint64 recno = 0;
    bool operator==(const KeyPosition&) const = default;
};

class KeyPages {
public:
    // Rows carry `fields` (program form, see store/tables.h) and always the
    // tag's key fields. Throws Error for an unknown tag or field.
    KeyPages(const TableDef& def, const QString& tag, const QStringList& fields = {});

    const TableDef& def() const { return def_; }
    const TagDef& tag() const { return tag_; }
    const QStringList& fields() const { return fields_; }

    // Pages in tag order; `before` and `last` also come back in tag order.
    QList<Row> first(const Database& db, int n) const;
    QList<Row> last(const Database& db, int n) const;
    QList<Row> after(const Database& db, const KeyPosition& p, int n) const;
    QList<Row> before(const Database& db, const KeyPosition& p, int n) const;
    QList<Row> from(const Database& db, const KeyPosition& p, int n) const; // at or after

    // The first visible row whose first key field is at or after `prefix` in
    // byte order; `matches` tells whether that field starts with the prefix
    // (exactly, cases differ). nullopt when every row sorts before it.
    struct Found {
        Row row;
        bool matches = false;
    };
    std::optional<Found> atPrefix(const Database& db, const QString& prefix) const;

    // A visible row by record number.
    std::optional<Row> row(const Database& db, qint64 recno) const;
    // Visible rows in all; a full pass over the tag, so only where a screen shows it.
    qint64 count(const Database& db) const;

    KeyPosition positionOf(const Row& row) const;

private:
    QList<Row> read(const Database& db, const QString& sql, const QVariantList& binds) const;
    QString pageSql(const char* compare, bool descending) const;

    TableDef def_;
    TagDef tag_;
    QStringList fields_;      // what rows carry: the fields asked for, then missing keys
    QList<FieldDef> defs_;    // their definitions, in the same order
    QList<FieldDef> keyDefs_; // the tag's key fields
    QString select_;          // SELECT ... FROM ... WHERE visible
    QString afterSql_, beforeSql_, fromSql_, firstSql_, lastSql_, prefixSql_, rowSql_, countSql_;
};

} // namespace store
