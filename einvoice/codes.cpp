/*
 * Checks the codes and identifiers an electronic invoice carries: countries, currencies, VAT
 * identifiers, IBANs, e-mail and electronic addresses, and Leitweg-IDs. The tables are constant
 * sets and hashes, each built at its first use and shared from then on. The functions ending in
 * Problem test one value and return an empty text when it passes, else the rest of a sentence
 * whose subject is the value. The functions ending in Refusal let an empty value through, call the
 * matching test and build the whole sentence for the user. Cheap tests come before exact ones, so
 * the message names the simplest thing that does not fit.
 */
#include "einvoice/codes.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace einvoice {

namespace {

// Codes written as one text, separated by single spaces.
QSet<QString> codeSet(const char* codes) {
    // The split keeps empty parts, so a doubled space or one at the very end would put an empty
    // text in the set and make it a valid code. For the same reason each piece of a long literal
    // but the last ends in a space: without it two codes would run together as one.
    const QStringList all = QString::fromLatin1(codes).split(QLatin1Char(' '));
    return QSet<QString>(all.begin(), all.end());
}

// ISO 3166-1 alpha-2 as the EN 16931 code list has it (with XI, Northern
// Ireland, and 1A, Kosovo).
const QSet<QString>& countries() {
    // A static local, filled at the first call; callers get a reference to the one set, not a
    // copy.
    static const QSet<QString> set = codeSet(
        "1A AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM "
        "BN BO BQ BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY "
        "CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI "
        "GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE "
        "JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD "
        "ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO "
        "NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC "
        "SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN "
        "TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS XI YE YT ZA ZM ZW");
    return set;
}

// ISO 4217 as in force, withdrawn codes (STD, ANG, SLL, ZWL, HRK) left out.
const QSet<QString>& currencies() {
    static const QSet<QString> set = codeSet(
        "AED AFN ALL AMD AOA ARS AUD AWG AZN BAM BBD BDT BHD BIF BMD BND BOB BOV BRL BSD "
        "BTN BWP BYN BZD CAD CDF CHE CHF CHW CLF CLP CNY COP COU CRC CUP CVE CZK DJF DKK "
        "DOP DZD EGP ERN ETB EUR FJD FKP GBP GEL GHS GIP GMD GNF GTQ GYD HKD HNL HTG HUF "
        "IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF KPW KRW KWD KYD KZT LAK LBP "
        "LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MXV MYR MZN NAD "
        "NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD "
        "SCR SDG SEK SGD SHP SLE SOS SRD SSP STN SVC SYP SZL THB TJS TMT TND TOP TRY TTD "
        "TWD TZS UAH UGX USD USN UYI UYU UYW UZS VES VED VND VUV WST XAF XCD XCG XOF XPF YER "
        "ZAR ZMW ZWG");
    return set;
}

// The form a VAT identifier has in each country that has a fixed one, as its
// tax authority publishes it (prefix included); elsewhere any 4 to 20
// capital letters and digits starting with the country's letters are taken.
struct VatForm {
    // Not always the country's own code: Greece writes EL, Austria ATU, Switzerland CHE.
    const char* prefix;
    // Lengths of the whole identifier, prefix included: Austria's 11 is ATU and 8 digits.
    QList<int> lengths;
    // Only what follows the prefix, without anchors. vatIdProblem sets it between ^prefix and $,
    // so a pattern with alternatives needs its own parentheses, or the anchors would bind to the
    // outer alternatives only.
    const char* pattern;
};
// Keyed by the ISO country code, not by the prefix: Greece is found under GR.
const QHash<QString, VatForm>& vatForms() {
    // United Kingdom: 9 or 12 digits, or a government department (GD000 to
    // GD499) or a health authority (HA500 to HA999).
    static const char* const uk = "(\\d{9}|\\d{12}|GD[0-4]\\d{2}|HA[5-9]\\d{2})";
    // A new row must keep its lengths and its pattern in step, as both are tested. The United
    // Kingdom's 7, 11 and 14 are two letters and the 5, 9 or 12 characters that its pattern takes.
    static const QHash<QString, VatForm> forms{
        {"AT", {"ATU", {11}, "\\d{8}"}},
        {"BE", {"BE", {12}, "[01]\\d{9}"}},
        {"BG", {"BG", {11, 12}, "\\d{9,10}"}},
        {"CY", {"CY", {11}, "\\d{8}[A-Z]"}},
        {"CZ", {"CZ", {10, 11, 12}, "\\d{8,10}"}},
        {"DE", {"DE", {11}, "\\d{9}"}},
        {"DK", {"DK", {10}, "\\d{8}"}},
        {"EE", {"EE", {11}, "\\d{9}"}},
        {"GR", {"EL", {11}, "\\d{9}"}},
        {"ES", {"ES", {11}, "[A-Z0-9]\\d{7}[A-Z0-9]"}},
        {"FI", {"FI", {10}, "\\d{8}"}},
        {"FR", {"FR", {13}, "[A-HJ-NP-Z0-9]{2}\\d{9}"}},
        {"HR", {"HR", {13}, "\\d{11}"}},
        {"HU", {"HU", {10}, "\\d{8}"}},
        // Ireland: seven digits and one or two letters, or the older form with
        // a letter, + or * second.
        {"IE", {"IE", {10, 11}, "(\\d{7}[A-W][A-IW]?|\\d[A-Z+*]\\d{5}[A-W])"}},
        {"IT", {"IT", {13}, "\\d{11}"}},
        {"LT", {"LT", {11, 14}, "(\\d{9}|\\d{12})"}},
        {"LU", {"LU", {10}, "\\d{8}"}},
        {"LV", {"LV", {13}, "\\d{11}"}},
        {"MT", {"MT", {10}, "\\d{8}"}},
        {"NL", {"NL", {14}, "\\d{9}B\\d{2}"}},
        {"PL", {"PL", {12}, "\\d{10}"}},
        {"PT", {"PT", {11}, "\\d{9}"}},
        {"RO", {"RO", {4, 5, 6, 7, 8, 9, 10, 11, 12}, "[1-9]\\d{1,9}"}},
        {"SE", {"SE", {14}, "\\d{10}01"}},
        {"SI", {"SI", {10}, "\\d{8}"}},
        {"SK", {"SK", {12}, "\\d{10}"}},
        {"GB", {"GB", {7, 11, 14}, uk}},
        {"XI", {"XI", {7, 11, 14}, uk}},
        {"CH", {"CHE", {12}, "\\d{9}"}},
        {"NO", {"NO", {14}, "\\d{9}MVA"}},
    };
    return forms;
}

// The IBAN registry: each country's IBAN length and the form of its national
// part (n digits, a capital letters, c either), as the registry writes it.
struct IbanForm {
    // The whole IBAN: two letters, two check digits and the national part. For GB that is 4 + 4 +
    // 6 + 8 = 22.
    int length;
    // Counts each followed by a class letter, read by bbanPattern; they should add up to the
    // length less 4, or no IBAN of the country could pass both tests.
    const char* bban;
};
const QHash<QString, IbanForm>& ibanForms() {
    static const QHash<QString, IbanForm> forms{
        {"AD", {24, "4n4n12c"}},     {"AE", {23, "3n16n"}},         {"AL", {28, "8n16c"}},
        {"AT", {20, "5n11n"}},       {"AZ", {28, "4a20c"}},         {"BA", {20, "3n3n8n2n"}},
        {"BE", {16, "3n7n2n"}},      {"BG", {22, "4a4n2n8c"}},      {"BH", {22, "4a14c"}},
        {"BI", {27, "5n5n11n2n"}},   {"BR", {29, "8n5n10n1a1c"}},   {"BY", {28, "4c4n16c"}},
        {"CH", {21, "5n12c"}},       {"CR", {22, "4n14n"}},         {"CY", {28, "3n5n16c"}},
        {"CZ", {24, "4n6n10n"}},     {"DE", {22, "8n10n"}},         {"DJ", {27, "5n5n11n2n"}},
        {"DK", {18, "4n9n1n"}},      {"DO", {28, "4c20n"}},         {"EE", {20, "2n2n11n1n"}},
        {"EG", {29, "4n4n17n"}},     {"ES", {24, "4n4n1n1n10n"}},   {"FI", {18, "3n11n"}},
        {"FK", {18, "2a12n"}},       {"FO", {18, "4n9n1n"}},        {"FR", {27, "5n5n11c2n"}},
        {"GB", {22, "4a6n8n"}},      {"GE", {22, "2a16n"}},         {"GI", {23, "4a15c"}},
        {"GL", {18, "4n9n1n"}},      {"GR", {27, "3n4n16c"}},       {"GT", {28, "4c20c"}},
        {"HN", {28, "4a20n"}},       {"HR", {21, "7n10n"}},         {"HU", {28, "3n4n1n15n1n"}},
        {"IE", {22, "4a6n8n"}},      {"IL", {23, "3n3n13n"}},       {"IQ", {23, "4a3n12n"}},
        {"IS", {26, "4n2n6n10n"}},   {"IT", {27, "1a5n5n12c"}},     {"JO", {30, "4a4n18c"}},
        {"KW", {30, "4a22c"}},       {"KZ", {20, "3n13c"}},         {"LB", {28, "4n20c"}},
        {"LC", {32, "4a24c"}},       {"LI", {21, "5n12c"}},         {"LT", {20, "5n11n"}},
        {"LU", {20, "3n13c"}},       {"LV", {21, "4a13c"}},         {"LY", {25, "3n3n15n"}},
        {"MC", {27, "5n5n11c2n"}},   {"MD", {24, "2c18c"}},         {"ME", {22, "3n13n2n"}},
        {"MK", {19, "3n10c2n"}},     {"MN", {20, "4n12n"}},         {"MR", {27, "5n5n11n2n"}},
        {"MT", {31, "4a5n18c"}},     {"MU", {30, "4a2n2n12n3n3a"}}, {"NI", {28, "4a20n"}},
        {"NL", {18, "4a10n"}},       {"NO", {15, "4n6n1n"}},        {"OM", {23, "3n16c"}},
        {"PK", {24, "4a16c"}},       {"PL", {28, "8n16n"}},         {"PS", {29, "4a21c"}},
        {"PT", {25, "4n4n11n2n"}},   {"QA", {29, "4a21c"}},         {"RO", {24, "4a16c"}},
        {"RS", {22, "3n13n2n"}},     {"RU", {33, "9n5n15c"}},       {"SA", {24, "2n18c"}},
        {"SC", {31, "4a2n2n16n3a"}}, {"SD", {18, "2n12n"}},         {"SE", {24, "3n16n1n"}},
        {"SI", {19, "5n8n2n"}},      {"SK", {24, "4n6n10n"}},       {"SM", {27, "1a5n5n12c"}},
        {"SO", {23, "4n3n12n"}},     {"ST", {25, "4n4n11n2n"}},     {"SV", {28, "4a20n"}},
        {"TL", {23, "3n14n2n"}},     {"TN", {24, "2n3n13n2n"}},     {"TR", {26, "5n1n16c"}},
        {"UA", {29, "6n19c"}},       {"VA", {22, "3n15n"}},         {"VG", {24, "4a16n"}},
        {"XK", {20, "4n10n2n"}},     {"YE", {30, "4a4n18c"}},
    };
    return forms;
}

// "4a6n8n" as a regular expression of the national part.
QString bbanPattern(const char* form) {
    QString re;
    int count = 0;
    for (const char* p = form; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            // A count may have several digits: "16c" gives 1, then 1 * 10 + 6 = 16, and is used
            // when the letter comes.
            count = count * 10 + (*p - '0');
            continue;
        }
        // Each letter other than n and a is taken as c, capital letters or digits.
        const char* set = *p == 'n' ? "[0-9]" : *p == 'a' ? "[A-Z]" : "[A-Z0-9]";
        re += QStringLiteral("%1{%2}").arg(QLatin1String(set)).arg(count);
        // The next count starts afresh; otherwise "4a6n" would ask for 46 digits instead of 6. The
        // whole of "4a6n8n" becomes [A-Z]{4}[0-9]{6}[0-9]{8}.
        count = 0;
    }
    return re;
}

// The ISO 7064 test modulo 97: the first four characters go to the end, letters become numbers (A
// is 10, Z is 35), and the number so spelled must leave 1. The text must hold capital letters and
// digits only, which ibanProblem makes sure of before it calls this.
bool checkDigitsRight(const QString& iban) {
    const QString moved = iban.mid(4) + iban.left(4);
    int rest = 0;
    for (const QChar c : moved) {
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - 'A' + 10;
        // The remainder is taken at each character because the whole number would not fit an int.
        // A letter adds two decimal digits, hence the factor 100: after a remainder of 5, G (16)
        // gives 516 % 97 = 31. A digit adds one, hence 10.
        rest = v >= 10 ? (rest * 100 + v) % 97 : (rest * 10 + v) % 97;
    }
    return rest == 1;
}

bool isAtomCharacter(QChar c) {
    // The limit to ASCII is needed because isLetterOrNumber accepts letters of every script. The
    // dot is not in the list; emailProblem allows it after checking where it stands.
    return c.unicode() < 128 &&
           (c.isLetterOrNumber() || QStringView(u"!#$%&'*+/=?^_`{|}~-").contains(c));
}

// A label of a domain: letters (of any script), digits and inner hyphens.
bool isDomainLabel(QStringView label) {
    // Empty labels do arrive here, from a domain with two dots together or a dot at its end.
    if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    // Combining marks outside ASCII count as part of a label, since some scripts write vowels that
    // way and they are not letters to Qt.
    for (const QChar c : label)
        if (c != u'-' && !c.isLetterOrNumber() && !(c.unicode() >= 128 && c.isMark()))
            return false;
    return true;
}

} // namespace

// The match is exact: "gb" and an empty text are no countries.
bool isCountry(const QString& code) {
    return countries().contains(code);
}

// Exact as well, so only capital letters match.
bool isCurrency(const QString& code) {
    return currencies().contains(code);
}

// Takes the two letters an IBAN starts with, so Greece is GR here and not its VAT prefix EL.
bool isSepaCountry(const QString& code) {
    // The EU and EEA states, Switzerland, the United Kingdom, Monaco, San
    // Marino, the Vatican, Andorra and Gibraltar, by their IBANs' letters.
    static const QSet<QString> sepa =
        codeSet("AT BE BG CY CZ DE DK EE ES FI FR GR HR HU IE IT LT LU LV MT NL PL PT RO "
                "SE SI SK IS LI NO CH GB MC SM VA AD GI");
    return sepa.contains(code);
}

// A country not in the list counts as using postcodes, and so does an unknown or empty code.
bool usesPostcode(const QString& country) {
    // Countries whose addresses carry no postcode (Ireland's Eircode is not
    // yet on every address).
    static const QSet<QString> none =
        codeSet("AE AG AO AW BF BI BJ BO BS BW BZ CD CF CG CI CK CM DJ DM ER FJ GA GD GH "
                "GM GN GQ GY HK IE JM KI KM KN KP LC ML MO MR MS MW NR NU QA RW SB SC SL "
                "SO SR ST SY TD TG TK TL TO TT TV UG VU YE ZW");
    return !none.contains(country);
}

// Removes white space and the invisible format characters, such as zero-width marks, that pasted
// text can carry. Case and punctuation stay. The tests below do not call it: an IBAN typed in
// groups of four fails on its length unless it is compacted first.
QString compact(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace() && c.category() != QChar::Other_Format)
            out += c;
    return out;
}

// A country without a row in the table uses its own code as prefix.
QString vatPrefix(const QString& country) {
    const auto it = vatForms().constFind(country);
    return it == vatForms().cend() ? country : QLatin1String(it->prefix);
}

// Tests the prefix, the characters, the length and then the exact form, and reports the first that
// fails. "DE12345678" passes the first two and is told that 10 characters is not the length, since
// Germany has 11.
QString vatIdProblem(const QString& vatId, const QString& country) {
    static const QRegularExpression plain(QStringLiteral("^[A-Z0-9]+$"));
    static const QRegularExpression irish(QStringLiteral("^[A-Z0-9+*]+$"));
    const QString prefix = vatPrefix(country);
    if (!vatId.startsWith(prefix))
        return QStringLiteral("does not start with %1").arg(prefix);
    // Only the older Irish form holds a + or *.
    if (!(country == QLatin1String("IE") ? irish : plain).match(vatId).hasMatch())
        return QStringLiteral("holds other characters than capital letters and digits");
    const auto it = vatForms().constFind(country);
    const int n = int(vatId.size());
    // No fixed form is known for this country, so a length within the general limits is enough.
    if (it == vatForms().cend()) {
        if (n < 4 || n > 20)
            return QStringLiteral("has %1 characters, not the length of a VAT identifier of %2")
                .arg(n)
                .arg(country);
        return {};
    }
    if (!it->lengths.contains(n))
        return QStringLiteral("has %1 characters, not the length of a VAT identifier of %2")
            .arg(n)
            .arg(country);
    // For DE this gives ^DE\d{9}$. Both texts go in by one call of arg, which does not look for
    // place markers in what it has just inserted.
    const QRegularExpression whole(QStringLiteral("^%1%2$").arg(QRegularExpression::escape(prefix),
                                                                QLatin1String(it->pattern)));
    if (!whole.match(vatId).hasMatch())
        return QStringLiteral("does not have the form of a VAT identifier of %1").arg(country);
    return {};
}

// The common form of an address: a dot-atom (RFC 5322) of ASCII before the @,
// a domain of two or more labels after it; what mail systems take as typed.
QString emailProblem(const QString& text) {
    // An index of -1 means no @ and 0 means nothing before it; the second search finds a further
    // @.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || text.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return QStringLiteral("needs one @ with a name before it");
    // Views into the caller's text, without copies; they are good only while it lives unchanged.
    const QStringView local = QStringView(text).left(at);
    const QStringView domain = QStringView(text).mid(at + 1);
    if (local.size() > 64)
        return QStringLiteral("has more than 64 characters before the @");
    // Together these leave no empty piece between dots, so the loop below can let each dot pass.
    if (local.startsWith(u'.') || local.endsWith(u'.') || local.contains(u".."))
        return QStringLiteral("has a dot at the start or end of its name, or two dots together");
    for (const QChar c : local)
        if (c != u'.' && !isAtomCharacter(c))
            return QStringLiteral("holds a character an address cannot hold before the @");
    // The split keeps empty labels, so "firm..com" reaches isDomainLabel with one and is refused.
    // Nothing after the @ gives a single empty label and the message about the missing domain.
    const QList<QStringView> labels = domain.split(u'.');
    if (labels.size() < 2)
        return QStringLiteral("needs a domain such as firm.com after the @");
    for (const QStringView label : labels)
        if (!isDomainLabel(label))
            return QStringLiteral("has a domain that is not a domain name");
    return {};
}

// An empty text is no e-mail address here, though emailRefusal lets it through.
bool isEmail(const QString& text) {
    return emailProblem(text).isEmpty();
}

// Expects the compact form in capital letters. The country comes first because the length and the
// form are looked up by it.
QString ibanProblem(const QString& iban) {
    const QString country = iban.left(2);
    const auto it = ibanForms().constFind(country);
    if (it == ibanForms().cend())
        return QStringLiteral("does not start with the letters of a country that has IBANs");
    if (iban.size() != it->length)
        return QStringLiteral("has %1 characters where an IBAN of %2 has %3")
            .arg(iban.size())
            .arg(country)
            .arg(it->length);
    // For GB this gives ^GB[0-9]{2}[A-Z]{4}[0-9]{6}[0-9]{8}$.
    const QRegularExpression whole(
        QStringLiteral("^%1[0-9]{2}%2$").arg(country, bbanPattern(it->bban)));
    if (!whole.match(iban).hasMatch())
        return QStringLiteral("does not have the form of an IBAN of %1").arg(country);
    // Must stay after the match: the sum gives letters their values by their distance from A,
    // which holds for capitals only.
    if (!checkDigitsRight(iban))
        return QStringLiteral("has check digits that do not match (a character mistyped?)");
    return {};
}

bool isIban(const QString& text) {
    return ibanProblem(text).isEmpty();
}

// An empty code is a field not filled in, which is not refused here.
QString countryRefusal(const QString& code) {
    if (code.isEmpty() || isCountry(code))
        return {};
    return QStringLiteral("%1 is not a country code of ISO 3166-1 (such as GB, DE or FR)")
        .arg(code);
}

// The width is the most characters the caller can take; it is tested before the form, so a text
// that is too long gets that message even if it is also malformed.
QString emailRefusal(const QString& text, int width) {
    if (text.isEmpty())
        return {};
    if (text.size() > width)
        return QStringLiteral("The e-mail address has %1 characters; it can have at most %2")
            .arg(text.size())
            .arg(width);
    const QString why = emailProblem(text);
    return why.isEmpty() ? QString()
                         : QStringLiteral("%1 is not an e-mail address: it %2").arg(text, why);
}

QString ibanRefusal(const QString& iban) {
    if (iban.isEmpty())
        return {};
    // The reason starts with a verb, so "it" before it completes the sentence; a new message in
    // ibanProblem has to keep to that.
    const QString why = ibanProblem(iban);
    return why.isEmpty() ? QString()
                         : QStringLiteral("%1 is not a valid IBAN: it %2").arg(iban, why);
}

// Here the reason follows the identifier directly, as in "The VAT Identifier DE12 has 4
// characters, ...".
QString vatIdRefusal(const QString& vatId, const QString& country) {
    if (vatId.isEmpty())
        return {};
    const QString why = vatIdProblem(vatId, country);
    return why.isEmpty() ? QString() : QStringLiteral("The VAT Identifier %1 %2").arg(vatId, why);
}

namespace {

// Compares with 0 to 9 because QChar::isDigit also accepts the digits of other scripts. The check
// digit functions below index fixed positions, so this test of the length has to come before them.
bool allDigits(const QString& s, int length) {
    if (s.size() != length)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// GS1: weights 3 and 1 from the right, the check digit making a multiple of 10.
bool glnCheckDigitRight(const QString& gln) {
    // Needs exactly 13 digits. For 1234567890128 the first twelve, weighted from the right, add up
    // to 92, and 10 - 2 = 8 is the last digit.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += gln.at(11 - i).digitValue() * (i % 2 == 0 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of 10.
    return (10 - sum % 10) % 10 == gln.at(12).digitValue();
}

// The Brønnøysund register: weights 3 2 7 6 5 4 3 2, modulus 11.
bool orgNumberCheckDigitRight(const QString& number) {
    // Needs exactly 9 digits. For 123456785 the weighted sum is 138, which leaves 6 by 11, and 11
    // - 6 = 5 is the last digit.
    static const int weights[] = {3, 2, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += number.at(i).digitValue() * weights[i];
    // A remainder of 0 gives 11, which becomes 0. A remainder of 1 gives 10, which no single digit
    // can show, so such a number is refused whatever its last digit.
    const int check = (11 - sum % 11) % 11;
    return check != 10 && check == number.at(8).digitValue();
}

} // namespace

// Splits only; whether the scheme is known and the identifier right is for
// electronicAddressProblem. When it returns false, the address is left as it was.
bool splitElectronicAddress(const QString& text, ElectronicAddress* address) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4}|EM):(.*)$"));
    const QString t = text.trimmed();
    if (const auto m = re.match(t); m.hasMatch()) {
        *address = {m.captured(1), m.captured(2).trimmed()};
        return true;
    }
    // A bare e-mail address needs no scheme and gets EM.
    if (t.contains(QLatin1Char('@'))) {
        *address = {QStringLiteral("EM"), t};
        return true;
    }
    return false;
}

QString electronicAddressProblem(const QString& text) {
    ElectronicAddress a;
    if (!splitElectronicAddress(text, &a))
        return QStringLiteral("has no scheme: write it as 0088:GLN, 0192:organisation number, "
                              "9930:German VAT number or an e-mail address");
    if (a.scheme == QLatin1String("0088")) {
        // The length goes first because glnCheckDigitRight reads all 13 positions.
        if (!allDigits(a.id, 13))
            return QStringLiteral("is no GLN: a GLN has 13 digits");
        if (!glnCheckDigitRight(a.id))
            return QStringLiteral("is no GLN: its check digit is wrong");
    } else if (a.scheme == QLatin1String("0192")) {
        if (!allDigits(a.id, 9))
            return QStringLiteral("is no Norwegian organisation number: it has 9 digits");
        if (!orgNumberCheckDigitRight(a.id))
            return QStringLiteral("is no Norwegian organisation number: its check digit is wrong");
    } else if (a.scheme == QLatin1String("9930")) {
        // Only the form is tested here, no check digit.
        if (!a.id.startsWith(QLatin1String("DE")) || !allDigits(a.id.mid(2), 9))
            return QStringLiteral("is no German VAT number: it is DE and 9 digits");
    } else if (a.scheme == QLatin1String("EM")) {
        if (const QString why = emailProblem(a.id); !why.isEmpty())
            return QStringLiteral("is no e-mail address: it %1").arg(why);
    } else {
        // Reached by any other four digits before the colon, which splitElectronicAddress accepts.
        return QStringLiteral("has the scheme %1, which is not one of 0088 (GLN), 0192 "
                              "(Norwegian organisation number), 9930 (German VAT number) "
                              "and EM (e-mail address)")
            .arg(a.scheme);
    }
    return {};
}

QString electronicAddressRefusal(const QString& text) {
    // Blanks alone count as empty, as the text is trimmed for the test and for the message.
    if (text.trimmed().isEmpty())
        return {};
    const QString why = electronicAddressProblem(text);
    return why.isEmpty() ? QString()
                         : QStringLiteral("The electronic address %1 %2").arg(text.trimmed(), why);
}

QString leitwegIdProblem(const QString& text) {
    // The fine address is an optional group with its hyphen: "12-62" has none, and its captured
    // text is then empty and adds nothing to the sum.
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{2,12})(?:-([A-Za-z0-9]{1,30}))?-([0-9]{2})$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return QStringLiteral("it is a coarse address of 2 to 12 digits, a fine address of up "
                              "to 30 letters or digits if any, and 2 check digits, joined by "
                              "hyphens");
    // The remainder by 97 of the number the rest spells (a letter as two
    // digits, A as 10), with two zeros appended for the check.
    int rest = 0;
    // Small letters count as their capitals. For "12-A-57" the digits give 12, and A makes 1210 %
    // 97 = 46.
    for (const QChar c : (m.captured(1) + m.captured(2)).toUpper()) {
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - u'A' + 10;
        rest = ((v >= 10 ? rest * 100 : rest * 10) + v) % 97;
    }
    // Continuing "12-A-57": 4600 % 97 = 41, and 98 - 41 = 57. The remainder lies between 0 and 96,
    // so valid check digits run from 02 to 98.
    rest = rest * 100 % 97;
    if (98 - rest != m.captured(3).toInt())
        return QStringLiteral("its check digits are wrong");
    return {};
}

// Only formats whose name begins with "xrechnung-", in small letters, need a Leitweg-ID; for
// others any buyer reference passes. An empty reference passes here too.
QString leitwegIdRefusal(const QString& buyerRef, const QString& formatName) {
    // xrechnung-ubl and xrechnung-cii
    if (buyerRef.trimmed().isEmpty() || !formatName.trimmed().startsWith(QLatin1String("xrechnung-")))
        return {};
    const QString why = leitwegIdProblem(buyerRef);
    return why.isEmpty() ? QString()
                         : QStringLiteral("The buyer reference %1 is not a Leitweg-ID: %2")
                               .arg(buyerRef.trimmed(), why);
}

QString localCurrency() {
    // The system may give no code or one not in the list; EUR then stands in, so the result is
    // always a code that isCurrency accepts.
    const QString code = QLocale::system().currencySymbol(QLocale::CurrencyIsoCode);
    return isCurrency(code) ? code : QStringLiteral("EUR");
}

} // namespace einvoice
