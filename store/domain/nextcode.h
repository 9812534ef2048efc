#pragma once
// The next time-entry code: one above the highest code of POPWIP and POPINVD
// (time entries and invoice lines share one code space), deleted rows not
// counted, written right-aligned in ten characters. Call it inside the
// immediate transaction that appends the entry, so that two workstations
// saving at once never get the same code.

#include "store/engine/database.h"

#include <QString>

namespace store {

inline constexpr int kCodeWidth = 10;

// The highest code of the visible rows of the table (by its tag TABLE + "1"),
// read as a number; 0 when the table has none.
qint64 highestCode(const Database& db, const QString& table);
// "         1" for an empty data set.
QString nextTimeEntryCode(const Database& db);
// The same in parts, for a statement that reads more beside it: both
// tables' highest codes as result columns WIP and INVD, and the next code
// from a row that holds them.
QString highestCodesColumns();
QString nextTimeEntryCode(const Row& highest);
// A whole number as a code: right-aligned in ten characters.
QString codeText(qint64 number);

} // namespace store
