#pragma once
// The log-on table DOCLOGGED that other programs may keep in a data set
// (fields USERNAME, LOGDATE, LOGTIME, all text). This program never creates
// it; on quitting it blanks this workstation's log-on date and time.

#include "store/engine/database.h"

#include <QString>

namespace store {

// This workstation's network identification: the machine name, " # " and the
// user name (USER, else USERNAME), all in upper case, e.g. "OFFICE-PC # ANNE".
QString networkIdentification();

// When the table exists, blanks LOGDATE and LOGTIME of the first visible row
// (record order) whose USERNAME begins with `identification`. Returns true
// when a row was changed; a missing table or no matching row changes nothing.
bool blankLogOn(Database& db, const QString& identification);

} // namespace store
