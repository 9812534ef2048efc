#include "store/domain/nextcode.h"

#include "store/engine/dialect.h"
#include "store/engine/schema.h"

#include <algorithm>

namespace store {

using dialect::quote;

namespace {

qint64 codeNumber(const QVariant& v) {
    return v.isValid() ? v.toString().trimmed().toLongLong() : 0;
}

} // namespace

namespace {

QString highestCodeSql(const QString& table) {
    // Right-aligned codes sort as numbers; the tag over visible rows answers
    // this without reading the table.
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0 ORDER BY %1 DESC LIMIT 1")
        .arg(quote(QStringLiteral("CODE")), quote(table), quote(kDeletedColumn));
}

} // namespace

qint64 highestCode(const Database& db, const QString& table) {
    return codeNumber(db.scalar(highestCodeSql(table)));
}

QString highestCodesColumns() {
    // Aliases quoted: a server gives unquoted ones in lower case.
    static const QString sql = QStringLiteral("(%1) AS %2, (%3) AS %4")
                                   .arg(highestCodeSql(QStringLiteral("POPWIP")),
                                        quote(QStringLiteral("WIP")),
                                        highestCodeSql(QStringLiteral("POPINVD")),
                                        quote(QStringLiteral("INVD")));
    return sql;
}

QString nextTimeEntryCode(const Row& highest) {
    return codeText(std::max(codeNumber(highest.values.value(QStringLiteral("WIP"))),
                             codeNumber(highest.values.value(QStringLiteral("INVD")))) +
                    1);
}

QString nextTimeEntryCode(const Database& db) {
    // One statement: on a server each one is a round trip under the writer lock.
    return nextTimeEntryCode(
        db.selectOne(QStringLiteral("SELECT ") + highestCodesColumns()).value_or(Row{}));
}

QString codeText(qint64 number) {
    return QString::number(number).rightJustified(kCodeWidth, QLatin1Char(' '));
}

} // namespace store
