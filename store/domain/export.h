#pragma once
// Reads for exports and reports: the rows of a list in its tag order, handed
// over one at a time as plain values straight from SQLite, so that a million
// time entries pass without a value built per field. Call them inside
// Database::read, so that every list of one export or report comes from one
// picture of the data set.

#include "shell/core/money.h"
#include "store/engine/database.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace store {

// What to take; empty parts take everything. Codes are compared whole, as
// typed (blank-filled to their width); dates include both ends.
struct ExportFilter {
    QString client;
    QString employee;
    QDate from;
    QDate to;
    QString invoice; // an invoice number as typed ("57"); lines only
};

// A time entry or an invoice line. Codes without their trailing blanks; the
// comment decoded, its lines ended by "\n", without a break at the end. The
// texts are UTF-8 and valid only during the call that hands the row over.
struct TimeRow {
    qint64 code = 0;
    QByteArrayView invoice; // lines: the invoice number, without leading blanks
    QByteArrayView client;
    QByteArrayView worker;
    QByteArrayView activity;
    QDate date;
    qint64 minutes = 0;
    shell::Money rate;
    shell::Money total;
    QByteArrayView comments;
};

struct InvoiceRow {
    qint64 number = 0;
    QDate date;
    QByteArrayView client;
    shell::Money calculated;
    shell::Money actual;
    QByteArrayView comments;
};

using EachTime = std::function<void(const TimeRow&)>;
using EachInvoice = std::function<void(const InvoiceRow&)>;

// The work in progress (POPWIP1: code order).
void eachWipEntry(const Database& db, const ExportFilter& filter, const EachTime& each);
// Invoice lines by invoice number, then line code (POPINVD4).
void eachInvoiceLine(const Database& db, const ExportFilter& filter, const EachTime& each);
// Invoice headers in number order (POPINV1); the client and the dates filter.
void eachInvoice(const Database& db, const ExportFilter& filter, const EachInvoice& each);

// The count of the rows those would hand over, for progress.
qint64 countWipEntries(const Database& db, const ExportFilter& filter);

struct InvoiceHeader {
    QString number; // as held: right-aligned in ten characters
    QDate date;
    QString client; // blank-filled
    shell::Money calculated;
    shell::Money actual;
};

// An invoice header by its number as typed ("57", " 57"); nullopt when there
// is none (or the text is no whole number).
std::optional<InvoiceHeader> findInvoiceHeader(const Database& db, const QString& number);
// Invoice numbers are whole numbers right-aligned in ten characters.
QString invoiceKey(const QString& typed);

} // namespace store
