#pragma once
// What a report's rows and values are made from: the choices its screen has
// fixed when it runs the report, as plain values. A screen fills it from what
// it shows, over the run's settings (ofRun), never from the hand-over globals,
// which a nested screen may have changed since; quillon-admin fills it from its
// options after doing what the screen's opener does (see table.h).

#include "report/layout/data.h"
#include "shell/core/dateorder.h"
#include "shell/core/money.h"
#include "store/engine/database.h"

#include <QDate>
#include <QString>

namespace shell {
struct Globals;
}

namespace report::sources {

// Which view's CLNTWIP report: the client's or the employee's.
enum class WipOf { Client, Employee };

struct Request {
    QString tempdir;  // where the opener's snapshot lies (TMPWIP, TMPINVD)
    QString project;  // the current project's number; empty: the data set's own
    shell::DateOrder dateOrder = shell::DateOrder::DayFirst;
    QString worker;
    QString client;
    QString invoice;
    QString acttype;  // the activity in force (a value the layouts may print)
    QString activity; // the rows' activity filter; empty: every activity
    WipOf of = WipOf::Client;
    shell::Money chgtotal;
    qint64 hrstotal = 0;
    QDate begweek;
    QDate endweek;
    QString workerName; // TIMESHEET: the employee's name as the screen shows it
    QDate today;        // AGEDDEBT, REMINDER: the day amounts are aged to
};

// A request with the run's settings alone: the temporary folder, the current
// project and the date order.
Request ofRun(const shell::Globals& g);

// The project row of the request's project, or of the data set's first
// project when none is named.
Project projectRow(const store::Database& db, const Request& r);

} // namespace report::sources
