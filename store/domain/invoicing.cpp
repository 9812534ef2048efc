/*
 * Keeps invoice headers and turns a client's ticked time entries into the lines of an invoice. The
 * wizard runs in steps: unbilledSnapshot copies the entries to TMPWIP, setPicked and
 * setWizardComments change only that copy, and acceptWizard then moves the ticked rows from POPWIP
 * to POPINVD. For showing and summing, invoiceLinesSnapshot must first copy the lines to TMPINVD,
 * which snapshotLines, linesTotal and storeCalculatedCharge read back from the same directory.
 * Numbers are compared in the padded form that invoiceNumber gives. Writes to a shared header look
 * it up again inside db.immediate, because it may have been deleted since the screen read it.
 */
#include "store/domain/invoicing.h"

#include "store/domain/billing.h"

#include "shell/core/numval.h"
#include "store/domain/comments.h"
#include "store/engine/dialect.h"
#include "store/domain/nextcode.h"
#include "store/domain/reference.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <algorithm>

namespace store {

namespace {

const QString kInv = QStringLiteral("POPINV");
// Tag of POPINV on the invoice number; its keys must be in the form invoiceNumber returns.
const QString kInv1 = QStringLiteral("POPINV1");
const QString kLines = QStringLiteral("POPINVD");
// Tag of POPINVD that is searched by invoice number alone, so one hit proves that the invoice has
// lines.
const QString kLines4 = QStringLiteral("POPINVD4");
const QString kWip = QStringLiteral("POPWIP");
const QString kTmpWip = QStringLiteral("TMPWIP");
const QString kTmpInv = QStringLiteral("TMPINV");
const QString kTmpLines = QStringLiteral("TMPINVD");
const QString kCode = QStringLiteral("CODE");
const QString kInvoiceNo = QStringLiteral("INVOICENO");
const QString kActType = QStringLiteral("ACTTYPE");
const QString kChgTotal = QStringLiteral("CHGTOTAL");
const QString kChgCalc = QStringLiteral("CHGCALC");
const QString kChgActual = QStringLiteral("CHGACTUAL");
const QString kComments = QStringLiteral("COMMENTS");
const QString kFlag = QStringLiteral("FLAG");
const QString kCreditOf = QStringLiteral("CREDITOF");
// Names both the payments table and its tag, hence the doubled kPay in the look-ups.
const QString kPay = QStringLiteral("POPPAY");

constexpr int kLineActivityWidth = 3;

// Only reading calls are made on a table built from a const database.
Table table(const Database& db, const TableDef& def) {
    return Table(const_cast<Database&>(db), def);
}
Table table(const Database& db, const QString& name) {
    return table(db, dataSetTable(name));
}

// Amounts are stored as whole cents, so 1250 is 12.50. A field the row does not hold reads as
// zero.
shell::Money money(const Row& r, const QString& field) {
    return shell::Money::fromCents(r.values.value(field).toLongLong());
}

// The values are matched to Invoice's members by position, so a member added or moved there has to
// be added or moved here too.
Invoice toInvoice(const Row& r) {
    return {r.recno,
            r.text(kCode),
            r.values.value(QStringLiteral("REFDATE")).toDate(),
            r.text(QStringLiteral("CLIENT")),
            uncodeText(r.text(kComments)),
            money(r, kChgCalc),
            money(r, kChgActual)};
}

// Leaves out CODE, which addInvoice puts in itself, and CHGCALC, which only storeCalculatedCharge
// writes; an edit therefore leaves both as they are.
Values headerValues(const InvoiceEntry& e) {
    return {{QStringLiteral("REFDATE"), e.date},
            {QStringLiteral("CLIENT"), e.client},
            {kChgActual, qint64(e.actual.cents())},
            {kComments, encodeText(e.comments)}};
}

// The record number of the visible invoice that comes last in number order,
// below `code` when given.
std::optional<qint64> lastRecno(const Database& db, const std::optional<QString>& code) {
    // The codes are texts, but being right-aligned they sort as numbers: the padded 9 comes before
    // the padded 10 because a blank sorts before a digit. Unpadded, "9" would come after "10".
    const QString c = dialect::quote(kCode);
    QString where = dialect::quote(kDeletedColumn) + QStringLiteral(" = 0");
    QVariantList binds;
    if (code) {
        where += QStringLiteral(" AND %1 < ?").arg(c);
        // Padded like the stored codes; the text comparison would go wrong with the number as
        // typed.
        binds << invoiceNumber(*code);
    }
    const QVariant r =
        db.scalar(QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3 DESC, rowid DESC "
                                 "LIMIT 1")
                      .arg(dialect::quote(kInv), where, c),
                  binds);
    // No matching row shows up as an invalid or null value, which must not be read as record
    // number 0.
    if (!r.isValid() || r.isNull())
        return std::nullopt;
    return r.toLongLong();
}

// The definition of POPWIP under the snapshot's name; each wizard function opens TMPWIP with it,
// so they agree on its fields.
TableDef wipSnapshotDef() {
    return snapshotDef(kWip, kTmpWip);
}

} // namespace

// A number already in held form comes out unchanged, so callers may pass either form and functions
// here may convert twice. Padding never cuts: a number of more than ten digits gives a longer
// text.
QString invoiceNumber(const QString& typed) {
    return codeText(shell::numericValue(typed).scaled(0));
}

// Both sides take the same form first, so "0", an empty text and "0.4" all count as no number.
bool isNoInvoiceNumber(const QString& held) {
    return invoiceNumber(held) == codeText(0);
}

// Both limits are themselves accepted: 28 days ahead and 42 days back give None, 29 ahead gives
// FarAhead and 43 back gives LongAgo. The empty date is settled first, so it never reaches the
// comparisons.
InvoiceDateQuestion invoiceDateQuestion(QDate date, QDate today) {
    if (!date.isValid())
        return InvoiceDateQuestion::LongAgo;
    if (date > today.addDays(kInvoiceDaysAhead))
        return InvoiceDateQuestion::FarAhead;
    if (date < today.addDays(-kInvoiceDaysBack))
        return InvoiceDateQuestion::LongAgo;
    return InvoiceDateQuestion::None;
}

std::optional<Invoice> findInvoice(const Database& db, const QString& code) {
    const auto r = table(db, kInv).seek(kInv1, {invoiceNumber(code)});
    return r ? std::optional<Invoice>(toInvoice(*r)) : std::nullopt;
}

std::optional<Invoice> invoiceAt(const Database& db, qint64 recno) {
    const auto r = table(db, kInv).get(recno);
    return r ? std::optional<Invoice>(toInvoice(*r)) : std::nullopt;
}

std::optional<Invoice> lastInvoice(const Database& db) {
    const auto recno = lastRecno(db, std::nullopt);
    return recno ? invoiceAt(db, *recno) : std::nullopt;
}

// When nothing comes before the number, the empty key takes the first invoice in tag order. The
// result can thus be the very invoice asked about, and is empty only when there is no invoice to
// show.
std::optional<Invoice> invoiceBefore(const Database& db, const QString& code) {
    if (const auto recno = lastRecno(db, code))
        return invoiceAt(db, *recno);
    const auto first = table(db, kInv).seek(kInv1, {});
    return first ? std::optional<Invoice>(toInvoice(*first)) : std::nullopt;
}

bool invoiceHasLines(const Database& db, const QString& code) {
    return table(db, kLines).seek(kLines4, {invoiceNumber(code)}).has_value();
}

InvoiceSaveOutcome addInvoice(Database& db, const InvoiceEntry& entry) {
    InvoiceSaveOutcome outcome = InvoiceSaveOutcome::Saved;
    const QString code = invoiceNumber(entry.code);
    db.immediate([&] {
        Table t(db, dataSetTable(kInv));
        if (t.seek(kInv1, {code})) {
            outcome = InvoiceSaveOutcome::AlreadyExists;
            return;
        }
        // The code goes in as converted above, the same text that was just looked up; storing the
        // typed one would hide the row from later look-ups.
        Values v = headerValues(entry);
        v.insert(kCode, code);
        t.append(v);
    });
    return outcome;
}

// The first reason that applies wins: a credit note that also has payments gives CreditNote. A
// number without an invoice gives None, the same as an unlocked one, so a caller that must tell
// them apart has to look up the header itself, as editInvoice does beforehand.
InvoiceLock invoiceLock(const Database& db, const QString& code) {
    const QString held = invoiceNumber(code);
    const auto r = table(db, kInv).seek(kInv1, {held});
    if (!r)
        return InvoiceLock::None;
    // A blank-filled CREDITOF means the invoice credits nothing, hence the trim before the test.
    if (!r->text(kCreditOf).trimmed().isEmpty())
        return InvoiceLock::CreditNote;
    if (table(db, kPay).seek(kPay, {held}))
        return InvoiceLock::Paid;
    // The opposite direction: looks for another visible header whose CREDITOF names this invoice.
    // A deleted credit note no longer locks it.
    const QVariant note = db.scalar(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 0 AND %3 = ? LIMIT 1")
            .arg(dialect::quote(kInv), dialect::quote(kDeletedColumn), dialect::quote(kCreditOf)),
        {held});
    return note.isValid() && !note.isNull() ? InvoiceLock::Credited : InvoiceLock::None;
}

InvoiceSaveOutcome editInvoice(Database& db, const InvoiceEntry& entry) {
    InvoiceSaveOutcome outcome = InvoiceSaveOutcome::Saved;
    db.immediate([&] {
        // Set again inside the block, so the result depends only on this run of it.
        outcome = InvoiceSaveOutcome::Saved;
        Table t(db, dataSetTable(kInv));
        const auto r = t.seek(kInv1, {invoiceNumber(entry.code)});
        if (!r) {
            outcome = InvoiceSaveOutcome::Gone;
            return;
        }
        if (invoiceLock(db, entry.code) != InvoiceLock::None) {
            const Invoice was = toInvoice(*r);
            // The stored client is blank-filled to eight characters and the entered one may not
            // be; without the trims, an edit of the comments alone would look like a change of
            // client and be refused.
            if (was.actual != entry.actual || was.date != entry.date ||
                was.client.trimmed() != entry.client.trimmed()) {
                outcome = InvoiceSaveOutcome::Kept;
                return;
            }
            t.replace(r->recno, {{kComments, encodeText(entry.comments)}});
            return;
        }
        // Here r still holds the row as it was before this write, so restateAmounts gets the old
        // header together with the new amount and date.
        t.replace(r->recno, headerValues(entry));
        detail::restateAmounts(db, *r, entry.actual, entry.date);
    });
    return outcome;
}

// Takes no notice of invoiceLock: comments stay open to change on paid and credited invoices.
InvoiceSaveOutcome setInvoiceComments(Database& db, const QString& code, const QString& comments) {
    InvoiceSaveOutcome outcome = InvoiceSaveOutcome::Saved;
    db.immediate([&] {
        Table t(db, dataSetTable(kInv));
        const auto r = t.seek(kInv1, {invoiceNumber(code)});
        if (!r) {
            outcome = InvoiceSaveOutcome::Gone;
            return;
        }
        t.replace(r->recno, {{kComments, encodeText(comments)}});
    });
    return outcome;
}

// The order of the tests decides the answer: an invoice with both lines and payments reports
// HasLines.
InvoiceDeleteOutcome deleteInvoice(Database& db, const QString& code) {
    InvoiceDeleteOutcome outcome = InvoiceDeleteOutcome::Deleted;
    const QString held = invoiceNumber(code);
    db.immediate([&] {
        Table t(db, dataSetTable(kInv));
        const auto r = t.seek(kInv1, {held});
        if (!r) {
            outcome = InvoiceDeleteOutcome::Gone;
            return;
        }
        // Looked up again here: another workstation may have filled it while
        // the question was open.
        if (invoiceHasLines(db, held)) {
            outcome = InvoiceDeleteOutcome::HasLines;
            return;
        }
        if (table(db, kPay).seek(kPay, {held})) {
            outcome = InvoiceDeleteOutcome::HasPayments;
            return;
        }
        // The row is only marked; look-ups that ask for visible rows pass over it from then on.
        t.markDeleted(r->recno);
    });
    return outcome;
}

// The entries are found through POPWIP2 by client, and CHGTOTAL is the column summed. The last
// argument sets FLAG in the copy, so the wizard opens with everything ticked.
Snapshot unbilledSnapshot(const Database& db, const QString& tempdir, const QString& client) {
    return makeSnapshot(db, kWip, QStringLiteral("POPWIP2"), {client}, tempdir, kTmpWip,
                        kChgTotal, {}, {{kFlag, true}});
}

QList<WizardEntry> wizardEntries(const Database& snapshot) {
    QList<WizardEntry> out;
    for (const Row& r : table(snapshot, wipSnapshotDef()).rows(kTmpWip))
        out.append({r.recno, r.text(kCode), money(r, kChgTotal), r[kFlag].toBool()});
    return out;
}

// Only the copy's FLAG changes. lineCopy selects rows by it, so an unticked entry simply stays in
// the work in progress.
void setPicked(Database& snapshot, qint64 recno, bool picked) {
    Table(snapshot, wipSnapshotDef()).replace(recno, {{kFlag, picked}});
}

void setWizardComments(Database& snapshot, qint64 recno, const QString& comments) {
    Table(snapshot, wipSnapshotDef()).replace(recno, {{kComments, encodeText(comments)}});
}

// A row that is not there gives the same empty text as a row without comments.
QString wizardComments(const Database& snapshot, qint64 recno) {
    const auto r = table(snapshot, wipSnapshotDef()).get(recno);
    return r ? uncodeText(r->text(kComments)) : QString();
}

namespace {

// The ticked snapshot rows as lines, in code order: the fields the lines and
// the snapshot share, copied as stored, CODE and CHGTOTAL first; the
// activity cut to the line's width. The invoice number and the mark follow
// as the insert's last two values.
struct LineCopy {
    // Column 0 is CODE and column 1 CHGTOTAL; acceptWizard reads both by position, so they must
    // stay in front.
    QString select;
    // Takes the selected columns in the same order, then the invoice number and the mark.
    QString insert;
    // On a server: the entry billed and its line written in one statement,
    // the line only where the entry was still unbilled (one round trip an
    // entry, not two).
    QString billAndInsert;
};

// Builds `from` and `to` side by side: the value at a position in one goes to the field at that
// position in the other, so both must grow together. Only the last two names in `to` have no
// partner, as their values are constants bound by acceptWizard.
LineCopy lineCopy(const Table& snapshot, const Table& lines) {
    QStringList from{dialect::quote(kCode), dialect::quote(kChgTotal)};
    QStringList to{kCode, kChgTotal};
    for (const FieldDef& f : lines.presentFields()) {
        // CODE and CHGTOTAL are already in front. INVOICENO and FLAG come from the constants; the
        // snapshot's FLAG is the wizard's tick and is not carried over.
        if (f.name == kCode || f.name == kChgTotal || f.name == kInvoiceNo || f.name == kFlag)
            continue;
        const bool held = std::any_of(snapshot.presentFields().cbegin(),
                                      snapshot.presentFields().cend(),
                                      [&](const FieldDef& s) { return s.name == f.name; });
        if (!held)
            continue; // blank, as its default
        // With a width of 3, an activity "ABCDE" goes onto the line as "ABC".
        from << (f.name == kActType ? QStringLiteral("substr(%1, 1, %2)")
                                          .arg(dialect::quote(kActType))
                                          .arg(kLineActivityWidth)
                                    : dialect::quote(f.name));
        to << f.name;
    }
    to << kInvoiceNo << kFlag;
    QStringList quoted;
    QStringList typed;
    // The parameters stand in a WITH clause, away from the insert's columns, so each is given its
    // field's type. Every name in `to` must be a present field of the lines table, the four fixed
    // ones included, because the search result is used directly.
    for (const QString& name : to) {
        quoted << dialect::quote(name);
        const auto f = std::find_if(lines.presentFields().cbegin(), lines.presentFields().cend(),
                                    [&](const FieldDef& l) { return l.name == name; });
        typed << dialect::typedParameter(dialect::Engine::Server, *f);
    }
    // The line's own values name the entry to bill: the binds stay the
    // insert's, row then constants.
    const QString billAndInsert =
        QStringLiteral("WITH line (%1) AS (VALUES (%2)), billed AS (UPDATE %3 SET %4 = "
                       "(SELECT %4 FROM line), %5 = 1 WHERE rowid = (SELECT rowid FROM %3 "
                       "WHERE %5 = 0 AND %6 = (SELECT %6 FROM line) ORDER BY %6, rowid LIMIT 1) "
                       "RETURNING 1) INSERT INTO %7 (%1) SELECT line.* FROM line, billed")
            .arg(quoted.join(QLatin1Char(',')), typed.join(QLatin1Char(',')), dialect::quote(kWip),
                 dialect::quote(kInvoiceNo), dialect::quote(kDeletedColumn), dialect::quote(kCode),
                 dialect::quote(lines.name()));
    // Reads the ticked rows in code order, with rowid settling equal codes, so lines are written
    // and codes reported in a fixed order.
    return {QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0 AND %4 <> 0 ORDER BY %5, rowid")
                .arg(from.join(QLatin1Char(',')), dialect::quote(snapshot.name()),
                     dialect::quote(kDeletedColumn), dialect::quote(kFlag), dialect::quote(kCode)),
            dialect::insertSql(dialect::Engine::Sqlite, lines.name(), to), billAndInsert};
}

// Marks the entry billed on the invoice and deletes it, in one statement: a
// visible row is unbilled; billed and deleted entries are deleted rows, and
// a slot taken over carries another code.
QString billEntrySql() {
    // The binds are the invoice number, then the code. The inner SELECT picks a single row, so of
    // two visible entries with one code only the first is billed. No row changed means that the
    // entry is no longer unbilled.
    static const QString sql =
        QStringLiteral("UPDATE %1 SET %2 = ?, %3 = 1 WHERE rowid = (SELECT rowid FROM %1 "
                       "WHERE %3 = 0 AND %4 = ? ORDER BY %4, rowid LIMIT 1)")
            .arg(dialect::quote(kWip), dialect::quote(kInvoiceNo), dialect::quote(kDeletedColumn),
                 dialect::quote(kCode));
    return sql;
}

} // namespace

// Checks the header and the lines first, then bills each ticked entry together with writing its
// line, and finally settles the amount. Everything that can have changed since the snapshot is
// read inside the transaction.
AcceptResult acceptWizard(Database& db, const Database& snapshot, const QString& invoice,
                          shell::Money actual, bool followsTicks) {
    const QString held = invoiceNumber(invoice);
    const Table snap = table(snapshot, wipSnapshotDef());
    const FieldDef& codeField = *dataSetTable(kWip).field(kCode);

    AcceptResult result;
    db.immediate([&] {
        // Emptied at the start of the block, so that no codes from an earlier run of it could
        // remain in the lists.
        result = {};
        Table headers(db, dataSetTable(kInv));
        const auto header = headers.seek(kInv1, {held});
        if (!header) {
            result.outcome = AcceptOutcome::InvoiceGone;
            return;
        }
        Table lines(db, dataSetTable(kLines));
        // A single line is enough to refuse: an invoice is filled in one go, never added to.
        if (lines.seek(kLines4, {held})) {
            result.outcome = AcceptOutcome::AlreadyFilled;
            return;
        }
        qint64 leftOutCents = 0;
        const LineCopy copy = lineCopy(snap, lines);
        // Records what became of one ticked row. The code is brought to the stored form of
        // POPWIP's field; the charge of an entry left out is added up for the correction below.
        const auto tally = [&](const RawRow& row, bool billed) {
            const QString code = toStorage(codeField, QString::fromUtf8(row.utf8(0))).toString();
            if (!billed) {
                result.missing << code;
                leftOutCents += centsOf(row, 1);
                return false;
            }
            result.moved << code;
            return true;
        };
        // On a server, one statement bills and inserts, and tally learns afterwards whether a line
        // was written. Otherwise the entry is billed first and the count of changed rows decides
        // whether its line follows. Either way no line may appear for an entry that was not billed
        // by this call.
        if (db.engine() == dialect::Engine::Server) {
            db.insertEach(copy.billAndInsert, snapshot, copy.select, {}, {held, true}, {}, tally);
        } else {
            db.insertEach(copy.insert, snapshot, copy.select, {}, {held, true},
                          [&](const RawRow& row) {
                              const QString code =
                                  toStorage(codeField, QString::fromUtf8(row.utf8(0))).toString();
                              return tally(row, db.exec(billEntrySql(), {held, code}) > 0);
                          });
        }
        const shell::Money leftOut = shell::Money::fromCents(leftOutCents);
        // With 500.00 to bill and a missing entry of 80.00, 420.00 is left when the amount follows
        // the ticks; an amount entered by hand stays 500.00.
        result.actual = followsTicks ? actual - leftOut : actual;
        // When every ticked entry was gone, the header keeps its amount and the outcome is still
        // Accepted, with `moved` empty.
        if (!result.moved.isEmpty()) {
            // The header is read again for storeAmounts because `header` still carries the amount
            // from before this write.
            headers.replace(header->recno, {{kChgActual, qint64(result.actual.cents())}});
            // The VAT, amounts and due date as they stand today stay with the invoice.
            detail::storeAmounts(db, *headers.get(header->recno));
        }
    });
    return result;
}

Snapshot invoiceLinesSnapshot(const Database& db, const QString& tempdir, const QString& invoice,
                              LinesTag tag) {
    // Only the copy's own tag differs; the rows are found through POPINVD4 in both cases.
    const QStringList keys = tag == LinesTag::Code ? QStringList{} : QStringList{kInvoiceNo, kCode};
    return makeSnapshot(db, kLines, kLines4, {invoiceNumber(invoice)}, tempdir, kTmpLines,
                        kChgTotal, keys);
}

// Needs the snapshot that invoiceLinesSnapshot left in this directory, and shows whichever invoice
// that was made for. A time stored as 9000 hundredths comes out as 90 minutes.
QList<InvoiceLine> snapshotLines(const QString& tempdir) {
    Database snap = openSnapshot(tempdir, kTmpLines);
    QList<InvoiceLine> out;
    // Copied in line-code order, whichever tag the snapshot carries.
    for (const Row& r : Table(snap, snapshotDef(kLines, kTmpLines)).rows())
        out.append({r.recno, r.text(kCode), r[QStringLiteral("REFDATE")].toDate(),
                    r.text(QStringLiteral("WORKER")), r.text(kActType),
                    // REFTIME is held with two decimals: read back in hundredths.
                    shell::divRound(r[QStringLiteral("REFTIME")].toLongLong(), 100),
                    money(r, QStringLiteral("CHGRATE")), money(r, kChgTotal),
                    uncodeText(r.text(kComments))});
    return out;
}

// Stopped clients are listed as well, with their flag, so the caller can tell them apart.
QList<Client> invoiceClientChoices(const Database& db) {
    QList<Client> out;
    for (const Row& r : table(db, QStringLiteral("POPCLNT")).rows(QStringLiteral("POPCLNT")))
        out.append({r.recno, r.text(kCode), r.text(QStringLiteral("DESC")),
                    r[QStringLiteral("STOPPED")].toBool()});
    return out;
}

QString clientAddress(const Database& db, const QString& client) {
    const auto r = table(db, QStringLiteral("POPCLNT")).seek(QStringLiteral("POPCLNT"), {client});
    return r ? r->text(QStringLiteral("ADDRESS")) : QString();
}

// An invoice without lines gives zero.
shell::Money linesTotal(const QString& tempdir) {
    Database snap = openSnapshot(tempdir, kTmpLines);
    shell::Money total; // in record order: a sum needs none
    for (const Row& r : Table(snap, snapshotDef(kLines, kTmpLines)).rows())
        total += money(r, kChgTotal);
    return total;
}

// The lines snapshot must belong to this same invoice, since the sum is taken from whatever it
// holds. Lines of 40.00 and 25.50 give 65.50, stored as 6550. The amount billed is not touched, so
// no lock is looked up.
shell::Money storeCalculatedCharge(Database& db, const QString& tempdir, const QString& invoice,
                                   bool history) {
    const shell::Money total = linesTotal(tempdir);
    const QString held = invoiceNumber(invoice);
    const Values v{{kChgCalc, qint64(total.cents())}};
    // The copy in TMPINV is updated apart from the shared table, outside its transaction, so that
    // an open history list shows the new charge.
    if (history) {
        Database snap = openSnapshot(tempdir, kTmpInv);
        Table t(snap, snapshotDef(kInv, kTmpInv));
        if (const auto r = t.seek(kTmpInv, {held}))
            t.replace(r->recno, v);
    }
    db.immediate([&] {
        Table t(db, dataSetTable(kInv));
        // An invoice deleted meanwhile is passed over without a sign; the caller still gets the
        // sum.
        if (const auto r = t.seek(kInv1, {held}))
            t.replace(r->recno, v);
    });
    return total;
}

} // namespace store
