/*
 * Ties each layout's name to the functions that print it from command-line choices. sourceFor
 * finds the entry; its settle, where it has one, writes to the database first, then prepare checks
 * the choices and returns a Request, and produce turns that Request into Data. Some prepare
 * functions also write a snapshot into tempdir, so the same folder must still hold it when produce
 * runs. A choice that cannot be met leaves as a thrown Refusal. The prepare functions leave
 * project and dateOrder at their defaults, so a caller that wants others sets them in between.
 */
#include "report/sources/table.h"

#include "report/sources/invoice.h"
#include "report/sources/invoices.h"
#include "report/sources/receivables.h"
#include "report/sources/wip.h"
#include "store/domain/billing.h"
#include "store/domain/export.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/domain/reference.h"

namespace report::sources {

namespace {

// Choices::has compares against these same constants, so a new option needs a branch there too, or
// has answers false for it.
const QString kClient = QStringLiteral("--client");
const QString kEmployee = QStringLiteral("--employee");
const QString kActivity = QStringLiteral("--activity");
const QString kInvoice = QStringLiteral("--invoice");
const QString kWeek = QStringLiteral("--week");
const QString kVat = QStringLiteral("--vat");

// The true marks a badly formed command, as against a code that names nothing. It never returns,
// so the code after a call can rely on the choice being present.
[[noreturn]] void usage(const QString& why) {
    throw Refusal{why, true};
}

// An empty activity passes, since it stands for every activity.
void requireActivity(const store::Database& db, const Choices& c) {
    if (!c.activity.isEmpty() && !store::findActivity(db, c.activity))
        throw Refusal{QStringLiteral("no such activity: %1").arg(c.activity)};
}

// One choice fills two fields: acttype is what a layout may print, activity is what filters the
// rows.
Request withActivity(const Choices& c) {
    Request r;
    r.acttype = c.activity;
    r.activity = c.activity;
    return r;
}

// PRNWIP: the activity chosen on the screen.
Request wipReport(const store::Database& db, const Choices& c, const QString&) {
    requireActivity(db, c);
    return withActivity(c);
}

// The client list or the employee list opens CLNTWIP or WORKERWIP over the
// snapshot of the one's entries; the view's activity filter narrows it.
Request wipView(const store::Database& db, const Choices& c, const QString& tempdir) {
    // The two tests are equal when both options are missing or both are given, so one comparison
    // refuses both cases. With a client and no employee it reads false == true and goes on.
    if (c.client.isEmpty() == c.employee.isEmpty())
        usage(QStringLiteral("report CLNTWIP needs --client CODE or --employee CODE"));
    requireActivity(db, c);
    // The activity travels in the request only. The snapshot calls below are not given it, so the
    // totals set here are taken without that filter.
    Request r = withActivity(c);
    r.tempdir = tempdir;
    if (!c.client.isEmpty()) {
        const auto client = store::findClient(db, c.client);
        if (!client)
            throw Refusal{QStringLiteral("no such client: %1").arg(c.client)};
        r.of = WipOf::Client;
        // From here on the code is the one in the record found, not the one typed.
        r.client = client->code;
        r.chgtotal = store::clientWipSnapshot(db, tempdir, client->code).total;
        // The minutes are read back from the snapshot, so this must come after clientWipSnapshot
        // has written it. The employee branch leaves hrstotal at 0, as that view has no such
        // value.
        for (const store::TimeEntry& e : store::snapshotEntries(tempdir))
            r.hrstotal += e.minutes;
    } else {
        const auto employee = store::findEmployee(db, c.employee);
        if (!employee)
            throw Refusal{QStringLiteral("no such employee: %1").arg(c.employee)};
        r.of = WipOf::Employee;
        r.worker = employee->code;
        r.chgtotal = store::employeeWipSnapshot(db, tempdir, employee->code).total;
    }
    return r;
}

// The time-entry screen's week list of one employee.
Request week(const store::Database& db, const Choices& c, const QString& tempdir) {
    if (c.employee.isEmpty() || !c.week.isValid())
        usage(QStringLiteral("report TIMESHEET needs --employee CODE and --week DATE"));
    if (!store::findEmployee(db, c.employee))
        throw Refusal{QStringLiteral("no such employee: %1").arg(c.employee)};
    // The bounds put in the request are the monday and sunday of the week returned, not the date
    // given.
    const store::Week w = store::employeeWeek(db, c.employee, c.week);
    // The producer gets no entries through the request, only tempdir, so the list has to be
    // written there before this returns.
    store::fillWeekList(db, tempdir, w.entries);
    Request r;
    r.tempdir = tempdir;
    r.worker = w.worker;
    r.workerName = w.workerName;
    r.begweek = w.monday;
    r.endweek = w.sunday;
    r.hrstotal = w.minutes;
    return r;
}

// The invoice chosen, its lines in the snapshot TMPINVD (kept on `tag`).
Request invoiceLines(const store::Database& db, const Choices& c, const QString& tempdir,
                     const QString& layout, store::LinesTag tag) {
    // The layout's name serves only to word this message; the callers differ otherwise in the tag
    // alone.
    if (c.invoice.isEmpty())
        usage(QStringLiteral("report %1 needs --invoice N").arg(layout));
    const auto header = store::findInvoiceHeader(db, c.invoice);
    if (!header)
        throw Refusal{QStringLiteral("no such invoice: %1").arg(c.invoice)};
    Request r;
    r.tempdir = tempdir;
    r.invoice = header->number;
    r.client = header->client;
    r.chgtotal = store::invoiceLinesSnapshot(db, tempdir, header->number, tag).total;
    return r;
}

// The invoice register's Print Preview: the invoice's lines and their charges.
Request invoice(const store::Database& db, const Choices& c, const QString& tempdir) {
    return invoiceLines(db, c, tempdir, QStringLiteral("INVOICEDETLS"), store::LinesTag::Code);
}

// The client list opens the client's invoice history (the total of the actual
// charges of the client's invoices), which opens the invoice's lines.
Request clientInvoice(const store::Database& db, const Choices& c, const QString& tempdir) {
    // This goes first because it refuses an unknown invoice and supplies r.client, which the
    // history snapshot below needs.
    Request r =
        invoiceLines(db, c, tempdir, QStringLiteral("CLNTINVD"), store::LinesTag::InvoiceThenCode);
    // Replaces the total of the lines set by invoiceLines: an invoice of 100.00 for a client whose
    // invoices come to 350.00 leaves 350.00 here.
    r.chgtotal = store::clientInvoiceSnapshot(db, tempdir, r.client).total;
    return r;
}

// What is owed is aged to today.
Request aged(const store::Database&, const Choices&, const QString&) {
    Request r;
    r.today = QDate::currentDate();
    return r;
}

// A request without a date, such as one fresh from ofRun, is aged to the current day.
Data agedData(const store::Database& db, const Request& r) {
    Data d = agedDebt(db, r.today.isValid() ? r.today : QDate::currentDate(), r.dateOrder);
    d.project = projectRow(db, r);
    return d;
}

// The client list's reminder for the client chosen.
Request reminding(const store::Database& db, const Choices& c, const QString&) {
    if (c.client.isEmpty())
        usage(QStringLiteral("report REMINDER needs --client CODE"));
    const auto client = store::findClient(db, c.client);
    if (!client)
        throw Refusal{QStringLiteral("no such client: %1").arg(c.client)};
    Request r;
    r.client = client->code;
    r.today = QDate::currentDate();
    return r;
}

// Needs a request whose client exists, as reminding makes sure: reminder gives nullopt for
// another, and its result is dereferenced here.
Data reminderData(const store::Database& db, const Request& r) {
    Data d =
        *reminder(db, r.client, r.today.isValid() ? r.today : QDate::currentDate(), r.dateOrder);
    d.project = projectRow(db, r);
    return d;
}

// A credit note chosen by its number.
Request credited(const store::Database& db, const Choices& c, const QString&) {
    if (c.invoice.isEmpty())
        usage(QStringLiteral("report CREDITNOTE needs --invoice N"));
    const auto owed = store::owedOn(db, c.invoice);
    // An ordinary invoice has an empty creditOf and is refused in the same words as a number that
    // is not found.
    if (!owed || owed->creditOf.isEmpty())
        throw Refusal{QStringLiteral("no such credit note: %1").arg(c.invoice)};
    Request r;
    r.invoice = owed->invoice;
    return r;
}

// A credit note's amounts are stored when it is made.
Data creditNoteData(const store::Database& db, const Request& r) {
    // The number must be a credit note's, which credited has checked before it fills the request;
    // creditNote gives nullopt otherwise.
    Data d = *creditNote(db, r.invoice, r.dateOrder);
    letterhead(d, projectRow(db, r));
    return d;
}

// The invoice to send (INVOICE): the invoice chosen, its amounts stored.
Request invoiceToSendOf(const store::Database& db, const Choices& c, const QString&) {
    if (c.invoice.isEmpty())
        usage(QStringLiteral("report INVOICE needs --invoice N"));
    const auto header = store::findInvoiceHeader(db, c.invoice);
    if (!header)
        throw Refusal{QStringLiteral("no such invoice: %1").arg(c.invoice)};
    // Every reason is given at once, joined by semicolons. The number is trimmed for the message
    // only; lookups and the request keep it as stored.
    if (const QStringList missing = missingToPrint(db, header->number); !missing.isEmpty())
        throw Refusal{QStringLiteral("the invoice %1 cannot be printed: %2")
                          .arg(header->number.trimmed(), missing.join(QStringLiteral("; ")))};
    Request r;
    r.invoice = header->number;
    r.client = header->client;
    return r;
}

// An invoice raised before its VAT was recorded gets the reading --vat names
// stored, unless it is refused: then nothing is.
void settleInvoice(store::Database& db, const Choices& c) {
    // No refusal here: invoiceToSendOf meets the same empty choice and gives the usage message.
    if (c.invoice.isEmpty())
        return;
    const auto header = store::findInvoiceHeader(db, c.invoice);
    if (!header)
        return; // refused by invoiceToSendOf
    const VatToSend send = vatToSend(db, header->number, c.vat);
    // This check stands before storeVatToSend so that an invoice which cannot be printed is
    // refused with its VAT still unstored.
    if (const QStringList missing = missingToPrint(db, header->number); !missing.isEmpty())
        throw Refusal{QStringLiteral("the invoice %1 cannot be printed: %2")
                          .arg(header->number.trimmed(), missing.join(QStringLiteral("; ")))};
    storeVatToSend(db, header->number, send);
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const QList<Option>& options() {
    static const QList<Option> all{{kInvoice, QStringLiteral("N")},
                                   {kClient, QStringLiteral("CODE")},
                                   {kEmployee, QStringLiteral("CODE")},
                                   {kActivity, QStringLiteral("CODE")},
                                   {kWeek, QStringLiteral("DATE")},
                                   {kVat, QStringLiteral("net|gross|none")}};
    return all;
}

bool Choices::has(const QString& option) const {
    if (option == kClient)
        return !client.isEmpty();
    if (option == kEmployee)
        return !employee.isEmpty();
    if (option == kActivity)
        return !activity.isEmpty();
    if (option == kInvoice)
        return !invoice.isEmpty();
    // A date that could not be read is invalid and so counts as not given.
    if (option == kWeek)
        return week.isValid();
    if (option == kVat)
        return !vat.isEmpty();
    return false;
}

const QList<Source>& sources() {
    // Each entry follows the order of Source's fields: layout, takes, usage, prepare, produce,
    // settle. Leaving out the last gives nullptr, so a caller must test settle before calling it.
    // INVOICEDETLS and CLNTINVD share a producer and differ in what prepare puts in the request.
    // The order here is also the order of layoutNames.
    static const QList<Source> all{
        {QStringLiteral("ALLWIP"),
         {kActivity},
         QStringLiteral("[--activity CODE]"),
         wipReport,
         allWip},
        {QStringLiteral("SUMMWIP"),
         {kActivity},
         QStringLiteral("[--activity CODE]"),
         wipReport,
         summWip},
        {QStringLiteral("CLNTWIP"),
         {kClient, kEmployee, kActivity},
         QStringLiteral("--client CODE | --employee CODE [--activity CODE]"),
         wipView,
         clientWip},
        {QStringLiteral("TIMESHEET"),
         {kEmployee, kWeek},
         QStringLiteral("--employee CODE --week DATE"),
         week,
         timesheet},
        {QStringLiteral("INVOICEDETLS"),
         {kInvoice},
         QStringLiteral("--invoice N"),
         invoice,
         invoiceDetails},
        {QStringLiteral("CLNTINVD"),
         {kInvoice},
         QStringLiteral("--invoice N"),
         clientInvoice,
         invoiceDetails},
        {QStringLiteral("AGEDDEBT"), {}, QString(), aged, agedData},
        {QStringLiteral("REMINDER"),
         {kClient},
         QStringLiteral("--client CODE"),
         reminding,
         reminderData},
        {QStringLiteral("CREDITNOTE"),
         {kInvoice},
         QStringLiteral("--invoice N (a credit note)"),
         credited,
         creditNoteData},
        {QStringLiteral("INVOICE"),
         {kInvoice, kVat},
         QStringLiteral("--invoice N [--vat net|gross|none]"),
         invoiceToSendOf,
         invoiceToSendReport,
         settleInvoice},
    };
    return all;
}

// The match is exact, case included: "invoice" finds nothing. The pointer stays valid because the
// list is static and constant.
const Source* sourceFor(const QString& layout) {
    for (const Source& s : sources())
        if (s.layout == layout)
            return &s;
    return nullptr;
}

// Call this before sourceFor, since the two layouts have different entries and CREDITNOTE has no
// settle. An unknown number keeps INVOICE, whose prepare then refuses it.
QString layoutFor(const store::Database& db, const QString& layout, const Choices& c) {
    if (layout != QLatin1String("INVOICE") || c.invoice.isEmpty())
        return layout;
    const auto owed = store::owedOn(db, c.invoice);
    return owed && !owed->creditOf.isEmpty() ? QStringLiteral("CREDITNOTE") : layout;
}

QString layoutNames() {
    QStringList names;
    for (const Source& s : sources())
        names << s.layout;
    return names.join(QStringLiteral(", "));
}

} // namespace report::sources
