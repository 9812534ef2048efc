/*
 * Writes an invoice as XML in one of two syntaxes, CII or UBL, and lists what an invoice still
 * lacks for a given format. A caller asks missingItems first and then write or toXml, which check
 * nothing themselves. The format picks the syntax, the identifiers in the header and the extra
 * rules of the networks' formats; two writer classes then stream the same invoice, each in its own
 * schema's element order. Both share the small helpers at the top, so that codes, amounts and
 * wordings agree between the syntaxes.
 */
#include "einvoice/write.h"

#include "einvoice/codes.h"
#include "shell/core/xmltext.h"

#include <QBuffer>
#include <algorithm>
#include <QXmlStreamWriter>

namespace einvoice {

namespace {

// Names of screens: a message about a missing item ends with the one where the user can enter it.
const QString kFirm = QStringLiteral("Firm Details");
const QString kClient = QStringLiteral("Client Details");

// Amounts as the standard writes them: a dot and two decimals, no grouping.
QString amount(shell::Money m) {
    // The sign is taken off first and written by itself. For -5 cents, a is 5 and the text
    // "-0.05"; dividing -5 by 100 directly would give 0 and lose the minus.
    const qint64 c = m.cents();
    const qint64 a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Time is invoiced in minutes (unit MIN) at the hourly rate over a base
// quantity of 60: quantity x price / base is then the line's amount to the
// cent, as receivers check it, where hours to four decimals are not.
constexpr qint64 kMinutesAnHour = 60;
// For example, 50 minutes at 80.00 an hour: 50 x 80 / 60 is 66.67, while 0.8333 hours x 80 is
// 66.66, a cent off the line's amount.
const QString kMinutes = QStringLiteral("MIN");

// False for OutsideScope and NotRegistered, which both have category O. Lines and document
// allowances or charges then carry no rate at all, whatever the format.
bool hasRate(Treatment t) {
    return categoryCode(t) != QLatin1String("O");
}
// The same test as hasRate but a separate rule: with category O neither the seller's nor the
// buyer's VAT identifier is written, even when it is known.
bool sendsVatIds(Treatment t) {
    return categoryCode(t) != QLatin1String("O");
}
// The exemption reason the standard asks for E, AE and O.
QString exemptionText(const Invoice& inv) {
    switch (inv.treatment) {
    case Treatment::Exempt:
        return inv.exemptionReason;
    case Treatment::ReverseCharge:
        return QStringLiteral("Reverse charge");
    case Treatment::OutsideScope:
    case Treatment::NotRegistered:
        return QStringLiteral("Not subject to VAT");
    default:
        return {};
    }
}
// Exempt has no code here and is explained by exemptionText alone. An empty result makes both
// writers leave the element out, as for Standard and Zero.
QString exemptionCode(const Invoice& inv) {
    switch (inv.treatment) {
    case Treatment::ReverseCharge:
        return QStringLiteral("VATEX-EU-AE");
    case Treatment::OutsideScope:
    case Treatment::NotRegistered:
        return QStringLiteral("VATEX-EU-O");
    default:
        return {};
    }
}

// The standard requires a name for the item of every line, so a line without an activity still
// gets one.
QString lineName(const Line& l) {
    return l.activity.isEmpty() ? QStringLiteral("Time") : l.activity;
}

// A credit note asks for nothing: its terms say so (a positive amount due
// needs terms or a due date) and it carries no payment instructions.
QString paymentTerms(const Invoice& inv) {
    if (inv.creditNote)
        return inv.precedingNumber.isEmpty()
                   ? QStringLiteral("Nothing to pay: this is a credit note")
                   : QStringLiteral("Nothing to pay: this credit note corrects invoice %1")
                         .arg(inv.precedingNumber);
    // With termsDays of 30 this reads "Payment within 30 days, by" and the due date; with 0 or
    // less only the due date is named. The date is in ISO form, which does not depend on the
    // machine's locale.
    return termsWords(inv.termsDays, inv.dueDate.toString(Qt::ISODate));
}

// SEPA credit transfer only for euros to an account in the SEPA area; any
// other account is paid by a plain credit transfer.
QString paymentMeansCode(const Invoice& inv) {
    // The first two letters of an IBAN are its country. A euro invoice to an account starting DE
    // gives 58; the same account on a dollar invoice gives 30.
    return inv.currency == QLatin1String("EUR") && isSepaCountry(inv.iban.left(2))
               ? QStringLiteral("58")
               : QStringLiteral("30");
}

// Written for XRechnung as well as for Peppol, since both writers put it out whenever routed()
// holds.
const QString kPeppolProcess = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");

// The format's CustomizationID (BT-24).
QString customizationId(Format f) {
    // The plain formats share the bare EN 16931 identifier, and the two XRechnung formats share
    // theirs: the identifier names the rules followed, not the syntax.
    switch (f) {
    case Format::Peppol:
        return QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0");
    case Format::XRechnungUbl:
    case Format::XRechnungCii:
        return QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0");
    default:
        return QStringLiteral("urn:cen.eu:en16931:2017");
    }
}
bool isXRechnung(Format f) {
    return f == Format::XRechnungUbl || f == Format::XRechnungCii;
}
// The networks' formats name the business process (BT-23) and route by the
// parties' electronic addresses.
bool routed(Format f) {
    return f == Format::Peppol || isXRechnung(f);
}
// German rules (XRechnung's, and Peppol's for a seller in Germany) ask for
// the buyer reference and for payment instructions on a credit note too.
bool germanRules(const Invoice& inv, Format f) {
    // Peppol from a seller in DE is under these rules, Peppol from one in FR is not. The plain
    // formats never are, even for a German seller.
    return isXRechnung(f) || (f == Format::Peppol && inv.seller.country == QLatin1String("DE"));
}
// The German rules ask for the rate of every category, 0 where none applies.
bool rateAlways(const Invoice& inv, Format f) {
    // Used for the VAT breakdown only. The writers put out inv.rate as it stands, so an invoice of
    // category O has to hold 0 there.
    return germanRules(inv, f);
}
// A credit note asks the buyer for no payment: "instrument not defined".
const QString kNoPayment = QStringLiteral("1");

// Appends to out and leaves earlier messages alone, so it can run for the seller and the buyer in
// turn. An absent country and an unknown one get different messages; callers that go on to use the
// country test isCountry again and stay silent, so one mistake is not told twice.
void missingParty(QStringList& out, const Party& p, const QString& who, const QString& screen) {
    auto add = [&](const QString& what) {
        // The three values are put in by a single call, so a name that itself holds "%1" is kept
        // as typed and not taken for a place to fill.
        out << QStringLiteral("%1 has %2: %3").arg(who, what, screen);
    };
    if (p.name.trimmed().isEmpty())
        add(QStringLiteral("no name"));
    if (p.country.isEmpty())
        add(QStringLiteral("no country"));
    else if (!isCountry(p.country))
        add(QStringLiteral("the country %1, which is no country code").arg(p.country));
}

// ---- CII ----------------------------------------------------------------

const QString kRsm = QStringLiteral("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
// Elements are written by namespace, and the writer puts in the short prefix that write() declares
// for it. A namespace not declared there would get a prefix made up by the writer.
const QString kRam = QStringLiteral(
    "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100");
const QString kUdt =
    QStringLiteral("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100");
// Needed for one element only, the date of the invoice that a credit note corrects; the other
// dates are in the unqualified namespace.
const QString kQdt = QStringLiteral("urn:un:unece:uncefact:data:standard:QualifiedDataType:100");

// Streams one invoice in CII. Nothing is built in memory first, so elements have to be written in
// the order the schema lists them, and every start() needs its end() on every path. An object is
// good for one write().
class Cii {
public:
    Cii(const Invoice& inv, Format format, QIODevice& out) : inv_(inv), format_(format), x_(&out) {}

    // The schema fixes this sequence: context, document header, then the transaction with its
    // lines first, followed by agreement, delivery and settlement. UBL has its lines at the end
    // instead.
    void write() {
        x_.setAutoFormatting(false);
        x_.writeStartDocument();
        // Declared before the root is opened, so that the writer places all four declarations on
        // the root element and inner elements need none of their own.
        x_.writeNamespace(kRsm, QStringLiteral("rsm"));
        x_.writeNamespace(kRam, QStringLiteral("ram"));
        x_.writeNamespace(kUdt, QStringLiteral("udt"));
        x_.writeNamespace(kQdt, QStringLiteral("qdt"));
        x_.writeStartElement(kRsm, QStringLiteral("CrossIndustryInvoice"));
        x_.writeStartElement(kRsm, QStringLiteral("ExchangedDocumentContext"));
        if (routed(format_)) {
            start("BusinessProcessSpecifiedDocumentContextParameter");
            text("ID", kPeppolProcess);
            end();
        }
        start("GuidelineSpecifiedDocumentContextParameter");
        text("ID", customizationId(format_));
        end();
        x_.writeEndElement();
        x_.writeStartElement(kRsm, QStringLiteral("ExchangedDocument"));
        text("ID", inv_.number);
        text("TypeCode", inv_.creditNote ? QStringLiteral("381") : QStringLiteral("380"));
        dateTime("IssueDateTime", inv_.issueDate);
        x_.writeEndElement();

        x_.writeStartElement(kRsm, QStringLiteral("SupplyChainTradeTransaction"));
        // Lines are numbered 1, 2, 3 in the order of the list. The time entry's own code goes out
        // separately, as the seller's item number.
        int n = 0;
        for (const Line& l : inv_.lines)
            line(l, ++n);
        agreement();
        // Left empty on purpose: the schema requires the element even when there is nothing to say
        // about delivery.
        start("ApplicableHeaderTradeDelivery");
        end();
        settlement();
        x_.writeEndElement(); // transaction
        x_.writeEndElement(); // invoice
        x_.writeEndDocument();
    }

private:
    // Opens an element of the ram namespace, where most of the document lives. The few elements of
    // other namespaces, and those with attributes, are opened on x_ directly and closed the same
    // way.
    void start(const char* name) { x_.writeStartElement(kRam, QLatin1String(name)); }
    void end() { x_.writeEndElement(); }
    // For elements with text and no attributes. Values pass through shell::xmlText; code that
    // writes an identifier with an attribute beside it, as party() does, has to call that itself.
    void text(const char* name, const QString& value) {
        x_.writeTextElement(kRam, QLatin1String(name), shell::xmlText(value));
    }
    // Serves both the time billed and the base quantity of the price, so the two carry the same
    // unit. Were they to differ, dividing one by the other would no longer give the line's amount.
    void quantity(const QString& name, qint64 minutes) {
        x_.writeStartElement(kRam, name);
        x_.writeAttribute(QStringLiteral("unitCode"), kMinutes);
        x_.writeCharacters(QString::number(minutes));
        x_.writeEndElement();
    }
    // The qualifier 102 says that the text is year, month and day in eight digits, so the two have
    // to change together. An invalid date would give empty text, which is why line() and
    // settlement() test the dates that may be absent.
    void dateTime(const char* name, QDate d) {
        start(name);
        x_.writeStartElement(kUdt, QStringLiteral("DateTimeString"));
        x_.writeAttribute(QStringLiteral("format"), QStringLiteral("102"));
        x_.writeCharacters(d.toString(QStringLiteral("yyyyMMdd")));
        x_.writeEndElement();
        end();
    }
    // True marks a charge and false an allowance. The amount beside it is written without a sign,
    // so this alone tells which way it counts.
    void indicator(bool value) {
        start("ChargeIndicator");
        x_.writeTextElement(kUdt, QStringLiteral("Indicator"),
                            value ? QStringLiteral("true") : QStringLiteral("false"));
        end();
    }
    // The VAT category of a line or of a document allowance or charge. An invoice has one
    // treatment, so these all agree with the single VAT breakdown in settlement(), as receivers
    // require.
    void category() {
        text("TypeCode", QStringLiteral("VAT"));
        text("CategoryCode", categoryCode(inv_.treatment));
        if (hasRate(inv_.treatment))
            text("RateApplicablePercent", rateText(inv_.rate));
    }

    void line(const Line& l, int n) {
        start("IncludedSupplyChainTradeLineItem");
        start("AssociatedDocumentLineDocument");
        text("LineID", QString::number(n));
        end();
        start("SpecifiedTradeProduct");
        text("SellerAssignedID", l.id);
        text("Name", lineName(l));
        if (!l.employee.isEmpty())
            text("Description", l.employee);
        end();
        start("SpecifiedLineTradeAgreement");
        start("NetPriceProductTradePrice");
        // A line with nothing to bill gets a price of nought too. With 30 minutes at 80.00 and an
        // amount of 0.00, a receiver would otherwise work out 30 x 80 / 60 = 40.00 and find the
        // line wrong.
        text("ChargeAmount", amount(l.amount.cents() == 0 ? shell::Money() : l.rate));
        quantity(QStringLiteral("BasisQuantity"), kMinutesAnHour);
        end();
        end();
        start("SpecifiedLineTradeDelivery");
        quantity(QStringLiteral("BilledQuantity"), l.minutes);
        end();
        start("SpecifiedLineTradeSettlement");
        start("ApplicableTradeTax");
        category();
        end();
        // A line is the work of a single day, so its period starts and ends on the same date.
        // Without a valid date the period is left out.
        if (l.date.isValid()) {
            start("BillingSpecifiedPeriod");
            dateTime("StartDateTime", l.date);
            dateTime("EndDateTime", l.date);
            end();
        }
        start("SpecifiedTradeSettlementLineMonetarySummation");
        text("LineTotalAmount", amount(l.amount));
        end();
        end();
        end();
    }

    // The postcode comes before the address lines and the town after them, as the schema orders
    // them. Empty parts are left out, except the country, which is written in any case and which
    // missingItems reports when absent.
    void address(const Party& p) {
        start("PostalTradeAddress");
        if (!p.postcode.isEmpty())
            text("PostcodeCode", p.postcode);
        const char* names[] = {"LineOne", "LineTwo", "LineThree"};
        // Five lines A, B, C, D, E become LineOne "A", LineTwo "B" and LineThree "C, D, E". The
        // bound of 3 also keeps i within names.
        for (int i = 0; i < p.addressLines.size() && i < 3; ++i) {
            // a fourth line and beyond join the third: the standard has three
            const QString v = i == 2 ? p.addressLines.mid(2).join(QStringLiteral(", "))
                                     : p.addressLines.at(i);
            text(names[i], v);
        }
        if (!p.town.isEmpty())
            text("CityName", p.town);
        text("CountryID", p.country);
        end();
    }

    // Writes the seller or the buyer under the given element. Optional parts are tested one by
    // one, because an empty element would break the rules of the standard. The VAT identifier
    // depends on the treatment as well, so the caller decides about it through withVatId.
    void party(const char* element, const Party& p, bool withVatId) {
        start(element);
        if (!p.code.isEmpty())
            text("ID", p.code);
        text("Name", p.name);
        if (!p.registration.isEmpty()) {
            start("SpecifiedLegalOrganization");
            text("ID", p.registration);
            end();
        }
        // The group is opened only when at least one of its parts is given, so that it cannot come
        // out empty.
        if (!p.contact.isEmpty() || !p.telephone.isEmpty() || !p.email.isEmpty()) {
            start("DefinedTradeContact");
            if (!p.contact.isEmpty())
                text("PersonName", p.contact);
            if (!p.telephone.isEmpty()) {
                start("TelephoneUniversalCommunication");
                text("CompleteNumber", p.telephone);
                end();
            }
            if (!p.email.isEmpty()) {
                start("EmailURIUniversalCommunication");
                text("URIID", p.email);
                end();
            }
            end();
        }
        address(p);
        // The networks' formats alone carry the address to route by. The scheme goes into the
        // attribute and only the identifier into the text: "0088:5790000435968" is split at the
        // scheme, and a bare e-mail address gets EM. Text that cannot be split is left out here;
        // missingItems reports it.
        if (routed(format_))
            if (ElectronicAddress e; splitElectronicAddress(p.electronicAddress, &e)) {
                start("URIUniversalCommunication");
                x_.writeStartElement(kRam, QStringLiteral("URIID"));
                x_.writeAttribute(QStringLiteral("schemeID"), e.scheme);
                x_.writeCharacters(shell::xmlText(e.id));
                x_.writeEndElement();
                end();
            }
        if (withVatId && !p.vatId.isEmpty()) {
            start("SpecifiedTaxRegistration");
            // VA marks the number as a VAT registration. The attribute is why this ID cannot go
            // through text().
            x_.writeStartElement(kRam, QStringLiteral("ID"));
            x_.writeAttribute(QStringLiteral("schemeID"), QStringLiteral("VA"));
            x_.writeCharacters(shell::xmlText(p.vatId));
            x_.writeEndElement();
            end();
        }
        end();
    }

    void agreement() {
        start("ApplicableHeaderTradeAgreement");
        if (!inv_.buyerReference.isEmpty())
            text("BuyerReference", inv_.buyerReference);
        // Decided once for both parties, since the rule follows from the invoice's treatment and
        // not from the party.
        const bool ids = sendsVatIds(inv_.treatment);
        party("SellerTradeParty", inv_.seller, ids);
        party("BuyerTradeParty", inv_.buyer, ids);
        if (!inv_.orderReference.isEmpty()) {
            start("BuyerOrderReferencedDocument");
            text("IssuerAssignedID", inv_.orderReference);
            end();
        }
        end();
    }

    // Everything about money: how to pay, the VAT breakdown, the period, allowances and charges,
    // terms, totals and, for a credit note, the invoice it corrects. The blocks follow the order
    // of the schema and cannot be moved around freely.
    void settlement() {
        start("ApplicableHeaderTradeSettlement");
        text("PaymentReference", inv_.number);
        text("InvoiceCurrencyCode", inv_.currency);
        // The German rules want payment instructions on every document, so their credit notes get
        // a bare code with no account. Under other rules a credit note has none of this block.
        if (inv_.creditNote && germanRules(inv_, format_)) {
            start("SpecifiedTradeSettlementPaymentMeans");
            text("TypeCode", kNoPayment);
            end();
        }
        if (!inv_.creditNote) {
            start("SpecifiedTradeSettlementPaymentMeans");
            text("TypeCode", paymentMeansCode(inv_));
            start("PayeePartyCreditorFinancialAccount");
            text("IBANID", inv_.iban);
            if (!inv_.accountName.isEmpty())
                text("AccountName", inv_.accountName);
            end();
            if (!inv_.bic.isEmpty()) {
                start("PayeeSpecifiedCreditorFinancialInstitution");
                text("BICID", inv_.bic);
                end();
            }
            end();
        }
        // Written out instead of calling category(), because the schema puts the exemption reason
        // and the basis between the type and the category, and because German rules may ask for a
        // rate that lines do not show. The basis is the net amount, after allowances and charges.
        start("ApplicableTradeTax");
        text("CalculatedAmount", amount(inv_.vat));
        text("TypeCode", QStringLiteral("VAT"));
        const QString reason = exemptionText(inv_);
        if (!reason.isEmpty())
            text("ExemptionReason", reason);
        text("BasisAmount", amount(inv_.net));
        text("CategoryCode", categoryCode(inv_.treatment));
        if (const QString code = exemptionCode(inv_); !code.isEmpty())
            text("ExemptionReasonCode", code);
        if (hasRate(inv_.treatment) || rateAlways(inv_, format_))
            text("RateApplicablePercent", rateText(inv_.rate));
        end();
        if (inv_.periodStart.isValid()) {
            start("BillingSpecifiedPeriod");
            dateTime("StartDateTime", inv_.periodStart);
            dateTime("EndDateTime", inv_.periodEnd);
            end();
        }
        // The sign of adj chooses the kind and the amount is written without it: -12.50 becomes an
        // allowance of 12.50, 12.50 a charge. Nought writes nothing, so an invoice billed exactly
        // as its lines has no such element.
        auto allowanceCharge = [&](shell::Money adj, const QString& why) {
            if (adj.cents() == 0)
                return;
            start("SpecifiedTradeAllowanceCharge");
            indicator(adj.cents() > 0);
            text("ActualAmount", amount(adj.cents() > 0 ? adj : shell::Money() - adj));
            text("Reason", why);
            start("CategoryTradeTax");
            category();
            end();
            end();
        };
        allowanceCharge(inv_.adjustment(), QStringLiteral("Adjustment"));
        // Negated so that a positive amount comes out as an allowance. Take lines of 120.00 billed
        // as a gross of 120.00, with net 100.00 and 20.00 of VAT included: the adjustment is 100 +
        // 20 - 120 = 0 and writes nothing, and this allowance of 20.00 brings the lines down to
        // the net.
        allowanceCharge(shell::Money() - inv_.vatIncluded, QLatin1String(kVatIncludedWords));
        start("SpecifiedTradePaymentTerms");
        text("Description", paymentTerms(inv_));
        if (!inv_.creditNote)
            dateTime("DueDateDateTime", inv_.dueDate);
        end();
        // Receivers add these up: lines plus charges less allowances has to be the net. With lines
        // of 100.00 and a net of 90.00 the adjustment is -10.00, so the allowances are 10.00 and
        // there is no charge total. Charges come before allowances here, the other way round in
        // UBL.
        start("SpecifiedTradeSettlementHeaderMonetarySummation");
        text("LineTotalAmount", amount(inv_.linesTotal));
        if (inv_.chargeTotal().cents() > 0)
            text("ChargeTotalAmount", amount(inv_.chargeTotal()));
        if (inv_.allowanceTotal().cents() > 0)
            text("AllowanceTotalAmount", amount(inv_.allowanceTotal()));
        text("TaxBasisTotalAmount", amount(inv_.net));
        x_.writeStartElement(kRam, QStringLiteral("TaxTotalAmount"));
        x_.writeAttribute(QStringLiteral("currencyID"), shell::xmlText(inv_.currency));
        x_.writeCharacters(amount(inv_.vat));
        x_.writeEndElement();
        text("GrandTotalAmount", amount(inv_.gross));
        // The whole gross is due, since the invoice has no field for an amount already paid.
        text("DuePayableAmount", amount(inv_.gross));
        end();
        // A credit note whose original is not known goes out without a reference. The date uses
        // the qualified namespace in this one place, so dateTime() does not fit.
        if (inv_.creditNote && !inv_.precedingNumber.isEmpty()) {
            start("InvoiceReferencedDocument");
            text("IssuerAssignedID", inv_.precedingNumber);
            if (inv_.precedingDate.isValid()) {
                start("FormattedIssueDateTime");
                x_.writeStartElement(kQdt, QStringLiteral("DateTimeString"));
                x_.writeAttribute(QStringLiteral("format"), QStringLiteral("102"));
                x_.writeCharacters(inv_.precedingDate.toString(QStringLiteral("yyyyMMdd")));
                x_.writeEndElement();
                end();
            }
            end();
        }
        end();
    }

    // Held by reference and not copied: the invoice has to live until write() returns. The device
    // behind x_ has to be open by then too.
    const Invoice& inv_;
    const Format format_;
    QXmlStreamWriter x_;
};

// ---- UBL ----------------------------------------------------------------

const QString kInv = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2");
// In UBL a credit note is a document type of its own, with its own root and namespace, where CII
// only changes the type code.
const QString kCreditNote =
    QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2");
const QString kCac =
    QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2");
const QString kCbc =
    QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2");

// Streams one invoice or credit note in UBL, to be used for a single write() like Cii. It says the
// same things from the same helpers, but the schema has another order, other names for credit
// notes, and a currency on every amount.
class Ubl {
public:
    Ubl(const Invoice& inv, Format format, QIODevice& out) : inv_(inv), format_(format), x_(&out) {}

    // The order is the schema's: header fields, references, the two parties, payment, allowances
    // and charges, tax, totals, and the lines last.
    void write() {
        x_.writeStartDocument();
        const bool credit = inv_.creditNote;
        const QString root = credit ? kCreditNote : kInv;
        // The root's own namespace is the default one, so the root is written without a prefix;
        // everything below it is in cac or cbc.
        x_.writeDefaultNamespace(root);
        x_.writeNamespace(kCac, QStringLiteral("cac"));
        x_.writeNamespace(kCbc, QStringLiteral("cbc"));
        x_.writeStartElement(root, credit ? QStringLiteral("CreditNote") : QStringLiteral("Invoice"));
        text("CustomizationID", customizationId(format_));
        if (routed(format_))
            text("ProfileID", kPeppolProcess);
        text("ID", inv_.number);
        text("IssueDate", inv_.issueDate.toString(Qt::ISODate));
        // A credit note has no due date of its own in UBL.
        if (!credit)
            text("DueDate", inv_.dueDate.toString(Qt::ISODate));
        text(credit ? "CreditNoteTypeCode" : "InvoiceTypeCode",
             credit ? QStringLiteral("381") : QStringLiteral("380"));
        text("DocumentCurrencyCode", inv_.currency);
        if (!inv_.buyerReference.isEmpty())
            text("BuyerReference", inv_.buyerReference);
        if (inv_.periodStart.isValid())
            period(inv_.periodStart, inv_.periodEnd);
        if (!inv_.orderReference.isEmpty()) {
            start("OrderReference");
            text("ID", inv_.orderReference);
            end();
        }
        // Points to the corrected invoice. The number is enough; its date is added only when
        // known.
        if (credit && !inv_.precedingNumber.isEmpty()) {
            start("BillingReference");
            start("InvoiceDocumentReference");
            text("ID", inv_.precedingNumber);
            if (inv_.precedingDate.isValid())
                text("IssueDate", inv_.precedingDate.toString(Qt::ISODate));
            end();
            end();
        }
        const bool ids = sendsVatIds(inv_.treatment);
        start("AccountingSupplierParty");
        party(inv_.seller, ids);
        end();
        start("AccountingCustomerParty");
        party(inv_.buyer, ids);
        end();
        if (inv_.creditNote && germanRules(inv_, format_)) {
            start("PaymentMeans");
            text("PaymentMeansCode", kNoPayment);
            end();
        }
        if (!inv_.creditNote) {
            start("PaymentMeans");
            text("PaymentMeansCode", paymentMeansCode(inv_));
            // The invoice's number is the reference that the buyer is to quote with the payment,
            // as PaymentReference is in CII.
            text("PaymentID", inv_.number);
            start("PayeeFinancialAccount");
            text("ID", inv_.iban);
            if (!inv_.accountName.isEmpty())
                text("Name", inv_.accountName);
            if (!inv_.bic.isEmpty()) {
                start("FinancialInstitutionBranch");
                text("ID", inv_.bic);
                end();
            }
            end();
            end();
        }
        start("PaymentTerms");
        text("Note", paymentTerms(inv_));
        end();
        // The same rule as in Cii: the sign picks charge or allowance, the amount goes out
        // positive and nought writes nothing. The tax category is asked for without a reason,
        // because exemption reasons belong to the breakdown in TaxTotal.
        auto allowanceCharge = [&](shell::Money adj, const QString& why) {
            if (adj.cents() == 0)
                return;
            start("AllowanceCharge");
            text("ChargeIndicator", adj.cents() > 0 ? QStringLiteral("true") : QStringLiteral("false"));
            text("AllowanceChargeReason", why);
            money("Amount", adj.cents() > 0 ? adj : shell::Money() - adj);
            taxCategory("TaxCategory", false);
            end();
        };
        allowanceCharge(inv_.adjustment(), QStringLiteral("Adjustment"));
        allowanceCharge(shell::Money() - inv_.vatIncluded, QLatin1String(kVatIncludedWords));
        // The VAT appears twice, as the total and as the one subtotal. The two are equal because
        // the whole invoice has a single category.
        start("TaxTotal");
        money("TaxAmount", inv_.vat);
        start("TaxSubtotal");
        money("TaxableAmount", inv_.net);
        money("TaxAmount", inv_.vat);
        taxCategory("TaxCategory", true);
        end();
        end();
        // TaxExclusiveAmount has to be the lines plus charges less allowances, and PayableAmount
        // is the full gross. Totals of nought for allowances or charges are left out, to match the
        // absence of such elements above.
        start("LegalMonetaryTotal");
        money("LineExtensionAmount", inv_.linesTotal);
        money("TaxExclusiveAmount", inv_.net);
        money("TaxInclusiveAmount", inv_.gross);
        if (inv_.allowanceTotal().cents() > 0)
            money("AllowanceTotalAmount", inv_.allowanceTotal());
        if (inv_.chargeTotal().cents() > 0)
            money("ChargeTotalAmount", inv_.chargeTotal());
        money("PayableAmount", inv_.gross);
        end();
        int n = 0;
        for (const Line& l : inv_.lines)
            line(l, ++n);
        x_.writeEndElement();
        x_.writeEndDocument();
    }

private:
    // Groups are in the cac namespace and are opened here; values are in cbc and written by
    // text(), money() and quantity(). Using the wrong one gives an element that the schema does
    // not know.
    void start(const char* name) { x_.writeStartElement(kCac, QLatin1String(name)); }
    void end() { x_.writeEndElement(); }
    void text(const char* name, const QString& value) {
        x_.writeTextElement(kCbc, QLatin1String(name), shell::xmlText(value));
    }
    void quantity(const QString& name, qint64 minutes) {
        x_.writeStartElement(kCbc, name);
        x_.writeAttribute(QStringLiteral("unitCode"), kMinutes);
        x_.writeCharacters(QString::number(minutes));
        x_.writeEndElement();
    }
    // UBL requires the currency on each amount, so amounts go through here and not through text(),
    // which would leave the attribute out.
    void money(const char* name, shell::Money m) {
        x_.writeStartElement(kCbc, QLatin1String(name));
        x_.writeAttribute(QStringLiteral("currencyID"), shell::xmlText(inv_.currency));
        x_.writeCharacters(amount(m));
        x_.writeEndElement();
    }
    // Used for the whole invoice and for single lines, where both dates are the same day. Callers
    // test the start date first.
    void period(QDate from, QDate to) {
        start("InvoicePeriod");
        text("StartDate", from.toString(Qt::ISODate));
        text("EndDate", to.toString(Qt::ISODate));
        end();
    }
    void taxScheme() {
        start("TaxScheme");
        text("ID", QStringLiteral("VAT"));
        end();
    }
    // For the breakdown withReason is true: it adds the exemption code and words, and the rate
    // that German rules ask for even with category O. Allowances and charges pass false and show a
    // rate only where the category has one.
    void taxCategory(const char* element, bool withReason) {
        start(element);
        text("ID", categoryCode(inv_.treatment));
        if (hasRate(inv_.treatment) || (withReason && rateAlways(inv_, format_)))
            text("Percent", rateText(inv_.rate));
        if (withReason) {
            if (const QString code = exemptionCode(inv_); !code.isEmpty())
                text("TaxExemptionReasonCode", code);
            if (const QString reason = exemptionText(inv_); !reason.isEmpty())
                text("TaxExemptionReason", reason);
        }
        taxScheme();
        end();
    }
    // Seller and buyer have the same form; the caller opens the element that tells them apart. The
    // schema wants the electronic address first and the contact last.
    void party(const Party& p, bool withVatId) {
        start("Party");
        if (routed(format_))
            if (ElectronicAddress e; splitElectronicAddress(p.electronicAddress, &e)) {
                x_.writeStartElement(kCbc, QStringLiteral("EndpointID"));
                x_.writeAttribute(QStringLiteral("schemeID"), e.scheme);
                x_.writeCharacters(shell::xmlText(e.id));
                x_.writeEndElement();
            }
        if (!p.code.isEmpty()) {
            start("PartyIdentification");
            text("ID", p.code);
            end();
        }
        start("PartyName");
        text("Name", p.name);
        end();
        start("PostalAddress");
        if (!p.addressLines.isEmpty())
            text("StreetName", p.addressLines.at(0));
        if (p.addressLines.size() > 1)
            text("AdditionalStreetName", p.addressLines.at(1));
        if (!p.town.isEmpty())
            text("CityName", p.town);
        if (!p.postcode.isEmpty())
            text("PostalZone", p.postcode);
        // StreetName and AdditionalStreetName take two lines; the third and any further ones are
        // joined by commas into a single AddressLine, which has to follow the town and the
        // postcode.
        if (p.addressLines.size() > 2) {
            start("AddressLine");
            text("Line", p.addressLines.mid(2).join(QStringLiteral(", ")));
            end();
        }
        start("Country");
        text("IdentificationCode", p.country);
        end();
        end();
        if (withVatId && !p.vatId.isEmpty()) {
            start("PartyTaxScheme");
            text("CompanyID", p.vatId);
            taxScheme();
            end();
        }
        // The name is written a second time because the standard takes the party's legal name from
        // here, while PartyName above is its trading name. The registration number belongs to the
        // legal entity as well.
        start("PartyLegalEntity");
        text("RegistrationName", p.name);
        if (!p.registration.isEmpty())
            text("CompanyID", p.registration);
        end();
        if (!p.contact.isEmpty() || !p.telephone.isEmpty() || !p.email.isEmpty()) {
            start("Contact");
            if (!p.contact.isEmpty())
                text("Name", p.contact);
            if (!p.telephone.isEmpty())
                text("Telephone", p.telephone);
            if (!p.email.isEmpty())
                text("ElectronicMail", p.email);
            end();
        }
        end();
    }
    // A credit note renames both the line and its quantity. The other parts, the minutes and the
    // price for 60 of them included, are the same as on an invoice.
    void line(const Line& l, int n) {
        start(inv_.creditNote ? "CreditNoteLine" : "InvoiceLine");
        text("ID", QString::number(n));
        quantity(inv_.creditNote ? QStringLiteral("CreditedQuantity") : QStringLiteral("InvoicedQuantity"),
                 l.minutes);
        money("LineExtensionAmount", l.amount);
        if (l.date.isValid())
            period(l.date, l.date);
        start("Item");
        if (!l.employee.isEmpty())
            text("Description", l.employee);
        text("Name", lineName(l));
        start("SellersItemIdentification");
        text("ID", l.id);
        end();
        start("ClassifiedTaxCategory");
        text("ID", categoryCode(inv_.treatment));
        if (hasRate(inv_.treatment))
            text("Percent", rateText(inv_.rate));
        taxScheme();
        end();
        end();
        start("Price");
        // Nought for a line with nothing to bill, so that quantity times price over 60 still gives
        // the line's amount.
        money("PriceAmount", l.amount.cents() == 0 ? shell::Money() : l.rate);
        quantity(QStringLiteral("BaseQuantity"), kMinutesAnHour);
        end();
        end();
    }

    // Not copied, so the invoice has to outlive the writer.
    const Invoice& inv_;
    const Format format_;
    QXmlStreamWriter x_;
};

} // namespace

// Knows the two syntaxes only, in any letter case: "CII" is found, "peppol" is not. On false
// *syntax is left as it was.
bool syntaxNamed(const QString& name, Syntax* syntax) {
    const QString n = name.toLower();
    if (n == QLatin1String("cii"))
        *syntax = Syntax::Cii;
    else if (n == QLatin1String("ubl"))
        *syntax = Syntax::Ubl;
    else
        return false;
    return true;
}

// Compares with formatName, so each name is spelled in one place and whatever that gives can be
// read back. Letter case does not matter; on false *format is left as it was.
bool formatNamed(const QString& name, Format* format) {
    for (Format f : kFormats)
        if (name.compare(formatName(f), Qt::CaseInsensitive) == 0) {
            *format = f;
            return true;
        }
    return false;
}

// There is no default case, so a compiler can warn when a new format has no name yet.
QString formatName(Format f) {
    switch (f) {
    case Format::Cii:
        return QStringLiteral("cii");
    case Format::Ubl:
        return QStringLiteral("ubl");
    case Format::Peppol:
        return QStringLiteral("peppol");
    case Format::XRechnungUbl:
        return QStringLiteral("xrechnung-ubl");
    case Format::XRechnungCii:
        return QStringLiteral("xrechnung-cii");
    }
    return {};
}

// The name for people. It also stands in the messages of missingForFormat, to say which format
// needs the item.
QString formatChoice(Format f) {
    switch (f) {
    case Format::Cii:
        return QStringLiteral("EN 16931, UN/CEFACT CII (Cross Industry Invoice)");
    case Format::Ubl:
        return QStringLiteral("EN 16931, UBL 2.1");
    case Format::Peppol:
        return QStringLiteral("Peppol BIS Billing 3 (UBL)");
    case Format::XRechnungUbl:
        return QStringLiteral("XRechnung 3.0 (UBL)");
    case Format::XRechnungCii:
        return QStringLiteral("XRechnung 3.0 (CII)");
    }
    return {};
}

// Whatever is not one of the two CII formats is taken for UBL, so a new CII format has to be added
// here or it goes to the wrong writer.
Syntax syntaxOf(Format f) {
    return f == Format::Cii || f == Format::XRechnungCii ? Syntax::Cii : Syntax::Ubl;
}

// Tells of the address, the town and the postcode separately, so a client with none of them gives
// three messages, in that order.
QStringList missingClientAddress(const Party& client) {
    QStringList out;
    auto add = [&](const char* what) {
        out << QStringLiteral("The client %1 has no %2: %3").arg(client.code, QLatin1String(what), kClient);
    };
    // One line with something in it is enough. A list of blank lines counts as no address.
    const bool address = std::any_of(client.addressLines.cbegin(), client.addressLines.cend(),
                                     [](const QString& l) { return !l.trimmed().isEmpty(); });
    if (!address)
        add("address");
    if (client.town.trimmed().isEmpty())
        add("town");
    // A postcode is not asked for where the country has none. With no country entered that cannot
    // be known, so it is asked for.
    if (client.postcode.trimmed().isEmpty() && (client.country.isEmpty() || usesPostcode(client.country)))
        add("postcode");
    return out;
}

namespace {

// What the networks' formats need beyond EN 16931.
void missingForFormat(QStringList& out, const Invoice& inv, Format format) {
    // The plain EN 16931 formats need nothing beyond what missingItems checks itself.
    if (!routed(format))
        return;
    const QString client = QStringLiteral("The client %1").arg(inv.buyer.code);
    const QString name = formatChoice(format);
    // An absent address and a malformed one are different messages, and only one of them is given
    // for a party.
    auto address = [&](const Party& p, const QString& who, const QString& whose,
                       const QString& screen) {
        if (p.electronicAddress.trimmed().isEmpty())
            out << QStringLiteral("%1 has no electronic address, which %2 needs: %3")
                       .arg(who, name, screen);
        else if (const QString why = electronicAddressProblem(p.electronicAddress); !why.isEmpty())
            out << QStringLiteral("%1 electronic address %2 %3: %4")
                       .arg(whose, p.electronicAddress.trimmed(), why, screen);
    };
    address(inv.seller, QStringLiteral("The firm"), QStringLiteral("The firm's"), kFirm);
    address(inv.buyer, client, client + QStringLiteral("'s"), kClient);
    // Peppol takes no e-mail address as a route, though it is a well-formed electronic address and
    // passes the check above. The references come next: a German seller needs the buyer reference
    // itself, while for any other seller a buyer reference or an order reference will do.
    if (format == Format::Peppol) {
        for (const auto& [p, whose, screen] :
             {std::tuple{&inv.seller, QStringLiteral("The firm's"), kFirm},
              {&inv.buyer, client + QStringLiteral("'s"), kClient}})
            if (ElectronicAddress e; splitElectronicAddress(p->electronicAddress, &e) &&
                                     e.scheme == QLatin1String("EM"))
                out << QStringLiteral("%1 electronic address %2 is an e-mail address, which %3 "
                                      "does not route by: %4")
                           .arg(whose, p->electronicAddress.trimmed(), name, screen);
        if (germanRules(inv, format) && inv.buyerReference.trimmed().isEmpty())
            out << QStringLiteral("%1 has no buyer reference, which %2 needs from a firm in "
                                  "Germany: %3")
                       .arg(client, name, kClient);
        else if (inv.buyerReference.trimmed().isEmpty() && inv.orderReference.trimmed().isEmpty())
            out << QStringLiteral("%1 has no buyer reference and no order reference was given, "
                                  "which %2 needs one of: %3")
                       .arg(client, name, kClient);
        // What follows is for XRechnung alone, in either syntax.
        return;
    }
    // XRechnung: the Leitweg-ID as the buyer reference, and the seller's contact.
    if (inv.buyerReference.trimmed().isEmpty())
        out << QStringLiteral("%1 has no buyer reference (its Leitweg-ID), which %2 needs: %3")
                   .arg(client, name, kClient);
    else if (const QString why = leitwegIdProblem(inv.buyerReference); !why.isEmpty())
        out << QStringLiteral("%1's buyer reference %2 is not a Leitweg-ID: %3: %4")
                   .arg(client, inv.buyerReference.trimmed(), why, kClient);
    // XRechnung requires the seller's contact with name, telephone and e-mail address, where EN
    // 16931 leaves them optional. Each is asked for separately, so the user sees all that is to be
    // filled in.
    if (inv.seller.contact.trimmed().isEmpty())
        out << QStringLiteral("The firm has no contact name, which %1 needs: %2").arg(name, kFirm);
    if (inv.seller.telephone.trimmed().isEmpty())
        out << QStringLiteral("The firm has no telephone, which %1 needs: %2").arg(name, kFirm);
    if (inv.seller.email.trimmed().isEmpty())
        out << QStringLiteral("The firm has no e-mail address, which %1 needs: %2").arg(name, kFirm);
    if (inv.seller.postcode.trimmed().isEmpty())
        out << QStringLiteral("The firm has no postcode, which %1 needs: %2").arg(name, kFirm);
    // Asked here only for a firm that charges no VAT. For the other treatments missingItems has
    // already checked the client's address, and the same gap would be reported twice.
    if (inv.buyer.postcode.trimmed().isEmpty() && inv.treatment == Treatment::NotRegistered)
        out << QStringLiteral("%1 has no postcode, which %2 needs: %3").arg(client, name, kClient);
    if (inv.buyer.town.trimmed().isEmpty() && inv.treatment == Treatment::NotRegistered)
        out << QStringLiteral("%1 has no town, which %2 needs: %3").arg(client, name, kClient);
}

} // namespace

// Collects every problem and does not stop at the first, so that the user can mend them in one go.
// An empty list means that none was found. The firm comes first, then the client, the invoice
// itself, and last what the format adds.
QStringList missingItems(const Invoice& inv, Format format) {
    QStringList out;
    const QString firm = QStringLiteral("The firm");
    const QString client = QStringLiteral("The client %1").arg(inv.buyer.code);
    missingParty(out, inv.seller, firm, kFirm);
    if (inv.seller.addressLines.isEmpty())
        out << QStringLiteral("The firm has no address: %1").arg(kFirm);
    if (inv.seller.town.isEmpty())
        out << QStringLiteral("The firm has no town: %1").arg(kFirm);
    if (!isCurrency(inv.currency))
        out << QStringLiteral("The firm has no currency of ISO 4217: %1").arg(kFirm);
    // A credit note carries no account, so it may lack an IBAN. One that is given is checked in
    // both cases.
    if (inv.iban.isEmpty()) {
        if (!inv.creditNote)
            out << QStringLiteral("The firm has no IBAN for a credit transfer: %1").arg(kFirm);
    } else if (!isIban(inv.iban))
        out << QStringLiteral("The firm's IBAN %1 is not a valid IBAN: %2").arg(inv.iban, kFirm);
    // OutsideScope counts as registered: the firm has to have a VAT identifier even though the
    // document will not show it. Only NotRegistered goes without.
    const bool registered = inv.treatment != Treatment::NotRegistered;
    if (registered) {
        if (inv.seller.vatId.isEmpty())
            out << QStringLiteral("The firm has no VAT identifier: %1").arg(kFirm);
        else if (isCountry(inv.seller.country)) {
            // The form depends on the country, so this waits for a valid one; a wrong country has
            // been reported by missingParty.
            const QString why = vatIdProblem(inv.seller.vatId, inv.seller.country);
            if (!why.isEmpty())
                out << QStringLiteral("The firm's VAT identifier %1 %2: %3")
                           .arg(inv.seller.vatId, why, kFirm);
        }
    }
    // Without its VAT identifier (never sent with category O) the seller is
    // known to the receiver by its registration number alone.
    if (!sendsVatIds(inv.treatment) && inv.seller.registration.isEmpty())
        out << QStringLiteral("The firm has no company registration number: %1").arg(kFirm);
    // Nought is right for the other treatments, so the rate is tested for Standard only.
    if (inv.treatment == Treatment::Standard && inv.rate <= 0)
        out << QStringLiteral("The firm has no standard VAT rate: %1").arg(kFirm);

    missingParty(out, inv.buyer, client, kClient);
    // A VAT invoice names the client's address in full.
    if (registered)
        out << missingClientAddress(inv.buyer);
    // The client accounts for the VAT under the reverse charge and has to be identified for it.
    // For other treatments the identifier may be absent.
    if (inv.treatment == Treatment::ReverseCharge) {
        if (inv.buyer.vatId.isEmpty())
            out << QStringLiteral("%1 has no VAT identifier for the reverse charge: %2")
                       .arg(client, kClient);
    }
    // An identifier that is given has to be well formed whatever the treatment, as long as the
    // country it is checked against is a known one.
    if (!inv.buyer.vatId.isEmpty() && isCountry(inv.buyer.country)) {
        const QString why = vatIdProblem(inv.buyer.vatId, inv.buyer.country);
        if (!why.isEmpty())
            out << QStringLiteral("%1's VAT identifier %2 %3: %4")
                       .arg(client, inv.buyer.vatId, why, kClient);
    }
    if (inv.treatment == Treatment::Exempt && inv.exemptionReason.trimmed().isEmpty())
        out << QStringLiteral("%1 has no exemption reason: %2").arg(client, kClient);
    if (inv.lines.isEmpty())
        out << QStringLiteral("The invoice %1 has no lines: Invoice Wizard").arg(inv.number);
    if (!inv.issueDate.isValid())
        out << QStringLiteral("The invoice %1 has no date: Edit Invoice").arg(inv.number);
    missingForFormat(out, inv, format);
    return out;
}

// Does not call missingItems: an incomplete invoice is written as it is, with empty elements where
// a required value is absent. The device has to be open for writing.
void write(const Invoice& invoice, Format format, QIODevice& out) {
    if (syntaxOf(format) == Syntax::Cii)
        Cii(invoice, format, out).write();
    else
        Ubl(invoice, format, out).write();
}

// The buffer writes straight into bytes, so there is nothing to fetch from it afterwards.
QByteArray toXml(const Invoice& invoice, Format format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(invoice, format, buffer);
    return bytes;
}

// Choosing by syntax gives the plain EN 16931 format, which has no process identifier and no
// electronic addresses.
void write(const Invoice& invoice, Syntax syntax, QIODevice& out) {
    write(invoice, syntax == Syntax::Cii ? Format::Cii : Format::Ubl, out);
}

QByteArray toXml(const Invoice& invoice, Syntax syntax) {
    return toXml(invoice, syntax == Syntax::Cii ? Format::Cii : Format::Ubl);
}

} // namespace einvoice
