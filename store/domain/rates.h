#pragma once
// Agreed rates (POPRATE): a rate per hour for a client, an activity type, an
// employee on a client, a client and activity, or all three, each in force
// from a date until the day before its end date (none: open). The rate of an
// entry is the most specific one in force on the entry's date, the latest
// start among those of one level; the employee's own rate is the last
// resort. Saving a rate changes no entry already saved (store/domain/reprice.h
// does that, explicitly).

#include "shell/core/dateorder.h"
#include "shell/core/money.h"
#include "store/engine/database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace store {

// From the least to the most specific; Employee is the employee's own rate.
enum class RateLevel { Employee, Client, Activity, EmployeeOnClient, ClientActivity, All };

struct Rate {
    qint64 recno = 0;
    QString client;   // blank-filled; blank for a rate of an activity type alone
    QString activity; // blank-filled; blank for every activity
    QString worker;   // blank-filled; blank for every employee
    QDate from;
    QDate until; // the first day it no longer applies; null while open
    shell::Money rate;
};

// The level a rate's codes make; nullopt for a combination that is none (an
// employee alone is the employee's own rate, an employee on an activity is
// not agreed with anyone).
std::optional<RateLevel> levelOf(const QString& client, const QString& activity,
                                 const QString& worker);

// The rate in force and where it came from.
struct RateInForce {
    shell::Money rate;
    RateLevel level = RateLevel::Employee;
    qint64 recno = 0; // the POPRATE row; 0 for the employee's own
    QString client;   // trimmed codes of the row found
    QString activity;
    QString worker;
    QDate from;
};

// The rate of an entry of (client, employee, activity) on `date`: one indexed
// statement over POPRATE and, when none is in force, the employee's rate (0
// when the employee is not on file).
RateInForce rateFor(const Database& db, const QString& client, const QString& worker,
                    const QString& activity, QDate date);
// The agreed rate only: nullopt when none is in force (one statement).
std::optional<RateInForce> agreedRate(const Database& db, const QString& client,
                                      const QString& worker, const QString& activity, QDate date);

// Whether any rate is agreed at all: a batch of saves in one transaction
// asks once instead of looking up each entry.
bool anyAgreedRate(const Database& db);

// "120.00 an hour: agreed with ACME from 01/01/2027"; the employee's own is
// "85.00 an hour: the employee's rate".
QString rateSourceText(const RateInForce& found, shell::DateOrder order);

// Every visible rate in client, activity, employee, start order; only those
// of the codes given (each compared whole when not empty).
struct RateFilter {
    QString client;
    QString activity;
    QString worker;
};
QList<Rate> listRates(const Database& db, const RateFilter& filter = {});
std::optional<Rate> rateAt(const Database& db, qint64 recno);

// Why a rate cannot be saved or changed; empty when it can. Codes must name
// a client, activity type and employee on file, the combination a level, the
// start a date, the end after the start, the rate not negative and within
// its field.
QString checkRate(const Database& db, const Rate& rate);

// Sets a rate: one of the same codes and start is changed, else one added.
// Returns the record. Throws store::Error with checkRate's message.
qint64 setRate(Database& db, const Rate& rate);
// Ends a rate from `until` (the first day it no longer applies). False when
// it has gone; throws store::Error when `until` is not after its start.
bool endRate(Database& db, qint64 recno, QDate until);
// Deletes a rate no entry uses (an entry of its codes dated in its period,
// billed or not). Outcome says which.
enum class RateDelete { Done, Used, Gone };
RateDelete deleteRate(Database& db, qint64 recno);

} // namespace store
