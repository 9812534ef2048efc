/*
 * Keeps running timers as rows of one table. Starting one checks the three codes and the
 * employee's running timers, then appends a row; stopping one reads the row, marks it deleted and
 * works out the minutes from its start. Both do this inside a single immediate transaction, so no
 * other writer can get between the check and the write. Codes are cut and padded to field width
 * before they are looked up or stored.
 */
#include "store/domain/timers.h"

#include "store/engine/names.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QTimeZone>
#include <algorithm>

namespace store {

namespace {

const QString kTimers = QString(tables::kTimers);
const QString kStarted = QStringLiteral("STARTED");

QString code(const QString& c, int width) {
    return c.trimmed().left(width).leftJustified(width);
}

// The start text is read as ISO and its clock digits are then labelled UTC without being shifted.
// Text that does not parse gives an invalid time, from which elapsedMinutes counts 0.
Timer toTimer(const Row& r) {
    QDateTime at = QDateTime::fromString(r.text(kStarted).trimmed(), Qt::ISODate);
    at.setTimeZone(QTimeZone::utc());
    return {r.recno, r.text(QString(fields::kWorker)), r.text(QString(fields::kClient)),
            r.text(QString(fields::kActType)), at};
}

QString stamp(const QDateTime& t) {
    // The Z is literal text in the format, so the conversion to UTC has to come first. Fractions
    // of a second are dropped.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

void requireOnFile(Database& db, QLatin1StringView table, QLatin1StringView tag,
                   const QString& key, const QString& what) {
    if (!Table(db, dataSetTable(QString(table))).seek(QString(tag), {key}))
        throw Error(1, QStringLiteral("No %1 %2 on file").arg(what, key.trimmed()));
}

} // namespace

QList<Timer> runningTimers(const Database& db, const QString& worker) {
    const Table t(const_cast<Database&>(db), dataSetTable(kTimers));
    const QList<Row> rows = worker.trimmed().isEmpty()
                                ? t.rows(kTimers)
                                : t.matching(kTimers, {code(worker, 8)});
    QList<Timer> out;
    for (const Row& r : rows)
        out.append(toTimer(r));
    // Timers started in the same second keep the order the table gave them.
    std::stable_sort(out.begin(), out.end(),
                     [](const Timer& a, const Timer& b) { return a.started < b.started; });
    return out;
}

TimerStart startTimer(Database& db, const QString& worker, const QString& client,
                      const QString& activity, const QDateTime& now, bool another) {
    TimerStart result;
    db.immediate([&] {
        result = {};
        requireOnFile(db, tables::kEmployees, tags::kEmployees, code(worker, 8),
                      QStringLiteral("employee"));
        requireOnFile(db, tables::kClients, tags::kClientsByCode, code(client, 8),
                      QStringLiteral("client"));
        requireOnFile(db, tables::kActivities, tags::kActivities, code(activity, 5),
                      QStringLiteral("activity type"));
        // Filled even when another is set, and read before the append, so it does not hold the new
        // timer.
        result.running = runningTimers(db, worker);
        if (!result.running.isEmpty() && !another)
            return;
        result.recno = Table(db, dataSetTable(kTimers))
                           .append({{QString(fields::kWorker), code(worker, 8)},
                                    {QString(fields::kClient), code(client, 8)},
                                    {QString(fields::kActType), code(activity, 5)},
                                    {kStarted, stamp(now)}});
        result.started = true;
    });
    return result;
}

std::optional<TimerStop> stopTimer(Database& db, qint64 recno, const QDateTime& now) {
    std::optional<TimerStop> stopped;
    db.immediate([&] {
        stopped.reset();
        Table t(db, dataSetTable(kTimers));
        const auto r = t.get(recno);
        if (!r)
            return;
        t.markDeleted(recno);
        // Works on the row fetched before the deletion.
        const Timer timer = toTimer(*r);
        stopped = TimerStop{timer, elapsedMinutes(timer.started, now)};
    });
    return stopped;
}

qint64 elapsedMinutes(const QDateTime& started, const QDateTime& now) {
    const qint64 seconds = started.secsTo(now);
    // Rounds to the nearest minute: 89 seconds give 119 / 60 = 1, 90 give 120 / 60 = 2. A start
    // later than now, as with workstation clocks that differ, counts as 0.
    return seconds <= 0 ? 0 : (seconds + 30) / 60;
}

} // namespace store
