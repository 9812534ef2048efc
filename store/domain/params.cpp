/*
 * Reads and writes the rows of POPPM by designator and code, and reads a client's description from
 * POPCLNT. The POPPM getters go through find and turn a missing row into blanks or false, while
 * the setters share write, which changes the row or appends it inside one immediate block. Both
 * updateStpm calls end in setDescByRef.
 */
#include "store/domain/params.h"

#include "store/datasets/dataset.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

namespace store {

namespace {

const QString kParams = QStringLiteral("POPPM");

std::optional<Row> find(const Database& db, const QString& designator, const QString& code) {
    // Only reading calls are made here.
    const Table t(const_cast<Database&>(db), dataSetTable(kParams));
    return t.seek(kParams, {designator, code});
}

// Check then write as one step, so that two workstations writing the same
// missing key at once end with one row.
void write(Database& db, const QString& designator, const QString& code, const Values& values) {
    db.immediate([&] {
        Table t(db, dataSetTable(kParams));
        if (const auto row = t.seek(kParams, {designator, code})) {
            t.replace(row->recno, values);
            return;
        }
        // A new row needs its key as well as the value; an existing one, found by that key, is
        // given only the changed field.
        Values v = values;
        v.insert(QStringLiteral("DESIGNATOR"), designator);
        v.insert(QStringLiteral("CODE"), code);
        t.append(v);
    });
}

} // namespace

QString getDescByRef(const Database& db, const QString& designator, const QString& code) {
    const auto row = find(db, designator, code);
    return row ? row->text(QStringLiteral("DESCRIP")) : QString(kDescripWidth, QLatin1Char(' '));
}

bool getFlagByRef(const Database& db, const QString& designator, const QString& code) {
    const auto row = find(db, designator, code);
    // The test of row comes first, as reading row->values on a missing row would dereference an
    // empty optional.
    return row && row->values.value(QStringLiteral("FLAG")).toBool();
}

QString setDescByRef(Database& db, const QString& designator, const QString& code,
                     const QString& description) {
    // leftJustified pads but does not cut, so left goes first: 35 characters become the first 30,
    // and 3 gain 27 blanks.
    const QString stored =
        description.left(kDescripWidth).leftJustified(kDescripWidth, QLatin1Char(' '));
    write(db, designator, code, {{QStringLiteral("DESCRIP"), stored}});
    return stored;
}

bool setFlagByRef(Database& db, const QString& designator, const QString& code, bool flag) {
    write(db, designator, code, {{QStringLiteral("FLAG"), flag}});
    return true;
}

bool updateStpm(Database& db, const QString& version) {
    setDescByRef(db, QStringLiteral("0"), QStringLiteral("-1"), version);
    return true;
}

bool updateStpm(const QString& dataFolder, const QString& version) {
    Database db = openDataSet(DataSetLocation::resolve(dataFolder));
    // Hands the opened data set to the overload above, so both forms write the same row.
    return updateStpm(db, version);
}

QString getDescByCode(const Database& db, const QString& clientCode) {
    const TableDef& def = dataSetTable(QStringLiteral("POPCLNT"));
    const Table t(const_cast<Database&>(db), def);
    const auto row = t.seek(QStringLiteral("POPCLNT"), {clientCode});
    return row ? row->text(QStringLiteral("DESC")) : QString(30, QLatin1Char(' '));
}

} // namespace store
