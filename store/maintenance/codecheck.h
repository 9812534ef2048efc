#pragma once
// Codes held twice: two live clients, employees, activity types or invoices
// of one code, or two time entries of one code across the work in progress
// and the invoice lines (one code space). Codes are compared without their
// blanks, so "1001      " and "      1001" are one code. Deleted rows are
// not counted, as the code lookups do not count them.

#include "store/engine/database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace store {

struct CodeHolder {
    QString table;
    qint64 recno = 0;
};

struct DuplicateCode {
    QStringList tables;        // the code space: one table, or POPWIP and POPINVD
    QString code;              // without blanks
    QList<CodeHolder> holders; // in table and record order, two or more
};

// Every code held by more than one live row, in table and code order.
QList<DuplicateCode> duplicateCodes(const Database& db);

// duplicateCodes as findings, one line each: "POPCLNT: the code KESTRE01 is
// held by records 3 and 17".
QStringList duplicateCodeFindings(const Database& db);

} // namespace store
