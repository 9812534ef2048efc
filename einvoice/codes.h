#pragma once
// The codes a firm and its clients enter for invoicing, checked as receivers
// check them: ISO 3166-1 countries, ISO 4217 currencies, VAT identifiers with
// their country's prefix and length, e-mail addresses, IBANs.

#include <QString>
#include <QStringList>

namespace einvoice {

bool isCountry(const QString& code);   // "DE", "XI"; upper case only
bool isCurrency(const QString& code);  // "EUR"
// The prefix a VAT identifier of the country starts with ("EL" for GR).
QString vatPrefix(const QString& country);
// Empty when the identifier has the country's form, else why not, as a
// message: "does not start with DE", "has 10 characters where DE has 11".
QString vatIdProblem(const QString& vatId, const QString& country);
bool isEmail(const QString& text);
// Letters and digits, a country's letters first, and the check digits right.
bool isIban(const QString& text);
// What the details screens refuse with at Save; empty when the value is
// sound or not given. The VAT identifier needs the country it is of.
QString countryRefusal(const QString& code);
QString emailRefusal(const QString& text);
QString vatIdRefusal(const QString& vatId, const QString& country);

// The currency of the machine's own country, EUR when it has none known.
QString localCurrency();

} // namespace einvoice
