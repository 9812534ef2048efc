#pragma once
// The rows the work-in-progress layouts print, made from time entries: one
// row shape for TIMESHEET, ALLWIP, SUMMWIP and CLNTWIP.

#include "report/data.h"
#include "shell/context.h"
#include "store/timerec.h"

#include <QHash>

namespace timerec {

// Fields: CODE, REFDATE, WEEK (the Monday of the date), CLIENT, CLIENTNAME,
// WORKER, ACTTYPE, COMMENT (the first line of the decoded comment), REFTIME
// (minutes), CHGRATE, CHGTOTAL. `clientNames` maps client codes as stored to
// their names.
report::Data wipReportData(const QList<store::TimeEntry>& entries,
                           const QHash<QString, QString>& clientNames = {});

// Runs the layout over the entries with the project row of the data set, the
// date order in force and the values given, and returns once the preview is
// closed.
void runWipReport(shell::Context& ctx, const store::Database& db, const QString& layout,
                  const QList<store::TimeEntry>& entries, QMap<QString, report::Value> values);

// The first line of a stored comment, decoded.
QString firstCommentLine(const QString& stored);

// "All activities" or "Activity LEGAL only", for the layouts' heading.
QString activitySelection(const QString& activity);

} // namespace timerec
