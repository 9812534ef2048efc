#pragma once
// Reading a tag's order a page at a time. A page starts from a key position
// (the row's key values and its record number), never from an offset, so a
// page deep in a million rows costs what the first one costs, and rows that
// other workstations add or delete between two reads are neither skipped nor
// shown twice. Every read runs to its end and holds nothing afterwards.

#include "store/engine/database.h"
#include "store/engine/schema.h"

#include <QByteArray>
#include <QStringList>
#include <QVarLengthArray>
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

// A row as a page holds it: its record number and the values of the reader's
// fields() as SQLite stored them, packed one after another in one buffer that
// a grid's usual row fits without an allocation of its own. KeyPages reads
// the values out, converted only when asked.
struct PageRow {
    qint64 recno = 0;
    QVarLengthArray<char, 128> packed;
    QVarLengthArray<quint32, 16> starts; // where each value begins in `packed`
};

class KeyPages {
public:
    // Rows carry `fields` and then the tag's key fields not among them.
    // Throws Error for an unknown tag or field.
    // `condition`, an SQL condition of the store's own with its values bound
    // (`binds`), narrows the rows to those that meet it.
    KeyPages(const TableDef& def, const QString& tag, const QStringList& fields = {},
             const QString& condition = {}, const QVariantList& binds = {});

    const TableDef& def() const { return def_; }
    const TagDef& tag() const { return tag_; }
    const QStringList& fields() const { return fields_; }
    const QString& condition() const { return condition_; }

    // Pages in tag order; `before` and `last` also come back in tag order.
    QList<PageRow> first(const Database& db, int n) const;
    QList<PageRow> last(const Database& db, int n) const;
    QList<PageRow> after(const Database& db, const KeyPosition& p, int n) const;
    QList<PageRow> before(const Database& db, const KeyPosition& p, int n) const;
    QList<PageRow> from(const Database& db, const KeyPosition& p, int n) const; // at or after

    // The first visible row whose first key field is at or after `prefix` in
    // byte order; `matches` tells whether that field starts with the prefix
    // (exactly, cases differ). nullopt when every row sorts before it.
    struct Found {
        PageRow row;
        bool matches = false;
    };
    std::optional<Found> atPrefix(const Database& db, const QString& prefix) const;

    // A visible row by record number.
    std::optional<PageRow> row(const Database& db, qint64 recno) const;
    // Visible rows in all; a full pass over the tag, so only where a screen shows it.
    qint64 count(const Database& db) const;

    KeyPosition positionOf(const PageRow& row) const;
    // The position of fields() entry `field`; -1 when not read.
    int indexOf(const QString& field) const;
    // A value in its stored form, and in its program form (see store/engine/tables.h).
    QVariant stored(const PageRow& row, int index) const;
    QVariant value(const PageRow& row, int index) const;
    // True when both rows hold the same stored value there.
    static bool same(const PageRow& a, const PageRow& b, int index);
    // The whole row in program form, by field name.
    Row toRow(const PageRow& row) const;

private:
    QList<PageRow> read(const Database& db, const QString& sql, const QVariantList& binds) const;
    QString pageSql(const char* compare, bool descending) const;

    TableDef def_;
    TagDef tag_;
    QString condition_;
    QVariantList conditionBinds_;
    QStringList fields_;      // what rows carry: the fields asked for, then missing keys
    QList<FieldDef> defs_;    // their definitions, in the same order
    QList<FieldDef> keyDefs_; // the tag's key fields
    QList<int> keyIndex_;     // where they are in fields_
    QString select_;          // SELECT ... FROM ... WHERE visible, while texts are built
    QString afterSql_, beforeSql_, fromSql_, firstSql_, lastSql_, prefixSql_, rowSql_, countSql_;
    QString serverCountSql_;
};

} // namespace store
