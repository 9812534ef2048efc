#pragma once
// Minutes and hours-and-minutes, weeks and months, the non-working weekday
// rule and the date display format. Small stateless procedures; the holiday
// test needs the data set and lives with the holiday table.

#include "shell/core/dateorder.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace calendar {

// PREV_MONDAY: the Monday on or before the date; an empty date stays empty.
QDate prevMonday(QDate date);
// FIRST_DAY: day 1 of the date's month; an empty date stays empty.
QDate firstDay(QDate date);

// MIN2TIME: hours right-aligned in four characters, ":", two-digit minutes
// ("   7:30"). A negative count shows its sign before the hours of its
// magnitude (-90 -> "  -1:30"); counts from 10,000 hours on (or -1,000 hours)
// widen the text rather than lose digits.
QString min2time(std::int64_t minutes);
// TIME2MIN: numeric value of the text before the first colon x 60 plus the
// numeric value of the text after it (the whole text when there is no colon).
// Decimals count exactly ("1.5:" -> 90); a fraction of a minute is rounded
// half away from zero. Saturates instead of overflowing.
std::int64_t time2min(QStringView text);

// "SUN" .. "SAT"; empty for an empty date.
QString weekdayName(QDate date);
// The date's weekday name occurs in the list (case-sensitive); an empty date
// is never a non-working day.
bool isNonWorkingDay(QDate date, const QString& inhibitdays);

// The default texts used where the list is established.
inline const QString kDefaultDaysMenu = QStringLiteral("SAT,SUN");
inline const QString kDefaultDaysReload = QStringLiteral("SAT,SUN,");

// The list in force: fixdays when not empty (a value beginning with "UKSTD"
// stands for "SAT,SUN,"), else the stored list when not blank, else the default.
QString resolveInhibitDays(const QString& fixdays, const QString& stored,
                           const QString& defaultText);

// "dd/mm/yyyy" or "mm/dd/yyyy"; an empty date gives the empty text.
QString formatDate(QDate date, shell::DateOrder order);
// Reads a typed date in the given order. Day, month and year are separated by
// "/", "." or "-" (blanks around the numbers are allowed); a one- or
// two-digit year means 1960 to 2059, a four-digit year is taken as it is.
// Anything else, including an impossible date, gives an empty (null) date;
// so does an empty or blank mask such as "  /  /    ".
QDate readDate(QStringView text, shell::DateOrder order);

// A date as eight digits year, month, day, as index keys write it; eight
// blanks for an empty date.
QString dateKey(QDate date);

} // namespace calendar
