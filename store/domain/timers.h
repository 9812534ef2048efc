#pragma once
// Timers (POPTIMER): who started work on what and when, kept in the data set
// so that a timer outlives the program, a crash or a power cut and can be
// stopped from any workstation. Starting checks and appends, stopping reads
// and removes, each in one immediate transaction: a timer is stopped once,
// however many workstations press Stop at the same moment. Times are kept in
// UTC, so workstations in other zones agree on what has elapsed.

#include "store/engine/database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace store {

struct Timer {
    qint64 recno = 0;
    QString worker; // blank-filled
    QString client;
    QString activity;
    QDateTime started; // UTC
};

// Running timers in start order; only the employee's when one is given.
QList<Timer> runningTimers(const Database& db, const QString& worker = {});

// Starting: refused (nothing stored, the running ones given back) when the
// employee has one running, unless `another` is set. The codes must be on
// file; throws store::Error otherwise.
struct TimerStart {
    bool started = false;
    qint64 recno = 0;
    QList<Timer> running; // the employee's, when refused
};
TimerStart startTimer(Database& db, const QString& worker, const QString& client,
                      const QString& activity, const QDateTime& now, bool another = false);

// Stopping: the timer as it ran and the whole minutes elapsed (half a minute
// up, none below 0); nullopt when it has been stopped already.
struct TimerStop {
    Timer timer;
    qint64 minutes = 0;
};
std::optional<TimerStop> stopTimer(Database& db, qint64 recno, const QDateTime& now);

qint64 elapsedMinutes(const QDateTime& started, const QDateTime& now);

} // namespace store
