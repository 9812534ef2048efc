#pragma once
// The reference lists: employees (POPEMP), clients (POPCLNT) and activity
// types (POPACT). Plain values in and out. Every check-then-write step is one
// immediate transaction, so workstations sharing a data set never create two
// records with one code and never delete a record that gained time entries or
// invoices meanwhile. The lists' edits in place go through their grid model
// (store/grid/gridmodel.h), which checks the row shown in the same way.

#include "shell/core/money.h"
#include "store/engine/database.h"
#include "store/engine/snapshot.h"

#include <QString>
#include <optional>

namespace store {

inline constexpr int kPersonCodeWidth = 8; // employee and client codes
inline constexpr int kActivityCodeWidth = 5;
inline constexpr int kReferenceNameWidth = 30; // names and descriptions

// Character fields come back blank-filled to their width.
struct Employee {
    qint64 recno = 0;
    QString code;
    QString name;
    shell::Money rate; // per hour
};

struct Client {
    qint64 recno = 0;
    QString code;
    QString name;
    bool stopped = false;
};

struct Activity {
    qint64 recno = 0;
    QString code;
    QString description;
    bool chargeable = false;
};

// A row as a list reads it (program form, see store/engine/tables.h).
Employee employeeOf(const Row& r);
Client clientOf(const Row& r);
Activity activityOf(const Row& r);

// A visible row by record number, by whole code, or the first in code order.
std::optional<Employee> employeeAt(const Database& db, qint64 recno);
std::optional<Employee> findEmployee(const Database& db, const QString& code);
std::optional<Employee> firstEmployee(const Database& db);
std::optional<Client> clientAt(const Database& db, qint64 recno);
std::optional<Client> findClient(const Database& db, const QString& code);
std::optional<Client> firstClient(const Database& db);
std::optional<Activity> activityAt(const Database& db, qint64 recno);
std::optional<Activity> findActivity(const Database& db, const QString& code);

// Adding: the code is compared whole (blank-filled to its width) with every
// visible record, and appended only when none has it. The other fields of a
// new record are blank (flags false, a client not stopped).
enum class CodeOutcome { Added, AlreadyExists };
struct AddResult {
    CodeOutcome outcome = CodeOutcome::Added;
    qint64 recno = 0; // the new record; 0 when refused
};
AddResult addEmployee(Database& db, const QString& code, const QString& name, shell::Money rate);
AddResult addClient(Database& db, const QString& code, const QString& name);
AddResult addActivity(Database& db, const QString& code, const QString& description,
                      bool chargeable);

// The delete rules, looked up in their order: an employee is held back by an
// invoice line, then by a time entry; a client by an invoice line, a time
// entry, then an invoice header. Deleted rows hold nothing back.
enum class DeleteRefusal { None, InvoiceLines, WorkInProgress, InvoiceHeaders };
DeleteRefusal employeeDeleteRefusal(const Database& db, const QString& code);
DeleteRefusal clientDeleteRefusal(const Database& db, const QString& code);

// Deleting the row shown: one immediate transaction that looks the rules up
// again (the user's answer may have taken a while), so the record goes only
// when nothing refers to it at that moment.
enum class DeleteOutcome { Deleted, Refused, Gone };
struct DeleteResult {
    DeleteOutcome outcome = DeleteOutcome::Deleted;
    DeleteRefusal refusal = DeleteRefusal::None; // why, when refused
};
DeleteResult deleteEmployee(Database& db, const Employee& shown);
DeleteResult deleteClient(Database& db, const Client& shown);
// Activity types are deleted whatever uses them.
DeleteResult deleteActivity(Database& db, const Activity& shown);

// The history snapshots of the lists: an employee's or a client's time entries
// as TMPWIP (total: their charges), a client's invoice headers as TMPINV
// (total: their actual charges).
Snapshot employeeWipSnapshot(const Database& db, const QString& tempdir, const QString& code);
Snapshot clientWipSnapshot(const Database& db, const QString& tempdir, const QString& code);
Snapshot clientInvoiceSnapshot(const Database& db, const QString& tempdir, const QString& code);

} // namespace store
