#include "store/nextcode.h"

#include "store/dialect.h"
#include "store/schema.h"

#include <algorithm>

namespace store {

using dialect::quote;

qint64 highestCode(const Database& db, const QString& table) {
    // Right-aligned codes sort as numbers; the tag over visible rows answers
    // this without reading the table.
    const QVariant v =
        db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0 ORDER BY %1 DESC LIMIT 1")
                      .arg(quote(QStringLiteral("CODE")), quote(table), quote(kDeletedColumn)));
    return v.isValid() ? v.toString().trimmed().toLongLong() : 0;
}

QString nextTimeEntryCode(const Database& db) {
    return codeText(std::max(highestCode(db, QStringLiteral("POPWIP")),
                             highestCode(db, QStringLiteral("POPINVD"))) +
                    1);
}

QString codeText(qint64 number) {
    return QString::number(number).rightJustified(kCodeWidth, QLatin1Char(' '));
}

} // namespace store
