/*
 * Finds the hourly charge that applies to an entry and maintains the agreed-rate rows behind that
 * answer. A look-up pads its codes to the stored widths, collects candidate rows with one
 * statement, ranks them in memory by level and start date, and falls back on the rate held with
 * the employee. Setting, ending and deleting a rate each do their checks inside the same immediate
 * transaction as the write, so both see the same data. A period includes its start date and
 * excludes its end date throughout. No rate is cached between calls; only SQL texts are kept.
 */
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

// Brings a code to the form the columns are compared in: "ACME" at width 8 becomes "ACME" and four
// blanks, and a longer code is cut. An empty code becomes all blanks, which is how a row says it
// is not tied to that code.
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

// For the employee's charge rate, which is read as a decimal number; POPRATE's own rate is a whole
// number of cents and does not go through here.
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

// Two ranges of the tag: the client's own rows (a client has a handful), of
// which those of the entry's activity or none and its employee or none
// count, and the activity's rows without a client. The level follows from
// the codes a row holds; the few rows are ranked here, since sorting a
// compound select would make SQLite build a temporary table at every look-up.
QString lookupSql() {
    // Built on the first call and reused. The column order (rate, start, record, client, activity,
    // employee) is what agreedRate reads by position. A blank end date means open, and dates
    // compare as ISO text, whose order is date order.
    static const QString sql = [] {
        const QString c = quote(kClient), a = quote(kActivity), w = quote(kWorker);
        const QString select =
            QStringLiteral("SELECT %1, %2, rowid AS %3, %4, %5, %6 FROM %7 WHERE %8 = 0 AND %2 <> '' "
                           "AND %2 <= ? AND (%9 = '' OR %9 > ?) AND ")
                .arg(quote(kRate), quote(kFrom), quote(QStringLiteral("_RECNO")), c, a, w,
                     quote(kRates), quote(kDeletedColumn), quote(kUntil));
        // The first half takes seven values and the second five, in the order agreedRate binds
        // them. With a blank client both halves can return the same row, which is harmless because
        // the ranking ignores a tie.
        return select +
               QStringLiteral("%1 = ? AND (%2 = ? OR %2 = ?) AND (%3 = ? OR %3 = ?)").arg(c, a, w) +
               QStringLiteral(" UNION ALL ") + select +
               QStringLiteral("%1 = ? AND %2 = ? AND %3 = ?").arg(c, a, w);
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

// The code must already be filled to its column's width, since it is compared whole.
bool onFile(const Database& db, QLatin1StringView table, const QString& code) {
    static const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 0 AND %3 = ? LIMIT 1");
    return db.selectOne(sql.arg(quote(QString(table)), quote(kDeletedColumn),
                                quote(QString(fields::kCode))),
                        {code})
        .has_value();
}

// The record number is left out because it is the row's address, not a field. Codes go through the
// same key functions as the look-ups, so a saved row is found again however its codes were typed.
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
    // Without a client only an activity type alone makes a level; adding an employee to it, or
    // giving nothing, makes none.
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
    // Without a valid date no period can be tested, so no agreed rate applies and rateFor goes on
    // to the employee's.
    if (!date.isValid())
        return std::nullopt;
    const QString b8(8, QLatin1Char(' ')), b5(5, QLatin1Char(' '));
    const QString c = clientKey(client), a = activityKey(activity), w = workerKey(worker);
    const QString d = date.toString(Qt::ISODate);
    // Must follow the question marks of lookupSql: date twice, client, activity or blank, employee
    // or blank; then date twice, blank client, activity, blank employee.
    const QVariantList binds{d, d, c, a, b5, w, b8, d, d, b8, a, b8};
    // Read raw: a row of values by name costs more than the look-up itself.
    std::optional<RateInForce> best;
    QString bestFrom;
    db.selectEach(lookupSql(), binds, [&](const RawRow& row) {
        const auto text = [&](int column) {
            int size = 0;
            const char* p = row.data(column, &size);
            return QString::fromUtf8(p, size).trimmed();
        };
        const QString held[] = {text(3), text(4), text(5)}; // client, activity, employee
        // A combination that makes no level ranks lowest, so a row of any real level wins over it.
        const RateLevel level = levelOf(held[0], held[1], held[2]).value_or(RateLevel::Employee);
        const QString from = text(1);
        // Level decides first and start date only within a level, so the order of RateLevel's
        // values is the order of precedence. A client and activity rate from 2026-01-01 beats a
        // client rate from 2027-01-01; of two client rates from 2026-01-01 and 2026-07-01 the July
        // one wins.
        if (best && std::pair(int(best->level), bestFrom) >= std::pair(int(level), from))
            return;
        best = RateInForce{shell::Money::fromCents(centsOf(row, 0)), level, row.integer(2),
                           held[0], held[1], held[2], QDate::fromString(from, Qt::ISODate)};
        bestFrom = from;
    });
    return best;
}

// Counts ended and future rates too, so true does not promise that one is in force on a given
// date.
bool anyAgreedRate(const Database& db) {
    static const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 0 LIMIT 1")
                                   .arg(quote(kRates), quote(kDeletedColumn));
    return db.selectOne(sql).has_value();
}

RateInForce rateFor(const Database& db, const QString& client, const QString& worker,
                    const QString& activity, QDate date) {
    if (auto agreed = agreedRate(db, client, worker, activity, date))
        return *agreed;
    // Starts at level Employee with record 0 and a zero rate, which is what remains when the
    // employee is not found.
    RateInForce own;
    if (const auto r = db.selectOne(employeeRateSql(), {workerKey(worker)}))
        own.rate = money(r->values.value(QString(fields::kChgRate)));
    own.worker = worker.trimmed();
    return own;
}

// The parts join in the order client, employee, activity: "agreed with ACME for W1 on AUDIT from
// ...". An activity rate has no client before it and reads "for AUDIT from ...".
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
    // Table takes a Database it may change, hence the cast; only reading is done here. Rows come
    // in the order of the POPRATE tag and the filter keeps that order.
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

// Reports the first problem found, with the combination of codes tested before any look-up on
// file. It reads the database, so its answer holds only as long as the data does; setRate
// therefore calls it again inside its transaction.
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
    // The end date is the first day without the rate, so an end equal to the start would leave no
    // day at all. A null end passes as open.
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
        // Thrown before anything is written, so a refused rate changes no row.
        if (const QString why = checkRate(db, rate); !why.isEmpty())
            throw Error(1, why);
        Table t(db, ratesDef());
        // Only the same start date counts as the same rate. Periods of the same codes may overlap,
        // and agreedRate then takes the later start.
        const auto same = t.seek(kRates, {clientKey(rate.client), activityKey(rate.activity),
                                          workerKey(rate.worker), rate.from});
        if (same) {
            // Replaces every field, the end date included, so a caller changing only the amount
            // must pass the existing end as well.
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
        // Compared with the start just read in this transaction, not with one the caller saw
        // earlier.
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
        // Looks at unbilled entries and then at invoice lines; the first match settles it and the
        // row stays.
        for (QLatin1StringView table : {tables::kWip, tables::kInvoiceLines}) {
            // Dates are tested against the rate's period, start included and end excluded; an open
            // rate reaches to every later date.
            QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 0 AND %3 >= ?")
                              .arg(quote(QString(table)), quote(kDeletedColumn),
                                   quote(QString(fields::kRefDate)));
            QVariantList binds{rate.from.toString(Qt::ISODate)};
            if (rate.until.isValid()) {
                sql += QStringLiteral(" AND %1 < ?").arg(quote(QString(fields::kRefDate)));
                binds << rate.until.toString(Qt::ISODate);
            }
            // Adds a condition and its value together, so the two stay in step. A blank code adds
            // none: a rate for a client alone is held by any entry of that client in the period,
            // even one priced by a more specific rate.
            const auto narrow = [&](const QString& column, const QString& key, int width) {
                if (key.trimmed().isEmpty())
                    return;
                sql += QStringLiteral(" AND %1 = ?").arg(quote(column));
                binds << key.left(width);
            };
            // The codes come from the stored row, already blank-filled, so cutting to the width
            // gives a whole key. On invoice lines "AUDIT" is looked for as "AUD", so activity
            // types sharing their first three characters count alike there.
            narrow(kClient, rate.client, 8);
            // Invoice lines hold the activity in three characters.
            narrow(kActivity, rate.activity, table == tables::kWip ? 5 : 3);
            narrow(kWorker, rate.worker, 8);
            if (db.selectOne(sql + QStringLiteral(" LIMIT 1"), binds)) {
                outcome = RateDelete::Used;
                return;
            }
        }
        // Reached only when neither table held a match. The row is marked, not removed, and the
        // look-ups here skip marked rows.
        t.markDeleted(recno);
    });
    return outcome;
}

} // namespace store
