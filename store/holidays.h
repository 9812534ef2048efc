#pragma once
// Holiday look-up in POPHOL through its tag.

#include "store/database.h"

#include <QDate>

namespace store {

// True when POPHOL holds a visible row with that date. A row with the empty
// date is a free slot, never a holiday, so a null date is never a holiday.
bool isHoliday(const Database& db, const QDate& date);

} // namespace store
