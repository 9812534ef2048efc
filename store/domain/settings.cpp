/*
 * Turns parameter rows of POPPM into typed settings and writes back the two that belong to
 * back-ups. Both of those live in the one "0","BK" row, as its flag and its text, so each write
 * must leave the other half alone.
 */
#include "store/domain/settings.h"

#include "shell/core/numval.h"
#include "store/domain/params.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

namespace store {

namespace {

const QString kZero = QStringLiteral("0");
const QString kNonWorkingDays = QStringLiteral("-2");
const QString kBackup = QStringLiteral("BK");
const QString kDateStyle = QStringLiteral("DT");
const QString kMaxHours = QStringLiteral("MX");

} // namespace

DataSetSettings readSettings(const Database& db) {
    DataSetSettings s;
    s.nonWorkingDays = getDescByRef(db, kZero, kNonWorkingDays);
    s.backupWarning = getFlagByRef(db, kZero, kBackup);
    s.lastBackup = getDescByRef(db, kZero, kBackup);
    // The stored text is blank-filled, so only its start is compared.
    s.dateOrder = getDescByRef(db, kZero, kDateStyle).startsWith(u"US")
                      ? shell::DateOrder::MonthFirst
                      : shell::DateOrder::DayFirst;
    // Whole hours only: "37.5" gives 37, whereas weeklyLimit takes the same text to 2,250 minutes.
    s.maxHours = shell::numericValue(getDescByRef(db, kZero, kMaxHours)).truncated();
    return s;
}

void setBackupWarning(Database& db, bool warn) {
    setFlagByRef(db, kZero, kBackup, warn);
}

bool recordLastBackup(Database& db, const QString& dateText) {
    bool found = false;
    db.immediate([&] {
        Table t(db, dataSetTable(QStringLiteral("POPPM")));
        if (const auto row = t.seek(QStringLiteral("POPPM"), {kZero, kBackup})) {
            // Cut and then filled, the text has exactly the column's width whatever its length.
            t.replace(row->recno,
                      {{QStringLiteral("DESCRIP"),
                        dateText.left(kDescripWidth).leftJustified(kDescripWidth, u' ')}});
            found = true;
        }
    });
    return found;
}

} // namespace store
