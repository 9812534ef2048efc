#pragma once
// What invoicing a client needs besides the time: the firm's own details
// (kept on the data set's project row), the client's details, and the VAT,
// amounts and due date stored with an invoice when it is raised. Plain values
// in and out; every check-then-write is one immediate transaction.

#include "einvoice/invoice.h"
#include "shell/core/money.h"
#include "store/engine/database.h"

#include <QDate>
#include <QString>
#include <optional>

namespace store {

struct FirmDetails {
    QString name;
    QString address1;
    QString address2;
    QString postcode;
    QString town;
    QString country;
    QString vatId;
    QString companyNo;
    QString telephone;
    QString email;
    QString contact; // the person receivers ask for
    QString electronicAddress; // "0088:5790000435968", "EM:name@example.de"
    QString iban;
    QString bic;
    QString accountName;
    qint64 termsDays = 30;
    QString currency; // never empty: the machine's currency until one is saved
    bool vatRegistered = false;
    qint64 vatRate = 0; // hundredths of a percent
};

// The firm's details from the project row (trimmed); the defaults when there
// is no project row yet.
FirmDetails firmDetails(const Database& db);
// Writes them into the project row; false when there is none.
bool saveFirmDetails(Database& db, const FirmDetails& firm);

struct ClientDetails {
    QString code; // trimmed
    QString name;
    QString contact;
    QString telephone;
    QString address; // the memo, lines apart by line breaks
    QString postcode;
    QString email;
    QString town;
    QString country;
    QString vatId;
    QString buyerRef;
    QString electronicAddress;
    QString einvoiceFormat; // "peppol", "xrechnung-ubl", ...; blank: none chosen
    bool ownTerms = false; // else the firm's terms
    qint64 termsDays = 0;
    einvoice::Treatment treatment = einvoice::Treatment::Standard;
    QString exemptionReason;
};

std::optional<ClientDetails> clientDetails(const Database& db, const QString& code);
struct Row;
// The details of a client's row as read from the clients' table.
ClientDetails clientDetailsOf(const Row& clientRow);
// Writes every field but the code and name; false when the client has gone.
bool saveClientDetails(Database& db, const ClientDetails& client);

// What is stored with an invoice when it is raised.
struct InvoiceAmounts {
    einvoice::Treatment treatment = einvoice::Treatment::Standard;
    qint64 rate = 0; // hundredths of a percent
    QString exemptionReason;
    shell::Money net; // the amount billed
    shell::Money vat;
    shell::Money gross;
    QDate due;
    QString currency;
};

// The treatment in force for a client of the firm, and the amounts of a net
// amount billed on a date: the VAT rounded once on the net, half away from
// zero; the due date the date plus the client's terms or the firm's.
InvoiceAmounts amountsFor(const FirmDetails& firm, const ClientDetails& client, QDate date,
                          shell::Money net);

// The amounts stored with the invoice; nullopt when none are (raised before
// they were kept, or not yet filled) or the invoice is gone.
std::optional<InvoiceAmounts> storedAmounts(const Database& db, const QString& invoice);
// How the amount billed of an invoice raised before its VAT was recorded is
// read when it is first sent: as the net, VAT added; as the gross, VAT
// included; or outside VAT. Named "net", "gross" and "none".
enum class VatReading { Net, Gross, Outside };
QString readingName(VatReading r);
bool readingNamed(const QString& name, VatReading* r);

// Such an invoice as each reading would store it, the treatment and rate in
// force of its client and firm. What it owes until then is its amount billed
// and its due date the one it shows (its date when none is stored); no
// reading moves the due date. For a firm not registered for VAT every reading
// is the same, with no VAT.
struct UnsettledVat {
    shell::Money billed;
    QDate date;
    QDate due;
    bool asks = false; // the firm is registered for VAT: the reading is the user's
    InvoiceAmounts asNet;
    InvoiceAmounts asGross; // the net the gross less the VAT it includes
    InvoiceAmounts outside;
    const InvoiceAmounts& read(VatReading r) const;
};
// nullopt when amounts are stored with the invoice already, or it is gone.
std::optional<UnsettledVat> unsettledVat(const Database& db, const QString& invoice);
// Stores the amounts `reading` gives in `shown`, provided the invoice still
// has none stored and still bills what they were read from (amount, date
// and due date); false, writing nothing, otherwise. One immediate transaction.
bool settleAmounts(Database& db, const QString& invoice, const UnsettledVat& shown,
                   VatReading reading);

struct Row;
namespace detail {
// Inside the invoice procedures' own transactions: the amounts in force
// stored with a header (at accept), and the stored amounts following a new
// amount billed or date (at edit; nothing when none are stored).
InvoiceAmounts storeAmounts(Database& db, const Row& header);
// The same with the amounts given (a reading of an invoice raised before its
// VAT was recorded).
void storeAmounts(Database& db, const Row& header, const InvoiceAmounts& amounts);
// Such an invoice's readings as they stand, and whether readings shown
// earlier were read from what its header bills now (amount, date, due date).
UnsettledVat unsettledOf(const Database& db, const Row& header);
bool billsAsShown(const Row& header, const UnsettledVat& shown);
void restateAmounts(Database& db, const Row& before, shell::Money net, QDate date);
} // namespace detail

} // namespace store
