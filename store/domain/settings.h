#pragma once
// The settings a data set keeps as parameter rows of POPPM (store/domain/params.h),
// read and written in their program form, so that screens name a setting
// rather than its designator and code. The project-details screen saves its
// settings with the title through store::saveProjectSettings.

#include "shell/core/dateorder.h"
#include "store/engine/database.h"

#include <QString>

namespace store {

struct DataSetSettings {
    // "0","-2": the non-working weekdays as stored, blank-filled ("SUN,SAT,",
    // "NONE"); blank when never saved, which calendar::resolveInhibitDays
    // replaces by the default of the screen.
    QString nonWorkingDays;
    // "0","BK" flag: warn when no back-up was made for more than seven days.
    bool backupWarning = false;
    // "0","BK" text: the date of the last back-up in the date order in force
    // when it was made, blank-filled; blank when none is recorded.
    QString lastBackup;
    // "0","DT": "US" is month first; anything else, or no row, day first.
    shell::DateOrder dateOrder = shell::DateOrder::DayFirst;
    // "0","MX": the hours one employee may book in a week; 0 when not set.
    qint64 maxHours = 0;
};

// Every setting in one call; missing rows give the values above.
DataSetSettings readSettings(const Database& db);

// Stores the back-up warning flag and leaves the date of the last back-up.
void setBackupWarning(Database& db, bool warn);

// Writes the date of the last back-up (date text in the order in force) into
// the existing "0","BK" row; a data set without that row gets none, so the
// warning stays as the project was set up. False when there is no row.
bool recordLastBackup(Database& db, const QString& dateText);

} // namespace store
