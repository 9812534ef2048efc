/*
 * Turns rows of the project, client and invoice tables into plain values and back, and works out
 * VAT, gross and due date for an invoice. amountsFor is the one place where treatment, rate and
 * due date are chosen; storing a new invoice and reading an unsettled one both go through it. An
 * invoice counts as having amounts when toAmounts can read its treatment code, and restating,
 * settling and unsettledVat all branch on that test. Settling takes an UnsettledVat read earlier
 * and writes one of its readings only if the header still bills the same.
 */
#include "store/domain/billing.h"

#include "einvoice/codes.h"
#include "store/domain/invoicing.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

namespace store {

namespace {

// The project and client names serve both as table and as tag; invoices are sought through the tag
// POPINV1 instead.
const QString kProjects = QStringLiteral("POPPJ");
const QString kClients = QStringLiteral("POPCLNT");
const QString kInvoices = QStringLiteral("POPINV");

// Table wants a non-const Database, so the cast lets the const read functions share this helper.
// Nothing stops a write through the result: functions that take a const Database must only read
// from it.
Table table(const Database& db, const QString& name) {
    return Table(const_cast<Database&>(db), dataSetTable(name));
}

QString t(const Row& r, const char* field) {
    return r.text(QLatin1String(field)).trimmed();
}
// A missing or non-numeric value comes out as 0, so callers cannot tell it from a stored 0.
qint64 whole(const Row& r, const char* field) {
    return r.values.value(QLatin1String(field)).toLongLong();
}

// The counterpart of toFirm: a field added to one needs the same column in the other, or it is
// lost on the way through the row.
Values firmValues(const FirmDetails& f) {
    return {{"FIRMNAME", f.name},         {"ADDRESS1", f.address1},   {"ADDRESS2", f.address2},
            {"POSTCODE", f.postcode},     {"TOWN", f.town},           {"COUNTRY", f.country},
            {"VATID", f.vatId},           {"COMPANYNO", f.companyNo}, {"TELNO", f.telephone},
            {"EMAIL", f.email},           {"IBAN", f.iban},           {"BIC", f.bic},
            {"ACCTNAME", f.accountName},  {"TERMS", f.termsDays},     {"CURRENCY", f.currency},
            {"VATREG", f.vatRegistered},  {"VATRATE", f.vatRate},     {"FIRMCONT", f.contact},
            {"EADDRESS", f.electronicAddress}};
}

FirmDetails toFirm(const Row& r) {
    FirmDetails f;
    f.name = t(r, "FIRMNAME");
    f.address1 = t(r, "ADDRESS1");
    f.address2 = t(r, "ADDRESS2");
    f.postcode = t(r, "POSTCODE");
    f.town = t(r, "TOWN");
    f.country = t(r, "COUNTRY");
    f.vatId = t(r, "VATID");
    f.companyNo = t(r, "COMPANYNO");
    f.telephone = t(r, "TELNO");
    f.email = t(r, "EMAIL");
    f.contact = t(r, "FIRMCONT");
    f.electronicAddress = t(r, "EADDRESS");
    f.iban = t(r, "IBAN");
    f.bic = t(r, "BIC");
    f.accountName = t(r, "ACCTNAME");
    f.termsDays = whole(r, "TERMS");
    f.currency = t(r, "CURRENCY");
    f.vatRegistered = r.values.value(QStringLiteral("VATREG")).toBool();
    f.vatRate = whole(r, "VATRATE");
    // A firm that never saved its details has no terms of 0 days in mind.
    if (f.currency.isEmpty()) {
        f.currency = einvoice::localCurrency();
        if (f.termsDays == 0)
            f.termsDays = FirmDetails{}.termsDays;
    }
    return f;
}

ClientDetails toClient(const Row& r) {
    ClientDetails c;
    c.code = t(r, "CODE");
    c.name = t(r, "DESC");
    c.contact = t(r, "CONTACT");
    c.telephone = t(r, "TELNO");
    // Left untrimmed, unlike the other texts: it is a memo, whose blanks and line breaks belong to
    // it.
    c.address = r.text(QStringLiteral("ADDRESS"));
    c.postcode = t(r, "POSTCODE");
    c.email = t(r, "EMAIL");
    c.town = t(r, "TOWN");
    c.country = t(r, "COUNTRY");
    c.vatId = t(r, "VATID");
    c.buyerRef = t(r, "BUYERREF");
    c.electronicAddress = t(r, "EADDRESS");
    c.einvoiceFormat = t(r, "EFORMAT");
    c.ownTerms = r.values.value(QStringLiteral("OWNTERMS")).toBool();
    c.termsDays = whole(r, "TERMS");
    // Blank, as every client had before, is the standard rate.
    if (!einvoice::treatmentFromCode(t(r, "VATTREAT"), &c.treatment) ||
        c.treatment == einvoice::Treatment::NotRegistered)
        c.treatment = einvoice::Treatment::Standard;
    c.exemptionReason = t(r, "VATREASON");
    return c;
}

// Money goes in as whole cents, 119.00 as 11900, and toAmounts reads it back the same way.
Values amountValues(const InvoiceAmounts& a) {
    return {{"VATTREAT", einvoice::treatmentCode(a.treatment)},
            {"VATRATE", a.rate},
            {"VATREASON", a.exemptionReason},
            {"NETAMT", qint64(a.net.cents())},
            {"VATAMT", qint64(a.vat.cents())},
            {"GROSSAMT", qint64(a.gross.cents())},
            {"DUEDATE", a.due},
            {"CURRENCY", a.currency}};
}

// The treatment code alone decides whether amounts are stored. Zero amounts prove nothing, since
// an unfilled column reads as 0 too.
std::optional<InvoiceAmounts> toAmounts(const Row& r) {
    InvoiceAmounts a;
    if (!einvoice::treatmentFromCode(t(r, "VATTREAT"), &a.treatment))
        return std::nullopt;
    a.rate = whole(r, "VATRATE");
    a.exemptionReason = t(r, "VATREASON");
    a.net = shell::Money::fromCents(whole(r, "NETAMT"));
    a.vat = shell::Money::fromCents(whole(r, "VATAMT"));
    a.gross = shell::Money::fromCents(whole(r, "GROSSAMT"));
    a.due = r.values.value(QStringLiteral("DUEDATE")).toDate();
    a.currency = t(r, "CURRENCY");
    return a;
}

} // namespace

FirmDetails firmDetails(const Database& db) {
    const QList<Row> rows = table(db, kProjects).rows(kProjects);
    if (rows.isEmpty()) {
        FirmDetails f;
        // FirmDetails leaves the currency blank by default, so it is filled here to keep the
        // promise that it is never empty.
        f.currency = einvoice::localCurrency();
        return f;
    }
    return toFirm(rows.first());
}

bool saveFirmDetails(Database& db, const FirmDetails& firm) {
    bool saved = false;
    db.immediate([&] {
        Table projects = table(db, kProjects);
        const QList<Row> rows = projects.rows(kProjects);
        // Set inside the transaction, together with the write it reports on, so the row found is
        // the row replaced.
        saved = !rows.isEmpty();
        if (saved)
            projects.replace(rows.first().recno, firmValues(firm));
    });
    return saved;
}

std::optional<ClientDetails> clientDetails(const Database& db, const QString& code) {
    const auto r = table(db, kClients).seek(kClients, {code});
    if (!r)
        return std::nullopt;
    return toClient(*r);
}

ClientDetails clientDetailsOf(const Row& clientRow) {
    return toClient(clientRow);
}

bool saveClientDetails(Database& db, const ClientDetails& c) {
    bool saved = false;
    db.immediate([&] {
        Table clients = table(db, kClients);
        const auto r = clients.seek(kClients, {c.code});
        saved = r.has_value();
        if (!saved)
            return;
        clients.replace(r->recno, {{"CONTACT", c.contact},
                                   {"TELNO", c.telephone},
                                   {"ADDRESS", c.address},
                                   {"POSTCODE", c.postcode},
                                   {"EMAIL", c.email},
                                   {"TOWN", c.town},
                                   {"COUNTRY", c.country},
                                   {"VATID", c.vatId},
                                   {"BUYERREF", c.buyerRef},
                                   {"EADDRESS", c.electronicAddress},
                                   {"EFORMAT", c.einvoiceFormat},
                                   {"OWNTERMS", c.ownTerms},
                                   {"TERMS", c.termsDays},
                                   {"VATTREAT", einvoice::treatmentCode(c.treatment)},
                                   {"VATREASON", c.exemptionReason}});
    });
    return saved;
}

// For example, 100.00 net at a rate of 1900 gives 19.00 VAT and 119.00 gross. Without a valid date
// the due date stays null.
InvoiceAmounts amountsFor(const FirmDetails& firm, const ClientDetails& client, QDate date,
                          shell::Money net) {
    InvoiceAmounts a;
    // A firm that is not registered overrides whatever treatment its client has.
    a.treatment = firm.vatRegistered ? client.treatment : einvoice::Treatment::NotRegistered;
    // Only the standard treatment carries a rate; with 0 for the others, the VAT below comes to
    // nothing and gross equals net.
    a.rate = a.treatment == einvoice::Treatment::Standard ? firm.vatRate : 0;
    if (a.treatment == einvoice::Treatment::Exempt)
        a.exemptionReason = client.exemptionReason;
    a.net = net;
    a.vat = einvoice::vatOn(net, a.rate);
    a.gross = a.net + a.vat;
    if (date.isValid())
        a.due = date.addDays(client.ownTerms ? client.termsDays : firm.termsDays);
    a.currency = firm.currency;
    return a;
}

std::optional<InvoiceAmounts> storedAmounts(const Database& db, const QString& invoice) {
    const auto r = table(db, kInvoices).seek(QStringLiteral("POPINV1"), {invoiceNumber(invoice)});
    if (!r)
        return std::nullopt;
    return toAmounts(*r);
}

namespace detail {

// Stores the amounts in force with the header; inside the caller's transaction.
InvoiceAmounts storeAmounts(Database& db, const Row& header) {
    const QString client = header.text(QStringLiteral("CLIENT"));
    // When the client is gone the defaults apply: standard treatment and, as ownTerms is false,
    // the firm's terms.
    ClientDetails c = clientDetails(db, client).value_or(ClientDetails{});
    const InvoiceAmounts a =
        amountsFor(firmDetails(db), c, header.values.value(QStringLiteral("REFDATE")).toDate(),
                   shell::Money::fromCents(header.values.value(QStringLiteral("CHGACTUAL")).toLongLong()));
    storeAmounts(db, header, a);
    return a;
}

// Replaces only the amount columns of the header's record; the amount billed and the invoice date
// are left to the caller.
void storeAmounts(Database& db, const Row& header, const InvoiceAmounts& amounts) {
    table(db, kInvoices).replace(header.recno, amountValues(amounts));
}

// The amount billed or the date changed: the stored treatment and rate stay,
// the amounts follow, and the due date keeps its distance from the date.
void restateAmounts(Database& db, const Row& before, shell::Money net, QDate date) {
    // The row must be the header as it was before the edit, because its old date is needed to
    // measure the terms.
    auto a = toAmounts(before);
    if (!a)
        return;
    // Dated 1 March and due 31 March is 30 days; moved to 10 March, the invoice falls due on 9
    // April. If one of the three dates is invalid, the stored due date stays.
    const QDate oldDate = before.values.value(QStringLiteral("REFDATE")).toDate();
    if (a->due.isValid() && oldDate.isValid() && date.isValid())
        a->due = date.addDays(oldDate.daysTo(a->due));
    a->net = net;
    // Uses the rate stored with the invoice, so a later change of the firm's rate does not reach
    // it.
    a->vat = einvoice::vatOn(net, a->rate);
    a->gross = a->net + a->vat;
    table(db, kInvoices).replace(before.recno, amountValues(*a));
}

} // namespace detail

QString readingName(VatReading r) {
    switch (r) {
    case VatReading::Net:
        return QStringLiteral("net");
    case VatReading::Gross:
        return QStringLiteral("gross");
    case VatReading::Outside:
        return QStringLiteral("none");
    }
    return {};
}

// Compares with readingName's own output, so the two cannot drift apart. The match is exact, case
// included, and *r is untouched when it fails.
bool readingNamed(const QString& name, VatReading* r) {
    for (VatReading each : {VatReading::Net, VatReading::Gross, VatReading::Outside})
        if (name == readingName(each)) {
            *r = each;
            return true;
        }
    return false;
}

// The reference points into this object and must not outlive it.
const InvoiceAmounts& UnsettledVat::read(VatReading r) const {
    switch (r) {
    case VatReading::Net:
        return asNet;
    case VatReading::Gross:
        return asGross;
    case VatReading::Outside:
        break;
    }
    return outside;
}

namespace {

// What an invoice without amounts shows as owed and due (as payments.cpp reads it).
struct Billed {
    shell::Money amount;
    QDate date;
    QDate due;
};
// The date stands in for a missing due date. unsettledOf and billsAsShown both read through here,
// so the fallback cannot make an unchanged invoice look changed.
Billed billedOn(const Row& r) {
    Billed b;
    b.amount = shell::Money::fromCents(whole(r, "CHGACTUAL"));
    b.date = r.values.value(QStringLiteral("REFDATE")).toDate();
    b.due = r.values.value(QStringLiteral("DUEDATE")).toDate();
    if (!b.due.isValid())
        b.due = b.date;
    return b;
}

} // namespace

namespace detail {

UnsettledVat unsettledOf(const Database& db, const Row& header) {
    const FirmDetails firm = firmDetails(db);
    const ClientDetails client =
        clientDetails(db, header.text(QStringLiteral("CLIENT"))).value_or(ClientDetails{});
    const Billed b = billedOn(header);
    UnsettledVat u;
    u.billed = b.amount;
    u.date = b.date;
    u.due = b.due;
    u.asks = firm.vatRegistered;
    u.asNet = amountsFor(firm, client, b.date, b.amount);
    // amountsFor has just set a due date from the terms in force; the one already shown replaces
    // it before the other readings are copied from this one.
    u.asNet.due = b.due;
    u.asGross = u.asNet;
    u.asGross.gross = b.amount;
    // Takes the VAT out of the gross: 119.00 at 1900 is 11900 * 10000 / 11900 = 10000 cents, so
    // 100.00 net.
    u.asGross.net = shell::Money::fromCents(
        shell::divRound(b.amount.cents() * 10000, 10000 + u.asNet.rate));
    // The VAT is the remainder, not a second rounding, so net and VAT add up to the gross exactly:
    // 100.00 at 1900 splits into 84.03 and 15.97.
    u.asGross.vat = u.asGross.gross - u.asGross.net;
    u.outside = u.asNet;
    if (firm.vatRegistered)
        u.outside.treatment = einvoice::Treatment::OutsideScope;
    // The copy may carry the standard rate or an exemption reason; neither applies outside VAT.
    u.outside.rate = 0;
    u.outside.exemptionReason.clear();
    u.outside.vat = {};
    u.outside.gross = u.outside.net = b.amount;
    return u;
}

// Only the three billed values are compared; the treatment and rate later stored are those the
// readings were made with.
bool billsAsShown(const Row& header, const UnsettledVat& shown) {
    const Billed now = billedOn(header);
    return now.amount == shown.billed && now.date == shown.date && now.due == shown.due;
}

} // namespace detail

std::optional<UnsettledVat> unsettledVat(const Database& db, const QString& invoice) {
    std::optional<UnsettledVat> out;
    // Invoice, client and firm are read inside one read, so the readings cannot mix different
    // states of the data set.
    db.read([&] {
        out.reset();
        const auto r =
            table(db, kInvoices).seek(QStringLiteral("POPINV1"), {invoiceNumber(invoice)});
        if (r && !toAmounts(*r))
            out = detail::unsettledOf(db, *r);
    });
    return out;
}

bool settleAmounts(Database& db, const QString& invoice, const UnsettledVat& shown,
                   VatReading reading) {
    bool stored = false;
    db.immediate([&] {
        stored = false;
        Table invoices = table(db, kInvoices);
        const auto r = invoices.seek(QStringLiteral("POPINV1"), {invoiceNumber(invoice)});
        // An invoice settled in the meantime is left alone, so a second call returns false and
        // keeps the first reading.
        if (!r || toAmounts(*r))
            return;
        // Checked in the same transaction as the write, so no edit can slip in between the
        // comparison and the storing.
        if (!detail::billsAsShown(*r, shown))
            return;
        detail::storeAmounts(db, *r, shown.read(reading));
        stored = true;
    });
    return stored;
}

} // namespace store
