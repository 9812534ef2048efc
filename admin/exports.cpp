/*
 * Carries out the export, rates, report, einvoice, payment and credit-note commands on a data set
 * and supplies their usage text. Each command function hands its body to guarded; the body turns
 * the typed words into Arguments, opens the data set named by the folder and does its work.
 * Mistakes in the typing leave through wrongUsage and refusals through a thrown Refused, and much
 * of the code relies on neither coming back. Lists and reports are gathered in memory while the
 * database is open, and it is closed before the output is written. Payments, credit notes and
 * rates are handed to the store, whose answer becomes a message and an exit code.
 */
#include "admin/exports.h"

#include "admin/common.h"
#include "calendar/dates/dates.h"
#include "einvoice/write.h"
#include "export/rows.h"
#include "export/write.h"
#include "platform/os/output.h"
#include "report/layout/document.h"
#include "report/layout/layout.h"
#include "report/layout/pdf.h"
#include "report/sources/invoice.h"
#include "report/sources/receivables.h"
#include "store/domain/payments.h"
#include "report/sources/table.h"
#include "store/datasets/dataset.h"
#include "store/domain/billing.h"
#include "store/datasets/entry.h"
#include "store/domain/export.h"
#include "store/domain/invoicing.h"
#include "store/datasets/location.h"
#include "store/domain/project.h"
#include "store/domain/rates.h"
#include "store/domain/reference.h"
#include "store/domain/settings.h"
#include "store/engine/tables.h"
#include "store/engine/names.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <exception>

// Resources of a static library are registered by hand, outside any namespace.
static void initLayouts() {
    // The macro declares the registering function in the scope where it is used, so inside a
    // namespace it would name a function that does not exist there. runReport calls this before it
    // chooses a layout.
    Q_INIT_RESOURCE(layouts);
}

namespace admin {

namespace {

using exporting::Column;
using exporting::Rows;
using exporting::Type;

// DIR NAME followed by "--option value" pairs, each option at most once.
struct Arguments {
    QString dir;
    QString name;
    QHash<QString, QString> options;
    // An option that was not given reads as an empty string. As parse refuses empty values, an
    // empty result here means exactly "not given", which is why callers may test either has() or
    // isEmpty().
    QString value(const QString& o) const { return options.value(o); }
    bool has(const QString& o) const { return options.contains(o); }
};

// Invoice numbers are read exactly: a whole number of at most ten digits, as
// the number is held. The screens round what is typed as they always have; a
// script's "5006.6" or "5007abc" is a mistake, never invoice 5007.
const QStringList kNumberOptions{QStringLiteral("--invoice"), QStringLiteral("--number")};

// The anchors make the whole value count: "57" passes, while "57a", "-57", "5.0" and an
// eleven-digit number are wrong usage. Leading zeros pass and the text is kept as typed.
void refuseInexactNumber(const QString& command, const QString& option, const QString& value) {
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,10}$"));
    if (!whole.match(value).hasMatch())
        wrongUsage(QStringLiteral("%1: %2 %3 is not an invoice number (a whole number such as 57)")
                       .arg(command, option, value));
}

// Checks only what holds for the whole command. The allowed list is the union of what its lists,
// reports or actions take, and onlyThese narrows it once the name is known. Dates and amounts stay
// as text here, since reading a date needs the data set's date order.
Arguments parse(const QString& command, const QStringList& args, const QStringList& allowed) {
    if (args.size() < 2)
        wrongUsage(QStringLiteral("%1 needs a folder and what to %1").arg(command));
    Arguments a{args.at(0), args.at(1), {}};
    // Options start after the folder and the name and are taken in pairs. From {"data", "wip",
    // "--format", "csv"} the loop runs once, at index 2, and stores "csv" under "--format".
    for (int i = 2; i < args.size(); i += 2) {
        const QString& o = args.at(i);
        if (!allowed.contains(o))
            wrongUsage(QStringLiteral("%1: unknown option %2").arg(command, o));
        // The bounds test must come first: with an odd word left over, i + 1 is past the end and
        // at() may not be called with it.
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
            wrongUsage(QStringLiteral("%1: %2 needs a value").arg(command, o));
        if (a.options.contains(o))
            wrongUsage(QStringLiteral("%1: %2 given twice").arg(command, o));
        // Checking here covers each command that takes an invoice number, so the bodies can pass
        // the text on without testing its form again.
        if (kNumberOptions.contains(o))
            refuseInexactNumber(command, o, args.at(i + 1));
        a.options.insert(o, args.at(i + 1));
    }
    return a;
}

// Only the options a list or report takes are accepted for it.
void onlyThese(const Arguments& a, const QString& command, const QStringList& taken) {
    // The options sit in a hash, so when several do not belong, which of them is named in the
    // message is not fixed.
    for (auto it = a.options.cbegin(); it != a.options.cend(); ++it)
        if (!taken.contains(it.key()))
            wrongUsage(QStringLiteral("%1 %2 does not take %3").arg(command, a.name, it.key()));
}

// Dates as ISO (2024-03-31) or in the data set's display order.
QDate dateArgument(const Arguments& a, const QString& option, shell::DateOrder order) {
    // A missing option gives a null QDate, which callers read as "no limit" or replace by a
    // default. Text that was given but cannot be read never becomes a null date; it is wrong
    // usage.
    if (!a.has(option))
        return {};
    const QString text = a.value(option);
    // ISO is tried first, so 2024-03-31 means the same in every data set and a script need not
    // know the display order. Only text that is not ISO is read by the data set's own order.
    QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        d = calendar::readDate(text, order);
    if (!d.isValid())
        wrongUsage(QStringLiteral("%1 %2 is not a date").arg(option, text));
    return d;
}

// The filter, each code looked up: one that names nothing is refused.
store::ExportFilter filterOf(const store::Database& db, const Arguments& a,
                             shell::DateOrder order) {
    // Client and employee codes are put in capitals before they are looked up, so "acme" finds
    // ACME. Options not given leave empty strings and null dates, and the checks below pass over
    // those.
    store::ExportFilter f;
    f.client = a.value(QStringLiteral("--client")).toUpper();
    f.employee = a.value(QStringLiteral("--employee")).toUpper();
    f.invoice = a.value(QStringLiteral("--invoice"));
    f.from = dateArgument(a, QStringLiteral("--from"), order);
    f.to = dateArgument(a, QStringLiteral("--to"), order);
    // Both ends must be valid before they are compared, as either may be left open. Equal dates
    // pass and select a single day.
    if (f.from.isValid() && f.to.isValid() && f.from > f.to)
        wrongUsage(QStringLiteral("--from %1 is after --to %2")
                       .arg(a.value(QStringLiteral("--from")), a.value(QStringLiteral("--to"))));
    // Without these lookups a mistyped code would give an empty list that looks like a true
    // answer. They run inside the caller's db.read, together with the reading of the rows.
    if (!f.client.isEmpty() && !store::findClient(db, f.client))
        throw Refused{QStringLiteral("%1: no such client: %2").arg(a.dir, f.client)};
    if (!f.employee.isEmpty() && !store::findEmployee(db, f.employee))
        throw Refused{QStringLiteral("%1: no such employee: %2").arg(a.dir, f.employee)};
    if (!f.invoice.isEmpty() && !store::findInvoiceHeader(db, f.invoice))
        throw Refused{QStringLiteral("%1: no such invoice: %2").arg(a.dir, f.invoice)};
    return f;
}

// The columns here and the values pushed by intoRows must stay in the same order and of the same
// types. With lines set, both put the invoice number in front: ten columns instead of nine.
QList<Column> timeColumns(bool lines) {
    QList<Column> c;
    if (lines)
        c << Column{QStringLiteral("Invoice No"), Type::Whole};
    c << Column{QStringLiteral("Code"), Type::Whole}
      << Column{QStringLiteral("Ref. Date"), Type::Date}
      << Column{QStringLiteral("Client"), Type::Text}
      << Column{QStringLiteral("Employee"), Type::Text}
      << Column{QStringLiteral("Activity Type"), Type::Text}
      << Column{QStringLiteral("Comments"), Type::Text}
      << Column{QStringLiteral("hh:mm"), Type::Minutes}
      << Column{QStringLiteral("Charge Rate"), Type::Money}
      << Column{QStringLiteral("Total Charge"), Type::Money};
    return c;
}

// The function returned holds rows by reference and must not outlive it. timeRows uses it up
// within one call of the store, so each entry goes straight into the rows without a list in
// between.
store::EachTime intoRows(Rows& rows, bool lines) {
    return [&rows, lines](const store::TimeRow& r) {
        if (lines)
            rows.whole(r.invoice.toLongLong());
        rows.whole(r.code);
        rows.date(r.date);
        rows.text(r.client);
        rows.text(r.worker);
        rows.text(r.activity);
        rows.text(r.comments);
        rows.minutes(r.minutes);
        rows.money(r.rate);
        rows.money(r.total);
        rows.endRow();
    };
}

// The view returned points into keep, so it is good only until keep is changed or destroyed.
// Callers reuse one buffer for many cells and therefore pass each view on before the next call.
// Only spaces at the end go: " AB  " becomes " AB".
QByteArrayView trimmedRight(const QString& s, QByteArray& keep) {
    keep = s.toUtf8();
    QByteArrayView v(keep);
    while (!v.isEmpty() && v.back() == ' ')
        v.chop(1);
    return v;
}

QByteArrayView yesNo(bool b) {
    return b ? QByteArrayView("Yes") : QByteArrayView("No");
}

// Reads only: the table layer takes the database as it writes too.
store::Table readTable(const store::Database& db, QLatin1StringView name) {
    return store::Table(const_cast<store::Database&>(db), store::dataSetTable(name));
}

// The time entries of work in progress, or the lines of invoices.
Rows timeRows(const store::Database& db, const Arguments& a, shell::DateOrder order, bool lines) {
    Rows rows(timeColumns(lines));
    db.read([&] {
        // Starting from empty makes the body repeatable: should it run a second time, rows from an
        // earlier pass are not written twice. The other lists read through db.read do the same.
        rows.clear();
        const store::ExportFilter f = filterOf(db, a, order);
        if (lines)
            store::eachInvoiceLine(db, f, intoRows(rows, true));
        else
            store::eachWipEntry(db, f, intoRows(rows, false));
    });
    return rows;
}

Rows invoiceRows(const store::Database& db, const Arguments& a, shell::DateOrder order) {
    // Headings and pushes go by position: "Total WIP" receives the calculated amount and "Actual
    // Charge" the actual one. A column added here needs its push at the same place in the callback
    // below.
    Rows rows({{QStringLiteral("Invoice No"), Type::Whole},
               {QStringLiteral("Ref. Date"), Type::Date},
               {QStringLiteral("Client"), Type::Text},
               {QStringLiteral("Total WIP"), Type::Money},
               {QStringLiteral("Actual Charge"), Type::Money},
               {QStringLiteral("Comments"), Type::Text}});
    db.read([&] {
        rows.clear();
        // readList lets only --client, --from and --to through for this list, so the employee and
        // invoice parts of the filter are empty here.
        store::eachInvoice(db, filterOf(db, a, order), [&](const store::InvoiceRow& r) {
            rows.whole(r.number);
            rows.date(r.date);
            rows.text(r.client);
            rows.money(r.calculated);
            rows.money(r.actual);
            rows.text(r.comments);
            rows.endRow();
        });
    });
    return rows;
}

// Every detail Client Details keeps, under the headings the sheet import
// reads, so that a client list comes back whole.
Rows clientRows(const store::Database& db) {
    QByteArray keep;
    Rows rows({{QStringLiteral("Code"), Type::Text},
               {QStringLiteral("Name"), Type::Text},
               {QStringLiteral("Stopped"), Type::Text},
               {QStringLiteral("Contact"), Type::Text},
               {QStringLiteral("Telephone"), Type::Text},
               {QStringLiteral("Address"), Type::Text},
               {QStringLiteral("Postcode"), Type::Text},
               {QStringLiteral("Town"), Type::Text},
               {QStringLiteral("Country"), Type::Text},
               {QStringLiteral("E-mail"), Type::Text},
               {QStringLiteral("VAT Identifier"), Type::Text},
               {QStringLiteral("Buyer Reference"), Type::Text},
               {QStringLiteral("Electronic Address"), Type::Text},
               {QStringLiteral("E-Invoice Format"), Type::Text},
               {QStringLiteral("Payment Terms"), Type::Text}, // blank: the firm's
               {QStringLiteral("VAT Treatment"), Type::Text},
               {QStringLiteral("Exemption Reason"), Type::Text}});
    db.read([&] {
        rows.clear();
        for (const store::Row& r :
             readTable(db, store::tables::kClients).rows(store::tags::kClientsByCode)) {
            const store::ClientDetails d = store::clientDetailsOf(r);
            rows.text(trimmedRight(r.text(store::fields::kCode), keep));
            rows.text(trimmedRight(r.text(store::fields::kDesc), keep));
            rows.text(yesNo(r[QStringLiteral("STOPPED")].toBool()));
            // These eleven fields fill the headings from Contact to E-Invoice Format, in that
            // order. Pointers are listed because an initializer list of the strings themselves
            // would copy each one.
            for (const QString* t : {&d.contact, &d.telephone, &d.address, &d.postcode, &d.town,
                                     &d.country, &d.email, &d.vatId, &d.buyerRef,
                                     &d.electronicAddress, &d.einvoiceFormat})
                rows.text(*t);
            // Own terms of 0 days are written as "0", while a client without terms of its own gets
            // a blank cell. Writing termsDays without the test would lose that difference when the
            // list is read back.
            rows.text(d.ownTerms ? QString::number(d.termsDays) : QString());
            rows.text(einvoice::treatmentChoice(d.treatment));
            rows.text(d.exemptionReason);
            rows.endRow();
        }
    });
    return rows;
}

Rows employeeRows(const store::Database& db) {
    QByteArray keep;
    Rows rows({{QStringLiteral("Code"), Type::Text},
               {QStringLiteral("Name"), Type::Text},
               {QStringLiteral("Charge Rate"), Type::Money},
               {QStringLiteral("Telephone"), Type::Text},
               {QStringLiteral("Address"), Type::Text},
               {QStringLiteral("Postcode"), Type::Text}});
    db.read([&] {
        rows.clear();
        for (const store::Row& r :
             readTable(db, store::tables::kEmployees).rows(store::tags::kEmployees)) {
            rows.text(trimmedRight(r.text(store::fields::kCode), keep));
            rows.text(trimmedRight(r.text(store::fields::kName), keep));
            // The field holds whole cents, so the rate goes into Money without passing through a
            // floating-point number: 7550 stands for 75.50.
            rows.money(shell::Money::fromCents(r[store::fields::kChgRate].toLongLong()));
            rows.text(r.text(QStringLiteral("TELNO")).trimmed());
            rows.text(r.text(QStringLiteral("ADDRESS")).trimmed());
            rows.text(r.text(QStringLiteral("POSTCODE")).trimmed());
            rows.endRow();
        }
    });
    return rows;
}

Rows activityRows(const store::Database& db) {
    QByteArray keep;
    // Three headings, three pushes for each row: the two texts lose the spaces at their end, and
    // the flag is written as Yes or No like Stopped in the client list.
    Rows rows({{QStringLiteral("Code"), Type::Text},
               {QStringLiteral("Description"), Type::Text},
               {QStringLiteral("Chargeable"), Type::Text}});
    db.read([&] {
        rows.clear();
        for (const store::Row& r :
             readTable(db, store::tables::kActivities).rows(store::tags::kActivities)) {
            rows.text(trimmedRight(r.text(store::fields::kCode), keep));
            rows.text(trimmedRight(r.text(store::fields::kDesc), keep));
            rows.text(yesNo(r[QStringLiteral("CHARGEABLE")].toBool()));
            rows.endRow();
        }
    });
    return rows;
}

// The agreed rates; an open rate has no end date.
Rows rateRows(const store::Database& db) {
    Rows rows({{QStringLiteral("Client"), Type::Text},
               {QStringLiteral("Activity"), Type::Text},
               {QStringLiteral("Employee"), Type::Text},
               {QStringLiteral("From"), Type::Date},
               {QStringLiteral("Until"), Type::Date},
               {QStringLiteral("Rate"), Type::Money}});
    db.read([&] {
        rows.clear();
        // Called without a filter, unlike in ratesBody. A code that a rate does not name comes out
        // as a blank cell, so the three code columns together show the level at which the rate
        // applies.
        for (const store::Rate& r : store::listRates(db)) {
            rows.text(r.client.trimmed());
            rows.text(r.activity.trimmed());
            rows.text(r.worker.trimmed());
            rows.date(r.from);
            rows.date(r.until);
            rows.money(r.rate);
            rows.endRow();
        }
    });
    return rows;
}

// What is owed, aged to today; a balance owed back to the client is
// negative, and each row carries its client's net balance.
Rows receivableRows(const store::Database& db, shell::DateOrder order) {
    QByteArray keep;
    Rows rows({{QStringLiteral("Client"), Type::Text},
               {QStringLiteral("Name"), Type::Text},
               {QStringLiteral("Invoice No"), Type::Whole},
               {QStringLiteral("Ref. Date"), Type::Date},
               {QStringLiteral("Due Date"), Type::Date},
               {QStringLiteral("Days Late"), Type::Whole},
               {QStringLiteral("Age"), Type::Text},
               {QStringLiteral("Outstanding"), Type::Money},
               {QStringLiteral("Client Balance"), Type::Money}});
    // The figures come from the report's own source, so this list and the aged debt report agree.
    // The cells below are taken by their position and type in that source's rows; a column moved
    // there must be moved here too, or std::get throws or a wrong column is exported.
    const report::Data aged = report::sources::agedDebt(db, QDate::currentDate(), order);
    QHash<QString, shell::Money> net;
    // A first pass is needed because a client's balance is known only after its last row. Invoices
    // of 100.00 and 50.00 with a credit of -30.00 give 120.00, and the second pass writes that on
    // all three rows. Both passes use the same untrimmed code as key.
    for (const report::Row& r : aged.rows)
        net[std::get<QString>(r.at(0))] += std::get<shell::Money>(r.at(6));
    for (const report::Row& r : aged.rows) {
        rows.text(trimmedRight(std::get<QString>(r.at(0)), keep));
        rows.text(trimmedRight(std::get<QString>(r.at(1)), keep));
        rows.whole(std::get<QString>(r.at(2)).trimmed().toLongLong());
        rows.date(std::get<QDate>(r.at(3)));
        rows.date(std::get<QDate>(r.at(4)));
        rows.whole(std::get<qint64>(r.at(5)));
        // Cell 12 is the text for the age column; the cells between 6 and 12 are not exported.
        // Outstanding follows from cell 6, the same one that was summed above.
        rows.text(trimmedRight(std::get<QString>(r.at(12)), keep));
        rows.money(std::get<shell::Money>(r.at(6)));
        rows.money(net.value(std::get<QString>(r.at(0))));
        rows.endRow();
    }
    return rows;
}

// The rows of a list, read in one transaction. Reference lists are small and
// come through the table layer; the time lists stream.
Rows readList(const store::Database& db, const Arguments& a, shell::DateOrder order) {
    // Picks the list by its name, exactly as typed in small letters, and checks its options before
    // any row is read. A new list needs a branch here, its name in the message at the end and its
    // line in exportUsage.
    const QString& what = a.name;
    const QString client = QStringLiteral("--client");
    const QString employee = QStringLiteral("--employee");
    const QString from = QStringLiteral("--from");
    const QString to = QStringLiteral("--to");
    const QString common[] = {QStringLiteral("--format"), QStringLiteral("--out")};
    // The format and output options belong to exportList but are present in the same Arguments, so
    // they are added for each list; otherwise every export would be refused for its own --format.
    // The list is taken by value and can be extended freely.
    auto takes = [&](QStringList extra) {
        extra << common[0] << common[1];
        onlyThese(a, QStringLiteral("export"), extra);
    };
    if (what == QLatin1String("wip") || what == QLatin1String("lines")) {
        // Both lists share their columns and filter. Only invoice lines carry an invoice number,
        // hence --invoice for them alone.
        const bool lines = what == QLatin1String("lines");
        takes(lines ? QStringList{client, employee, from, to, QStringLiteral("--invoice")}
                    : QStringList{client, employee, from, to});
        return timeRows(db, a, order, lines);
    }
    if (what == QLatin1String("invoices")) {
        takes({client, from, to});
        return invoiceRows(db, a, order);
    }
    if (what == QLatin1String("clients")) {
        takes({});
        return clientRows(db);
    }
    if (what == QLatin1String("employees")) {
        takes({});
        return employeeRows(db);
    }
    if (what == QLatin1String("activities")) {
        takes({});
        return activityRows(db);
    }
    if (what == QLatin1String("receivables")) {
        takes({});
        return receivableRows(db, order);
    }
    if (what == QLatin1String("rates")) {
        takes({});
        return rateRows(db);
    }
    // No return follows, so wrongUsage must not come back: the function would otherwise end
    // without a value.
    wrongUsage(QStringLiteral("export: %1 is none of wip, invoices, lines, clients, employees, "
                              "activities, receivables, rates")
                   .arg(what));
}

// A line per 100,000 rows, for someone watching.
exporting::Progress progressFor(const Environment& env, const QString& what) {
    // An empty callback means no progress lines, which keeps a log or a pipe on the error stream
    // free of them.
    if (!env.errIsTerminal)
        return {};
    // The callback keeps env by reference and must not outlive it, while the name is copied. At
    // 200000 rows it writes a line, at 250000 it does not; it returns true at every call.
    return [&env, what](qint64 done, qint64 total) {
        if (done % 100000 == 0)
            env.err(QStringLiteral("quillon-admin: %1: %2 of %3 rows written")
                        .arg(what)
                        .arg(done)
                        .arg(total));
        return true;
    };
}

// Turns the reason a file cannot be written into a refusal. Callers do this before the long work,
// so that a wrong path is reported at once; the later opening and writing still check for
// themselves.
void refuseUnwritable(const QString& file) {
    if (const auto why = exporting::unwritable(file))
        throw Refused{*why};
}

int exportList(const QStringList& args, const Environment& env) {
    const Arguments a =
        parse(QStringLiteral("export"), args,
              {QStringLiteral("--format"), QStringLiteral("--out"), QStringLiteral("--client"),
               QStringLiteral("--employee"), QStringLiteral("--from"), QStringLiteral("--to"),
               QStringLiteral("--invoice")});
    // --format is required even when --out has a telling name: the format is not taken from the
    // file's ending.
    if (!a.has(QStringLiteral("--format")))
        wrongUsage(QStringLiteral("export needs --format csv or --format xlsx"));
    const auto format = exporting::formatNamed(a.value(QStringLiteral("--format")));
    if (!format)
        wrongUsage(QStringLiteral("export: --format %1 is neither csv nor xlsx")
                       .arg(a.value(QStringLiteral("--format"))));
    const QString out = a.value(QStringLiteral("--out"));
    // Standard output is served by writeCsv only, so a workbook without a file is refused before
    // the data set is opened.
    if (out.isEmpty() && *format == exporting::Format::Xlsx)
        wrongUsage(QStringLiteral("export: a workbook needs --out FILE"));
    store::Database db = openDataSetArgument(a.dir).db;
    // Refused before anything is read.
    if (!out.isEmpty())
        refuseUnwritable(out);
    exporting::Options options;
    // One date order serves both ways: the typed --from and --to are read by it, and the options
    // carry it to the writer.
    options.dateOrder = store::readSettings(db).dateOrder;
    options.sheetName = a.name;
    const Rows rows = readList(db, a, options.dateOrder);
    // The rows hold the whole list by now, so the data set need not stay open while a large file
    // is written. Nothing after this line may use db.
    db.close();
    options.progress = progressFor(env, a.name);
    if (out.isEmpty()) {
        if (exporting::writeCsv(rows, env.write, options) != exporting::Written::Done)
            throw Refused{QStringLiteral("the output cannot be written")};
        return kOk;
    }
    const exporting::FileOutcome outcome = exporting::writeFile(rows, *format, out, options);
    if (outcome.written != exporting::Written::Done)
        throw Refused{outcome.why};
    // Rows that had to be cut are a warning on the error stream, not a failure: the file is
    // complete and the exit code remains kOk. Standard output is not used for it.
    if (!outcome.cutRows.isEmpty())
        env.err(QStringLiteral("quillon-admin: %1: %2")
                    .arg(out, exporting::cutRowsText(outcome.cutRows)));
    return kOk;
}

// --- Reports ---------------------------------------------------------------

namespace sources = report::sources;

// The options every report may be given; which one takes which comes from
// the table of layouts.
QStringList reportOptions() {
    // Built from the table of report options, so an option added there is accepted by parse
    // without a change here. Whether a given report takes it is decided by onlyThese in runReport.
    QStringList all{QStringLiteral("--pdf"), QStringLiteral("--out")};
    for (const sources::Option& o : sources::options())
        all << o.name;
    return all;
}

// Needs the date order and so can run only once the data set is open. Codes are put in capitals as
// for the lists; the invoice number and the VAT reading are passed on as typed.
sources::Choices choicesOf(const Arguments& a, shell::DateOrder order) {
    sources::Choices c;
    c.client = a.value(QStringLiteral("--client")).toUpper();
    c.employee = a.value(QStringLiteral("--employee")).toUpper();
    c.activity = a.value(QStringLiteral("--activity")).toUpper();
    c.invoice = a.value(QStringLiteral("--invoice"));
    c.week = dateArgument(a, QStringLiteral("--week"), order);
    c.vat = a.value(QStringLiteral("--vat"));
    return c;
}

int runReport(const QStringList& args, const Environment& env) {
    const Arguments a = parse(QStringLiteral("report"), args, reportOptions());
    // --out as export and einvoice take it, or --pdf: one of them.
    if (a.has(QStringLiteral("--pdf")) && a.has(QStringLiteral("--out")))
        wrongUsage(QStringLiteral("report takes --pdf FILE or --out FILE, not both"));
    // At most one of the two is present at this point, so this picks whichever was given, or an
    // empty string when neither was, which is refused next.
    const QString pdf =
        a.value(a.has(QStringLiteral("--out")) ? QStringLiteral("--out") : QStringLiteral("--pdf"));
    if (pdf.isEmpty())
        wrongUsage(QStringLiteral("report needs --pdf FILE (or --out FILE)"));
    // Report names are matched in capitals, so "invoice" and "INVOICE" are the same report. The
    // message below still quotes the name as typed.
    QString name = a.name.toUpper();
    const sources::Source* source = sources::sourceFor(name);
    if (!source)
        wrongUsage(QStringLiteral("report: %1 is none of %2").arg(a.name, sources::layoutNames()));
    onlyThese(a, QStringLiteral("report"),
              source->takes + QStringList{QStringLiteral("--pdf"), QStringLiteral("--out")});
    // Laying out text and painting need a QGuiApplication; a plain QCoreApplication has no fonts.
    // The cast also gives null when there is no application object at all, so both cases are
    // refused here instead of failing during the painting.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Refused{QStringLiteral("reports need the program's graphics (a QGuiApplication)")};
    store::Database db = openDataSetArgument(a.dir).db;
    refuseUnwritable(pdf);
    const shell::DateOrder order = store::readSettings(db).dateOrder;
    report::Data data;
    {
        const sources::Choices choices = choicesOf(a, order);
        // The layout can depend on the data: asking for INVOICE with the number of a credit note
        // leads to another layout. The source is therefore looked up again under the new name, and
        // everything after uses that one.
        db.read([&] { name = sources::layoutFor(db, name, choices); });
        source = sources::sourceFor(name);
        try {
            // The options were checked against the report asked for, so --vat may have passed for
            // INVOICE although the layout finally chosen has nothing to settle. That case is
            // refused here, so that the option is not silently ignored.
            if (source->settle)
                source->settle(db, choices); // a write: not in the read below
            else if (!choices.vat.isEmpty()) // INVOICE of a credit note
                throw sources::Refusal{QStringLiteral("%1 takes no --vat: a credit note has its VAT "
                                                      "recorded when it is made")
                                           .arg(name)};
        } catch (const sources::Refusal& refusal) {
            // A refusal carries its own kind: one caused by the options is reported as wrong
            // usage, one caused by the data as Refused with the folder in front.
            if (refusal.usage)
                wrongUsage(refusal.why);
            throw Refused{QStringLiteral("%1: %2").arg(a.dir, refusal.why)};
        }
        // The snapshots the layout's screen would be showing, made here as its
        // opener makes them.
        const QTemporaryDir snapshots;
        // The folder and its files are removed when this block ends, so both prepare and produce
        // must be done by then. What remains for the layout is in data, declared outside the
        // block.
        if (!snapshots.isValid())
            throw Refused{QStringLiteral("no temporary folder: %1").arg(snapshots.errorString())};
        // Preparing and producing share one read, so the snapshots and the figures made from them
        // come from the same state of the data set. The date order is set between the two because
        // produce receives it in the request.
        db.read([&] {
            try {
                sources::Request r = source->prepare(db, choices, snapshots.path());
                r.dateOrder = order;
                data = source->produce(db, r);
            } catch (const sources::Refusal& refusal) {
                if (refusal.usage)
                    wrongUsage(refusal.why);
                throw Refused{QStringLiteral("%1: %2").arg(a.dir, refusal.why)};
            }
        });
    }
    // A source may have filled in the project itself; only when its number is empty is the first
    // project used. This has to happen before the database is closed. Without any project the part
    // stays empty.
    if (data.project.number.isEmpty())
        if (const auto p = store::firstProject(db))
            data.project = {p->number.trimmed(), p->title.trimmed(), p->logo};
    db.close();
    initLayouts();
    report::Chosen chosen = report::chooseLayout(name, env.whereami, data);
    // An unusable layout of the user's own does not stop the report: the reason goes to the error
    // stream and the run continues with the layout that chooseLayout put in its place.
    if (!chosen.problem.isEmpty())
        env.err(QStringLiteral("quillon-admin: the report layout %1 cannot be used: %2; the "
                               "standard layout is used instead")
                    .arg(report::overridePath(env.whereami, name), chosen.problem));
    // Layout and data are moved, not copied, so neither chosen.layout nor data may be used below.
    // The choice of layout and its message, which need them, come before.
    report::Document document(name, std::move(chosen.layout), std::move(data));
    platform::OutputFile out(pdf);
    if (!out.open())
        throw Refused{out.why()};
    const QPageLayout page = document.pageLayout(QPageSize(QPageSize::A4));
    // The order matters: commit is reached only if the PDF was made in full. When the file gives
    // no reason of its own, the failure lay in making the PDF, and the message says so.
    if (!report::writePdf(document, page, out) || !out.commit())
        throw Refused{out.why().isEmpty()
                          ? QStringLiteral("%1: cannot be written: the PDF cannot be made").arg(pdf)
                          : out.why()};
    return kOk;
}

int writeEInvoice(const QStringList& args, const Environment& env) {
    if (args.isEmpty())
        wrongUsage(QStringLiteral("einvoice needs a folder"));
    // DIR and then options only: the command's name stands in for NAME.
    const Arguments a = parse(QStringLiteral("einvoice"),
                              QStringList{args.at(0), QStringLiteral("einvoice")} + args.mid(1),
                              {QStringLiteral("--invoice"), QStringLiteral("--format"),
                               QStringLiteral("--out"), QStringLiteral("--vat"),
                               QStringLiteral("--order-ref")});
    if (!a.has(QStringLiteral("--invoice")))
        wrongUsage(QStringLiteral("einvoice needs --invoice N"));
    einvoice::Format syntax{};
    // A missing --format reads as an empty string and ends in the same message as an unknown one.
    // The syntax is filled through the pointer and is used only after this test.
    if (!einvoice::formatNamed(a.value(QStringLiteral("--format")), &syntax))
        wrongUsage(QStringLiteral("einvoice needs --format cii, ubl, peppol, xrechnung-ubl or "
                                  "xrechnung-cii"));
    const QString orderRef = a.value(QStringLiteral("--order-ref")).trimmed();
    const QString out = a.value(QStringLiteral("--out"));
    const QString number = a.value(QStringLiteral("--invoice"));
    store::Database db = openDataSetArgument(a.dir).db;
    if (!out.isEmpty())
        refuseUnwritable(out);
    // Nothing is stored until every check has passed and the file is open.
    std::optional<sources::VatToSend> send;
    std::optional<einvoice::Invoice> invoice;
    // A usage refusal leaves through wrongUsage at once; for any other the exception is built and
    // returned, and the caller throws it. Keeping the throw in the catch blocks lets the compiler
    // see that control does not go on from there.
    auto refused = [&](const sources::Refusal& refusal) {
        if (refusal.usage)
            wrongUsage(refusal.why);
        return Refused{QStringLiteral("%1: %2").arg(a.dir, refusal.why)};
    };
    try {
        send = sources::vatToSend(db, number, a.has(QStringLiteral("--vat"))
                                                  ? a.value(QStringLiteral("--vat"))
                                                  : QString());
        // The invoice is built with the amounts just worked out, which are not stored yet. So the
        // check for missing items sees the invoice as it would be sent while the data set is still
        // unchanged.
        invoice = sources::invoiceWith(db, number, send->amounts);
    } catch (const sources::Refusal& refusal) {
        throw refused(refusal);
    }
    if (!invoice)
        throw Refused{QStringLiteral("%1: no such invoice: %2").arg(a.dir, number)};
    invoice->orderReference = orderRef;
    // Every missing item is listed at once, so the user can complete them in one go. As the
    // messages are already out, the function returns kFailed instead of throwing. No file has been
    // opened and nothing stored at this point.
    const QStringList missing = einvoice::missingItems(*invoice, syntax);
    if (!missing.isEmpty()) {
        env.err(QStringLiteral("quillon-admin: the invoice %1 cannot be sent as an e-invoice:")
                    .arg(invoice->number));
        for (const QString& m : missing)
            env.err(QStringLiteral("  ") + m);
        return kFailed;
    }
    // Opened before the VAT reading is stored: if the file cannot be created, the data set stays
    // as it was. The optional remains empty when the invoice goes to standard output.
    std::optional<platform::OutputFile> file;
    if (!out.isEmpty()) {
        file.emplace(out);
        if (!file->open())
            throw Refused{file->why()};
    }
    try {
        sources::storeVatToSend(db, number, *send);
    } catch (const sources::Refusal& refusal) {
        throw refused(refusal);
    }
    db.close();
    // Without a file the XML is built completely in memory and handed over in one piece; a failed
    // write shows only in the exit code.
    if (!file) {
        const QByteArray xml = einvoice::toXml(*invoice, syntax);
        return env.write(xml) ? kOk : kFailed;
    }
    einvoice::write(*invoice, syntax, *file);
    // The outcome for the file is judged here alone: the reason comes from the file object,
    // whether writing or finishing it went wrong.
    if (!file->commit())
        throw Refused{file->why()};
    return kOk;
}

// DIR and then options only: the command's name stands in for NAME.
Arguments optionsOnly(const QString& command, const QStringList& args, const QStringList& allowed) {
    // Tested first because at(0) below needs a word to be there. From {"data", "--invoice", "57"}
    // parse receives {"data", "payment", "--invoice", "57"}, so its pairs start at the right place
    // and a.name is the command.
    if (args.isEmpty())
        wrongUsage(QStringLiteral("%1 needs a folder").arg(command));
    return parse(command, QStringList{args.at(0), command} + args.mid(1), allowed);
}

// An option that, when given, takes yes.
bool yesOption(const Arguments& a, const QString& command, const QString& option) {
    // Anything but a small-letter "yes" is refused, "no" included: to decline, the option is left
    // out. After this check has() alone tells whether it was granted.
    if (a.has(option) && a.value(option) != QLatin1String("yes"))
        wrongUsage(QStringLiteral("%1: %2 takes yes").arg(command, option));
    return a.has(option);
}

// A payment's or credit note's date that the store refused.
template <class Outcome>
[[noreturn]] void refuseDate(const Arguments& a, const QString& what, const QString& invoice,
                             QDate invoiceDate, Outcome outcome) {
    // A template because payments and credit notes have separate outcome types that share these
    // names. The last message serves for every other value, so callers pass only AfterToday,
    // BeforeFirstYear and BeforeInvoice. "today" stands in when no date was typed, as a credit
    // note may leave it out.
    const QString date = a.has(QStringLiteral("--date")) ? a.value(QStringLiteral("--date"))
                                                         : QStringLiteral("today");
    if (outcome == Outcome::AfterToday)
        throw Refused{QStringLiteral("%1: %2: --date %3 is after today").arg(a.dir, what, date)};
    if (outcome == Outcome::BeforeFirstYear)
        throw Refused{QStringLiteral("%1: %2: --date %3 is before %4")
                          .arg(a.dir, what, date)
                          .arg(store::kFirstEntryYear)};
    throw Refused{QStringLiteral("%1: %2: --date %3 is before the date of invoice %4 (%5); give "
                                 "--early yes to take it")
                      .arg(a.dir, what, date, invoice.trimmed(),
                           invoiceDate.toString(Qt::ISODate))};
}

// An amount as typed: digits with at most two decimals ("12", "12.5", "1234.56").
shell::Money amountArgument(const QString& text,
                            const QString& option = QStringLiteral("payment: --amount")) {
    // No sign, thousands separator or decimal comma is taken. Zero does pass, and is left to the
    // store to judge. With ten digits before the point the largest result is 999999999999 cents,
    // far within a qint64.
    static const QRegularExpression re(QStringLiteral("^\\d{1,10}(\\.\\d{1,2})?$"));
    if (!re.match(text).hasMatch())
        wrongUsage(QStringLiteral("%1 %2 is not an amount such as 120.50").arg(option, text));
    const QStringList parts = text.split(QLatin1Char('.'));
    // The decimals are padded on the right before they are read: "12.5" splits into "12" and "5",
    // the "5" becomes "50", and the result is 1250 cents. "12.05" gives 1205, and "12" has no
    // second part and gives 1200.
    const qint64 cents = parts.at(0).toLongLong() * 100 +
                         (parts.size() > 1 ? parts.at(1).leftJustified(2, QLatin1Char('0')).toLongLong() : 0);
    return shell::Money::fromCents(cents);
}

int recordPaymentCommand(const QStringList& args, const Environment& env) {
    const Arguments a = optionsOnly(QStringLiteral("payment"), args,
                                    {QStringLiteral("--invoice"), QStringLiteral("--amount"),
                                     QStringLiteral("--date"), QStringLiteral("--reference"),
                                     QStringLiteral("--overpay"), QStringLiteral("--early")});
    // Unlike a credit note, a payment has no default date. The missing options are named one at a
    // time, in this order, before the data set is opened.
    for (const char* needed : {"--invoice", "--amount", "--date"})
        if (!a.has(QLatin1String(needed)))
            wrongUsage(QStringLiteral("payment needs %1").arg(QLatin1String(needed)));
    const shell::Money amount = amountArgument(a.value(QStringLiteral("--amount")));
    if (a.has(QStringLiteral("--overpay")) && a.value(QStringLiteral("--overpay")) != QLatin1String("yes"))
        wrongUsage(QStringLiteral("payment: --overpay takes yes"));
    const bool early = yesOption(a, QStringLiteral("payment"), QStringLiteral("--early"));
    store::Database db = openDataSetArgument(a.dir).db;
    const QDate date = dateArgument(a, QStringLiteral("--date"), store::readSettings(db).dateOrder);
    const QString invoice = a.value(QStringLiteral("--invoice"));
    // The request is filled by position, so its order must follow the store's type. Overpay is
    // passed as "was given", which is enough because any value but yes has been refused above.
    const store::PaymentResult r = store::recordPayment(
        db, {invoice, date, amount, a.value(QStringLiteral("--reference")),
             a.has(QStringLiteral("--overpay")), env.today, early});
    // Cases that end in wrongUsage or refuseDate have no break because these do not return. There
    // is no default, so a compiler that checks switches can point out an outcome added later.
    switch (r.outcome) {
    case store::PaymentOutcome::Recorded:
        env.out(QStringLiteral("Payment of %1 recorded against invoice %2; outstanding %3")
                    .arg(amount.toString().trimmed(), invoice.trimmed(),
                         r.outstanding.toString().trimmed()));
        return kOk;
    case store::PaymentOutcome::Gone:
        throw Refused{QStringLiteral("%1: no such invoice: %2").arg(a.dir, invoice)};
    case store::PaymentOutcome::CreditNote:
        throw Refused{QStringLiteral("%1: %2 is a credit note, which is not paid").arg(a.dir, invoice)};
    case store::PaymentOutcome::NotPositive:
        wrongUsage(QStringLiteral("payment: the amount must be more than 0"));
    case store::PaymentOutcome::NoDate:
        wrongUsage(QStringLiteral("payment: --date is not a date"));
    // Outstanding here is what is still owed without this payment, whereas in the Recorded case it
    // is shown as what remains after it.
    case store::PaymentOutcome::Overpays:
        throw Refused{QStringLiteral("%1: the payment of %2 is more than the %3 outstanding on "
                                     "invoice %4; give --overpay yes to record it")
                          .arg(a.dir, amount.toString().trimmed(),
                               r.outstanding.toString().trimmed(), invoice.trimmed())};
    case store::PaymentOutcome::AfterToday:
    case store::PaymentOutcome::BeforeFirstYear:
    case store::PaymentOutcome::BeforeInvoice:
        refuseDate(a, QStringLiteral("payment"), invoice, r.invoiceDate, r.outcome);
    // The limit is taken from the definition of the PAIDAMT field, so the message stays right if
    // the width of that field is changed.
    case store::PaymentOutcome::TooLarge:
        throw Refused{QStringLiteral("%1: the payment of %2 cannot be recorded: what invoice %3 has "
                                     "received would be more than %4")
                          .arg(a.dir, amount.toString().trimmed(), invoice.trimmed(),
                               store::largestText(*store::dataSetTable(store::tables::kInvoices)
                                                       .field(QStringLiteral("PAIDAMT"))))};
    }
    return kFailed;
}

int makeCreditNoteCommand(const QStringList& args, const Environment& env) {
    const Arguments a = optionsOnly(QStringLiteral("credit-note"), args,
                                    {QStringLiteral("--invoice"), QStringLiteral("--lines"),
                                     QStringLiteral("--number"), QStringLiteral("--date"),
                                     QStringLiteral("--return-to-wip"), QStringLiteral("--early"),
                                     QStringLiteral("--overpay"), QStringLiteral("--vat")});
    if (!a.has(QStringLiteral("--invoice")))
        wrongUsage(QStringLiteral("credit-note needs --invoice N"));
    if (a.has(QStringLiteral("--return-to-wip")) &&
        a.value(QStringLiteral("--return-to-wip")) != QLatin1String("yes"))
        wrongUsage(QStringLiteral("credit-note: --return-to-wip takes yes"));
    store::CreditNoteRequest req;
    req.earlyAllowed = yesOption(a, QStringLiteral("credit-note"), QStringLiteral("--early"));
    req.today = env.today;
    req.invoice = a.value(QStringLiteral("--invoice"));
    req.number = a.value(QStringLiteral("--number"));
    req.returnToWip = a.has(QStringLiteral("--return-to-wip"));
    req.overcreditAllowed = yesOption(a, QStringLiteral("credit-note"), QStringLiteral("--overpay"));
    // No --lines and "all" both leave req.lines empty, which stands for every line not yet
    // credited. Otherwise the codes are split at commas and trimmed: "12, 15" gives 12 and 15.
    // Whether they are on the invoice is for the store to say.
    const QString lines = a.value(QStringLiteral("--lines"));
    if (!lines.isEmpty() && lines != QLatin1String("all"))
        for (const QString& code : lines.split(QLatin1Char(',')))
            if (!code.trimmed().isEmpty())
                req.lines << code.trimmed();
    store::Database db = openDataSetArgument(a.dir).db;
    req.date = a.has(QStringLiteral("--date"))
                   ? dateArgument(a, QStringLiteral("--date"), store::readSettings(db).dateOrder)
                   : env.today;
    // Credited at what it owes: an invoice raised before its VAT was recorded
    // needs its reading, as its first send does; stored with the note.
    if (const auto owed = store::owedOn(db, req.invoice); owed && owed->creditOf.isEmpty()) {
        // Reached only for an invoice that exists and is not itself a credit note. The other two
        // cases skip this step and are reported through the store's outcomes InvoiceGone and
        // IsCreditNote, so they are worded in one place.
        try {
            const sources::VatToSend vat = sources::vatToSend(
                db, req.invoice,
                a.has(QStringLiteral("--vat")) ? a.value(QStringLiteral("--vat")) : QString());
            // Only an invoice whose VAT is still unsettled carries a reading into the request. The
            // state on which that reading was based goes along as req.shown; for other invoices
            // both stay unset.
            if (vat.unsettled) {
                req.reading = vat.reading;
                req.shown = vat.unsettled;
            }
        } catch (const sources::Refusal& refusal) {
            if (refusal.usage)
                wrongUsage(refusal.why);
            throw Refused{QStringLiteral("%1: %2").arg(a.dir, refusal.why)};
        }
    }
    // This is the one call here that changes the data set. The checks before it only fill the
    // request.
    const store::CreditResult r = store::makeCreditNote(db, req);
    const QString inv = req.invoice.trimmed();
    switch (r.outcome) {
    case store::CreditOutcome::Made:
        // The %5 part is empty unless time entries were returned, so a plain credit ends after
        // "credited". The number is taken from the result, since the request may have left it to
        // the store.
        env.out(QStringLiteral("Credit note %1 for invoice %2: %3 lines, %4 credited%5")
                    .arg(r.number.trimmed(), inv)
                    .arg(r.lines.size())
                    .arg(r.gross.toString().trimmed(),
                         r.returned.isEmpty()
                             ? QString()
                             : QStringLiteral("; %1 time entries back in the work in progress")
                                   .arg(r.returned.size())));
        return kOk;
    case store::CreditOutcome::InvoiceGone:
        throw Refused{QStringLiteral("%1: no such invoice: %2").arg(a.dir, inv)};
    case store::CreditOutcome::IsCreditNote:
        throw Refused{QStringLiteral("%1: %2 is a credit note itself").arg(a.dir, inv)};
    case store::CreditOutcome::NumberTaken:
        throw Refused{QStringLiteral("%1: the number %2 is taken by another invoice")
                          .arg(a.dir, r.number.trimmed())};
    case store::CreditOutcome::NoNumber:
        wrongUsage(QStringLiteral("credit-note: --number %1 is no invoice number").arg(req.number));
    case store::CreditOutcome::NotOnInvoice:
        throw Refused{QStringLiteral("%1: not lines of invoice %2: %3")
                          .arg(a.dir, inv, r.lines.join(QStringLiteral(", ")))};
    // An empty list of lines means that the request as a whole was already credited, and is worded
    // as "every line"; otherwise the codes concerned are named.
    case store::CreditOutcome::AlreadyCredited:
        throw Refused{QStringLiteral("%1: already credited on invoice %2: %3")
                          .arg(a.dir, inv,
                               r.lines.isEmpty() ? QStringLiteral("every line")
                                                 : r.lines.join(QStringLiteral(", ")))};
    case store::CreditOutcome::AfterToday:
    case store::CreditOutcome::BeforeFirstYear:
    case store::CreditOutcome::BeforeInvoice:
        refuseDate(a, QStringLiteral("credit-note"), inv, r.invoiceDate, r.outcome);
    case store::CreditOutcome::NoLines:
        throw Refused{QStringLiteral("%1: invoice %2 has no lines to credit").arg(a.dir, inv)};
    case store::CreditOutcome::NothingLeft:
        throw Refused{QStringLiteral("%1: invoice %2 is credited in full already").arg(a.dir, inv)};
    case store::CreditOutcome::Overcredits:
        throw Refused{QStringLiteral("%1: the credit of %2 is more than the %3 outstanding on "
                                     "invoice %4, which has been paid; give --overpay yes to "
                                     "make it and owe the client the difference")
                          .arg(a.dir, r.gross.toString().trimmed(),
                               r.outstanding.toString().trimmed(), inv)};
    // Whether a reading is needed was worked out just above. If the store asks for one all the
    // same, or finds another state, the invoice was altered between the two calls, so both
    // outcomes get the same message.
    case store::CreditOutcome::NeedsReading:
    case store::CreditOutcome::ChangedMeanwhile:
        throw Refused{QStringLiteral("%1: the invoice %2 was changed meanwhile; nothing was "
                                     "stored, try again")
                          .arg(a.dir, inv)};
    }
    return kFailed;
}

// rates DIR list|set|end: the codes name the rate's level, --from its start.
int ratesBody(const QStringList& args, const Environment& env) {
    const QString command = QStringLiteral("rates");
    const QString client = QStringLiteral("--client"), activity = QStringLiteral("--activity"),
                  employee = QStringLiteral("--employee"), from = QStringLiteral("--from"),
                  until = QStringLiteral("--until"), rate = QStringLiteral("--rate");
    const Arguments a = parse(command, args, {client, activity, employee, from, until, rate});
    store::Database db = openDataSetArgument(a.dir).db;
    const shell::DateOrder order = store::readSettings(db).dateOrder;
    // Used only by set and end, once the action is known, so that the message can name it: "rates
    // set needs --rate".
    const auto need = [&](const QString& option) {
        if (!a.has(option))
            wrongUsage(QStringLiteral("rates %1 needs %2").arg(a.name, option));
    };
    if (a.name == QLatin1String("list")) {
        // Listing takes the three codes as a filter and refuses dates and a rate, which parse let
        // through for the other two actions.
        onlyThese(a, command, {client, activity, employee});
        for (const store::Rate& r :
             store::listRates(db, {a.value(client), a.value(activity), a.value(employee)})) {
            // A code the rate does not name is shown as "-", so the columns stay in place and can
            // be split at spaces. Padding fills up short codes but does not cut long ones: with
            // width 5, "AB" becomes "AB" and three spaces.
            const auto code = [](const QString& c, int width) {
                return (c.trimmed().isEmpty() ? QStringLiteral("-") : c.trimmed())
                    .leftJustified(width);
            };
            env.out(QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(code(r.client, 8), code(r.activity, 5), code(r.worker, 8),
                             r.from.toString(Qt::ISODate),
                             r.until.isValid() ? r.until.toString(Qt::ISODate)
                                               : QStringLiteral("-").leftJustified(10),
                             r.rate.toString().rightJustified(13)));
        }
        return kOk;
    }
    if (a.name != QLatin1String("set") && a.name != QLatin1String("end"))
        wrongUsage(QStringLiteral("rates: %1 is none of list, set, end").arg(a.name));
    need(from);
    // Shared by set and end. The codes and the start say which rate is meant; the end date and the
    // amount are left at their defaults until the action fills them in. An unreadable --from is
    // refused here for both.
    store::Rate r{0, a.value(client), a.value(activity), a.value(employee),
                  dateArgument(a, from, order), {}, {}};
    // Reads r at the moment of the call, not when the lambda is made. Both actions must therefore
    // put the amount into r.rate before they call it, or the message would show the default.
    const auto named = [&] {
        return store::rateSourceText({r.rate, store::levelOf(r.client, r.activity, r.worker)
                                           .value_or(store::RateLevel::Client),
                               0, r.client.trimmed(), r.activity.trimmed(), r.worker.trimmed(),
                               r.from},
                              order);
    };
    if (a.name == QLatin1String("set")) {
        onlyThese(a, command, {client, activity, employee, from, until, rate});
        need(rate);
        r.rate = amountArgument(a.value(rate), QStringLiteral("rates: --rate"));
        r.until = dateArgument(a, until, order);
        // The check returns its reason as text and an empty string means that the rate may be
        // stored, so it has to come before setRate.
        if (const QString why = store::checkRate(db, r); !why.isEmpty())
            throw Refused{QStringLiteral("%1: %2").arg(a.dir, why)};
        store::setRate(db, r);
        env.out(QStringLiteral("Rate set: ") + named());
        return kOk;
    }
    onlyThese(a, command, {client, activity, employee, from, until});
    need(until);
    // The codes are compared here as well, so that the rate ended is exactly the one named: a code
    // left out must be blank in the stored rate too. A rate for the client alone is not matched by
    // one for that client and an activity.
    for (const store::Rate& held : store::listRates(db, {r.client, r.activity, r.worker}))
        if (held.from == r.from && held.client.trimmed() == r.client.trimmed() &&
            held.activity.trimmed() == r.activity.trimmed() &&
            held.worker.trimmed() == r.worker.trimmed()) {
            const QDate end = dateArgument(a, until, order);
            // The end date is the first day on which the rate no longer applies. For a rate from
            // 2024-03-01, an end of 2024-03-01 would leave no day and is refused, while 2024-03-02
            // leaves one.
            if (end <= held.from)
                throw Refused{QStringLiteral("%1: A rate must end after the date it applies from")
                                  .arg(a.dir)};
            store::endRate(db, held.recno, end);
            // Only the stored record knows the amount, so it is copied for the message. The
            // function returns at the first match, and the error after the loop is reached only
            // when nothing matched.
            r.rate = held.rate;
            env.out(QStringLiteral("Rate ended from %1: ").arg(end.toString(Qt::ISODate)) +
                    named());
            return kOk;
        }
    throw Refused{QStringLiteral("%1: no such rate").arg(a.dir)};
}

} // namespace

// With no words typed, value(0) gives an empty string where at(0) would be out of range; the body
// then reports the missing folder itself. This holds for the command functions below as well.
int ratesCommand(const QStringList& args, const Environment& env) {
    return guarded(env, args.value(0), [&] { return ratesBody(args, env); });
}

int exportCommand(const QStringList& args, const Environment& env) {
    return guarded(env, args.value(0), [&] { return exportList(args, env); });
}

int reportCommand(const QStringList& args, const Environment& env) {
    return guarded(env, args.value(0), [&] { return runReport(args, env); });
}

int einvoiceCommand(const QStringList& args, const Environment& env) {
    return guarded(env, args.value(0), [&] { return writeEInvoice(args, env); });
}

int paymentCommand(const QStringList& args, const Environment& env) {
    return guarded(env, args.value(0), [&] { return recordPaymentCommand(args, env); });
}

int creditNoteCommand(const QStringList& args, const Environment& env) {
    return guarded(env, args.value(0), [&] { return makeCreditNoteCommand(args, env); });
}

// The text states rules that are enforced above, such as the names of the lists, the formats and
// the options that take yes. A change to one of these has to be made in both places.
QString exportUsage() {
    QString text = QStringLiteral(
        "  export DIR WHAT --format csv|xlsx [--out FILE] [--client CODE]\n"
        "         [--employee CODE] [--from DATE] [--to DATE] [--invoice N]\n"
        "                write a list of the data set as CSV (to standard output when\n"
        "                no --out is given) or as an XLSX workbook; WHAT is one of wip,\n"
        "                invoices, lines, clients, employees, activities, rates,\n"
        "                receivables (the balances by age, owed back negative); dates as\n"
        "                2024-03-31 or in the data set's date order; --invoice: lines only\n"
        "  rates DIR list [--client C] [--activity A] [--employee E]\n"
        "  rates DIR set --from D --rate R [--until D] [--client C] [--activity A]\n"
        "         [--employee E]\n"
        "  rates DIR end --from D --until D [--client C] [--activity A] [--employee E]\n"
        "                the agreed rates an hour: for a client, an activity type, an\n"
        "                employee on a client, a client and activity, or all three, each\n"
        "                from D; the most specific in force on an entry's date is charged,\n"
        "                else the employee's own; set changes the one of the same codes\n"
        "                and start or adds one; end stops it from --until on; entries\n"
        "                already saved keep their rate\n"
        "  report DIR NAME --pdf FILE [OPTIONS]\n"
        "                write the report NAME as PDF (--out FILE is the same as\n"
        "                --pdf FILE), laid out as the program's print preview does;\n"
        "                the options each report takes:\n");
    // The report lines come from the table of sources, so a new layout appears here by itself with
    // the options it describes. Names are padded to 12 characters to line up the second column.
    for (const report::sources::Source& s : report::sources::sources())
        text += QStringLiteral("                  %1 %2\n").arg(s.layout.leftJustified(12), s.usage);
    text += QStringLiteral(
        "  einvoice DIR --invoice N --format cii|ubl|peppol|xrechnung-ubl|xrechnung-cii\n"
        "         [--out FILE] [--order-ref R] [--vat net|gross|none]\n"
        "                write the invoice N as an EN 16931 e-invoice (UN/CEFACT CII or\n"
        "                UBL 2.1), in Peppol BIS Billing 3 or in XRechnung 3.0 (UBL or\n"
        "                CII; to standard output when no --out is given), with the\n"
        "                buyer's order reference R if given; refused, with every\n"
        "                missing detail listed, when it lacks what its format needs\n"
        "                --vat (einvoice, report INVOICE and credit-note): how the\n"
        "                amount billed of an invoice raised before its VAT was recorded\n"
        "                is read, as the net (VAT added), the gross (VAT included) or\n"
        "                none (outside VAT); such an invoice of a VAT-registered firm\n"
        "                needs it when it is first sent or credited, and it is stored\n"
        "                with it then, unless the send or the credit note is refused;\n"
        "                any other invoice refuses it\n"
        "  payment DIR --invoice N --amount A --date D [--reference R] [--overpay yes]\n"
        "         [--early yes]\n"
        "                record a payment of A (such as 120.50) received on D against\n"
        "                the invoice N; refused when it is more than is outstanding,\n"
        "                unless --overpay yes is given\n"
        "  credit-note DIR --invoice N [--lines all|CODE,...] [--number M] [--date D]\n"
        "         [--return-to-wip yes] [--early yes] [--overpay yes]\n"
        "         [--vat net|gross|none]\n"
        "                credit the invoice N's lines (every line not yet credited by\n"
        "                default) on a credit note numbered M (the next number by\n"
        "                default) dated D (today by default), each line at what was\n"
        "                billed for it; with --return-to-wip yes the credited time\n"
        "                entries go back to the work in progress; a credit of more than\n"
        "                is outstanding on a paid invoice is refused unless --overpay yes\n"
        "                is given; an invoice raised before its VAT was recorded is\n"
        "                credited at what it owes once read as --vat says\n"
        "                Invoice numbers are whole numbers, taken exactly. A payment or\n"
        "                credit note dated after today or before 1900 is refused; one\n"
        "                dated before its invoice needs --early yes\n");
    return text;
}

} // namespace admin
