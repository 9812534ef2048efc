/*
 * Turns worked minutes into billed minutes and keeps the rules for doing so, stored by client key
 * with a blank key for the data set. Setting a rule checks it first and then swaps the row in one
 * transaction; both readers pass the row they find through the same decoder. They part where a
 * client has no row: one falls back to the blank key, the other reports none. The rounding and the
 * wording need only a rule, not the database.
 */
#include "store/domain/rounding.h"

#include "store/engine/dialect.h"
#include "store/engine/names.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

namespace store {

using dialect::quote;

namespace {

// Serves both as the table's name and as the tag given to seek and matching.
const QString kRound = QString(tables::kRounding);
const QString kClient = QString(fields::kClient);
const QString kRule = QStringLiteral("ROUNDING");
const QString kUnit = QStringLiteral("UNIT");
const QString kMinimum = QStringLiteral("MINIMUM");

// Reads and writes must both build their key here, or a padded row is not found. A blank client
// becomes eight spaces, the data set's key.
QString clientKey(const QString& c) {
    return c.trimmed().left(8).leftJustified(8);
}

QString ruleCode(Rounding r) {
    return r == Rounding::Up ? QStringLiteral("U") : r == Rounding::Nearest ? QStringLiteral("N")
                                                                             : QStringLiteral(" ");
}

// The inverse of ruleCode. Any other code reads as None, and its unit and minimum are dropped, so
// the result equals a default rule and passes checkRoundingRule.
RoundingRule fromRow(const QString& code, qint64 unit, qint64 minimum) {
    RoundingRule r;
    r.rounding = code.startsWith(QLatin1Char('U'))   ? Rounding::Up
                 : code.startsWith(QLatin1Char('N')) ? Rounding::Nearest
                                                     : Rounding::None;
    if (r.rounding != Rounding::None) {
        r.unit = int(unit);
        r.minimum = int(minimum);
    }
    return r;
}

} // namespace

qint64 billedMinutes(const RoundingRule& rule, qint64 worked) {
    if (rule.rounding == Rounding::None || rule.unit <= 0 || worked <= 0)
        return worked;
    // With a unit of 15, Up takes 16 minutes to (16 + 14) / 15 = 2 units, or 30. Nearest takes 22
    // to 59 / 30 = 1 unit and 23 to 61 / 30 = 2; 7 gives 29 / 30 = 0, which is raised to 1.
    const qint64 unit = rule.unit;
    // To the nearest, a half unit goes up, and time worked is never billed
    // as nothing: one unit at least.
    const qint64 units = rule.rounding == Rounding::Up
                             ? (worked + unit - 1) / unit
                             : std::max<qint64>(1, (worked * 2 + unit) / (unit * 2));
    // The minimum is not rounded to the unit: 5 minutes with a unit of 15 and a minimum of 20 are
    // billed as 20.
    return std::max<qint64>(units * unit, rule.minimum);
}

QString checkRoundingRule(const RoundingRule& rule) {
    if (rule.rounding == Rounding::None)
        return rule.unit == 0 && rule.minimum == 0
                   ? QString()
                   : QStringLiteral("Time billed as worked takes no unit and no minimum");
    if (rule.unit != 6 && rule.unit != 10 && rule.unit != 15 && rule.unit != 30)
        return QStringLiteral("Time is rounded in units of 6, 10, 15 or 30 minutes");
    if (rule.minimum < 0 || rule.minimum > 24 * 60)
        return QStringLiteral("The minimum per entry is from 0 to 24 hours");
    return {};
}

RoundingRule roundingRuleFor(const Database& db, const QString& client) {
    static const QString sql =
        QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE %6 = 0 AND %1 IN (?, ?) "
                       "ORDER BY %1 DESC LIMIT 1")
            .arg(quote(kClient), quote(kRule), quote(kUnit), quote(kMinimum), quote(kRound),
                 quote(kDeletedColumn));
    // Spaces sort before a code, so descending order puts the client's own row ahead of the data
    // set's. A client row holding None wins too, which exempts that client from the data set's
    // rounding.
    const auto r = db.selectOne(sql, {clientKey(client), clientKey({})});
    if (!r)
        return {};
    return fromRow(r->text(kRule), r->values.value(kUnit).toLongLong(),
                   r->values.value(kMinimum).toLongLong());
}

std::optional<RoundingRule> storedRoundingRule(const Database& db, const QString& client) {
    // The cast is needed because Table takes a database that is not const; only a seek is made on
    // it.
    const auto r = Table(const_cast<Database&>(db), dataSetTable(kRound))
                       .seek(kRound, {clientKey(client)});
    if (!r)
        return std::nullopt;
    return fromRow(r->text(kRule), r->values.value(kUnit).toLongLong(),
                   r->values.value(kMinimum).toLongLong());
}

void setRoundingRule(Database& db, const QString& client, const std::optional<RoundingRule>& rule) {
    if (rule)
        if (const QString why = checkRoundingRule(*rule); !why.isEmpty())
            throw Error(1, why);
    db.immediate([&] {
        // The data set's own rule has no client to look up. For the others, the check comes before
        // the first write of the block.
        if (!client.trimmed().isEmpty() &&
            !Table(db, dataSetTable(QString(tables::kClients)))
                 .seek(QString(tags::kClientsByCode), {clientKey(client)}))
            throw Error(1, QStringLiteral("No client %1 on file").arg(client.trimmed()));
        Table t(db, dataSetTable(kRound));
        // Old rows go before the new one is appended; the other way round, this loop would match
        // the new row and delete it as well.
        for (const Row& old : t.matching(kRound, {clientKey(client)}))
            t.markDeleted(old.recno);
        if (rule)
            t.append({{kClient, clientKey(client)},
                      {kRule, ruleCode(rule->rounding)},
                      {kUnit, qint64(rule->unit)},
                      {kMinimum, qint64(rule->minimum)}});
    });
}

QString roundingText(const RoundingRule& rule) {
    if (rule.rounding == Rounding::None)
        return QStringLiteral("none");
    QString text = (rule.rounding == Rounding::Up ? QStringLiteral("up to %1 minutes")
                                                  : QStringLiteral("to the nearest %1 minutes"))
                       .arg(rule.unit);
    if (rule.minimum > 0)
        text += QStringLiteral(", at least %1 minutes").arg(rule.minimum);
    return text;
}

} // namespace store
