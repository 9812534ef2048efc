/*
 * Checks codes and identifiers used on electronic invoices: country, currency, VAT identifier,
 * e-mail address and IBAN. The tests look a value up in tables built on first use or match it
 * against a pattern. The Refusal functions wrap them into a message for the user, where an empty
 * string means accepted. They also accept empty input, which the tests beneath reject, so whether
 * a value is required is for the caller to decide. Input is never trimmed or changed in case.
 */
#include "einvoice/codes.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace einvoice {

namespace {

// ISO 3166-1 alpha-2 as the EN 16931 code list has it (with XI, Northern
// Ireland, and 1A, Kosovo).
const QSet<QString>& countries() {
    static const QSet<QString> set = [] {
        // Adjacent literals are joined as they stand, so each line but the last must end in a
        // blank; without it the codes on either side would merge into one.
        const QStringList all =
            QStringLiteral(
                "1A AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM "
                "BN BO BQ BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY "
                "CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI "
                "GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE "
                "JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD "
                "ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO "
                "NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC "
                "SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN "
                "TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS XI YE YT ZA ZM ZW")
                .split(QLatin1Char(' '));
        return QSet<QString>(all.begin(), all.end());
    }();
    return set;
}

const QSet<QString>& currencies() {
    static const QSet<QString> set = [] {
        const QStringList all =
            QStringLiteral(
                "AED AFN ALL AMD AOA ARS AUD AWG AZN BAM BBD BDT BHD BIF BMD BND BOB BOV BRL BSD "
                "BTN BWP BYN BZD CAD CDF CHE CHF CHW CLF CLP CNY COP COU CRC CUP CVE CZK DJF DKK "
                "DOP DZD EGP ERN ETB EUR FJD FKP GBP GEL GHS GIP GMD GNF GTQ GYD HKD HNL HTG HUF "
                "IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF KPW KRW KWD KYD KZT LAK LBP "
                "LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MXV MYR MZN NAD "
                "NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD "
                "SCR SDG SEK SGD SHP SLE SOS SRD SSP STD SVC SYP SZL THB TJS TMT TND TOP TRY TTD "
                "TWD TZS UAH UGX USD USN UYI UYU UYW UZS VES VED VND VUV WST XAF XCD XOF XPF YER "
                "ZAR ZMW ZWG")
                .split(QLatin1Char(' '));
        return QSet<QString>(all.begin(), all.end());
    }();
    return set;
}

// The lengths (prefix included) a VAT identifier has in each country that
// has a fixed form; elsewhere any length from 4 to 20 is taken.
struct VatForm {
    // What the identifier must begin with. It can differ from the country code that is the key of
    // the table: GR has EL, AT has ATU and CH has CHE.
    const char* prefix;
    // Total lengths accepted, prefix counted: DE's 11 is the prefix and nine more characters.
    QList<int> lengths;
};
const QHash<QString, VatForm>& vatForms() {
    static const QHash<QString, VatForm> forms{
        {"AT", {"ATU", {11}}},    {"BE", {"BE", {12}}},     {"BG", {"BG", {11, 12}}},
        {"CY", {"CY", {11}}},     {"CZ", {"CZ", {10, 11, 12}}}, {"DE", {"DE", {11}}},
        {"DK", {"DK", {10}}},     {"EE", {"EE", {11}}},     {"GR", {"EL", {11}}},
        {"ES", {"ES", {11}}},     {"FI", {"FI", {10}}},     {"FR", {"FR", {13}}},
        {"HR", {"HR", {13}}},     {"HU", {"HU", {10}}},     {"IE", {"IE", {10, 11}}},
        {"IT", {"IT", {13}}},     {"LT", {"LT", {11, 14}}}, {"LU", {"LU", {10}}},
        {"LV", {"LV", {13}}},     {"MT", {"MT", {10}}},     {"NL", {"NL", {14}}},
        {"PL", {"PL", {12}}},     {"PT", {"PT", {11}}},     {"RO", {"RO", {4, 5, 6, 7, 8, 9, 10, 11, 12}}},
        {"SE", {"SE", {14}}},     {"SI", {"SI", {10}}},     {"SK", {"SK", {12}}},
        {"GB", {"GB", {11, 14}}}, {"XI", {"XI", {11, 14}}}, {"CH", {"CHE", {12}}},
        {"NO", {"NO", {14}}},
    };
    return forms;
}

} // namespace

bool isCountry(const QString& code) {
    return countries().contains(code);
}

bool isCurrency(const QString& code) {
    return currencies().contains(code);
}

// A country without an entry in the table uses its own code as the prefix.
QString vatPrefix(const QString& country) {
    const auto it = vatForms().constFind(country);
    return it == vatForms().cend() ? country : QLatin1String(it->prefix);
}

// Returns the first problem found, in the order prefix, characters, length, or an empty string.
// The texts have no subject, because vatIdRefusal puts one in front. For DE, "DE12345678" passes
// the first two tests and is reported as having 10 characters.
QString vatIdProblem(const QString& vatId, const QString& country) {
    static const QRegularExpression form(QStringLiteral("^[A-Z0-9+*.]+$"));
    const QString prefix = vatPrefix(country);
    if (!vatId.startsWith(prefix))
        return QStringLiteral("does not start with %1").arg(prefix);
    if (!form.match(vatId).hasMatch())
        return QStringLiteral("holds other characters than capital letters and digits");
    const auto it = vatForms().constFind(country);
    // An empty list stands for a country without a fixed form and selects the range of 4 to 20
    // below.
    const QList<int> lengths =
        it == vatForms().cend() ? QList<int>{} : it->lengths;
    const int n = int(vatId.size());
    if (lengths.isEmpty() ? (n < 4 || n > 20) : !lengths.contains(n))
        return QStringLiteral("has %1 characters, not the length of a VAT identifier of %2")
            .arg(n)
            .arg(country);
    return {};
}

bool isEmail(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return re.match(text).hasMatch();
}

bool isIban(const QString& text) {
    // Four leading characters plus 11 to 30 more, so 15 to 34 in total. The loop below relies on
    // this pattern having let through only capital letters and digits.
    static const QRegularExpression re(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$"));
    if (!re.match(text).hasMatch())
        return false;
    // The check is defined on the text with its country code and check digits moved to the end.
    const QString moved = text.mid(4) + text.left(4);
    int rest = 0;
    for (const QChar c : moved) {
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - 'A' + 10;
        // Letters count as 10 to 35 and so take two decimal places, digits one. Reducing at each
        // step gives the remainder of the whole number without ever holding it: a rest of 5
        // followed by B (11) gives 511 % 97 = 26.
        rest = v >= 10 ? (rest * 100 + v) % 97 : (rest * 10 + v) % 97;
    }
    // Valid check digits leave a remainder of exactly 1.
    return rest == 1;
}

QString countryRefusal(const QString& code) {
    if (code.isEmpty() || isCountry(code))
        return {};
    return QStringLiteral("%1 is not a country code of ISO 3166-1 (such as GB, DE or FR)").arg(code);
}

QString emailRefusal(const QString& text) {
    if (text.isEmpty() || isEmail(text))
        return {};
    return QStringLiteral("%1 is not an e-mail address").arg(text);
}

QString vatIdRefusal(const QString& vatId, const QString& country) {
    if (vatId.isEmpty())
        return {};
    const QString why = vatIdProblem(vatId, country);
    // Both values go into one arg() call, so a "%2" typed in the identifier is not taken for a
    // placeholder.
    return why.isEmpty() ? QString() : QStringLiteral("The VAT Identifier %1 %2").arg(vatId, why);
}

// The system locale's currency counts only if it is in the list above; anything else, an empty
// text included, falls back to EUR, so the result always passes isCurrency.
QString localCurrency() {
    const QString code = QLocale::system().currencySymbol(QLocale::CurrencyIsoCode);
    return isCurrency(code) ? code : QStringLiteral("EUR");
}

} // namespace einvoice
