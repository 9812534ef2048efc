#pragma once
// Writing an EN 16931 invoice, and the refusal of one that lacks what the
// standard needs.

#include "einvoice/invoice.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>

namespace einvoice {

enum class Syntax { Cii, Ubl };
// "cii" or "ubl" (any case); false for anything else.
bool syntaxNamed(const QString& name, Syntax* syntax);

// Every item the invoice lacks or has malformed, each with the screen where
// it is entered: "The client ABLE has no country: Client Details". Empty: it
// can be written.
QStringList missingItems(const Invoice& invoice);
// What the client's address lacks for an invoice, on paper as in XML: its
// address, town, and postcode where its country has postcodes.
QStringList missingClientAddress(const Party& client);

// The XML of the invoice (UTF-8). The caller has checked missingItems. A
// character of a text that XML does not allow is written as U+FFFD.
void write(const Invoice& invoice, Syntax syntax, QIODevice& out);
QByteArray toXml(const Invoice& invoice, Syntax syntax);

} // namespace einvoice
