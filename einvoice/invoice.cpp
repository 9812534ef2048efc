/*
 * Turns the plain values of an invoice into the codes and words that go with them: a VAT treatment
 * into its stored code, its category and its wording, payment days into a sentence, a rate into
 * text. The codes come from one table read in both directions, the wordings from switches. Nothing
 * here holds changing state.
 */
#include "einvoice/invoice.h"

namespace einvoice {

namespace {

struct Known {
    Treatment treatment;
    const char* code;
    const char* category;
};
// NR and O are stored apart but share category O, so a treatment can be read back from its stored
// code and not from its category.
constexpr Known kKnown[] = {
    {Treatment::Standard, "S", "S"},      {Treatment::Zero, "Z", "Z"},
    {Treatment::Exempt, "E", "E"},        {Treatment::ReverseCharge, "AE", "AE"},
    {Treatment::OutsideScope, "O", "O"},  {Treatment::NotRegistered, "NR", "O"},
};

} // namespace

QString treatmentCode(Treatment t) {
    for (const Known& k : kKnown)
        if (k.treatment == t)
            return QLatin1String(k.code);
    return {};
}

// The match is exact after trimming: " AE " is found, "ae" is not. On false *t keeps its old
// value.
bool treatmentFromCode(const QString& code, Treatment* t) {
    const QString c = code.trimmed();
    for (const Known& k : kKnown)
        if (c == QLatin1String(k.code)) {
            *t = k.treatment;
            return true;
        }
    return false;
}

QString categoryCode(Treatment t) {
    for (const Known& k : kKnown)
        if (k.treatment == t)
            return QLatin1String(k.category);
    return {};
}

QString treatmentChoice(Treatment t) {
    switch (t) {
    case Treatment::Standard:
        return QStringLiteral("Standard rate");
    case Treatment::Zero:
        return QStringLiteral("Zero rate");
    case Treatment::Exempt:
        return QStringLiteral("Exempt");
    case Treatment::ReverseCharge:
        return QStringLiteral("Reverse charge (business client abroad)");
    case Treatment::OutsideScope:
        return QStringLiteral("Outside the scope of VAT");
    case Treatment::NotRegistered:
        return {};
    }
    return {};
}

QString treatmentWords(Treatment t, const QString& exemptionReason) {
    switch (t) {
    case Treatment::Standard:
        return QStringLiteral("VAT");
    case Treatment::Zero:
        return QStringLiteral("Zero-rated supply");
    case Treatment::Exempt:
        return exemptionReason.isEmpty() ? QStringLiteral("Exempt from VAT") : exemptionReason;
    case Treatment::ReverseCharge:
        return QStringLiteral("Reverse charge: VAT to be accounted for by the customer");
    case Treatment::OutsideScope:
        return QStringLiteral("Outside the scope of VAT");
    case Treatment::NotRegistered:
        return {};
    }
    return {};
}

QString termsWords(int days, const QString& due) {
    if (days <= 0)
        return QStringLiteral("Payment due by %1").arg(due);
    if (days == 1)
        return QStringLiteral("Payment within 1 day, by %1").arg(due);
    return QStringLiteral("Payment within %1 days, by %2").arg(days).arg(due);
}

// Cents times hundredths of a percent is 10000 times too large: 19.99 at 5.5 % is 1999 x 550 =
// 1099450, so 110 cents.
shell::Money vatOn(shell::Money net, qint64 rateHundredths) {
    return shell::Money::fromCents(shell::divRound(net.cents() * rateHundredths, 10000));
}

// 550 gives "5", then ".50", and the last nought goes: "5.5". 505 gives "5.05"; 2000 has no
// remainder and stays "20".
QString rateText(qint64 r) {
    QString s = QString::number(r / 100);
    if (const qint64 f = r % 100) {
        s += QLatin1Char('.') + QStringLiteral("%1").arg(f, 2, 10, QLatin1Char('0'));
        if (s.endsWith(QLatin1Char('0')))
            s.chop(1);
    }
    return s;
}

} // namespace einvoice
