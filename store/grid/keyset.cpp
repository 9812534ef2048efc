/*
 * Reads a table in the order of one tag, in pages addressed by key values and record number
 * instead of row offsets. The constructor resolves the fields and builds the SQL texts, which
 * objects share through a cache. The reading methods bind a position and a limit, and read packs
 * each result row into one byte buffer. stored unpacks a field as the database holds it and value
 * converts that to program form. positionOf turns a row into the starting point of the next read;
 * its record number separates rows with equal keys, so none is repeated or skipped.
 */
#include "store/grid/keyset.h"

#include "store/engine/dialect.h"
#include "store/engine/tables.h"

#include <QHash>

#include <cstring>

namespace store {

using dialect::quote;

namespace {

// Opens the condition of each statement, so rows whose deleted column is not 0 are neither listed,
// found by number nor counted.
const QString kVisible = quote(kDeletedColumn) + QStringLiteral(" = 0");

// The suffix goes on each part because SQL applies DESC to a single term. Keys A and B with "
// DESC" and the rowid give A DESC,B DESC,rowid DESC, quoting aside.
QString joined(const QList<FieldDef>& fields, const QString& suffix, bool withRowid) {
    QStringList parts;
    for (const FieldDef& f : fields)
        parts << quote(f.name) + suffix;
    if (withRowid)
        parts << QStringLiteral("rowid") + suffix;
    return parts.join(QLatin1Char(','));
}

// Throws instead of returning null, so the constructor can copy the result without a check.
const FieldDef& fieldOf(const TableDef& def, const QString& name) {
    const FieldDef* f = def.field(name);
    if (!f)
        throw Error(1, QStringLiteral("Table %1 has no field %2").arg(def.name, name));
    return *f;
}

} // namespace

KeyPages::KeyPages(const TableDef& def, const QString& tag, const QStringList& fields,
                   const QString& condition, const QVariantList& binds)
    : def_(def), condition_(condition), conditionBinds_(binds) {
    const TagDef* t = def.tag(tag);
    if (!t)
        throw Error(1, QStringLiteral("Table %1 has no tag %2").arg(def.name, tag));
    tag_ = *t;
    for (const QString& name : fields) {
        defs_.append(fieldOf(def, name));
        // The definition's own spelling is kept, so the exact comparisons in contains and indexOf
        // below do not depend on how the caller wrote the name.
        fields_ << defs_.last().name;
    }
    for (const QString& key : tag_.keys) {
        keyDefs_.append(fieldOf(def, key));
        // Keys that were not asked for are read as well, because positionOf needs their values
        // from the row. They go at the end, so the places of the requested fields do not shift.
        if (!fields_.contains(keyDefs_.last().name)) {
            defs_.append(keyDefs_.last());
            fields_ << keyDefs_.last().name;
        }
        keyIndex_ << int(fields_.indexOf(keyDefs_.last().name));
    }
    // Grids over the same table, tag and fields share their statement texts.
    struct Texts {
        // The insert below fills these by position. They are all of type QString, so a changed
        // order would still compile but mix up the statements.
        QString first, last, after, before, from, prefix, row, count, serverCount;
    };
    static QHash<QString, Texts> built;
    // The condition's text is part of the key but its values are not, since they are bound at each
    // read; grids that differ only in those values share the texts. Field order matters, as
    // results are read by column position.
    const QString key =
        def_.name + u'|' + tag_.name + u'|' + fields_.join(u',') + u'|' + condition_;
    // The parentheses keep an OR inside the condition from bypassing the visible test: without
    // them, visible AND a OR b would let in deleted rows that meet b.
    const QString visible = condition_.isEmpty()
                                ? QString(kVisible)
                                : QStringLiteral("%1 AND (%2)").arg(kVisible, condition_);
    auto it = built.constFind(key);
    if (it == built.constEnd()) {
        // The tag's own condition is repeated so that SQLite may use its
        // partial index; the order is the index's, with the record number last.
        select_ = QStringLiteral("SELECT rowid AS _RECNO,%1 FROM %2 WHERE %3")
                      .arg(joined(defs_, QString(), false), quote(def_.name), visible);
        // pageSql starts from select_, so select_ must be set by now. On a cache hit it stays
        // unset, and pageSql is not called.
        const QString order = joined(keyDefs_, QString(), true);
        const QString orderDown = joined(keyDefs_, QStringLiteral(" DESC"), true);
        it =
            built.insert(key, {QStringLiteral("%1 ORDER BY %2 LIMIT ?").arg(select_, order),
                               QStringLiteral("%1 ORDER BY %2 LIMIT ?").arg(select_, orderDown),
                               pageSql(">", false), pageSql("<", true), pageSql(">=", false),
                               QStringLiteral("%1 AND %2 >= ? ORDER BY %3 LIMIT 1")
                                   .arg(select_, quote(keyDefs_.first().name), order),
                               select_ + QStringLiteral(" AND rowid = ?"),
                               QStringLiteral("SELECT count(*) AS N FROM %1 INDEXED BY %2 WHERE %3")
                                   .arg(quote(def_.name), quote(tagIndexName(tag_.name)), visible),
                               // The server's planner picks the partial index itself.
                               QStringLiteral("SELECT count(*) AS N FROM %1 WHERE %2")
                                   .arg(quote(def_.name), visible)});
    }
    firstSql_ = it->first;
    lastSql_ = it->last;
    afterSql_ = it->after;
    beforeSql_ = it->before;
    fromSql_ = it->from;
    prefixSql_ = it->prefix;
    rowSql_ = it->row;
    countSql_ = it->count;
    serverCountSql_ = it->serverCount;
}

// Compares key by key with the record number last, the same order as the sort. For keys A and B it
// gives (A,B,rowid) > (?,?,?) ORDER BY A,B,rowid LIMIT ?, quoting aside. A single arg call
// replaces the markers in one pass, so a percent sign in the condition is not taken for one.
QString KeyPages::pageSql(const char* compare, bool descending) const {
    QStringList marks(keyDefs_.size() + 1, QStringLiteral("?"));
    return QStringLiteral("%1 AND (%2) %3 (%4) ORDER BY %5 LIMIT ?")
        .arg(select_, joined(keyDefs_, QString(), true), QLatin1String(compare),
             marks.join(QLatin1Char(',')),
             joined(keyDefs_, descending ? QStringLiteral(" DESC") : QString(), true));
}

namespace {

// Each packed value is a type byte and its bytes: 8 for numbers, the UTF-8 of
// a text or the bytes of a blob, none for null.
using Type = RawRow::Type;

void pack(const RawRow& raw, int column, PageRow& row) {
    // The offset is noted before the type byte is added, so a value's bytes begin with its type.
    // Packing the integer 7, the text "AB" and a null takes 9, 3 and 1 bytes, with starts 0, 9 and
    // 12.
    row.starts.append(quint32(row.packed.size()));
    const Type type = raw.type(column);
    row.packed.append(char(type));
    const auto append = [&row](const char* p, qsizetype n) { row.packed.append(p, n); };
    switch (type) {
    case Type::Integer: {
        const qint64 v = raw.integer(column);
        append(reinterpret_cast<const char*>(&v), sizeof v);
        break;
    }
    case Type::Real: {
        const double v = raw.real(column);
        append(reinterpret_cast<const char*>(&v), sizeof v);
        break;
    }
    case Type::Text:
    case Type::Blob: {
        int size = 0;
        const char* p = raw.data(column, &size);
        append(p, size);
        break;
    }
    case Type::Null:
        break;
    }
}

// A value ends where the next one starts, or at the end of the buffer for the last. The view
// points into the row's own buffer, so it must not outlive the row or a change to it.
QByteArrayView segment(const PageRow& row, int index) {
    const qsizetype start = row.starts.at(index);
    const qsizetype end =
        index + 1 < row.starts.size() ? qsizetype(row.starts.at(index + 1)) : row.packed.size();
    return QByteArrayView(row.packed.constData() + start, end - start);
}

} // namespace

QList<PageRow> KeyPages::read(const Database& db, const QString& sql,
                              const QVariantList& given) const {
    // The condition's values come first: it stands before the keys in every statement.
    const QVariantList binds = conditionBinds_.isEmpty() ? given : conditionBinds_ + given;
    // A page limit is bound as an int, whereas a record number is a qint64 and a prefix a string,
    // so row and atPrefix reserve nothing. first(db, 201) reserves 201 rows.
    QList<PageRow> rows;
    // Page reads end with their row limit.
    if (!binds.isEmpty() && binds.constLast().typeId() == QMetaType::Int)
        rows.reserve(binds.constLast().toInt());
    db.selectEach(sql, binds, [&](const RawRow& raw) {
        PageRow row;
        // select_ puts the rowid in column 0, so field i of defs_ is result column i + 1 and
        // packed value i.
        row.recno = raw.integer(0);
        for (int c = 1; c < raw.count(); ++c)
            pack(raw, c, row);
        rows.append(std::move(row));
    });
    return rows;
}

QVariant KeyPages::stored(const PageRow& row, int index) const {
    if (index < 0 || index >= row.starts.size())
        return {};
    const QByteArrayView v = segment(row, index);
    // The type byte is present even for a null, so both the cut and the look at byte 0 are within
    // bounds.
    const QByteArrayView bytes = v.sliced(1);
    switch (Type(v.at(0))) {
    case Type::Integer: {
        qint64 n = 0;
        // Copied out because the number may start at an odd offset in the buffer, where reading it
        // through a cast pointer would break alignment rules.
        std::memcpy(&n, bytes.data(), sizeof n);
        return n;
    }
    case Type::Real: {
        double d = 0;
        std::memcpy(&d, bytes.data(), sizeof d);
        return d;
    }
    case Type::Text:
        return QString::fromUtf8(bytes);
    case Type::Blob:
        return bytes.toByteArray();
    case Type::Null:
        return {};
    }
    return {};
}

// Compares type and bytes without conversion, so the integer 1 and the real 1.0 differ, as do a
// null and an empty text. Both rows must come from the same field list.
bool KeyPages::same(const PageRow& a, const PageRow& b, int index) {
    return segment(a, index) == segment(b, index);
}

QList<PageRow> KeyPages::first(const Database& db, int n) const {
    return read(db, firstSql_, {n});
}

QList<PageRow> KeyPages::last(const Database& db, int n) const {
    // The statement sorts downwards so that the limit keeps the rows nearest the end; the reversal
    // restores list order.
    QList<PageRow> rows = read(db, lastSql_, {n});
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// The order must match pageSql: keys in tag order, record number, limit. The limit has to stay
// last and an int, since read sizes its list by it.
static QVariantList positionBinds(const KeyPosition& p, int n) {
    QVariantList binds = p.keys;
    binds << p.recno << n;
    return binds;
}

QList<PageRow> KeyPages::after(const Database& db, const KeyPosition& p, int n) const {
    return read(db, afterSql_, positionBinds(p, n));
}

QList<PageRow> KeyPages::before(const Database& db, const KeyPosition& p, int n) const {
    // Sorting downwards makes the limit keep the rows closest to p. Of records 1 to 9, two before
    // 5 are read as 4, 3 and returned as 3, 4.
    QList<PageRow> rows = read(db, beforeSql_, positionBinds(p, n));
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<PageRow> KeyPages::from(const Database& db, const KeyPosition& p, int n) const {
    return read(db, fromSql_, positionBinds(p, n));
}

// Finds the first row whose first key is not below the prefix, which need not start with it. With
// JONES and SMITH, "K" gives SMITH with matches false, and "SM" gives SMITH with true.
std::optional<KeyPages::Found> KeyPages::atPrefix(const Database& db, const QString& prefix) const {
    QList<PageRow> rows = read(db, prefixSql_, {prefix});
    if (rows.isEmpty())
        return std::nullopt;
    // Worked out before takeFirst empties the list.
    const bool matches = stored(rows.first(), keyIndex_.first()).toString().startsWith(prefix);
    return Found{rows.takeFirst(), matches};
}

// The condition applies here too, so a record that exists but is filtered out gives nullopt.
std::optional<PageRow> KeyPages::row(const Database& db, qint64 recno) const {
    QList<PageRow> rows = read(db, rowSql_, {recno});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

qint64 KeyPages::count(const Database& db) const {
    // Only the condition's values are bound, as the count statements have neither position nor
    // limit.
    return db
        .scalar(db.engine() == dialect::Engine::Server ? serverCountSql_ : countSql_,
                conditionBinds_)
        .toLongLong();
}

KeyPosition KeyPages::positionOf(const PageRow& row) const {
    KeyPosition p;
    // Uses stored and not value, because these keys are bound again and compared with the columns,
    // so they must keep their storage form.
    for (int i : keyIndex_)
        p.keys << stored(row, i);
    p.recno = row.recno;
    return p;
}

// The result is also the place of the field in a PageRow, since fields_, defs_ and the packed
// values run in the same order.
int KeyPages::indexOf(const QString& field) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant KeyPages::value(const PageRow& row, int index) const {
    return fromStorage(defs_.at(index), stored(row, index));
}

// The row carries the tag's keys as well as the requested fields, since defs_ holds both. It
// decodes them all, so value is the cheaper way to a single cell.
Row KeyPages::toRow(const PageRow& row) const {
    Row out;
    out.recno = row.recno;
    for (int i = 0; i < defs_.size(); ++i)
        out.values.insert(defs_.at(i).name, value(row, i));
    return out;
}

} // namespace store
