#pragma once
// Invoices: the headers (POPINV), the move of unbilled time entries onto an
// invoice's lines (POPWIP to POPINVD) and the calculated charge recomputed
// from the lines. Plain values in and out. A time entry is either in the work
// in progress or on exactly one invoice: every step that checks and then
// writes is one immediate transaction.

#include "shell/core/money.h"
#include "store/engine/database.h"
#include "store/engine/snapshot.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace store {

struct Client; // store/domain/reference.h

// An invoice number as typed, as it is held: the text's numeric value taken
// to the nearest whole number (half away from zero; text that begins with no
// number is 0), right-aligned in ten characters. "0057" gives 57, "12.6" 13.
QString invoiceNumber(const QString& typed);
// True for the number that stands for "no number" ("0", empty, text).
bool isNoInvoiceNumber(const QString& held);

// The date of a new invoice: more than four weeks ahead or more than six weeks
// back is questioned; an empty date counts as earlier than every date.
inline constexpr int kInvoiceDaysAhead = 28;
inline constexpr int kInvoiceDaysBack = 42;
enum class InvoiceDateQuestion { None, FarAhead, LongAgo };
InvoiceDateQuestion invoiceDateQuestion(QDate date, QDate today);

struct Invoice {
    qint64 recno = 0;
    QString code;            // as held: ten characters, right-aligned
    QDate date;              // null: the empty date
    QString client;          // blank-filled to eight
    QString comments;        // decoded
    shell::Money calculated; // CHGCALC: the lines' charges when last reviewed
    shell::Money actual;     // CHGACTUAL: the amount billed
};

// Visible headers only. The code is compared as held (see invoiceNumber).
std::optional<Invoice> findInvoice(const Database& db, const QString& code);
std::optional<Invoice> invoiceAt(const Database& db, qint64 recno);
// The last invoice in number order, and the one just before a number (the
// first one when none is before it).
std::optional<Invoice> lastInvoice(const Database& db);
std::optional<Invoice> invoiceBefore(const Database& db, const QString& code);
bool invoiceHasLines(const Database& db, const QString& code);

// What the add and edit screens hand over. Comments as typed; they are stored
// encoded.
struct InvoiceEntry {
    QString code;
    QDate date;
    QString client;
    shell::Money actual;
    QString comments;
};

enum class InvoiceSaveOutcome {
    Saved,
    AlreadyExists,
    Gone,
    Kept, // the amount billed, client or date of a settled invoice changed: nothing written
};

// Why an invoice's amount billed, client and date stay as they are: a credit
// note's amounts come from the lines it credits, and an invoice that has been
// paid or credited keeps what the payments and credit notes were made against.
enum class InvoiceLock { None, CreditNote, Paid, Credited };
InvoiceLock invoiceLock(const Database& db, const QString& code);
// Appends the header (calculated charge 0) unless a visible invoice holds the
// number: the test and the append are one step across workstations.
InvoiceSaveOutcome addInvoice(Database& db, const InvoiceEntry& entry);
// Writes date, client, actual charge and comments of the invoice with that
// number; Gone when it was deleted meanwhile. Its lines are not touched. An
// invoice with a lock (looked up in the same transaction) takes only its
// comments: Kept, with nothing written, when anything else differs.
InvoiceSaveOutcome editInvoice(Database& db, const InvoiceEntry& entry);
// The register's comment box, written when it is left.
InvoiceSaveOutcome setInvoiceComments(Database& db, const QString& code, const QString& comments);

enum class InvoiceDeleteOutcome { Deleted, HasLines, HasPayments, Gone };
// An invoice goes only while it has no lines and no payments; the lines, the
// payments and the work in progress are never touched.
InvoiceDeleteOutcome deleteInvoice(Database& db, const QString& code);

// The wizard's snapshot TMPWIP: every unbilled time entry of the client in
// entry-code order, each ticked; rows and total give `picked` and `chgtotal`.
Snapshot unbilledSnapshot(const Database& db, const QString& tempdir, const QString& client);

// One row of the wizard's snapshot.
struct WizardEntry {
    qint64 recno = 0;
    QString code;
    shell::Money charge;
    bool picked = false;
};
QList<WizardEntry> wizardEntries(const Database& snapshot);
// The pick mark and the comments of a snapshot row; the shared tables are
// not touched until the wizard is accepted.
void setPicked(Database& snapshot, qint64 recno, bool picked);
void setWizardComments(Database& snapshot, qint64 recno, const QString& comments);
QString wizardComments(const Database& snapshot, qint64 recno);

enum class AcceptOutcome {
    Accepted,      // the entries still unbilled were moved (maybe none)
    InvoiceGone,   // the invoice was deleted meanwhile: nothing written
    AlreadyFilled, // another workstation filled the invoice meanwhile: nothing written
};
struct AcceptResult {
    AcceptOutcome outcome = AcceptOutcome::Accepted;
    QStringList moved;   // codes, in code order
    QStringList missing; // ticked entries no longer unbilled: left out
    shell::Money actual; // the amount billed as stored
};
// Moves every ticked snapshot row, in code order, onto the invoice: the time
// entry is marked with the invoice number and deleted from POPWIP, and a line
// with the snapshot's values (its comments as edited, the activity code's
// first three characters, FLAG true) is appended to POPINVD. A ticked entry
// that another workstation deleted or invoiced meanwhile is left out; when
// the amount billed follows the ticks (`followsTicks`), its charge comes off
// it as an untick would. The amount billed is stored when anything moved.
// One immediate transaction: all of it, or nothing.
AcceptResult acceptWizard(Database& db, const Database& snapshot, const QString& invoice,
                          shell::Money actual, bool followsTicks);

// The lines snapshot TMPINVD of one invoice: tagged on CODE for the register,
// on INVOICENO then CODE for the client history; the same rows in the same
// order either way. Total: the lines' charges.
enum class LinesTag { Code, InvoiceThenCode };
Snapshot invoiceLinesSnapshot(const Database& db, const QString& tempdir, const QString& invoice,
                              LinesTag tag = LinesTag::Code);
// A row of the lines snapshot as the views and reports show it.
struct InvoiceLine {
    qint64 recno = 0;
    QString code;
    QDate date;
    QString worker;
    QString activity; // three characters
    qint64 minutes = 0;
    shell::Money rate;
    shell::Money charge;
    QString comments; // decoded
};
// Every row of the lines snapshot, in line-code order.
QList<InvoiceLine> snapshotLines(const QString& tempdir);
// The drop-down list of the invoice screens (CPOPCLNT): every visible client
// in code order.
QList<Client> invoiceClientChoices(const Database& db);
// The client's address as kept on the client (empty when there is none).
QString clientAddress(const Database& db, const QString& client);

// The calculated charge: the sum of the charges of the lines snapshot.
shell::Money linesTotal(const QString& tempdir);
// Recomputes the calculated charge from the lines snapshot and stores it in
// the invoice (when it is still there) and, when `history` is given, in the
// invoice's row of the client's invoices snapshot TMPINV. Returns the sum.
shell::Money storeCalculatedCharge(Database& db, const QString& tempdir, const QString& invoice,
                                   bool history = false);

} // namespace store
