#pragma once
// Getting paid: payments received against invoices (POPPAY), what each
// invoice still owes, and credit notes that correct an invoice. An invoice
// keeps what has been received (PAIDAMT) and credited (CREDITAMT) beside its
// gross amount; both change only in the immediate transaction that records a
// payment or makes a credit note, which re-reads them first, so two
// workstations paying one invoice at once both land and neither is lost.

#include "shell/core/money.h"
#include "store/domain/billing.h"
#include "store/engine/database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace store {

enum class PaymentStatus { Unpaid, PartPaid, Paid, Overdue, CreditNote, CreditDue };
// "Unpaid", "Part paid", "Paid", "Overdue", "Credit note", "Credit due".
QString statusText(PaymentStatus status);

// What an invoice is owed, as stored with it.
struct Owed {
    QString invoice; // as held
    QString client;  // blank-filled
    QDate date;
    QDate due;             // the stored due date; the invoice date when none is stored
    shell::Money total;    // the gross amount; the amount billed when no VAT is stored yet
    shell::Money paid;     // received so far
    shell::Money credited; // the credit notes' gross amounts
    QString creditOf;      // a credit note: the invoice it corrects (trimmed); else empty
    shell::Money outstanding() const { return total - paid - credited; }
};

// Credit due when more came in or was credited than it owes (the client is
// owed the difference back); paid once nothing is outstanding; overdue when something is and the due
// date has passed; part paid when something came in; else unpaid.
PaymentStatus statusOf(const Owed& owed, QDate today);
// The status from the stored fields of an invoice row (POPINV), as a grid
// holds them.
PaymentStatus statusOfRow(const struct Row& invoice, QDate today);

std::optional<Owed> owedOn(const Database& db, const QString& invoice);

struct Payment {
    qint64 recno = 0;
    QDate date;
    shell::Money amount;
    QString reference; // trimmed
};
// The payments of an invoice in date order.
QList<Payment> paymentsOf(const Database& db, const QString& invoice);

// The date of a payment or a credit note: one after today or before 1900
// cannot be right; one before its invoice's date is taken only once the
// user confirmed it. An invoice without a date is before every date.
inline constexpr int kFirstEntryYear = 1900;
enum class EntryDate { Fine, AfterToday, BeforeFirstYear, BeforeInvoice };
EntryDate entryDateRule(QDate date, QDate invoiceDate, QDate today);

struct PaymentEntry {
    QString invoice;
    QDate date;
    shell::Money amount;
    QString reference;
    bool overpaymentAllowed = false; // the user confirmed paying more than is owed
    QDate today{};             // the clock's date; null: the system's
    bool earlyAllowed = false; // the user confirmed a date before the invoice's
};

enum class PaymentOutcome {
    Recorded,
    Gone,        // no such invoice (deleted meanwhile)
    CreditNote,  // a credit note is not paid
    NotPositive, // an amount of 0 or less
    NoDate,
    Overpays, // more than is outstanding, not confirmed: nothing written
    AfterToday,
    BeforeFirstYear,
    BeforeInvoice, // dated before the invoice, not confirmed: nothing written
    TooLarge,      // the amount, or what the invoice would have received, beyond its field
};
struct PaymentResult {
    PaymentOutcome outcome = PaymentOutcome::Recorded;
    shell::Money outstanding; // after the payment; as it stands when refused
    QDate invoiceDate;
};
// Records the payment in one immediate transaction that reads again what the
// invoice owes, so the overpayment check sees every other workstation's
// payments.
PaymentResult recordPayment(Database& db, const PaymentEntry& entry);
// Takes a payment back (a mistyped one); false when it is gone already.
bool deletePayment(Database& db, qint64 recno);

// Open invoices (something outstanding, not credit notes), in client then
// invoice number order, read in one read transaction.
QList<Owed> openInvoices(const Database& db, const QString& client = {});

// The SQL condition on POPINV for an invoice with something outstanding.
QString unpaidCondition();

// Every invoice with a balance either way: something outstanding, or owed
// back to the client (a negative amount outstanding); same order and
// transaction as openInvoices.
QList<Owed> balances(const Database& db, const QString& client = {});

// The stored balances proved against their rows: an invoice's received
// amount is the sum of its payments, its credited amount the sum of its
// credit notes' gross amounts, and no credit note (nor all of an invoice's
// together) credits more than the invoice billed. One line per drift.
QStringList balanceProblems(const Database& db);

// A credit note: its own number in the invoice numbering, its date, the
// invoice it corrects, and which of that invoice's lines it credits.
struct CreditNoteRequest {
    QString invoice;
    QString number; // empty: the number after the highest one in use
    QDate date;
    QStringList lines; // line codes; empty: every line not yet credited
    bool returnToWip = false;
    bool overcreditAllowed = false; // the user confirmed crediting more than is outstanding
    QDate today{};                  // the clock's date; null: the system's
    bool earlyAllowed = false;      // the user confirmed a date before the invoice's
    // An invoice raised before its VAT was recorded (of a VAT-registered
    // firm) is credited at what it owes, so its amount billed needs reading
    // first: the reading, stored with the note, and the readings the user was
    // shown (unsettledVat; none: as they stand).
    std::optional<VatReading> reading{};
    std::optional<UnsettledVat> shown{};
};

enum class CreditOutcome {
    Made,
    InvoiceGone,
    IsCreditNote,    // a credit note cannot be credited
    NumberTaken,     // an invoice or credit note holds the number
    NoNumber,        // the number given stands for no number
    NotOnInvoice,    // a line code named is not one of the invoice's lines
    AlreadyCredited, // a line named (or every line) is credited already
    AfterToday,
    BeforeFirstYear,
    BeforeInvoice, // dated before the invoice, not confirmed: nothing written
    NoLines,         // the invoice has no lines to credit
    NothingLeft,     // the invoice is credited in full already
    Overcredits,     // more than is outstanding (it was paid), not confirmed: nothing written
    NeedsReading,    // raised before its VAT was recorded, no reading given (see unsettled)
    ChangedMeanwhile, // the invoice no longer bills what the readings shown were read from
};
struct CreditResult {
    CreditOutcome outcome = CreditOutcome::Made;
    QString number;       // as held
    QStringList lines;    // the codes credited, in code order; on a refusal the ones at fault
    QStringList returned; // the codes put back in the work in progress
    shell::Money net, vat, gross;
    QDate invoiceDate;
    shell::Money outstanding; // the invoice's, before the note
    std::optional<UnsettledVat> unsettled{}; // NeedsReading: the readings to choose from
};
// One immediate transaction: the credit note's header (the invoice's client,
// its VAT treatment and rate), its lines copied from the invoice's, the
// invoice's credited amount raised by the credit's gross, and, when asked,
// the credited time entries back in the work in progress as they were before
// they were billed. The credit's net is the invoice's net amount billed in
// proportion to the chosen lines' charges (an invoice billed below or above
// its lines credits each line at what was billed for it), worked out on
// everything credited so far so that the rounding cents go to the last; the
// credit that takes the invoice's last lines takes the rest of its net and
// VAT, so that crediting every line leaves nothing owed, to the cent. Never
// negative, never more than is left to credit; a credit that would leave the
// client owed money back (a paid invoice) needs overcreditAllowed. An invoice
// raised before its VAT was recorded has the reading given stored with the
// note (a firm not registered for VAT needs none); nothing is written on a
// refusal.
CreditResult makeCreditNote(Database& db, const CreditNoteRequest& request);

} // namespace store
