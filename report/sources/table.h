#pragma once
// Every report layout a data set's data is printed with, its producer, and
// what quillon-admin asks for it. The screens call the producers directly
// (wip.h, invoices.h); quillon-admin reads its options, usage and help from
// here, and `prepare` does for it what the layout's screen and its opener do
// before the report runs.

#include "report/sources/request.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace report::sources {

// A choice on the command line: "--client" and what its value is ("CODE").
struct Option {
    QString name;
    QString value;
};
// Every option a layout may take, in the order the help gives them.
const QList<Option>& options();

// The choices given, read as the options' kinds (codes upper case).
struct Choices {
    QString client;
    QString employee;
    QString activity;
    QString invoice;
    QDate week;
    QString vat; // how an invoice raised before its VAT was recorded is read
    bool has(const QString& option) const;
};

// A choice that cannot be met: `usage` when an option is missing or two
// exclude each other, otherwise a code or number that names nothing.
struct Refusal {
    QString why;
    bool usage = false;
};

struct Source {
    QString layout;
    QStringList takes; // the options it takes
    QString usage;     // how the options combine, for the help: "--invoice N"
    // Checks the choices against the data set (throws Refusal) and makes in
    // `tempdir` the snapshot the layout's screen would be showing.
    Request (*prepare)(const store::Database& db, const Choices& c, const QString& tempdir);
    Data (*produce)(const store::Database& db, const Request& r);
    // What must be written before the layout is read, outside the read
    // (nullptr: nothing); throws Refusal, writing nothing. INVOICE stores the
    // VAT of an invoice raised before it was recorded, as --vat reads it, so
    // every copy agrees with the first.
    void (*settle)(store::Database& db, const Choices& c) = nullptr;
};

const QList<Source>& sources();
// nullptr when no layout of a data set has the name.
const Source* sourceFor(const QString& layout);
// The layout that prints the choices: INVOICE of a credit note is its
// CREDITNOTE, so that no client is asked to pay its own credit.
QString layoutFor(const store::Database& db, const QString& layout, const Choices& c);
// "ALLWIP, SUMMWIP, ..." for messages.
QString layoutNames();

} // namespace report::sources
