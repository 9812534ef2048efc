#pragma once
// The codes a firm and its clients enter for invoicing, checked as receivers
// check them: ISO 3166-1 countries, ISO 4217 currencies, VAT identifiers with
// their country's prefix and length, e-mail addresses, IBANs.

#include <QString>
#include <QStringList>

namespace einvoice {

bool isCountry(const QString& code);   // "DE", "XI"; upper case only
bool isCurrency(const QString& code);  // "EUR"
// Whether addresses in the country carry a postcode.
bool usesPostcode(const QString& country);
// Whether an IBAN of the country (its first two letters) is in the SEPA area.
bool isSepaCountry(const QString& code);
// The prefix a VAT identifier of the country starts with ("EL" for GR).
QString vatPrefix(const QString& country);
// Empty when the identifier has the country's form, else why not, as a
// message: "does not start with DE", "has 10 characters where DE has 11".
QString vatIdProblem(const QString& vatId, const QString& country);
// The text without spaces of any kind (no-break ones too) and invisible
// format characters: an IBAN or VAT identifier as typed in groups.
QString compact(const QString& text);
// Empty when the address is sound, else why not ("needs one @ ...").
QString emailProblem(const QString& text);
bool isEmail(const QString& text);
// Empty when the IBAN (compacted) has its country's length and national
// form as the IBAN registry gives them and its check digits are right.
QString ibanProblem(const QString& iban);
bool isIban(const QString& text);
// What the details screens refuse with at Save; empty when the value is
// sound or not given. The VAT identifier needs the country it is of.
QString countryRefusal(const QString& code);
// A longer address than the field's width is refused, not cut.
QString emailRefusal(const QString& text, int width);
QString ibanRefusal(const QString& iban);
QString vatIdRefusal(const QString& vatId, const QString& country);

// An electronic address as the networks route by: a scheme of the EAS code
// list and an identifier of that scheme. Written "0088:5790000435968" (a GLN),
// "0192:974760673" (a Norwegian organisation number), "9930:DE123456789" (a
// German VAT number) or "EM:name@example.de"; a bare e-mail address is EM.
struct ElectronicAddress {
    QString scheme;
    QString id;
};
// False when the text has no scheme and is no e-mail address.
bool splitElectronicAddress(const QString& text, ElectronicAddress* address);
// Empty when the address has its scheme's form (a GLN's and an organisation
// number's check digit, a VAT number's prefix and length), else why not.
QString electronicAddressProblem(const QString& text);
// What Firm Details and Client Details refuse with at Save; empty when sound
// or not given.
QString electronicAddressRefusal(const QString& text);

// A German public body's Leitweg-ID, the buyer reference XRechnung routes by:
// a coarse address of 2 to 12 digits, a fine address of up to 30 letters or
// digits if any, and two check digits, joined by hyphens ("991-33333TEST-33").
// The check is ISO 7064 MOD 97-10 over the rest without hyphens, letters
// counted as in IBANs. Empty when sound, else why not.
QString leitwegIdProblem(const QString& text);
// What Client Details and the client sheet import refuse a buyer reference
// with when the client's usual format (by its short name) is XRechnung;
// empty when sound, not given, or for any other format, where a buyer
// reference is free text.
QString leitwegIdRefusal(const QString& buyerRef, const QString& formatName);

// The currency of the machine's own country, EUR when it has none known.
QString localCurrency();

} // namespace einvoice
