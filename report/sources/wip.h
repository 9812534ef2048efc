#pragma once
// The work-in-progress layouts: TIMESHEET, ALLWIP, SUMMWIP and CLNTWIP print
// time entries in one row shape.

#include "report/sources/request.h"
#include "store/domain/timerec.h"

#include <QHash>

namespace report::sources {

// Fields: CODE, REFDATE, WEEK (the Monday of the date), CLIENT, CLIENTNAME,
// WORKER, ACTTYPE, COMMENT (the first line of the decoded comment), REFTIME
// (minutes), CHGRATE, CHGTOTAL. `clientNames` maps client codes as stored to
// their names.
Data wipRows(const QList<store::TimeEntry>& entries, const QHash<QString, QString>& clientNames = {});

// The first line of a stored comment, decoded.
QString firstCommentLine(const QString& stored);

// "All activities" or "Activity LEGAL only", for the layouts' heading.
QString activitySelection(const QString& activity);

// ALLWIP: the data set's time entries in code order, of the request's activity
// or all. Values: acttype, selection.
Data allWip(const store::Database& db, const Request& r);
// SUMMWIP: the same in client order.
Data summWip(const store::Database& db, const Request& r);
// CLNTWIP: the opener's snapshot TMPWIP of one client's or one employee's
// entries, of the request's activity or all. Values: acttype, selection;
// client view: client, chgtotal, hrstotal; employee view: worker, chgtotal.
Data clientWip(const store::Database& db, const Request& r);
// TIMESHEET: the week list TMPWIP of one employee. Values: worker, begweek,
// endweek, hrstotal, workername, weeklimit.
Data timesheet(const store::Database& db, const Request& r);

} // namespace report::sources
