/*
 * Turns stored time entries into the rows of the work-in-progress layouts and runs a layout over
 * them. runWipReport() is the whole path: wipReportData() builds the rows, then the caller's
 * values, the date order and the project are added before the data goes to the report. The text
 * helpers keep no state.
 */
#include "timerec/reports.h"

#include "calendar/dates.h"
#include "report/run.h"
#include "store/comments.h"
#include "store/project.h"

#include <algorithm>

namespace timerec {

QString firstCommentLine(const QString& stored) {
    // Decoding comes first, as the line break is looked for in the decoded text: "Call\r\nNotes"
    // gives "Call", and text that opens with a break gives an empty string.
    const QString text = store::uncodeText(stored);
    // A plain scan: a report builds one of these per entry.
    const auto end =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    return end == text.cend() ? text : text.left(end - text.cbegin());
}

report::Data wipReportData(const QList<store::TimeEntry>& entries,
                           const QHash<QString, QString>& clientNames) {
    report::Data data;
    data.fields = {
        QStringLiteral("CODE"),    QStringLiteral("REFDATE"),    QStringLiteral("WEEK"),
        QStringLiteral("CLIENT"),  QStringLiteral("CLIENTNAME"), QStringLiteral("WORKER"),
        QStringLiteral("ACTTYPE"), QStringLiteral("COMMENT"),    QStringLiteral("REFTIME"),
        QStringLiteral("CHGRATE"), QStringLiteral("CHGTOTAL")};
    data.rows.reserve(entries.size());
    // The values stand in the order of data.fields, so a field added or moved there needs the same
    // change here. A client code without a name gives an empty CLIENTNAME.
    for (const store::TimeEntry& e : entries)
        data.rows.append({e.code, e.date, calendar::prevMonday(e.date), e.client,
                          clientNames.value(e.client).trimmed(), e.worker, e.activity,
                          firstCommentLine(e.comments), e.minutes, e.rate, e.charge});
    return data;
}

void runWipReport(shell::Context& ctx, const store::Database& db, const QString& layout,
                  const QList<store::TimeEntry>& entries, QMap<QString, report::Value> values) {
    report::Data data = wipReportData(entries, store::clientNames(db));
    data.values = std::move(values);
    data.dateOrder = ctx.g.dateOrder;
    // With no project found, data.project keeps its defaults and the report still runs.
    if (const auto p = store::findProject(db, ctx.g.project))
        data.project = {p->number, p->title, p->logo};
    report::run(ctx, layout, std::move(data));
}

QString activitySelection(const QString& activity) {
    return activity.trimmed().isEmpty()
               ? QStringLiteral("All activities")
               : QStringLiteral("Activity %1 only").arg(activity.trimmed());
}

} // namespace timerec
