#pragma once
// The parameter table POPPM: one row per designator + code, found through the
// tag POPPM. A missing row reads as 30 blanks and false. Screens reach the
// settings kept here by name through store/domain/settings.h.
//
// Each call runs its statements to completion and leaves nothing open or
// positioned, so a caller's own reads of the table are never disturbed.

#include "store/engine/database.h"

#include <QString>

namespace store {

inline constexpr int kDescripWidth = 30;

// POPPM.DESCRIP of the row, blank-filled to 30; 30 blanks when missing.
QString getDescByRef(const Database& db, const QString& designator, const QString& code);
// POPPM.FLAG of the row; false when missing.
bool getFlagByRef(const Database& db, const QString& designator, const QString& code);
// Stores the description (cut or blank-filled to 30), creating the row when
// missing, as one step across workstations; returns the text as stored.
QString setDescByRef(Database& db, const QString& designator, const QString& code,
                     const QString& description);
// Stores the flag, creating the row when missing; returns true.
bool setFlagByRef(Database& db, const QString& designator, const QString& code, bool flag);

// Stores the structure version in the row "0","-1", creating it when missing.
bool updateStpm(Database& db, const QString& version);
// The same on the data set in `dataFolder`, opened and closed for the call.
bool updateStpm(const QString& dataFolder, const QString& version);

// POPCLNT.DESC of the visible client with that code; 30 blanks when none.
QString getDescByCode(const Database& db, const QString& clientCode);

} // namespace store
