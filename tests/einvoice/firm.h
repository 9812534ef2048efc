#pragma once
// The firm the e-invoice tests bill from: every detail an EN 16931 invoice
// needs, VAT registered at 20 % with 30 days to pay.

#include "store/domain/billing.h"

namespace einvoicetest {

inline store::FirmDetails firm() {
    store::FirmDetails f;
    f.name = QStringLiteral("Harrow & Finch");
    f.address1 = QStringLiteral("14 Chancery Row");
    f.postcode = QStringLiteral("EC4A 1BB");
    f.town = QStringLiteral("London");
    f.country = QStringLiteral("GB");
    f.vatId = QStringLiteral("GB123456789");
    f.iban = QStringLiteral("GB29NWBK60161331926819");
    f.termsDays = 30;
    f.currency = QStringLiteral("GBP");
    f.vatRegistered = true;
    f.vatRate = 2000;
    return f;
}

} // namespace einvoicetest
