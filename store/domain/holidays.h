#pragma once
// The holiday table POPHOL: look-ups through its tag, and marking and clearing
// holidays. A row with the empty date is a free slot that the next holiday
// takes over, so the table does not grow as days are marked and cleared.

#include "store/engine/database.h"

#include <QDate>
#include <QList>

namespace store {

// True when POPHOL holds a visible row with that date. A row with the empty
// date is a free slot, never a holiday, so a null date is never a holiday.
bool isHoliday(const Database& db, const QDate& date);

// The holidays from `first` to `last` inclusive, in date order, each once.
QList<QDate> holidaysBetween(const Database& db, const QDate& first, const QDate& last);

// Marks the day as a holiday in the first free slot in tag order, or in a new
// row when there is none. Returns false, changing nothing, when the day is
// already a holiday (or the date is empty). The look-up and the write are one
// immediate transaction, so two workstations marking one day make one row.
bool setHoliday(Database& db, const QDate& date);
// Empties the date of every row holding the day, turning them into free slots
// (rows are never deleted here). Returns false when the day was no holiday.
bool clearHoliday(Database& db, const QDate& date);

} // namespace store
