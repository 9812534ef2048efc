#include "store/domain/rates.h"

#include "calendar/dates/dates.h"
#include "store/engine/dialect.h"
#include "store/engine/names.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

namespace store {

using dialect::quote;

namespace {

const QString kRates = QString(tables::kRates);
const QString kFrom = QStringLiteral("FROMDATE");
const QString kUntil = QStringLiteral("UNTILDATE");
const QString kRate = QStringLiteral("RATE");
const QString kClient = QString(fields::kClient);
const QString kActivity = QString(fields::kActType);
const QString kWorker = QString(fields::kWorker);

const TableDef& ratesDef() {
    return dataSetTable(kRates);
}

QString whole(const QString& code, int width) {
    return code.trimmed().left(width).leftJustified(width);
}
QString clientKey(const QString& c) {
    return whole(c, 8);
}
QString activityKey(const QString& a) {
    return whole(a, 5);
}
QString workerKey(const QString& w) {
    return whole(w, 8);
}

shell::Money money(const QVariant& stored) {
    return shell::Money::fromStorage(stored.toDouble());
}

Rate toRate(const Row& r) {
    return {r.recno,
            r.text(kClient),
            r.text(kActivity),
            r.text(kWorker),
            r.values.value(kFrom).toDate(),
            r.values.value(kUntil).toDate(),
            shell::Money::fromCents(r.values.value(kRate).toLongLong())};
}

// Both halves of the look-up are ranges of the tag: the client's rows with
// the entry's activity or none and its employee or none, and the activity's
// own. The level is worked out from which codes a row holds, most specific
// first, the latest start first within one.
QString lookupSql() {
    static const QString sql = [] {
        const QString c = quote(kClient), a = quote(kActivity), w = quote(kWorker);
        const QString level =
            QStringLiteral("(CASE WHEN %1 = ? THEN 2 WHEN %2 = ? THEN (CASE WHEN %3 = ? THEN 1 "
                           "ELSE 3 END) WHEN %3 = ? THEN 4 ELSE 5 END)")
                .arg(c, a, w);
        return QStringLiteral(
                   "SELECT %1, %2, rowid AS \"_RECNO\", %3, %4, %5, %6 AS %7 FROM %8 WHERE %9 = 0 AND "
                   "((%3 = ? AND %4 IN (?, ?) AND %5 IN (?, ?)) OR (%3 = ? AND %4 = ? AND %5 = ?)) "
                   "AND %2 <> '' AND %2 <= ? AND (%10 = '' OR %10 > ?) "
                   "ORDER BY %7 DESC, %2 DESC LIMIT 1")
            .arg(quote(kRate), quote(kFrom), c, a, w, level, quote(QStringLiteral("LVL")),
                 quote(kRates), quote(kDeletedColumn), quote(kUntil));
    }();
    return sql;
}

QString employeeRateSql() {
    static const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0 AND %4 = ? LIMIT 1")
                                   .arg(quote(QString(fields::kChgRate)),
                                        quote(QString(tables::kEmployees)),
                                        quote(kDeletedColumn), quote(QString(fields::kCode)));
    return sql;
}

bool onFile(const Database& db, QLatin1StringView table, const QString& code) {
    static const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 0 AND %3 = ? LIMIT 1");
    return db.selectOne(sql.arg(quote(QString(table)), quote(kDeletedColumn),
                                quote(QString(fields::kCode))),
                        {code})
        .has_value();
}

Values valuesOf(const Rate& r) {
    return {{kClient, clientKey(r.client)},
            {kActivity, activityKey(r.activity)},
            {kWorker, workerKey(r.worker)},
            {kFrom, r.from},
            {kUntil, r.until},
            {kRate, qint64(r.rate.cents())}};
}

} // namespace

std::optional<RateLevel> levelOf(const QString& client, const QString& activity,
                                 const QString& worker) {
    const bool c = !client.trimmed().isEmpty();
    const bool a = !activity.trimmed().isEmpty();
    const bool w = !worker.trimmed().isEmpty();
    if (!c)
        return a && !w ? std::optional(RateLevel::Activity) : std::nullopt;
    if (a && w)
        return RateLevel::All;
    if (a)
        return RateLevel::ClientActivity;
    if (w)
        return RateLevel::EmployeeOnClient;
    return RateLevel::Client;
}

std::optional<RateInForce> agreedRate(const Database& db, const QString& client,
                                      const QString& worker, const QString& activity, QDate date) {
    if (!date.isValid())
        return std::nullopt;
    const QString b8(8, QLatin1Char(' ')), b5(5, QLatin1Char(' '));
    const QString c = clientKey(client), a = activityKey(activity), w = workerKey(worker);
    const QString d = date.toString(Qt::ISODate);
    const auto r =
        db.selectOne(lookupSql(), {b8, b5, b8, b8, c, a, b5, w, b8, b8, a, b8, d, d});
    if (!r)
        return std::nullopt;
    RateInForce found;
    found.rate = money(r->values.value(kRate));
    found.level = RateLevel(r->values.value(QStringLiteral("LVL")).toInt());
    found.recno = r->recno;
    found.client = r->values.value(kClient).toString().trimmed();
    found.activity = r->values.value(kActivity).toString().trimmed();
    found.worker = r->values.value(kWorker).toString().trimmed();
    found.from = QDate::fromString(r->values.value(kFrom).toString(), Qt::ISODate);
    return found;
}

RateInForce rateFor(const Database& db, const QString& client, const QString& worker,
                    const QString& activity, QDate date) {
    if (auto agreed = agreedRate(db, client, worker, activity, date))
        return *agreed;
    RateInForce own;
    if (const auto r = db.selectOne(employeeRateSql(), {workerKey(worker)}))
        own.rate = money(r->values.value(QString(fields::kChgRate)));
    own.worker = worker.trimmed();
    return own;
}

QString rateSourceText(const RateInForce& found, shell::DateOrder order) {
    const QString amount = found.rate.toString() + QStringLiteral(" an hour: ");
    if (found.level == RateLevel::Employee)
        return amount + QStringLiteral("the employee's rate");
    QString where;
    if (!found.client.isEmpty())
        where = QStringLiteral("agreed with ") + found.client;
    if (!found.worker.isEmpty())
        where += QStringLiteral(" for ") + found.worker;
    if (!found.activity.isEmpty())
        where += (where.isEmpty() ? QStringLiteral("for ") : QStringLiteral(" on ")) + found.activity;
    return amount + where + QStringLiteral(" from ") + calendar::formatDate(found.from, order);
}

QList<Rate> listRates(const Database& db, const RateFilter& filter) {
    const auto keep = [](const QString& wanted, const QString& held) {
        return wanted.trimmed().isEmpty() || wanted.trimmed() == held.trimmed();
    };
    QList<Rate> out;
    for (const Row& r : Table(const_cast<Database&>(db), ratesDef()).rows(kRates)) {
        Rate rate = toRate(r);
        if (keep(filter.client, rate.client) && keep(filter.activity, rate.activity) &&
            keep(filter.worker, rate.worker))
            out.append(std::move(rate));
    }
    return out;
}

std::optional<Rate> rateAt(const Database& db, qint64 recno) {
    const auto r = Table(const_cast<Database&>(db), ratesDef()).get(recno);
    return r ? std::optional(toRate(*r)) : std::nullopt;
}

QString checkRate(const Database& db, const Rate& rate) {
    if (!levelOf(rate.client, rate.activity, rate.worker))
        return rate.client.trimmed().isEmpty() && !rate.worker.trimmed().isEmpty()
                   ? QStringLiteral("A rate for an employee needs a client: the employee's own "
                                    "rate is kept with the employee")
                   : QStringLiteral("A rate needs a client or an activity type");
    if (!rate.client.trimmed().isEmpty() &&
        !onFile(db, tables::kClients, clientKey(rate.client)))
        return QStringLiteral("No client %1 on file").arg(rate.client.trimmed());
    if (!rate.activity.trimmed().isEmpty() &&
        !onFile(db, tables::kActivities, activityKey(rate.activity)))
        return QStringLiteral("No activity type %1 on file").arg(rate.activity.trimmed());
    if (!rate.worker.trimmed().isEmpty() &&
        !onFile(db, tables::kEmployees, workerKey(rate.worker)))
        return QStringLiteral("No employee %1 on file").arg(rate.worker.trimmed());
    if (!rate.from.isValid())
        return QStringLiteral("A rate needs the date it applies from");
    if (rate.until.isValid() && rate.until <= rate.from)
        return QStringLiteral("A rate must end after the date it applies from");
    if (rate.rate.cents() < 0)
        return QStringLiteral("A rate cannot be negative");
    if (!fitsField(*ratesDef().field(kRate), rate.rate.cents()))
        return QStringLiteral("A rate is at most %1").arg(largestText(*ratesDef().field(kRate)));
    return {};
}

qint64 setRate(Database& db, const Rate& rate) {
    qint64 recno = 0;
    db.immediate([&] {
        if (const QString why = checkRate(db, rate); !why.isEmpty())
            throw Error(1, why);
        Table t(db, ratesDef());
        const auto same = t.seek(kRates, {clientKey(rate.client), activityKey(rate.activity),
                                          workerKey(rate.worker), rate.from});
        if (same) {
            t.replace(same->recno, valuesOf(rate));
            recno = same->recno;
        } else {
            recno = t.append(valuesOf(rate));
        }
    });
    return recno;
}

bool endRate(Database& db, qint64 recno, QDate until) {
    bool done = false;
    db.immediate([&] {
        Table t(db, ratesDef());
        const auto r = t.get(recno);
        if (!r)
            return;
        Rate ended = toRate(*r);
        ended.until = until;
        if (!until.isValid() || until <= ended.from)
            throw Error(1, QStringLiteral("A rate must end after the date it applies from"));
        t.replace(recno, {{kUntil, until}});
        done = true;
    });
    return done;
}

RateDelete deleteRate(Database& db, qint64 recno) {
    RateDelete outcome = RateDelete::Done;
    db.immediate([&] {
        Table t(db, ratesDef());
        const auto r = t.get(recno);
        if (!r) {
            outcome = RateDelete::Gone;
            return;
        }
        const Rate rate = toRate(*r);
        for (QLatin1StringView table : {tables::kWip, tables::kInvoiceLines}) {
            QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 0 AND %3 >= ?")
                              .arg(quote(QString(table)), quote(kDeletedColumn),
                                   quote(QString(fields::kRefDate)));
            QVariantList binds{rate.from.toString(Qt::ISODate)};
            if (rate.until.isValid()) {
                sql += QStringLiteral(" AND %1 < ?").arg(quote(QString(fields::kRefDate)));
                binds << rate.until.toString(Qt::ISODate);
            }
            const auto narrow = [&](const QString& column, const QString& key, int width) {
                if (key.trimmed().isEmpty())
                    return;
                sql += QStringLiteral(" AND %1 = ?").arg(quote(column));
                binds << key.left(width);
            };
            narrow(kClient, rate.client, 8);
            // Invoice lines hold the activity in three characters.
            narrow(kActivity, rate.activity, table == tables::kWip ? 5 : 3);
            narrow(kWorker, rate.worker, 8);
            if (db.selectOne(sql + QStringLiteral(" LIMIT 1"), binds)) {
                outcome = RateDelete::Used;
                return;
            }
        }
        t.markDeleted(recno);
    });
    return outcome;
}

} // namespace store
