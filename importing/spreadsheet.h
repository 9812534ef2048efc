#pragma once
// A list brought in from a spreadsheet: clients, employees, activity types or
// time entries, one row each, the first row naming the columns (the headings
// the export writes, or a synonym such as "Name" for the description).
//
// Clients come with the details Client Details keeps (contact, telephone,
// address, postcode, town, country, e-mail, VAT identifier, buyer reference,
// payment terms, VAT treatment, exemption reason), checked as it checks them;
// employees with their telephone, address and postcode. A column that names
// none of the list's is refused unless the user leaves it out.
//
// Every row is checked as the add screens check what is typed (codes of
// their field's form and not on file, rates as the rate field takes them,
// dates in the data set's order or ISO, hours as hh:mm or decimal hours, the
// client, employee and activity of a time entry on file) and added through
// the store procedures the screens use, in one immediate transaction: time
// entries get the next codes, and keep the rate a "Charge Rate" column gives
// (the rate they were recorded at) with a "Total Charge" checked against it;
// without them they are charged as on saving. Entries of stopped clients come
// in too; times up to 999:55 and dates from 1900 to 2099. Nothing is
// added unless every row passes; a dry run checks every row the same way and
// adds nothing.

#include "importing/sheets.h"
#include "store/engine/database.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace importing {

enum class ListKind { Clients, Employees, Activities, Wip };

// "clients", "employees", "activities" or "wip".
std::optional<ListKind> listKindNamed(const QString& name);
QString listKindName(ListKind kind);

struct RowRefusal {
    qint64 row = 0; // the spreadsheet's row number (the headings are row 1)
    QString why;
};

struct SheetJob {
    ListKind kind = ListKind::Clients;
    QString file;
    bool dryRun = false;
    // Columns the list has no field for that the user chose to leave out;
    // any other such column refuses the file (SheetError::unknownColumns).
    QStringList ignore;
    TextEncoding encoding = TextEncoding::Utf8; // of a CSV file
    // Rows done so far; returning false stops the import (nothing is added).
    std::function<bool(qint64 rows)> progress;
};

inline constexpr int kListedRefusals = 1000;

struct SheetResult {
    qint64 rows = 0;  // rows read, the headings not counted
    qint64 added = 0; // rows added (0 when refused, stopped, or in a dry run)
    // The first kListedRefusals refused rows; refusedRows counts them all,
    // so that a file of millions of bad rows is not held as millions of lines.
    QList<RowRefusal> refused;
    qint64 refusedRows = 0;
    bool stopped = false;
};

// Throws SheetError when the file cannot be read or its headings do not name
// the columns the list needs (nothing is added then either).
SheetResult importSheet(store::Database& db, const SheetJob& job);

} // namespace importing
