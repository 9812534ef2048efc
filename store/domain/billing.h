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
// The stored amounts, storing first, when none are, the treatment in force of
// the invoice's client and firm, so that every later copy agrees with the
// first. nullopt when the invoice is gone. One immediate transaction.
std::optional<InvoiceAmounts> settleAmounts(Database& db, const QString& invoice);

struct Row;
namespace detail {
// Inside the invoice procedures' own transactions: the amounts in force
// stored with a header (at accept), and the stored amounts following a new
// amount billed or date (at edit; nothing when none are stored).
InvoiceAmounts storeAmounts(Database& db, const Row& header);
void restateAmounts(Database& db, const Row& before, shell::Money net, QDate date);
} // namespace detail

} // namespace store
