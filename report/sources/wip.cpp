/*
 * Turns time entries into rows of one shape and adds the heading values of each layout. The
 * entries come either from the database, ordered and filtered in wip, or from a snapshot that must
 * already lie in the request's tempdir, as for clientWip and timesheet. Both ways end in
 * overEntries, which adds the client names, the project and the date order, so the producers
 * differ only in the entries and values they hand it.
 */
#include "report/sources/wip.h"

#include "calendar/dates/dates.h"
#include "store/domain/comments.h"
#include "store/domain/params.h"

#include <algorithm>

namespace report::sources {

QString firstCommentLine(const QString& stored) {
    // Decoding comes first, because the line break is looked for in the plain text and not in the
    // stored form.
    const QString text = store::uncodeText(stored);
    // A plain scan: a report builds one of these per entry.
    const auto end =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    // "Call client" CR LF "Send draft" gives "Call client". Text without a break is returned
    // whole, and text that starts with one gives an empty string.
    return end == text.cend() ? text : text.left(end - text.cbegin());
}

Data wipRows(const QList<store::TimeEntry>& entries, const QHash<QString, QString>& clientNames) {
    Data data;
    data.fields = {
        QStringLiteral("CODE"),    QStringLiteral("REFDATE"),    QStringLiteral("WEEK"),
        QStringLiteral("CLIENT"),  QStringLiteral("CLIENTNAME"), QStringLiteral("WORKER"),
        QStringLiteral("ACTTYPE"), QStringLiteral("COMMENT"),    QStringLiteral("REFTIME"),
        QStringLiteral("CHGRATE"), QStringLiteral("CHGTOTAL")};
    data.rows.reserve(entries.size());
    // Cells go in by position, so their order must match the fields above. The client code is
    // looked up untrimmed, and an unknown one gives an empty name. WEEK for an entry of Wednesday
    // the 12th is Monday the 10th.
    for (const store::TimeEntry& e : entries)
        data.rows.append({e.code, e.date, calendar::prevMonday(e.date), e.client,
                          clientNames.value(e.client).trimmed(), e.worker, e.activity,
                          firstCommentLine(e.comments), e.minutes, e.rate, e.charge});
    return data;
}

QString activitySelection(const QString& activity) {
    // Blanks alone count as no filter, and blanks around a code are dropped from the text.
    return activity.trimmed().isEmpty()
               ? QStringLiteral("All activities")
               : QStringLiteral("Activity %1 only").arg(activity.trimmed());
}

namespace {

Data overEntries(const store::Database& db, const Request& r,
                 const QList<store::TimeEntry>& entries, QMap<QString, Value> values) {
    Data data = wipRows(entries, store::clientNames(db));
    data.values = std::move(values);
    data.dateOrder = r.dateOrder;
    data.project = projectRow(db, r);
    return data;
}

// The same activity filters the entries and words the selection, so the heading can't disagree
// with the rows.
Data wip(const store::Database& db, const Request& r, store::WipOrder order) {
    return overEntries(db, r, store::wipEntries(db, order, r.activity),
                       {{QStringLiteral("acttype"), r.acttype},
                        {QStringLiteral("selection"), activitySelection(r.activity)}});
}

} // namespace

Data allWip(const store::Database& db, const Request& r) {
    return wip(db, r, store::WipOrder::Code);
}

Data summWip(const store::Database& db, const Request& r) {
    return wip(db, r, store::WipOrder::Client);
}

Data clientWip(const store::Database& db, const Request& r) {
    QMap<QString, Value> values{{QStringLiteral("acttype"), r.acttype},
                                {QStringLiteral("chgtotal"), r.chgtotal}};
    QString selection;
    // The hours total is passed on in the client view only, the one case where wipView works it
    // out.
    if (r.of == WipOf::Client) {
        values.insert(QStringLiteral("client"), r.client);
        values.insert(QStringLiteral("hrstotal"), r.hrstotal);
        selection = QStringLiteral("Client %1  %2")
                        .arg(r.client.trimmed(), store::getDescByCode(db, r.client).trimmed());
    } else {
        values.insert(QStringLiteral("worker"), r.worker);
        selection = QStringLiteral("Employee %1").arg(r.worker.trimmed());
    }
    // Added only when there is a filter, so an unfiltered heading ends with the client or
    // employee: "Employee JB", but "Employee JB, Activity LEGAL only".
    if (!r.activity.trimmed().isEmpty())
        selection += QStringLiteral(", ") + activitySelection(r.activity);
    values.insert(QStringLiteral("selection"), selection);
    // The filter touches the rows alone; chgtotal and hrstotal are printed as the request holds
    // them.
    return overEntries(db, r, store::snapshotEntries(r.tempdir, r.activity), std::move(values));
}

Data timesheet(const store::Database& db, const Request& r) {
    // No activity is passed, so the week list is printed whole even if the request names one.
    return overEntries(db, r, store::snapshotEntries(r.tempdir),
                       {{QStringLiteral("worker"), r.worker},
                        {QStringLiteral("begweek"), r.begweek},
                        {QStringLiteral("endweek"), r.endweek},
                        {QStringLiteral("hrstotal"), r.hrstotal},
                        {QStringLiteral("workername"), r.workerName},
                        {QStringLiteral("weeklimit"), store::weeklyLimit(db).minutes}});
}

} // namespace report::sources
