/*
 * Builds the reports on what clients owe: open balances spread over age bands, a reminder to one
 * client, and a credit note. The aged table is made from balances and client names alone. The
 * reminder and the credit note start from invoiceReport for the values of firm and client, then
 * replace its rows or add values of their own.
 */
#include "report/sources/receivables.h"

#include "report/sources/invoice.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/domain/reference.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/engine/names.h"

#include <QHash>

namespace report::sources {

namespace {

// agedDebt fills these by position: seven values, then one amount per band from NOTDUE to OVER90,
// then the band's text. A change here needs the same change there.
const QStringList kAgedFields{
    QStringLiteral("CLIENT"),      QStringLiteral("CLIENTNAME"), QStringLiteral("INVOICE"),
    QStringLiteral("REFDATE"),     QStringLiteral("DUEDATE"),    QStringLiteral("DAYS"),
    QStringLiteral("OUTSTANDING"), QStringLiteral("NOTDUE"),     QStringLiteral("DUE30"),
    QStringLiteral("DUE60"),       QStringLiteral("DUE90"),      QStringLiteral("OVER90"),
    QStringLiteral("BAND")};

QHash<QString, QString> clientNames(const store::Database& db) {
    QHash<QString, QString> names;
    for (const store::Row& c : store::Table(const_cast<store::Database&>(db),
                                            store::dataSetTable(store::tables::kClients))
                                   .rows())
        names.insert(c.text(store::fields::kCode).trimmed(),
                     c.text(store::fields::kDesc).trimmed());
    return names;
}

} // namespace

AgeBand ageBand(QDate due, QDate today) {
    // A balance without a valid due date counts as not yet due, as does one due today. 30 days
    // late is still Days30, 31 is Days60, and 91 is Over90.
    const qint64 days = due.isValid() ? due.daysTo(today) : 0;
    if (days <= 0)
        return AgeBand::NotDue;
    if (days <= 30)
        return AgeBand::Days30;
    if (days <= 60)
        return AgeBand::Days60;
    if (days <= 90)
        return AgeBand::Days90;
    return AgeBand::Over90;
}

// A chart's `order` in a layout names its categories by their text, so rewording a band here means
// rewording it in a layout that lists it.
QString ageBandText(AgeBand band) {
    switch (band) {
    case AgeBand::NotDue:
        return QStringLiteral("Not yet due");
    case AgeBand::Days30:
        return QStringLiteral("1-30 days");
    case AgeBand::Days60:
        return QStringLiteral("31-60 days");
    case AgeBand::Days90:
        return QStringLiteral("61-90 days");
    case AgeBand::Over90:
        return QStringLiteral("Over 90 days");
    }
    return {};
}

report::Data agedDebt(const store::Database& db, QDate today, shell::DateOrder order) {
    report::Data data;
    data.fields = kAgedFields;
    data.dateOrder = order;
    QList<store::Owed> open;
    QHash<QString, QString> names;
    db.read([&] {
        open = store::balances(db);
        names = clientNames(db);
    });
    data.rows.reserve(open.size());
    shell::Money total;
    qint64 owing = 0;
    for (const store::Owed& o : std::as_const(open)) {
        const QString client = o.client.trimmed();
        const AgeBand band = ageBand(o.due, today);
        const shell::Money owed = o.outstanding();
        // The days never go below zero, so a balance not yet due shows 0.
        report::Row row{client,    names.value(client),
                        o.invoice, o.date,
                        o.due,     qint64(std::max<qint64>(0, o.due.daysTo(today))),
                        owed};
        // The amount goes into the column of its own band and zero into the other four, so each
        // column adds up by itself: 200.00 that is 45 days late stands under DUE60 only.
        for (AgeBand b :
             {AgeBand::NotDue, AgeBand::Days30, AgeBand::Days60, AgeBand::Days90, AgeBand::Over90})
            row.append(b == band ? owed : shell::Money());
        row.append(ageBandText(band));
        data.rows.append(std::move(row));
        total += owed;
        // Adds one for a balance above zero; the remaining rows are counted as "credits" below.
        owing += owed.cents() > 0;
    }
    data.values = {{QStringLiteral("today"), today},
                   {QStringLiteral("chgtotal"), total},
                   {QStringLiteral("open"), owing},
                   {QStringLiteral("credits"), qint64(open.size()) - owing}};
    return data;
}

std::optional<report::Data> reminder(const store::Database& db, const QString& client, QDate today,
                                     shell::DateOrder order) {
    const auto c = store::findClient(db, client);
    // Checked first, because fillParties would carry on with an unknown client and leave the buyer
    // without a name.
    if (!c)
        return std::nullopt;
    einvoice::Invoice parties;
    fillParties(db, client, parties);
    parties.treatment = einvoice::Treatment::NotRegistered; // no VAT words on a reminder
    // These parties have no lines or amounts; the call is made for the firm and client values, and
    // its fields and rows are replaced next.
    report::Data data = invoiceReport(parties, {order});
    data.fields = {QStringLiteral("INVOICE"), QStringLiteral("REFDATE"), QStringLiteral("DUEDATE"),
                   QStringLiteral("DAYS"), QStringLiteral("OUTSTANDING")};
    data.rows.clear();
    shell::Money total;
    QList<report::Row> credits;
    for (const store::Owed& o : store::balances(db, client)) {
        // What the client is owed back comes off what it owes, due or not.
        if (o.outstanding().cents() < 0) {
            credits.append({o.invoice.trimmed(), o.date, o.due, qint64(0), o.outstanding()});
            continue;
        }
        // A balance due today is not overdue yet; it is left out until tomorrow.
        if (!(today > o.due))
            continue;
        data.rows.append(
            {o.invoice.trimmed(), o.date, o.due, qint64(o.due.daysTo(today)), o.outstanding()});
    }
    // Credits alone make no reminder: with nothing overdue the rows stay empty and the total is
    // zero. Otherwise they come last and reduce it: 300.00 overdue with a credit of 50.00 asks for
    // 250.00.
    if (!data.rows.isEmpty())
        data.rows.append(credits);
    // Index 4 is OUTSTANDING in the fields set above.
    for (const report::Row& r : std::as_const(data.rows))
        total += std::get<shell::Money>(r.at(4));
    data.values.insert(QStringLiteral("today"), today);
    data.values.insert(QStringLiteral("chgtotal"), total);
    data.values.insert(QStringLiteral("client"), client.trimmed());
    return data;
}

std::optional<report::Data> creditNote(const store::Database& db, const QString& number,
                                       shell::DateOrder order) {
    const auto owed = store::owedOn(db, number);
    // An ordinary invoice has no creditOf, so asking for it as a credit note gives nullopt.
    if (!owed || owed->creditOf.isEmpty())
        return std::nullopt;
    const auto note = storedInvoiceToSend(db, number);
    if (!note)
        return std::nullopt;
    report::Data data = invoiceReport(*note, {order});
    const auto corrected = store::findInvoice(db, owed->creditOf);
    data.values.insert(QStringLiteral("creditof"), owed->creditOf);
    // When the corrected invoice cannot be found, its number is still given, with an invalid date.
    data.values.insert(QStringLiteral("creditof.date"), corrected ? corrected->date : QDate());
    return data;
}

} // namespace report::sources
