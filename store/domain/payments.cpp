/*
 * Works out what invoices are owed, records and deletes payments, makes credit notes and checks
 * that the stored balances agree. Invoices and credit notes share POPINV, a note being a row with
 * CREDITOF filled; PAIDAMT and CREDITAMT on the invoice are running sums of its POPPAY rows and of
 * its notes' gross amounts. recordPayment, deletePayment and makeCreditNote therefore change the
 * detail rows and the sum in one immediate block, and balanceProblems recomputes the sums to find
 * differences. Single rows pass through toOwed to statusOf, while openInvoices and balances read
 * lists by SQL through owedWhere.
 */
#include "store/domain/payments.h"

#include "einvoice/invoice.h"
#include "store/domain/billing.h"
#include "store/engine/dialect.h"
#include "store/domain/invoicing.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QHash>

#include <algorithm>

namespace store {

namespace {

// POPINV1 and POPINVD4 are tags to look rows up by, on POPINV and POPINVD; kPay serves as both
// table and tag.
const QString kInv = QStringLiteral("POPINV");
const QString kInv1 = QStringLiteral("POPINV1");
const QString kPay = QStringLiteral("POPPAY");
const QString kLines = QStringLiteral("POPINVD");
const QString kLines4 = QStringLiteral("POPINVD4");
const QString kWip = QStringLiteral("POPWIP");
const QString kPaid = QStringLiteral("PAIDAMT");
const QString kCredited = QStringLiteral("CREDITAMT");
const QString kCreditOf = QStringLiteral("CREDITOF");

Table table(const Database& db, const QString& name) {
    return Table(const_cast<Database&>(db), dataSetTable(name));
}

// Rows read through Table hold amounts as whole cents, 12.50 as 1250. Rows read by SQL hold the
// stored decimals and need Money::fromStorage instead; mixing the two is out by a factor of 100.
shell::Money money(const Row& r, const QString& field) {
    return shell::Money::fromCents(r.values.value(field).toLongLong());
}

QString q(const char* name) {
    return dialect::quote(QLatin1String(name));
}

// The gross amount once VAT is stored with the invoice; before that the
// amount billed, which is what the client was asked for.
shell::Money totalOf(const Row& r) {
    // VATTREAT alone decides, and the test must match the CASE in totalSql, or single invoices and
    // lists would show different totals.
    return r.text(QStringLiteral("VATTREAT")).trimmed().isEmpty()
               ? money(r, QStringLiteral("CHGACTUAL"))
               : money(r, QStringLiteral("GROSSAMT"));
}

Owed toOwed(const Row& r) {
    Owed o;
    o.invoice = r.text(QStringLiteral("CODE"));
    o.client = r.text(QStringLiteral("CLIENT"));
    o.date = r[QStringLiteral("REFDATE")].toDate();
    o.due = r[QStringLiteral("DUEDATE")].toDate();
    // An invoice without a due date is due on its own date, so statusOf can call it overdue from
    // the following day. owedWhere applies the same rule to its rows.
    if (!o.due.isValid())
        o.due = o.date;
    o.total = totalOf(r);
    o.paid = money(r, kPaid);
    o.credited = money(r, kCredited);
    o.creditOf = r.text(kCreditOf).trimmed();
    return o;
}

// The SQL of the amount an invoice row is owed in all (see totalOf).
QString totalSql() {
    return QStringLiteral("(CASE WHEN trim(%1) <> '' THEN %2 ELSE %3 END)")
        .arg(q("VATTREAT"), q("GROSSAMT"), q("CHGACTUAL"));
}

// The outcome (of a payment or a credit note) that refuses the date, if any.
template <class Outcome>
std::optional<Outcome> refusedDate(QDate date, QDate invoiceDate, QDate today, bool earlyAllowed) {
    // Only BeforeInvoice can be waived; it then ends in nullopt, as Fine does. Outcome needs
    // enumerators of these three names, which is what lets payments and credit notes share the
    // function.
    switch (entryDateRule(date, invoiceDate, today)) {
    case EntryDate::Fine:
        break;
    case EntryDate::AfterToday:
        return Outcome::AfterToday;
    case EntryDate::BeforeFirstYear:
        return Outcome::BeforeFirstYear;
    case EntryDate::BeforeInvoice:
        if (!earlyAllowed)
            return Outcome::BeforeInvoice;
        break;
    }
    return std::nullopt;
}

} // namespace

QString statusText(PaymentStatus status) {
    switch (status) {
    case PaymentStatus::Unpaid:
        return QStringLiteral("Unpaid");
    case PaymentStatus::PartPaid:
        return QStringLiteral("Part paid");
    case PaymentStatus::Paid:
        return QStringLiteral("Paid");
    case PaymentStatus::Overdue:
        return QStringLiteral("Overdue");
    case PaymentStatus::CreditNote:
        return QStringLiteral("Credit note");
    case PaymentStatus::CreditDue:
        return QStringLiteral("Credit due");
    }
    return {};
}

// The order of the tests decides. Overdue comes before part paid: 100.00 with 40.00 received reads
// Part paid up to its due date and Overdue the day after. A zero balance is Paid even if nothing
// was received, as with an invoice credited in full.
PaymentStatus statusOf(const Owed& owed, QDate today) {
    if (!owed.creditOf.isEmpty())
        return PaymentStatus::CreditNote;
    if (owed.outstanding().cents() < 0)
        return PaymentStatus::CreditDue;
    if (owed.outstanding().cents() == 0)
        return PaymentStatus::Paid;
    if (owed.due.isValid() && today > owed.due)
        return PaymentStatus::Overdue;
    if (owed.paid.cents() != 0 || owed.credited.cents() != 0)
        return PaymentStatus::PartPaid;
    return PaymentStatus::Unpaid;
}

// The first broken rule is the answer, with BeforeInvoice last because callers may waive it. With
// today the 10th and an invoice dated the 20th, the 15th is AfterToday, which earlyAllowed cannot
// waive. An invalid today falls back to the system date, and an invalid invoice date skips the
// last test.
EntryDate entryDateRule(QDate date, QDate invoiceDate, QDate today) {
    if (date.year() < kFirstEntryYear)
        return EntryDate::BeforeFirstYear;
    if (date > (today.isValid() ? today : QDate::currentDate()))
        return EntryDate::AfterToday;
    if (invoiceDate.isValid() && date < invoiceDate)
        return EntryDate::BeforeInvoice;
    return EntryDate::Fine;
}

PaymentStatus statusOfRow(const Row& invoice, QDate today) {
    return statusOf(toOwed(invoice), today);
}

std::optional<Owed> owedOn(const Database& db, const QString& invoice) {
    // Credit notes are found here too, as they share the table; creditOf in the result tells them
    // apart.
    const auto r = table(db, kInv).seek(kInv1, {invoiceNumber(invoice)});
    return r ? std::optional<Owed>(toOwed(*r)) : std::nullopt;
}

QList<Payment> paymentsOf(const Database& db, const QString& invoice) {
    QList<Payment> out;
    for (const Row& r : table(db, kPay).matching(kPay, {invoiceNumber(invoice)}))
        out.append({r.recno, r[QStringLiteral("PAYDATE")].toDate(),
                    money(r, QStringLiteral("AMOUNT")),
                    r.text(QStringLiteral("REFERENCE")).trimmed()});
    return out;
}

// Reads the invoice, tests the entry and writes within one immediate block, so the balance tested
// is the balance changed. Refusals return before the first write. Success sets no outcome: the
// default of a fresh PaymentResult reports it.
PaymentResult recordPayment(Database& db, const PaymentEntry& entry) {
    PaymentResult result;
    const QString held = invoiceNumber(entry.invoice);
    db.immediate([&] {
        // Set afresh inside the block, so that a second run of it would not start from the first
        // run's outcome.
        result = {};
        Table invoices(db, dataSetTable(kInv));
        const auto r = invoices.seek(kInv1, {held});
        if (!r) {
            result.outcome = PaymentOutcome::Gone;
            return;
        }
        const Owed owed = toOwed(*r);
        // Filled in before the tests so that a refusal can also tell the caller what is still
        // owed.
        result.outstanding = owed.outstanding();
        if (!owed.creditOf.isEmpty()) {
            result.outcome = PaymentOutcome::CreditNote;
            return;
        }
        if (entry.amount.cents() <= 0) {
            result.outcome = PaymentOutcome::NotPositive;
            return;
        }
        // Comes before refusedDate, where an invalid date would count as year 0 and be judged by
        // the first-year rule.
        if (!entry.date.isValid()) {
            result.outcome = PaymentOutcome::NoDate;
            return;
        }
        result.invoiceDate = owed.date;
        if (const auto refused = refusedDate<PaymentOutcome>(entry.date, owed.date, entry.today,
                                                             entry.earlyAllowed)) {
            result.outcome = *refused;
            return;
        }
        const TableDef& def = dataSetTable(kInv);
        // Two fields must hold the figures: AMOUNT the payment and PAIDAMT the new sum. A small
        // payment can fit the first and still push the sum past the second.
        if (!fitsField(*dataSetTable(kPay).field(QStringLiteral("AMOUNT")), entry.amount.cents()) ||
            !fitsField(*def.field(kPaid), (owed.paid + entry.amount).cents())) {
            result.outcome = PaymentOutcome::TooLarge;
            return;
        }
        // An exact settlement passes; 100.01 against 100.00 needs overpaymentAllowed, and then
        // leaves -0.01 outstanding.
        if (entry.amount > owed.outstanding() && !entry.overpaymentAllowed) {
            result.outcome = PaymentOutcome::Overpays;
            return;
        }
        Table(db, dataSetTable(kPay))
            .append({{QStringLiteral("INVOICE"), held},
                     {QStringLiteral("PAYDATE"), entry.date},
                     {QStringLiteral("AMOUNT"), qint64(entry.amount.cents())},
                     {QStringLiteral("REFERENCE"), entry.reference.trimmed()}});
        invoices.replace(r->recno, {{kPaid, qint64((owed.paid + entry.amount).cents())}});
        result.outstanding = owed.outstanding() - entry.amount;
    });
    return result;
}

// Marks the payment deleted and takes its amount off the invoice's PAIDAMT. False when no payment
// is found at recno. If the invoice is gone the payment is still deleted and the result is true,
// as there is no sum to correct.
bool deletePayment(Database& db, qint64 recno) {
    bool done = false;
    db.immediate([&] {
        done = false;
        Table payments(db, dataSetTable(kPay));
        const auto p = payments.get(recno);
        if (!p)
            return;
        payments.markDeleted(recno);
        Table invoices(db, dataSetTable(kInv));
        if (const auto r = invoices.seek(kInv1, {p->text(QStringLiteral("INVOICE"))}))
            invoices.replace(
                r->recno,
                {{kPaid,
                  qint64((money(*r, kPaid) - money(*p, QStringLiteral("AMOUNT"))).cents())}});
        done = true;
    });
    return done;
}

// Gives only a condition, to go inside a WHERE on POPINV. Overpaid invoices drop out, and a
// balance of 0.01 stays in. Deleted rows are not ruled out here; owedWhere adds that test itself.
QString unpaidCondition() {
    // Amounts are kept as numbers with two decimals: the difference is
    // compared with half a cent so that no rounding residue counts as owed.
    return QStringLiteral("trim(%1) = '' AND %2 - %3 - %4 > 0.005")
        .arg(q("CREDITOF"), totalSql(), q("PAIDAMT"), q("CREDITAMT"));
}

namespace {

// The invoices (not credit notes) whose balance meets `condition`, in client
// then invoice number order, read in one read transaction.
QList<Owed> owedWhere(const Database& db, const QString& client, const QString& condition) {
    QList<Owed> out;
    // The condition is joined by AND without parentheses, so one with OR at its top level must
    // bring its own. It must not contain a placeholder either: the only value bound is the client.
    QString where = q("_DELETED") + QStringLiteral(" = 0 AND ") + condition;
    QVariantList binds;
    if (!client.trimmed().isEmpty()) {
        where += QStringLiteral(" AND %1 = ?").arg(q("CLIENT"));
        // The comparison is on the whole field, so the code is blank-filled to 8 characters and
        // cut beyond them: AB gains six blanks.
        binds << client.leftJustified(8, QLatin1Char(' '), true);
    }
    auto text = [](const RawRow& row, int i) { return QString::fromUtf8(row.utf8(i)); };
    db.read([&] {
        out.clear();
        db.selectEach(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8 FROM %9 WHERE %10 "
                                     "ORDER BY %3, %1, rowid")
                          .arg(q("CODE"), q("REFDATE"), q("CLIENT"), q("DUEDATE"), totalSql(),
                               q("PAIDAMT"), q("CREDITAMT"), q("CREDITOF"), dialect::quote(kInv),
                               where),
                      binds, [&](const RawRow& row) {
                          // creditOf is left empty, because both conditions passed in accept only
                          // rows where CREDITOF is blank.
                          Owed o;
                          o.invoice = text(row, 0);
                          o.date = QDate::fromString(text(row, 1), Qt::ISODate);
                          o.client = text(row, 2);
                          o.due = QDate::fromString(text(row, 3), Qt::ISODate);
                          if (!o.due.isValid())
                              o.due = o.date;
                          o.total = shell::Money::fromStorage(row.real(4));
                          o.paid = shell::Money::fromStorage(row.real(5));
                          o.credited = shell::Money::fromStorage(row.real(6));
                          out.append(o);
                      });
    });
    return out;
}

} // namespace

QList<Owed> openInvoices(const Database& db, const QString& client) {
    return owedWhere(db, client, unpaidCondition());
}

// Unlike openInvoices, this keeps invoices with credit due to the client: 100.00 billed with
// 120.00 received gives -20.00, which passes through abs but fails unpaidCondition.
QList<Owed> balances(const Database& db, const QString& client) {
    // Half a cent either way, as unpaidCondition compares.
    return owedWhere(db, client,
                     QStringLiteral("trim(%1) = '' AND abs(%2 - %3 - %4) > 0.005")
                         .arg(q("CREDITOF"), totalSql(), q("PAIDAMT"), q("CREDITAMT")));
}

// Loads headers and payments in one read block, so both come from the same state of the data, then
// compares them in memory. Codes are trimmed because they serve as hash keys across different
// fields. An empty list means no difference was found.
QStringList balanceProblems(const Database& db) {
    struct Header {
        QString code; // trimmed
        QString creditOf;
        // net follows the same switch as the total: NETAMT once VATTREAT is filled, the amount
        // billed before that.
        shell::Money net, total, paid, credited;
    };
    QList<Header> headers;
    QHash<QString, shell::Money> payments; // by invoice, trimmed
    QHash<QString, int> paymentCount;
    auto text = [](const RawRow& row, int i) { return QString::fromUtf8(row.utf8(i)).trimmed(); };
    auto amount = [](const RawRow& row, int i) { return shell::Money::fromStorage(row.real(i)); };
    db.read([&] {
        headers.clear();
        payments.clear();
        paymentCount.clear();
        db.selectEach(
            QStringLiteral("SELECT %1, %2, (CASE WHEN trim(%3) <> '' THEN %4 ELSE %5 END), %6, "
                           "%7, %8 FROM %9 WHERE %10 = 0 ORDER BY %1, rowid")
                .arg(q("CODE"), q("CREDITOF"), q("VATTREAT"), q("NETAMT"), q("CHGACTUAL"),
                     totalSql(), q("PAIDAMT"), q("CREDITAMT"), dialect::quote(kInv),
                     q("_DELETED")),
            {}, [&](const RawRow& row) {
                headers.append({text(row, 0), text(row, 1), amount(row, 2), amount(row, 3),
                                amount(row, 4), amount(row, 5)});
            });
        db.selectEach(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = 0")
                          .arg(q("INVOICE"), q("AMOUNT"), dialect::quote(kPay), q("_DELETED")),
                      {}, [&](const RawRow& row) {
                          const QString invoice = text(row, 0);
                          payments[invoice] += amount(row, 1);
                          ++paymentCount[invoice];
                      });
    });
    // Holds pointers into headers, so that list must not change from here on. Credit notes stay
    // out, so a note correcting another note, or a payment against a note, is reported as having
    // no invoice.
    QHash<QString, const Header*> invoices;
    QHash<QString, shell::Money> credits; // the notes' gross amounts by invoice
    for (const Header& h : std::as_const(headers)) {
        if (h.creditOf.isEmpty())
            invoices.insert(h.code, &h);
        else
            credits[h.creditOf] += h.total;
    }
    auto m = [](shell::Money v) { return v.toString().trimmed(); };
    QStringList out;
    for (const Header& h : std::as_const(headers)) {
        if (!h.creditOf.isEmpty()) {
            const Header* of = invoices.value(h.creditOf);
            if (!of)
                out << QStringLiteral("credit note %1: the invoice %2 it corrects is not there")
                           .arg(h.code, h.creditOf);
            else if (h.total > of->total || h.net > of->net)
                out << QStringLiteral("credit note %1: credits %2, more than the %3 invoice %4 "
                                      "billed")
                           .arg(h.code, m(h.total), m(of->total), of->code);
            // Stands apart from the tests above, so one note can be reported twice, for example
            // when its invoice is missing as well.
            if (h.total.cents() < 0 || h.net.cents() < 0)
                out << QStringLiteral("credit note %1: credits a negative amount, %2")
                           .arg(h.code, m(h.total));
            continue;
        }
        // An invoice without payments gets a zero amount here, so its PAIDAMT must be zero too.
        // PAIDAMT 120.00 with payments of 100.00 and 10.00 is reported as 120.00 against 110.00.
        const shell::Money received = payments.value(h.code);
        if (h.paid != received)
            out << QStringLiteral("invoice %1: received %2, but its payments come to %3")
                       .arg(h.code, m(h.paid), m(received));
        const shell::Money credited = credits.value(h.code);
        if (h.credited != credited)
            out << QStringLiteral("invoice %1: credited %2, but its credit notes come to %3")
                       .arg(h.code, m(h.credited), m(credited));
        // Catches notes that are each small enough but too much together: two of 60.00 against
        // 100.00 pass the single-note test above and fail here. The recomputed sum is used, so a
        // wrong CREDITAMT does not hide it.
        if (credited > h.total)
            out << QStringLiteral("invoice %1: its credit notes come to %2, more than the %3 "
                                  "it billed")
                       .arg(h.code, m(credited), m(h.total));
    }
    // Hash keys come in no set order; sorting keeps the report the same from run to run.
    QStringList orphans = paymentCount.keys();
    orphans.sort();
    for (const QString& invoice : std::as_const(orphans))
        if (!invoices.contains(invoice))
            out << QStringLiteral("payments: %1 of %2 recorded against invoice %3, which is not "
                                  "there")
                       .arg(paymentCount.value(invoice))
                       .arg(m(payments.value(invoice)), invoice);
    return out;
}

namespace {

// The credit note's number, checked unique as an invoice's is: the one asked
// for, or the one after the last invoice. False, with the outcome, when none fits.
bool chooseCreditNumber(const Database& db, const Table& invoices, const CreditNoteRequest& request,
                        CreditResult& result) {
    // With no invoice yet the proposal is 1, and after 123 it is 124. toLongLong gives 0 for text
    // that is not a number, so the proposal is then 1 as well.
    if (request.number.trimmed().isEmpty()) {
        const auto last = lastInvoice(db);
        result.number =
            invoiceNumber(QString::number((last ? last->code.trimmed().toLongLong() : 0) + 1));
    } else {
        result.number = invoiceNumber(request.number);
        if (isNoInvoiceNumber(result.number)) {
            result.outcome = CreditOutcome::NoNumber;
            return false;
        }
    }
    // Applies to a proposed number as well as to one asked for. It runs inside makeCreditNote's
    // immediate block, so the number is still free when appendCreditNote writes it.
    if (invoices.seek(kInv1, {result.number})) {
        result.outcome = CreditOutcome::NumberTaken;
        return false;
    }
    return true;
}

// What the invoice's earlier credit notes took: their lines and amounts.
struct CreditedBefore {
    // Trimmed codes. A note's copied lines keep the CODE of the invoice's line, which is how a
    // line is known to be taken.
    QStringList lines;
    shell::Money net;
    shell::Money vat;
};

CreditedBefore creditedBefore(Database& db, const Table& lines, const QString& held) {
    CreditedBefore before;
    const QList<Row> notes =
        db.select(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 = 0 AND %6 = ? ORDER BY rowid")
                      .arg(q("CODE"), q("NETAMT"), q("VATAMT"), dialect::quote(kInv), q("_DELETED"),
                           q("CREDITOF")),
                  {held});
    for (const Row& note : notes) {
        // These rows come from SQL, so the amounts are decimals and money() would misread them.
        before.net += shell::Money::fromStorage(note[QStringLiteral("NETAMT")].toDouble());
        before.vat += shell::Money::fromStorage(note[QStringLiteral("VATAMT")].toDouble());
        for (const Row& l : lines.matching(kLines4, {note.text(QStringLiteral("CODE"))}))
            before.lines << l.text(QStringLiteral("CODE")).trimmed();
    }
    return before;
}

// The lines the note credits: those asked for, in code order, or all that no
// earlier note took. False, with the outcome (and the lines at fault), when
// one asked for is not on the invoice or was credited already.
bool chooseCreditLines(const CreditNoteRequest& request, const QList<Row>& invoiceLines,
                       const QStringList& creditedBefore, QList<Row>& chosen,
                       CreditResult& result) {
    if (request.lines.isEmpty()) {
        for (const Row& l : invoiceLines)
            if (!creditedBefore.contains(l.text(QStringLiteral("CODE")).trimmed()))
                chosen << l;
        // makeCreditNote has already refused an invoice without lines, so an empty choice here
        // means that earlier notes took them all.
        if (chosen.isEmpty() && !invoiceLines.isEmpty()) {
            result.outcome = CreditOutcome::AlreadyCredited;
            return false;
        }
        return true;
    }
    // Goes through all the lines asked for before refusing, so result.lines names each one at
    // fault, while outcome is that of the last fault: A, not on the invoice, then B, credited
    // before, gives AlreadyCredited with both listed. A line asked for twice is taken once.
    for (const QString& want : request.lines) {
        auto it = std::find_if(invoiceLines.begin(), invoiceLines.end(), [&](const Row& l) {
            return l.text(QStringLiteral("CODE")).trimmed() == want.trimmed();
        });
        if (it == invoiceLines.end()) {
            result.outcome = CreditOutcome::NotOnInvoice;
            result.lines << want.trimmed();
        } else if (creditedBefore.contains(want.trimmed())) {
            result.outcome = CreditOutcome::AlreadyCredited;
            result.lines << want.trimmed();
        } else if (std::none_of(chosen.begin(), chosen.end(),
                                [&](const Row& c) { return c.recno == it->recno; })) {
            chosen << *it;
        }
    }
    // Relies on result coming in with Made, the value of a fresh CreditResult; any other outcome
    // left there would be taken for a refusal.
    if (result.outcome != CreditOutcome::Made)
        return false;
    std::sort(chosen.begin(), chosen.end(), [](const Row& a, const Row& b) {
        return a.text(QStringLiteral("CODE")) < b.text(QStringLiteral("CODE"));
    });
    return true;
}

// The note's header, with the invoice's VAT as it was stored with it.
void appendCreditNote(Table& invoices, const CreditNoteRequest& request, const Row& header,
                      const InvoiceAmounts& amounts, shell::Money linesNet, const QString& held,
                      const CreditResult& result) {
    // CHGCALC keeps what the credited lines were charged at, CHGACTUAL the net credited; they
    // differ when the invoice was billed for other than the sum of its lines. The amounts are not
    // negated: CREDITOF is what marks the row as a credit.
    invoices.append({{QStringLiteral("CODE"), result.number},
                     {QStringLiteral("REFDATE"), request.date},
                     {QStringLiteral("CLIENT"), header.text(QStringLiteral("CLIENT"))},
                     {QStringLiteral("CHGCALC"), qint64(linesNet.cents())},
                     {QStringLiteral("CHGACTUAL"), qint64(result.net.cents())},
                     {QStringLiteral("VATTREAT"), einvoice::treatmentCode(amounts.treatment)},
                     {QStringLiteral("VATRATE"), amounts.rate},
                     {QStringLiteral("VATREASON"), amounts.exemptionReason},
                     {QStringLiteral("NETAMT"), qint64(result.net.cents())},
                     {QStringLiteral("VATAMT"), qint64(result.vat.cents())},
                     {QStringLiteral("GROSSAMT"), qint64(result.gross.cents())},
                     {QStringLiteral("DUEDATE"), request.date},
                     {QStringLiteral("CURRENCY"), amounts.currency},
                     {kCreditOf, held}});
}

// The chosen lines copied onto the note and, when asked, their time entries
// back in work in progress.
void creditLines(Database& db, Table& lines, const QList<Row>& chosen, const QString& held,
                 bool returnToWip, CreditResult& result) {
    Table wip(db, dataSetTable(kWip));
    for (const Row& l : chosen) {
        // The invoice keeps its own line; the note gets a copy in the same table under its number,
        // with CODE unchanged so that creditedBefore can find it.
        Values copy = l.values;
        copy.insert(QStringLiteral("INVOICENO"), result.number);
        lines.append(copy);
        const QString code = l.text(QStringLiteral("CODE"));
        // On success lines names what was credited; on a refusal chooseCreditLines uses the same
        // list for the lines at fault.
        result.lines << code.trimmed();
        if (!returnToWip)
            continue;
        // The entry as it was before it was billed is still there, marked
        // deleted, unless its slot was taken since or the data set was
        // packed; then it is made again from the line.
        const QVariant was =
            db.scalar(QStringLiteral("SELECT rowid FROM %1 WHERE %2 <> 0 AND %3 = ? AND %4 = ? "
                                     "ORDER BY rowid DESC LIMIT 1")
                          .arg(dialect::quote(kWip), q("_DELETED"), q("CODE"), q("INVOICENO")),
                      {code, held});
        // Of several deleted entries the one with the highest rowid is revived. Matching INVOICENO
        // as well as CODE leaves alone entries deleted without this invoice's number on them.
        // Either branch ends with an entry whose invoice number is blank.
        if (was.isValid() && !was.isNull()) {
            wip.recall(was.toLongLong());
            wip.replace(was.toLongLong(), {{QStringLiteral("INVOICENO"), QString()}});
        } else {
            Values entry = l.values;
            entry.insert(QStringLiteral("INVOICENO"), QString());
            entry.insert(QStringLiteral("FLAG"), false);
            wip.append(entry);
        }
        result.returned << code.trimmed();
    }
}

} // namespace

namespace {

// `part` of `whole` of the amount, rounded half away from zero; none of a
// whole of 0 (lines that charged nothing).
shell::Money share(shell::Money amount, shell::Money part, shell::Money whole) {
    if (whole.cents() == 0)
        return {};
    __extension__ typedef __int128 Wide; // a charge times an amount passes 64 bits
    // Integer division cuts toward zero, so half the divisor is added first: 100.00 shared as
    // 50.00 of 120.00 is (10000 * 5000 + 6000) / 12000 = 4167 cents. A negative whole passes its
    // sign to the numerator, which keeps d positive, and a negative numerator is rounded as a
    // positive one and negated.
    const Wide n = Wide(amount.cents()) * Wide(part.cents());
    const Wide d = whole.cents() < 0 ? -Wide(whole.cents()) : Wide(whole.cents());
    const Wide signedN = whole.cents() < 0 ? -n : n;
    const Wide q = signedN >= 0 ? (signedN + d / 2) / d : -((-signedN + d / 2) / d);
    return shell::Money::fromCents(static_cast<std::int64_t>(q));
}

shell::Money between(shell::Money v, shell::Money low, shell::Money high) {
    return std::max(low, std::min(v, std::max(low, high)));
}

shell::Money chargesOf(const QList<Row>& lines) {
    shell::Money sum;
    for (const Row& l : lines)
        sum += money(l, QStringLiteral("CHGTOTAL"));
    return sum;
}

} // namespace

// Finds the invoice, chooses the number and lines, settles the VAT, works out the amounts and then
// writes, all in one immediate block. Each refusal comes before storeAmounts, the first of the
// writes, though result may by then carry a number or a balance.
CreditResult makeCreditNote(Database& db, const CreditNoteRequest& request) {
    const QString held = invoiceNumber(request.invoice);
    CreditResult result;
    db.immediate([&] {
        result = {};
        Table invoices(db, dataSetTable(kInv));
        const auto header = invoices.seek(kInv1, {held});
        if (!header) {
            result.outcome = CreditOutcome::InvoiceGone;
            return;
        }
        if (!header->text(kCreditOf).trimmed().isEmpty()) {
            result.outcome = CreditOutcome::IsCreditNote;
            return;
        }
        result.invoiceDate = (*header)[QStringLiteral("REFDATE")].toDate();
        if (const auto refused = refusedDate<CreditOutcome>(request.date, result.invoiceDate,
                                                            request.today, request.earlyAllowed)) {
            result.outcome = *refused;
            return;
        }
        const Owed owed = toOwed(*header);
        result.outstanding = owed.outstanding();
        Table lines(db, dataSetTable(kLines));
        const QList<Row> invoiceLines = lines.matching(kLines4, {held});
        if (invoiceLines.isEmpty()) {
            result.outcome = CreditOutcome::NoLines;
            return;
        }
        if (!chooseCreditNumber(db, invoices, request, result))
            return;
        const CreditedBefore before = creditedBefore(db, lines, held);
        QList<Row> chosen;
        if (!chooseCreditLines(request, invoiceLines, before.lines, chosen, result))
            return;
        // Lines left, but their amount credited already (by a note that
        // took more than its lines' share).
        if ((owed.total - owed.credited).cents() <= 0) {
            result.outcome = CreditOutcome::NothingLeft;
            return;
        }
        // The invoice's own rows for lines already taken; their charges are needed for the share
        // below.
        QList<Row> creditedLines;
        for (const Row& l : invoiceLines)
            if (before.lines.contains(l.text(QStringLiteral("CODE")).trimmed()))
                creditedLines << l;

        // The VAT as it was stored with the invoice; for an invoice raised
        // before it was kept, as the reading given reads its amount billed,
        // stored with the note below.
        std::optional<InvoiceAmounts> amounts = storedAmounts(db, held);
        // True when the invoice has no stored amounts. If unsettledOf asks nothing, its outside
        // amounts serve; otherwise a reading is required, and NeedsReading hands back the
        // question. When the request carries shown, the invoice must still bill as it did then, or
        // ChangedMeanwhile stops a reading made for other figures.
        const bool settling = !amounts;
        if (settling) {
            const UnsettledVat now = detail::unsettledOf(db, *header);
            if (!now.asks) {
                amounts = now.outside;
            } else if (!request.reading) {
                result.outcome = CreditOutcome::NeedsReading;
                result.unsettled = now;
                return;
            } else if (request.shown && !detail::billsAsShown(*header, *request.shown)) {
                result.outcome = CreditOutcome::ChangedMeanwhile;
                return;
            } else {
                amounts = request.shown.value_or(now).read(*request.reading);
            }
        } else if (request.shown) { // read meanwhile, perhaps otherwise
            result.outcome = CreditOutcome::ChangedMeanwhile;
            return;
        }
        // True when earlier and chosen lines together cover the invoice. Such a note takes the
        // remainder rather than a share, so that rounding leaves no cent uncredited.
        const bool last = before.lines.size() + chosen.size() >= invoiceLines.size();
        const shell::Money linesNet = chargesOf(chosen);
        const shell::Money leftNet = amounts->net - before.net;
        const shell::Money leftVat = amounts->vat - before.vat;
        // With 100.00 net billed for lines charged 50.00, 30.00 and 40.00 and credited one at a
        // time, the first note takes 41.67, the second 66.67 - 41.67 = 25.00 and the last the
        // remaining 33.33. Sharing the running total, not each line alone, keeps rounding errors
        // from adding up.
        if (last) {
            result.net = leftNet;
            result.vat = leftVat;
        } else {
            // What was billed for every line credited so far, this note's
            // included, less what the earlier notes took.
            result.net = share(amounts->net, chargesOf(creditedLines) + linesNet,
                               chargesOf(invoiceLines)) -
                         before.net;
            // Worked out from this note's net alone; what rounding leaves over falls to the last
            // note through leftVat.
            result.vat = einvoice::vatOn(result.net, amounts->rate);
        }
        // Neither part may go below zero or past what earlier notes left. The gross is summed
        // after these limits, so it equals the net and VAT stored with it.
        result.net = between(result.net, {}, leftNet);
        result.vat = between(result.vat, {}, leftVat);
        result.gross = result.net + result.vat;
        // Owed as the gross read (which an invoice raised before VAT was
        // kept owes only once its reading is stored).
        result.outstanding = amounts->gross - owed.paid - owed.credited;
        // Measured against what is still owed, not the total: an invoice of 120.00 with 100.00
        // received can take a note of 50.00 only with overcreditAllowed.
        if (result.gross > result.outstanding && !request.overcreditAllowed) {
            result.outcome = CreditOutcome::Overcredits;
            return;
        }

        // Comes after the last refusal, so a request that is turned down does not fix the
        // invoice's reading.
        if (settling)
            detail::storeAmounts(db, *header, *amounts);
        appendCreditNote(invoices, request, *header, *amounts, linesNet, held, result);
        creditLines(db, lines, chosen, held, request.returnToWip, result);
        // Raised by the gross, the figure balanceProblems adds up from the notes.
        // result.outstanding stays at the balance before this note, whereas recordPayment returns
        // the one after.
        invoices.replace(header->recno,
                         {{kCredited, qint64((money(*header, kCredited) + result.gross).cents())}});
    });
    return result;
}

} // namespace store
