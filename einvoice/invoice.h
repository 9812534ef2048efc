#pragma once
// An invoice as it is sent to a client, in plain values: the one description
// that the printed invoice and the e-invoice are both made from.

#include "shell/core/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace einvoice {

// The VAT treatment of an invoice. NotRegistered: the firm charges no VAT at
// all; it prints none and is sent as outside the scope of VAT.
enum class Treatment { Standard, Zero, Exempt, ReverseCharge, OutsideScope, NotRegistered };

// The stored code of a treatment ("S", "Z", "E", "AE", "O", "NR") and back;
// an empty or unknown code gives false.
QString treatmentCode(Treatment t);
bool treatmentFromCode(const QString& code, Treatment* t);
// The treatment as Client Details offers it ("Standard rate", "Zero rate",
// ...): the words a client list's sheet carries.
QString treatmentChoice(Treatment t);
// The EN 16931 category code: S, Z, E, AE or O.
QString categoryCode(Treatment t);
// The words printed beside the VAT of the treatment; the exemption reason for
// an exempt supply.
QString treatmentWords(Treatment t, const QString& exemptionReason);
// The payment terms printed and sent: "Payment within 30 days, by <due>", or,
// for an invoice due on its own date (an older one is), "Payment due by <due>".
QString termsWords(int days, const QString& due);

struct Party {
    QString code; // the client's code (empty for the firm)
    QString name;
    QStringList addressLines;
    QString postcode;
    QString town;
    QString country; // ISO 3166-1 alpha-2
    QString vatId;
    QString registration; // company registration number
    QString contact;
    QString telephone;
    QString email;
    QString electronicAddress; // "0088:5790000435968", "EM:name@example.de"
};

struct Line {
    QString id;       // the time entry's code
    QDate date;
    QString activity; // the activity's description
    QString employee; // the employee's name
    qint64 minutes = 0;
    shell::Money rate;
    shell::Money amount;
};

struct Invoice {
    QString number; // without the blanks it is held with
    QDate issueDate;
    QDate dueDate;
    QString currency; // ISO 4217
    QString buyerReference;
    QString orderReference; // given when the invoice is sent
    Party seller;
    Party buyer;
    QList<Line> lines; // in line-code order
    QDate periodStart; // first and last date of the lines
    QDate periodEnd;

    Treatment treatment = Treatment::Standard;
    qint64 rate = 0; // hundredths of a percent: 2000 is 20 %
    QString exemptionReason;
    bool vatStored = false; // false: an invoice never raised, nothing stored

    shell::Money linesTotal; // the sum of the lines
    shell::Money net;        // the amount billed
    shell::Money vat;
    shell::Money gross;

    // A credit note (type 381, UBL CreditNote): the invoice it corrects.
    bool creditNote = false;
    QString precedingNumber;
    QDate precedingDate;

    QString iban;
    QString bic;
    QString accountName;
    int termsDays = 0;

    // The VAT an amount billed read as the gross includes (an invoice raised
    // before its VAT was recorded, or a credit note of one): its lines add up
    // to what was billed, so the VAT in them is taken off as an allowance of
    // its own, named for what it is. Nought otherwise.
    shell::Money vatIncluded;

    // The amount billed less the lines, the VAT included apart: a charge when
    // above, an allowance when below.
    shell::Money adjustment() const { return net + vatIncluded - linesTotal; }
    // The document's allowances and charges together (the VAT included is an allowance).
    shell::Money allowanceTotal() const {
        const shell::Money adj = adjustment();
        return vatIncluded + (adj.cents() < 0 ? shell::Money() - adj : shell::Money());
    }
    shell::Money chargeTotal() const {
        const shell::Money adj = adjustment();
        return adj.cents() > 0 ? adj : shell::Money();
    }
};

// The words of the allowance that takes the VAT included off such lines.
inline const char* const kVatIncludedWords = "VAT included in the amount billed";

// The VAT of a net amount at a rate in hundredths of a percent, rounded once
// to the cent, half away from zero.
shell::Money vatOn(shell::Money net, qint64 rateHundredths);

// A rate in hundredths of a percent as the standard writes it: "20", "5.5", "0".
QString rateText(qint64 rateHundredths);

} // namespace einvoice
