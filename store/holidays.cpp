/*
 * Looks a date up in POPHOL by exact seek, after turning away invalid dates that could match
 * nothing meaningful.
 */
#include "store/holidays.h"

#include "store/schema.h"
#include "store/tables.h"

namespace store {

bool isHoliday(const Database& db, const QDate& date) {
    if (!date.isValid())
        return false;
    const Table t(const_cast<Database&>(db), dataSetTable(QStringLiteral("POPHOL")));
    return t.seek(QStringLiteral("POPHOL"), {date}).has_value();
}

} // namespace store
