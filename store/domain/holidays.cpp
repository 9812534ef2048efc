#include "store/domain/holidays.h"

#include "store/engine/dialect.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

namespace store {

namespace {

const QString kTable = QStringLiteral("POPHOL");
const QString kTag = QStringLiteral("POPHOL");
const QString kDate = QStringLiteral("HDATE");

} // namespace

bool isHoliday(const Database& db, const QDate& date) {
    if (!date.isValid())
        return false;
    const Table t(const_cast<Database&>(db), dataSetTable(kTable));
    return t.seek(kTag, {date}).has_value();
}

QList<QDate> holidaysBetween(const Database& db, const QDate& first, const QDate& last) {
    if (!first.isValid() || !last.isValid() || last < first)
        return {};
    const FieldDef& field = *dataSetTable(kTable).field(kDate);
    // Stored dates are ISO texts, so the range is a text range; the empty
    // date of a free slot sorts before every real one.
    const QList<Row> rows = db.select(
        QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 = 0 AND %1 BETWEEN ? AND ? ORDER BY %1")
            .arg(dialect::quote(kDate), dialect::quote(kTable), dialect::quote(kDeletedColumn)),
        {toStorage(field, first), toStorage(field, last)});
    QList<QDate> out;
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.append(fromStorage(field, r[kDate]).toDate());
    return out;
}

bool setHoliday(Database& db, const QDate& date) {
    if (!date.isValid())
        return false;
    bool changed = false;
    db.immediate([&] {
        Table t(db, dataSetTable(kTable));
        if (t.seek(kTag, {date}))
            return;
        if (const auto slot = t.seek(kTag, {QDate()}))
            t.replace(slot->recno, {{kDate, date}});
        else
            t.append({{kDate, date}});
        changed = true;
    });
    return changed;
}

bool clearHoliday(Database& db, const QDate& date) {
    if (!date.isValid())
        return false;
    bool changed = false;
    db.immediate([&] {
        Table t(db, dataSetTable(kTable));
        // Every row: a day held twice (rows taken from older data) would
        // otherwise stay a holiday after being cleared.
        for (const Row& r : t.matching(kTag, {date})) {
            t.replace(r.recno, {{kDate, QDate()}});
            changed = true;
        }
    });
    return changed;
}

} // namespace store
