#pragma once
// Time entries (POPWIP): saving one, the week of an employee, deleting one
// from the register, its comment, and the rows the work-in-progress reports
// print. Plain values in and out; character fields come back blank-filled.
//
// A save finds the next code and the record to take over and writes the entry
// in one immediate transaction, so two workstations saving at the same moment
// never get one code or one record.

#include "shell/core/money.h"
#include "store/engine/database.h"
#include "store/engine/snapshot.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace store {

inline constexpr int kTimeEntryActivityWidth = 5;
// The invoice number of an entry deleted from the register.
inline const QString kDeletedInvoice = QStringLiteral("DELETED");

struct TimeEntry {
    qint64 recno = 0;
    QString code; // right-aligned in ten characters
    QString client;
    QString worker;
    QString activity;
    QDate date;
    qint64 minutes = 0;
    shell::Money rate;   // per hour, as store/domain/rates.h found it when saved
    shell::Money charge; // rate x minutes / 60 for a chargeable activity
    QString comments;    // as stored: in the comment encoding
    QString invoice;     // blank while unbilled
};

// What a save is given: the comment as typed (the save encodes it).
struct NewTimeEntry {
    QDate date;
    QString client;
    QString worker;
    QString activity;
    qint64 minutes = 0;
    QString comments;
};

struct SavedTimeEntry {
    qint64 recno = 0;
    QString code;
    bool tookOver = false; // a free record was filled instead of appending one
    shell::Money rate;
    shell::Money charge;
};

// Two indexes that are no tags of the structure: deleted records are in no
// tag, so without one the free record would be looked for by reading the whole
// table; and an employee's week is found by date rather than by reading every
// entry of the employee. A pack drops them; time entry makes them again when
// it opens and at each save (a no-op once they exist).
void prepareTimeEntry(Database& db);

// The save: the next code (store/domain/nextcode.h); the record to write, which is
// the last record in invoice number then code order when it is a deleted one
// with an invoice number (a register-deleted entry with the highest code, else
// the billed entry with the highest invoice number), else a new one; the rate
// in force on the entry's date (store/domain/rates.h: an agreed one, else the
// employee's, 0 when not on file) and the charge (0 unless the activity
// is on file and chargeable). A record taken over is filled exactly as a new
// one. `rate`, when given, is charged instead of the employee's (an entry
// brought in with the rate it was recorded at).
SavedTimeEntry saveTimeEntry(Database& db, const NewTimeEntry& entry,
                             std::optional<shell::Money> rate = std::nullopt);
// Several saves in one immediate transaction, each as saveTimeEntry makes
// it, in the order given: what cannot change between them (the indexes, an
// employee's rate, whether an activity is chargeable) is read once, the codes
// follow one another from the highest, and the free record is looked for
// again only after one has been taken over. `rates`, where given, holds each
// entry's as saveTimeEntry's `rate` (missing or empty: the employee's).
QList<SavedTimeEntry> saveTimeEntries(Database& db, const QList<NewTimeEntry>& entries,
                                      const QList<std::optional<shell::Money>>& rates = {});

// A visible entry by record number.
std::optional<TimeEntry> timeEntryAt(const Database& db, qint64 recno);

// The week of an employee: Monday to Sunday around `date`.
struct Week {
    QDate monday;
    QDate sunday;
    QString worker;           // the code as found on file; blank when not on file
    QString workerName;       // without trailing blanks; empty when not on file
    QList<TimeEntry> entries; // the employee's unbilled entries of the week, in code order
    qint64 minutes = 0;       // their total
};
// The entries are those of the code as typed, on file or not; an empty date
// gives an empty week.
Week employeeWeek(const Database& db, const QString& worker, const QDate& date);
// The week already holds an entry for that client (codes compared whole).
bool bookedClient(const Week& week, const QString& client);

// The weekly limit in minutes: the "0","MX" parameter read as hours (decimals
// count); 0 when not set. `text` is the parameter without blanks around it.
struct WeeklyLimit {
    qint64 minutes = 0;
    QString text;
};
WeeklyLimit weeklyLimit(const Database& db);
// Adding `minutes` to the week asks the weekly question: over the limit, or
// whenever no limit is set.
bool overWeeklyLimit(const WeeklyLimit& limit, qint64 weekMinutes, qint64 minutes);

// Deleting an entry from the register: its invoice number becomes "DELETED"
// and the record a free slot. Gone when another workstation removed it (or
// reused its record) meanwhile.
enum class EntryOutcome { Done, Gone };
EntryOutcome deleteTimeEntry(Database& db, qint64 recno, const QString& code);
// Stores the comment as typed, encoded, in one short write.
EntryOutcome setTimeEntryComment(Database& db, qint64 recno, const QString& code,
                                 const QString& comment);

// Every unbilled entry for the reports: in code order, or in client then code
// order; only those of `activity` when it is not empty.
enum class WipOrder { Code, Client };
QList<TimeEntry> wipEntries(const Database& db, WipOrder order, const QString& activity = {});

// The pick lists of time entry, code and name in code order: clients that are
// not stopped, every employee, every activity type.
using Choices = QList<std::pair<QString, QString>>;
Choices clientChoices(const Database& db);
Choices employeeChoices(const Database& db);
Choices activityChoices(const Database& db);

// Client code (as stored) to name, for the reports' client lines.
QHash<QString, QString> clientNames(const Database& db);

// The week list of time entry: TMPWIP made empty with the structure of POPWIP,
// and filled again with the week's entries each time the week is worked out.
Snapshot emptyWeekList(const Database& db, const QString& tempdir);
// Filling makes the list first when it is missing.
void fillWeekList(const Database& db, const QString& tempdir, const QList<TimeEntry>& entries);
// The rows of a TMPWIP snapshot in code order, only those of `activity` when
// it is not empty.
QList<TimeEntry> snapshotEntries(const QString& tempdir, const QString& activity = {});

} // namespace store
