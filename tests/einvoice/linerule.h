#pragma once
// The line-amount rule receivers on the Peppol network apply: each line's net
// amount equals its quantity times its price over the price's base quantity,
// rounded to the cent. Checked here on the UBL text, exactly.

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamReader>

namespace einvoicetest {

// Wide enough for a quantity times a price in ten-thousandths.
__extension__ typedef __int128 Wide;

// A decimal as ten-thousandths ("0.0833" is 833); -1 when it has more places.
inline Wide tenThousandths(QStringView text) {
    const qsizetype dot = text.indexOf(u'.');
    const QStringView whole = dot < 0 ? text : text.left(dot);
    QString frac = dot < 0 ? QString() : text.mid(dot + 1).toString();
    if (frac.size() > 4)
        return -1;
    frac = frac.leftJustified(4, u'0');
    return Wide(whole.toLongLong()) * 10000 + frac.toLongLong();
}

// The line IDs of a UBL invoice or credit note whose amount breaks the rule.
inline QStringList linesBreakingTheAmountRule(const QByteArray& ubl) {
    QStringList broken;
    QXmlStreamReader x(ubl);
    QString id;
    Wide quantity = 0, amount = 0, price = 0, base = 10000;
    bool inLine = false;
    while (!x.atEnd()) {
        x.readNext();
        const QStringView name = x.name();
        if (x.isStartElement()) {
            if (name == u"InvoiceLine" || name == u"CreditNoteLine") {
                inLine = true;
                id.clear();
                base = 10000;
            } else if (inLine && name == u"ID" && id.isEmpty()) {
                id = x.readElementText();
            } else if (inLine && (name == u"InvoicedQuantity" || name == u"CreditedQuantity")) {
                quantity = tenThousandths(x.readElementText());
            } else if (inLine && name == u"LineExtensionAmount") {
                amount = tenThousandths(x.readElementText());
            } else if (inLine && name == u"PriceAmount") {
                price = tenThousandths(x.readElementText());
            } else if (inLine && name == u"BaseQuantity") {
                base = tenThousandths(x.readElementText());
            }
        } else if (x.isEndElement() && (name == u"InvoiceLine" || name == u"CreditNoteLine")) {
            inLine = false;
            // quantity x price / base, in ten-thousandths, rounded to cents
            const Wide exact = base > 0 ? quantity * price / base : -1;
            const Wide cents = (exact + 50) / 100;
            if (quantity < 0 || price < 0 || base <= 0 || cents * 100 != amount)
                broken << id;
        }
    }
    return broken;
}

} // namespace einvoicetest
