#pragma once
// Writing an EN 16931 invoice, plain or in the rules a network adds on top
// (Peppol BIS Billing 3, XRechnung 3.0), and the refusal of one that lacks
// what its format needs.

#include "einvoice/invoice.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>

namespace einvoice {

enum class Syntax { Cii, Ubl };
// "cii" or "ubl" (any case); false for anything else.
bool syntaxNamed(const QString& name, Syntax* syntax);

// EN 16931 in CII or UBL; Peppol BIS Billing 3 (UBL); XRechnung 3.0 in UBL or CII.
enum class Format { Cii, Ubl, Peppol, XRechnungUbl, XRechnungCii };
// "cii", "ubl", "peppol", "xrechnung-ubl", "xrechnung-cii" (any case).
bool formatNamed(const QString& name, Format* format);
QString formatName(Format format);
// The format as the E-Invoice screen offers it: "Peppol BIS Billing 3 (UBL)".
QString formatChoice(Format format);
Syntax syntaxOf(Format format);
inline constexpr Format kFormats[] = {Format::Cii, Format::Ubl, Format::Peppol,
                                      Format::XRechnungUbl, Format::XRechnungCii};

// Every item the invoice lacks or has malformed, each with the screen where
// it is entered: "The client ABLE has no country: Client Details". Empty: it
// can be written.
QStringList missingItems(const Invoice& invoice, Format format = Format::Cii);
// What the client's address lacks for an invoice, on paper as in XML: its
// address, town, and postcode where its country has postcodes.
QStringList missingClientAddress(const Party& client);

// The XML of the invoice (UTF-8). The caller has checked missingItems. A
// character of a text that XML does not allow is written as U+FFFD.
void write(const Invoice& invoice, Format format, QIODevice& out);
QByteArray toXml(const Invoice& invoice, Format format);
// Plain EN 16931.
void write(const Invoice& invoice, Syntax syntax, QIODevice& out);
QByteArray toXml(const Invoice& invoice, Syntax syntax);

} // namespace einvoice
