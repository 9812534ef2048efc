/*
 * Builds one tag's SQL texts once, in the constructor, and answers each read by binding values to
 * them. Page rows pass through read(), which turns stored values into program form; positionOf()
 * turns a row's keys back into stored form, and after(), before() and from() bind that position to
 * go on from there.
 */
#include "store/keyset.h"

#include "store/dialect.h"
#include "store/tables.h"

namespace store {

using dialect::quote;

namespace {

const QString kVisible = quote(kDeletedColumn) + QStringLiteral(" = 0");

// With fields A and B, suffix " DESC" and withRowid, this gives quoted A DESC, quoted B DESC,
// rowid DESC.
QString joined(const QList<FieldDef>& fields, const QString& suffix, bool withRowid) {
    QStringList parts;
    for (const FieldDef& f : fields)
        parts << quote(f.name) + suffix;
    if (withRowid)
        parts << QStringLiteral("rowid") + suffix;
    return parts.join(QLatin1Char(','));
}

const FieldDef& fieldOf(const TableDef& def, const QString& name) {
    const FieldDef* f = def.field(name);
    if (!f)
        throw Error(1, QStringLiteral("Table %1 has no field %2").arg(def.name, name));
    return *f;
}

} // namespace

KeyPages::KeyPages(const TableDef& def, const QString& tag, const QStringList& fields) : def_(def) {
    const TagDef* t = def.tag(tag);
    if (!t)
        throw Error(1, QStringLiteral("Table %1 has no tag %2").arg(def.name, tag));
    tag_ = *t;
    for (const QString& name : fields) {
        defs_.append(fieldOf(def, name));
        fields_ << defs_.last().name;
    }
    // Missing keys are added to what rows carry, because positionOf() and atPrefix() read them
    // from the row.
    for (const QString& key : tag_.keys) {
        keyDefs_.append(fieldOf(def, key));
        if (!fields_.contains(keyDefs_.last().name)) {
            defs_.append(keyDefs_.last());
            fields_ << keyDefs_.last().name;
        }
    }
    // The tag's own condition is repeated so that SQLite may use its partial
    // index; the order is the index's, with the record number last.
    select_ = QStringLiteral("SELECT rowid AS _RECNO,%1 FROM %2 WHERE %3")
                  .arg(joined(defs_, QString(), false), quote(def_.name), kVisible);
    const QString order = joined(keyDefs_, QString(), true);
    // The suffix goes on rowid too: were it left ascending, rows with equal keys would not come
    // out in exact reverse.
    const QString orderDown = joined(keyDefs_, QStringLiteral(" DESC"), true);
    firstSql_ = QStringLiteral("%1 ORDER BY %2 LIMIT ?").arg(select_, order);
    lastSql_ = QStringLiteral("%1 ORDER BY %2 LIMIT ?").arg(select_, orderDown);
    afterSql_ = pageSql(">", false);
    beforeSql_ = pageSql("<", true);
    fromSql_ = pageSql(">=", false);
    // Takes the first key field, so the tag must have at least one.
    prefixSql_ = QStringLiteral("%1 AND %2 >= ? ORDER BY %3 LIMIT 1")
                     .arg(select_, quote(keyDefs_.first().name), order);
    rowSql_ = select_ + QStringLiteral(" AND rowid = ?");
    countSql_ = QStringLiteral("SELECT count(*) AS N FROM %1 INDEXED BY %2 WHERE %3")
                    .arg(quote(def_.name), quote(tagIndexName(tag_.name)), kVisible);
}

// Compares the keys and rowid as one row value, left to right, so rowid decides only between equal
// keys. One key field gives "(key,rowid) > (?,?)".
QString KeyPages::pageSql(const char* compare, bool descending) const {
    QStringList marks(keyDefs_.size() + 1, QStringLiteral("?"));
    return QStringLiteral("%1 AND (%2) %3 (%4) ORDER BY %5 LIMIT ?")
        .arg(select_, joined(keyDefs_, QString(), true), QLatin1String(compare),
             marks.join(QLatin1Char(',')),
             joined(keyDefs_, descending ? QStringLiteral(" DESC") : QString(), true));
}

QList<Row> KeyPages::read(const Database& db, const QString& sql, const QVariantList& binds) const {
    QList<Row> rows = db.select(sql, binds);
    for (Row& r : rows)
        for (const FieldDef& f : defs_) {
            auto it = r.values.find(f.name);
            if (it != r.values.end())
                *it = fromStorage(f, *it);
        }
    return rows;
}

QList<Row> KeyPages::first(const Database& db, int n) const {
    return read(db, firstSql_, {n});
}

QList<Row> KeyPages::last(const Database& db, int n) const {
    // Read from the end backwards, since LIMIT keeps the first rows it meets, then turned round.
    QList<Row> rows = read(db, lastSql_, {n});
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// The order must match the marks in pageSql(): keys, record number, limit. Keys B with record 7
// and n 20 bind as B, 7, 20.
static QVariantList positionBinds(const KeyPosition& p, int n) {
    QVariantList binds = p.keys;
    binds << p.recno << n;
    return binds;
}

QList<Row> KeyPages::after(const Database& db, const KeyPosition& p, int n) const {
    return read(db, afterSql_, positionBinds(p, n));
}

QList<Row> KeyPages::before(const Database& db, const KeyPosition& p, int n) const {
    // The descending read picks the rows nearest to p: before row 7 of 9, n = 3 reads 6, 5, 4 and
    // returns 4, 5, 6.
    QList<Row> rows = read(db, beforeSql_, positionBinds(p, n));
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<Row> KeyPages::from(const Database& db, const KeyPosition& p, int n) const {
    return read(db, fromSql_, positionBinds(p, n));
}

std::optional<KeyPages::Found> KeyPages::atPrefix(const Database& db, const QString& prefix) const {
    QList<Row> rows = read(db, prefixSql_, {prefix});
    if (rows.isEmpty())
        return std::nullopt;
    const FieldDef& key = keyDefs_.first();
    // read() has already converted the key, so it is put back into stored form, the form the query
    // compared. For "SM", a first row "SMITH" matches; "SNOW" is returned with matches false.
    const QString stored = toStorage(key, rows.first()[key.name]).toString();
    return Found{rows.takeFirst(), stored.startsWith(prefix)};
}

std::optional<Row> KeyPages::row(const Database& db, qint64 recno) const {
    QList<Row> rows = read(db, rowSql_, {recno});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

qint64 KeyPages::count(const Database& db) const {
    // Skips read(), as N is not a table field. INDEXED BY makes SQLite fail rather than scan
    // another way if the tag's index cannot be used.
    const QList<Row> rows = db.select(countSql_);
    return rows.isEmpty() ? 0 : rows.first()[QStringLiteral("N")].toLongLong();
}

KeyPosition KeyPages::positionOf(const Row& row) const {
    KeyPosition p;
    for (const FieldDef& f : keyDefs_)
        p.keys << toStorage(f, row[f.name]);
    p.recno = row.recno;
    return p;
}

} // namespace store
