/*
 * Builds one invoice from the database and turns it into rows and values for the printed layout.
 * invoiceWith collects the header, the parties, the given amounts and the lines into an
 * einvoice::Invoice, and invoiceReport works from that structure alone, without the database.
 * storedInvoiceToSend supplies amounts already stored; for an invoice whose VAT is unsettled,
 * vatToSend picks the amounts and storeVatToSend records them afterwards. A missing invoice is
 * nullopt from the builders but a Refusal from vatToSend and invoiceToSendReport.
 */
#include "report/sources/invoice.h"

#include "einvoice/write.h"
#include "report/sources/table.h"
#include "store/domain/billing.h"
#include "store/domain/export.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/engine/names.h"

#include <QHash>

namespace report::sources {

namespace {

// Reads only: the table layer takes the database as it writes too.
store::Table table(const store::Database& db, QLatin1StringView name) {
    return store::Table(const_cast<store::Database&>(db), store::dataSetTable(name));
}

// Each of the three line-break styles splits the memo, and pieces are trimmed and dropped when
// blank: "1 High St\r\n\r\n Leeds" gives two lines, an empty memo none.
QStringList addressLines(const QString& memo) {
    QStringList out;
    for (const QString& l : memo.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString t = l.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// The activity of a line: its code holds the first three characters of the
// activity's, so the first activity in code order that begins with them.
QString activityName(const QList<store::Row>& activities, const QString& lineCode) {
    const QString prefix = lineCode.trimmed();
    for (const store::Row& a : activities)
        if (a.text(store::fields::kCode).startsWith(prefix))
            return a.text(store::fields::kDesc).trimmed();
    // No activity matches, so the line shows its own code instead of a blank.
    return prefix;
}

// An invalid date gives an empty text. 5 March 2024 reads 03/05/2024 with MonthFirst and
// 05/03/2024 otherwise.
QString dateText(QDate d, shell::DateOrder order) {
    if (!d.isValid())
        return {};
    return d.toString(order == shell::DateOrder::MonthFirst ? QStringLiteral("MM/dd/yyyy")
                                                            : QStringLiteral("dd/MM/yyyy"));
}

// Blank parts are dropped before joining, so no stray separator is left: an empty postcode with
// the town "Leeds" gives "Leeds" without a leading space.
QString joined(const QStringList& parts, const QString& sep) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(sep);
}

} // namespace

// Fills only the parties, the bank and the terms; number, amounts and lines are left as they were.
// When the client is not found, the buyer holds just its code and the firm's terms stay in force.
void fillParties(const store::Database& db, const QString& code, einvoice::Invoice& inv) {
    const store::FirmDetails firm = store::firmDetails(db);
    inv.seller.name = firm.name;
    inv.seller.addressLines = addressLines(firm.address1 + QLatin1Char('\n') + firm.address2);
    inv.seller.postcode = firm.postcode;
    inv.seller.town = firm.town;
    inv.seller.country = firm.country;
    inv.seller.vatId = firm.vatId;
    inv.seller.registration = firm.companyNo;
    inv.seller.telephone = firm.telephone;
    inv.seller.email = firm.email;
    inv.seller.contact = firm.contact;
    inv.seller.electronicAddress = firm.electronicAddress;
    inv.iban = firm.iban;
    inv.bic = firm.bic;
    inv.accountName = firm.accountName;
    inv.termsDays = int(firm.termsDays);

    const auto client = store::clientDetails(db, code);
    inv.buyer.code = code.trimmed();
    if (client) {
        inv.buyer.name = client->name;
        inv.buyer.addressLines = addressLines(client->address);
        inv.buyer.postcode = client->postcode;
        inv.buyer.town = client->town;
        inv.buyer.country = client->country;
        inv.buyer.vatId = client->vatId;
        inv.buyer.contact = client->contact;
        inv.buyer.telephone = client->telephone;
        inv.buyer.email = client->email;
        inv.buyer.electronicAddress = client->electronicAddress;
        inv.buyerReference = client->buyerRef;
        // The client's own terms replace the firm's set above. invoiceWith replaces both again
        // when it knows the issue and due dates.
        if (client->ownTerms)
            inv.termsDays = int(client->termsDays);
    }
}

std::optional<einvoice::Invoice> storedInvoiceToSend(const store::Database& db,
                                                     const QString& number) {
    const auto amounts = store::storedAmounts(db, number);
    if (!amounts)
        return std::nullopt;
    return invoiceWith(db, number, *amounts);
}

std::optional<einvoice::Invoice> invoiceWith(const store::Database& db, const QString& number,
                                             const store::InvoiceAmounts& amounts) {
    // The look-ups of this invoice below use this converted number, not the caller's text.
    const QString held = store::invoiceNumber(number);
    const auto header = store::findInvoice(db, held);
    if (!header)
        return std::nullopt;
    einvoice::Invoice inv;
    inv.number = header->code.trimmed();
    inv.issueDate = header->date;
    inv.dueDate = amounts.due;
    inv.currency = amounts.currency;
    inv.treatment = amounts.treatment;
    inv.rate = amounts.rate;
    inv.exemptionReason = amounts.exemptionReason;
    inv.vatStored = true;
    inv.net = amounts.net;
    inv.vat = amounts.vat;
    inv.gross = amounts.gross;

    fillParties(db, header->client, inv);
    // An amount billed read as the gross (an older invoice's reading) keeps
    // its amount billed beside a smaller net; its lines carry the VAT, and so
    // do those of its credit notes.
    auto readAsGross = [](shell::Money billed, const store::InvoiceAmounts& a) {
        // Billed 1,000.00 with net 833.33, VAT 166.67 and gross 1,000.00 is read as gross. Billed
        // 1,000.00 with gross 1,200.00 is not, because the amount billed is then the net. Without
        // VAT the answer is always false.
        return a.vat.cents() > 0 && billed == a.gross && a.net < billed;
    };
    bool grossRead = readAsGross(header->actual, amounts);
    // For a credit note the reading is taken from the invoice it corrects, replacing the one
    // worked out from its own amounts. If that invoice or its stored amounts cannot be found, the
    // note counts as not read as gross.
    if (const auto owed = store::owedOn(db, held); owed && !owed->creditOf.isEmpty()) {
        inv.creditNote = true;
        inv.precedingNumber = owed->creditOf;
        const auto corrected = store::findInvoice(db, owed->creditOf);
        if (corrected)
            inv.precedingDate = corrected->date;
        const auto correctedAmounts = store::storedAmounts(db, owed->creditOf);
        grossRead = corrected && correctedAmounts && readAsGross(corrected->actual, *correctedAmounts);
    }
    // Set only for the gross reading; invoiceReport takes a nonzero value off the lines in a row
    // of its own.
    if (grossRead)
        inv.vatIncluded = amounts.vat;
    // The terms follow the invoice's actual dates where both are known, whatever fillParties set:
    // issued 1 March and due 31 March gives 30 days.
    if (inv.dueDate.isValid() && inv.issueDate.isValid())
        inv.termsDays = int(inv.issueDate.daysTo(inv.dueDate));

    // The lines straight from SQLite, one row at a time: an invoice may have
    // thousands, and a value map per field would cost more than the writing.
    QHash<QString, QString> employees;
    for (const store::Row& e : table(db, store::tables::kEmployees).rows())
        employees.insert(e.text(store::fields::kCode).trimmed(),
                         e.text(store::fields::kName).trimmed());
    const QList<store::Row> activities =
        table(db, store::tables::kActivities).rows(store::tags::kActivities);
    // Remembers the name found for each activity code, so the list of activities is searched once
    // per distinct code and not once per line.
    QHash<QString, QString> activityNames;
    store::ExportFilter only;
    only.invoice = held;
    db.read([&] {
        // Lines, total and period are reset inside the callback, so that running it again would
        // start afresh and not add the same lines twice.
        inv.lines.clear();
        inv.linesTotal = {};
        inv.periodStart = inv.periodEnd = QDate();
        store::eachInvoiceLine(db, only, [&](const store::TimeRow& r) {
            einvoice::Line l;
            l.id = QString::number(r.code);
            l.date = r.date;
            const QString act = QString::fromUtf8(r.activity);
            auto it = activityNames.constFind(act);
            if (it == activityNames.cend())
                it = activityNames.insert(act, activityName(activities, act));
            l.activity = *it;
            const QString worker = QString::fromUtf8(r.worker);
            // A worker without an employee record is shown by code.
            l.employee = employees.value(worker, worker);
            l.minutes = r.minutes;
            l.rate = r.rate;
            l.amount = r.total;
            inv.linesTotal += l.amount;
            // The period runs from the earliest to the latest valid line date, whatever order the
            // lines come in: 9, 3 and 20 May give 3 to 20 May. Undated lines do not affect it, and
            // with no dated line both ends stay invalid.
            if (l.date.isValid()) {
                if (!inv.periodStart.isValid() || l.date < inv.periodStart)
                    inv.periodStart = l.date;
                if (!inv.periodEnd.isValid() || l.date > inv.periodEnd)
                    inv.periodEnd = l.date;
            }
            inv.lines.append(std::move(l));
        });
    });
    return inv;
}

report::Data invoiceReport(const einvoice::Invoice& inv, const InvoiceOptions& options) {
    report::Data data;
    data.dateOrder = options.dateOrder;
    // Rows are positional: every row appended below must give its values in this order and kind.
    // The sort reads index 2 as text, and std::get throws if another kind stands there.
    data.fields = {QStringLiteral("CODE"),     QStringLiteral("REFDATE"), QStringLiteral("ACTIVITY"),
                   QStringLiteral("EMPLOYEE"), QStringLiteral("REFTIME"), QStringLiteral("CHGRATE"),
                   QStringLiteral("CHGTOTAL")};
    // Room for the two rows that may follow the lines: the adjustment and the VAT included.
    data.rows.reserve(inv.lines.size() + 2);
    // Every line the e-invoice carries, a line not charged marked so (at the
    // price 0.00 the e-invoice gives it): paper and XML list the same hours.
    for (const einvoice::Line& l : inv.lines) {
        // The amount decides, not the rate: two hours at 50.00 with an amount of 0.00 print as not
        // charged, at the rate 0.00, with their hours kept.
        const bool charged = l.amount.cents() != 0;
        data.rows.append({l.id, l.date,
                          charged ? l.activity : QStringLiteral("%1 (not charged)").arg(l.activity),
                          l.employee, l.minutes, charged ? l.rate : shell::Money(), l.amount});
    }
    // By activity, in line order within each: a layout grouped on ACTIVITY
    // without details prints one line per activity.
    std::stable_sort(data.rows.begin(), data.rows.end(), [](const report::Row& a, const report::Row& b) {
        // Compares the printed text, so lines marked "(not charged)" form a group apart from the
        // charged lines of the same activity. The adjustment and VAT rows are appended after the
        // sort so that they stay last.
        return std::get<QString>(a[2]) < std::get<QString>(b[2]);
    });
    const shell::Money adj = inv.adjustment();
    if (adj.cents() != 0)
        data.rows.append({QString(), QDate(), QStringLiteral("Adjustment"), QString(), qint64(0),
                          shell::Money(), adj});
    // Negative, to bring lines that carry the VAT down to the net: lines of 1,000.00 with 166.67
    // included leave 833.33 in the CHGTOTAL column.
    if (inv.vatIncluded.cents() != 0)
        data.rows.append({QString(), QDate(), QString::fromLatin1(einvoice::kVatIncludedWords),
                          QString(), qint64(0), shell::Money(), shell::Money() - inv.vatIncluded});

    // False blanks the seller's VAT number and all the VAT texts below. reminder() sets
    // NotRegistered to get just that.
    const bool vat = inv.treatment != einvoice::Treatment::NotRegistered;
    const QString cur = inv.currency;
    auto& v = data.values;
    v.insert(QStringLiteral("firm.name"), inv.seller.name);
    // The inner call makes one line of postcode and town; if both are empty the outer call drops
    // that line, so the address has no gap.
    v.insert(QStringLiteral("firm.address"),
             joined({inv.seller.addressLines.join(QLatin1Char('\n')),
                     joined({inv.seller.postcode, inv.seller.town}, QStringLiteral(" ")),
                     inv.seller.country},
                    QStringLiteral("\n")));
    v.insert(QStringLiteral("firm.vatid"),
             vat && !inv.seller.vatId.isEmpty() ? QStringLiteral("VAT No.: ") + inv.seller.vatId
                                                : QString());
    v.insert(QStringLiteral("firm.registration"),
             inv.seller.registration.isEmpty()
                 ? QString()
                 : QStringLiteral("Registration No.: ") + inv.seller.registration);
    v.insert(QStringLiteral("firm.contact"),
             joined({inv.seller.telephone, inv.seller.email}, QStringLiteral("  ")));
    v.insert(QStringLiteral("client.name"), inv.buyer.name);
    v.insert(QStringLiteral("client.address"),
             joined({inv.buyer.addressLines.join(QLatin1Char('\n')),
                     joined({inv.buyer.postcode, inv.buyer.town}, QStringLiteral(" ")),
                     inv.buyer.country},
                    QStringLiteral("\n")));
    // The client's VAT number prints only under reverse charge; for other treatments it is left
    // out even when it is known.
    const bool showBuyerVat =
        inv.treatment == einvoice::Treatment::ReverseCharge && !inv.buyer.vatId.isEmpty();
    v.insert(QStringLiteral("client.vatid"),
             showBuyerVat ? QStringLiteral("Client VAT No.: ") + inv.buyer.vatId : QString());
    v.insert(QStringLiteral("client.reference"),
             inv.buyerReference.isEmpty() ? QString()
                                          : QStringLiteral("Your reference: ") + inv.buyerReference);
    v.insert(QStringLiteral("client"), inv.buyer.code);
    v.insert(QStringLiteral("invoice"), inv.number);
    v.insert(QStringLiteral("invoice.date"), inv.issueDate);
    v.insert(QStringLiteral("invoice.due"), inv.dueDate);
    // Testing the start is enough, because invoiceWith sets both ends from the first dated line
    // on.
    v.insert(QStringLiteral("invoice.period"),
             inv.periodStart.isValid()
                 ? QStringLiteral("%1 to %2").arg(dateText(inv.periodStart, options.dateOrder),
                                                   dateText(inv.periodEnd, options.dateOrder))
                 : QString());
    v.insert(QStringLiteral("invoice.currency"), cur);
    v.insert(QStringLiteral("invoice.net"), inv.net);
    // Where no VAT is charged (exempt, reverse charge, outside its scope) the
    // line says why and nothing more: no rate or amount of nought.
    const bool charged = inv.treatment == einvoice::Treatment::Standard ||
                         inv.treatment == einvoice::Treatment::Zero;
    const QString words = einvoice::treatmentWords(inv.treatment, inv.exemptionReason);
    v.insert(QStringLiteral("invoice.vat"),
             !vat       ? QString()
             : !charged ? words
                        : QStringLiteral("%1 %2%: %3 %4")
                              .arg(words, einvoice::rateText(inv.rate), cur, inv.vat.grouped()));
    // The same in two parts, for a line under the Amount column: the rate
    // (or the reason) before it, the amount in it (none where none is charged).
    v.insert(QStringLiteral("invoice.vatlabel"),
             !vat       ? QString()
             : !charged ? words
                        : QStringLiteral("%1 %2%").arg(words, einvoice::rateText(inv.rate)));
    // An empty text, not a zero amount, keeps the column blank where no VAT is charged. The Zero
    // treatment counts as charged, so its amount does print.
    v.insert(QStringLiteral("invoice.vatamount"),
             vat && charged ? Value(inv.vat) : Value(QString()));
    v.insert(QStringLiteral("invoice.gross"), inv.gross);
    v.insert(QStringLiteral("invoice.terms"),
             einvoice::termsWords(inv.termsDays, dateText(inv.dueDate, options.dateOrder)) +
                 QLatin1Char('.'));
    // The whole bank line depends on the IBAN: without one, the account name and BIC are left out
    // too.
    v.insert(QStringLiteral("invoice.bank"),
             inv.iban.isEmpty()
                 ? QString()
                 : joined({inv.accountName, QStringLiteral("IBAN ") + inv.iban,
                           inv.bic.isEmpty() ? QString() : QStringLiteral("BIC ") + inv.bic},
                          QStringLiteral("  ")));
    return data;
}

std::optional<report::Data> invoice(const store::Database& db, const QString& number,
                                    const InvoiceOptions& options) {
    const auto inv = storedInvoiceToSend(db, number);
    if (!inv)
        return std::nullopt;
    return invoiceReport(*inv, options);
}

// An empty list also comes back for an unknown invoice and for a firm not registered for VAT, so
// it does not show that the invoice exists. Only the parties are filled in, since the check looks
// at the buyer alone.
QStringList missingToPrint(const store::Database& db, const QString& number) {
    const auto header = store::findInvoice(db, store::invoiceNumber(number));
    if (!header || !store::firmDetails(db).vatRegistered)
        return {};
    einvoice::Invoice inv;
    fillParties(db, header->client, inv);
    return einvoice::missingClientAddress(inv.buyer);
}

QString amountsText(const store::InvoiceAmounts& a) {
    // %1 is the currency, used three times. All four texts go in through one arg call, so none of
    // them is searched again for place markers.
    return QStringLiteral("net %1 %2, VAT %1 %3, gross %1 %4")
        .arg(a.currency, a.net.grouped(), a.vat.grouped(), a.gross.grouped());
}

// Checks the name given in --vat, then that the invoice exists, then whether its VAT is settled.
// Settled: the stored amounts, and --vat is refused. Unsettled but the firm is not asked: read as
// outside VAT, and --vat is refused again. Unsettled and asked: --vat is required and decides the
// amounts.
VatToSend vatToSend(const store::Database& db, const QString& number, const QString& vat) {
    VatToSend send;
    const bool given = !vat.isEmpty();
    // A valid name is written to send.reading here. The true marks a usage error, which the
    // refusals further down are not.
    if (given && !store::readingNamed(vat, &send.reading))
        throw Refusal{QStringLiteral("--vat %1 is none of net, gross and none").arg(vat), true};
    const QString shown = number.trimmed();
    if (!store::findInvoice(db, store::invoiceNumber(number)))
        throw Refusal{QStringLiteral("no such invoice: %1").arg(shown)};
    send.unsettled = store::unsettledVat(db, number);
    if (!send.unsettled) {
        if (given)
            throw Refusal{QStringLiteral("the invoice %1 has its VAT recorded already: leave out --vat")
                              .arg(shown)};
        const auto stored = store::storedAmounts(db, number);
        if (!stored)
            throw Refusal{QStringLiteral("no such invoice: %1").arg(shown)};
        send.amounts = *stored;
        // Leaves send.unsettled empty, which is what makes storeVatToSend do nothing for this
        // invoice.
        return send;
    }
    const store::UnsettledVat& u = *send.unsettled;
    if (!u.asks) {
        if (given)
            throw Refusal{QStringLiteral("the firm is not registered for VAT, so the invoice %1 is "
                                         "sent without VAT: leave out --vat")
                              .arg(shown)};
        // Replaces the default reading, Net, so that the amounts below and what is stored later
        // both count as outside VAT.
        send.reading = store::VatReading::Outside;
    } else if (!given) {
        // The message works out all three readings so the user can compare them before choosing:
        // at 20%, 1,000.00 billed is 1,200.00 gross when read as net, and 833.33 net when read as
        // gross.
        throw Refusal{
            QStringLiteral("the invoice %1 was raised before its VAT was recorded; give --vat to "
                           "say how its amount billed, %2 %3, is to be read: --vat net (VAT "
                           "added: %4), --vat gross (VAT included: %5) or --vat none (outside "
                           "VAT: %6)")
                .arg(shown, u.asNet.currency, u.billed.grouped(), amountsText(u.asNet),
                     amountsText(u.asGross), amountsText(u.outside))};
    }
    // Amounts and reading must stay paired: the amounts are sent, while storeVatToSend later
    // settles by the reading.
    send.amounts = u.read(send.reading);
    return send;
}

void storeVatToSend(store::Database& db, const QString& number, const VatToSend& send) {
    // Passes back the unsettled state that vatToSend read, so a change to the invoice since then
    // can be noticed. With nothing unsettled the test stops at once and nothing is written.
    if (send.unsettled && !store::settleAmounts(db, number, *send.unsettled, send.reading))
        throw Refusal{QStringLiteral("the invoice %1 was changed meanwhile; nothing was stored, "
                                     "try again")
                          .arg(number.trimmed())};
}

// Takes the project by value because its title may be cleared. The names are compared trimmed and
// without regard to case; if firm.name is absent or not a text, the title stays.
void letterhead(report::Data& data, Project project) {
    const auto firm = data.values.constFind(QStringLiteral("firm.name"));
    if (firm != data.values.cend() && std::holds_alternative<QString>(*firm) &&
        std::get<QString>(*firm).trimmed().compare(project.title.trimmed(), Qt::CaseInsensitive) == 0)
        project.title.clear();
    data.project = std::move(project);
}

Data invoiceToSendReport(const store::Database& db, const Request& r) {
    const auto inv = storedInvoiceToSend(db, r.invoice);
    if (!inv)
        throw Refusal{QStringLiteral("no such invoice: %1").arg(r.invoice.trimmed())};
    Data data = invoiceReport(*inv, {r.dateOrder});
    // Must follow invoiceReport, which puts in the firm.name that letterhead compares with.
    letterhead(data, projectRow(db, r));
    return data;
}

} // namespace report::sources
