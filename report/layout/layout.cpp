/*
 * Turns a report's JSON layout into a Layout and chooses between the built-in one and an override
 * file on disk. Checking has two stages: parseLayout judges the JSON on its own (known keys,
 * types, ranges), then mismatch compares the names it uses with the fields and values of the Data.
 * Trouble in a layout travels back as text, through Reader and the Parsed result, and the first
 * problem found ends the reading. chooseLayout joins the stages: the built-in layout must pass
 * both or seams::Failure is thrown, while an override that does not pass is reported and the
 * built-in layout is used in its place.
 */
#include "report/layout/layout.h"

#include "seams/interfaces/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace report {

namespace {

// A firm's office edits these files by hand: a misspelt key is reported
// rather than silently ignored, so the change it meant is not lost unnoticed.
class Reader {
public:
    // Meaningful once a method has returned false. Callers stop at the first false, so it holds
    // the first problem met rather than a list of them.
    QString problem;

    // `where` is the subject of the message, such as "column 2", so it has to read well at the
    // start of a sentence.
    bool keys(const QJsonObject& o, const QStringList& allowed, const QString& where) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!allowed.contains(it.key()))
                return fail(QStringLiteral("%1 has an unknown entry \"%2\"").arg(where, it.key()));
        }
        return true;
    }
    // A missing key succeeds and leaves `out` untouched, so whatever the caller put there
    // beforehand is the default. A JSON null counts as present and fails, as it is no string.
    bool text(const QJsonObject& o, const QString& key, QString& out, const QString& where) {
        if (!o.contains(key))
            return true;
        if (!o[key].isString())
            return fail(QStringLiteral("%1 \"%2\" must be a text").arg(where, key));
        out = o[key].toString();
        return true;
    }
    // A lone text becomes a list of one, so "heading": "A" and "heading": ["A"] read the same. An
    // empty array clears the list, while a missing key keeps it.
    bool texts(const QJsonObject& o, const QString& key, QStringList& out) {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o[key];
        if (v.isString()) {
            out = {v.toString()};
            return true;
        }
        if (!v.isArray())
            return fail(QStringLiteral("\"%1\" must be a text or a list of texts").arg(key));
        out.clear();
        for (const QJsonValue& line : v.toArray()) {
            if (!line.isString())
                return fail(QStringLiteral("\"%1\" must be a text or a list of texts").arg(key));
            out << line.toString();
        }
        return true;
    }
    // Both bounds are allowed: with 4 to 36, a 4 passes and 3.5 is refused. `out` is written only
    // after the checks, so a refused number never reaches the layout.
    bool number(const QJsonObject& o, const QString& key, double& out, double low, double high,
                const QString& where) {
        if (!o.contains(key))
            return true;
        // The -1 merely stands in when the entry is no number. The isDouble test is what refuses
        // such an entry, so this also holds for ranges that would include -1.
        const double v = o[key].toDouble(-1);
        if (!o[key].isDouble() || v < low || v > high)
            return fail(QStringLiteral("%1 \"%2\" must be a number from %3 to %4")
                            .arg(where, key, QString::number(low), QString::number(high)));
        out = v;
        return true;
    }
    // Returns false every time, so a caller can record the reason and give up in one return
    // statement.
    bool fail(const QString& why) {
        problem = why;
        return false;
    }
};

// `index` counts from 0 and the messages from 1, so the first column in the file is reported as
// "column 1". The caller passes a fresh Column, whose defaults stand for the entries left out.
bool readColumn(Reader& r, const QJsonValue& v, int index, Column& c) {
    const QString where = QStringLiteral("column %1").arg(index + 1);
    if (!v.isObject())
        return r.fail(where + QStringLiteral(" must be an object"));
    const QJsonObject o = v.toObject();
    if (!r.keys(o,
                {QStringLiteral("field"), QStringLiteral("heading"), QStringLiteral("width"),
                 QStringLiteral("align"), QStringLiteral("format"), QStringLiteral("total")},
                where))
        return false;
    // The lower bound keeps a given width above zero, so a column cannot be written with no width
    // or a negative one.
    if (!r.text(o, QStringLiteral("field"), c.field, where) ||
        !r.text(o, QStringLiteral("heading"), c.heading, where) ||
        !r.number(o, QStringLiteral("width"), c.width, 0.01, 1000, where))
        return false;
    if (c.field.isEmpty())
        return r.fail(where + QStringLiteral(" names no \"field\""));

    // A column without "format" goes through the same lookup as one that says "auto".
    QString format = QStringLiteral("auto");
    if (!r.text(o, QStringLiteral("format"), format, where))
        return false;
    const std::optional<Format> named = formatNamed(format);
    if (!named)
        return r.fail(QStringLiteral("%1 has an unknown format \"%2\"").arg(where, format));
    c.format = *named;
    // The format decides the default alignment, so it must be known before "align" is read. Dates,
    // texts and "auto" start at the left: a "money" column without "align" ends up right, a "date"
    // column left.
    const bool figures =
        c.format == Format::Number || c.format == Format::Money || c.format == Format::Minutes;
    c.align = figures ? Align::Right : Align::Left;

    if (o.contains(QStringLiteral("align"))) {
        static const QMap<QString, Align> aligns{{QStringLiteral("left"), Align::Left},
                                                 {QStringLiteral("right"), Align::Right},
                                                 {QStringLiteral("center"), Align::Center}};
        // An entry that is no text turns into an empty string here, which is not among the names,
        // so it gets the same message as a misspelt alignment.
        const QString a = o[QStringLiteral("align")].toString();
        if (!aligns.contains(a))
            return r.fail(where + QStringLiteral(" \"align\" must be left, right or center"));
        c.align = aligns[a];
        // Tells an alignment written in the layout from one derived from the format. An explicit
        // "left" and the default left give the same `align`, and this flag is the only difference
        // between them.
        c.alignGiven = true;
    }
    if (o.contains(QStringLiteral("total"))) {
        if (!o[QStringLiteral("total")].isBool())
            return r.fail(where + QStringLiteral(" \"total\" must be true or false"));
        c.total = o[QStringLiteral("total")].toBool();
    }
    return true;
}

// Summary lines: texts, or objects with the text and the value it needs.
bool readSummary(Reader& r, const QJsonObject& o, Layout& l) {
    const QString key = QStringLiteral("summary");
    const QString kSummaryShape =
        QStringLiteral("\"summary\" must be a text, or a list of texts and objects");
    // A single text or a missing key fills at most l.summary and leaves the three lists beside it
    // empty; parseLayout brings them to the same length afterwards.
    if (!o.contains(key) || o[key].isString())
        return r.texts(o, key, l.summary);
    if (!o[key].isArray())
        return r.fail(kSummaryShape);
    for (const QJsonValue& v : o[key].toArray()) {
        QString text;
        QString when;
        QString column;
        QString label;
        if (v.isObject()) {
            const QJsonObject line = v.toObject();
            const QString where = QStringLiteral("summary line %1").arg(l.summary.size() + 1);
            if (!r.keys(line,
                        {QStringLiteral("text"), QStringLiteral("when"), QStringLiteral("column"),
                         QStringLiteral("label")},
                        where) ||
                !r.text(line, QStringLiteral("text"), text, where) ||
                !r.text(line, QStringLiteral("when"), when, where) ||
                !r.text(line, QStringLiteral("column"), column, where) ||
                !r.text(line, QStringLiteral("label"), label, where))
                return false;
            // A label is accepted only along with a column. The reverse is allowed: a column may
            // stand without a label.
            if (!label.isEmpty() && column.isEmpty())
                return r.fail(where + QStringLiteral(" has a \"label\" but no \"column\""));
        } else if (v.isString()) {
            text = v.toString();
        } else {
            return r.fail(kSummaryShape);
        }
        // The four lists run in parallel, with entry i of each describing summary line i. Every
        // line must append to all of them, with an empty text where it says nothing, or later
        // lines would pair up with the wrong condition, column or label.
        l.summary << text;
        l.summaryWhen << when;
        l.summaryColumn << column;
        l.summaryLabel << label;
    }
    return true;
}

// Reads the entries first and checks afterwards which of them the chart's type requires. A week
// chart may therefore carry a "category" and a bar chart a "date" without being refused.
bool readChart(Reader& r, const QJsonValue& v, Chart& c) {
    const QString where = QStringLiteral("the chart");
    if (!v.isObject())
        return r.fail(QStringLiteral("\"chart\" must be an object"));
    const QJsonObject o = v.toObject();
    QString type;
    // Reader::number works on doubles, so the default passes through this local and comes back
    // unchanged when "most" is left out.
    double most = c.most;
    if (!r.keys(o,
                {QStringLiteral("type"), QStringLiteral("title"), QStringLiteral("value"),
                 QStringLiteral("category"), QStringLiteral("most"), QStringLiteral("date"),
                 QStringLiteral("from"), QStringLiteral("limit"), QStringLiteral("order")},
                where) ||
        !r.text(o, QStringLiteral("type"), type, where) ||
        !r.text(o, QStringLiteral("title"), c.title, where) ||
        !r.text(o, QStringLiteral("value"), c.value, where) ||
        !r.text(o, QStringLiteral("category"), c.category, where) ||
        !r.number(o, QStringLiteral("most"), most, 1, 100, where) ||
        !r.text(o, QStringLiteral("date"), c.date, where) ||
        !r.text(o, QStringLiteral("from"), c.from, where) ||
        !r.text(o, QStringLiteral("limit"), c.limit, where))
        return false;
    // The fraction is dropped: 7.9 becomes 7. The range was checked before, so the result lies
    // between 1 and 100.
    c.most = static_cast<int>(most);
    if (o.contains(QStringLiteral("order"))) {
        const QJsonValue order = o.value(QStringLiteral("order"));
        if (!order.isArray())
            return r.fail(QStringLiteral("the chart's \"order\" must be a list of texts"));
        for (const QJsonValue& name : order.toArray()) {
            if (!name.isString())
                return r.fail(QStringLiteral("the chart's \"order\" must be a list of texts"));
            c.order << name.toString();
        }
    }
    if (c.value.isEmpty())
        return r.fail(QStringLiteral("the chart names no \"value\""));
    if (type == QLatin1String("bars")) {
        c.type = Chart::Type::Bars;
        if (c.category.isEmpty())
            return r.fail(QStringLiteral("the bar chart names no \"category\""));
    } else if (type == QLatin1String("week")) {
        c.type = Chart::Type::Week;
        if (c.date.isEmpty() || c.from.isEmpty())
            return r.fail(QStringLiteral("the week chart needs \"date\" and \"from\""));
    } else {
        // A chart without "type" ends here too, since the text is then still empty; no type is
        // assumed.
        return r.fail(QStringLiteral("the chart \"type\" must be bars or week"));
    }
    return true;
}

// Why the chart cannot be drawn from these rows; empty when it can.
QString chartMismatch(const Chart& c, const Data& data) {
    // Names left empty are passed over, because which ones are needed depends on the type and
    // readChart has settled that. One that is given must exist, even if the chart's type does not
    // require it.
    for (const QString& field : {c.value, c.category, c.date}) {
        if (!field.isEmpty() && !data.fields.contains(field))
            return QStringLiteral("this report has no field \"%1\"").arg(field);
    }
    // These two name single values of the report, not fields of its rows, so they are looked up in
    // `values`.
    for (const QString& value : {c.from, c.limit}) {
        if (!value.isEmpty() && !data.values.contains(value))
            return QStringLiteral("this report has no value {%1}").arg(value);
    }
    return {};
}

int lineOf(const QByteArray& text, int offset) {
    return 1 + static_cast<int>(text.left(offset).count('\n'));
}

// Every {name} in the layout's texts, with whether it stands in a group line.
QList<std::pair<QString, bool>> placeholders(const Layout& l) {
    // A name cannot hold braces itself, so in "{a{b}" only "b" is found. Any ":format" part is
    // still attached and is split off in mismatch.
    static const QRegularExpression re(QStringLiteral("\\{([^{}]*)\\}"));
    QList<std::pair<QString, bool>> out;
    auto scan = [&](const QString& s, bool group) {
        for (auto it = re.globalMatch(s); it.hasNext();)
            out.append({it.next().captured(1), group});
    };
    // A layout text that may hold placeholders has to be scanned here, or a misspelt name in it
    // gets past mismatch unreported.
    scan(l.title, false);
    for (const QString& s : l.heading)
        scan(s, false);
    for (const QString& s : l.summary)
        scan(s, false);
    for (const QString& s : l.summaryLabel)
        scan(s, false);
    scan(l.footer, false);
    scan(l.totals, false);
    // The flag is true only for the group's own header and footer, which lets mismatch accept row
    // fields there and nowhere else.
    if (l.group) {
        scan(l.group->header, true);
        scan(l.group->footer, true);
    }
    return out;
}

// Throws when the built-in file is absent, but hands back a parse problem in the result, so the
// caller decides what to do about it. The leading ":/" makes it a path into Qt's compiled-in
// resources, not onto the disk.
Parsed shipped(const QString& name) {
    QFile file(QStringLiteral(":/reports/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw seams::Failure(0, QStringLiteral("No report layout %1").arg(name));
    return parseLayout(file.readAll());
}

} // namespace

// The match is exact, including case, and an empty name finds nothing. Both a column's "format"
// and the part after the colon in a placeholder come through here, so a new format added to the
// list is accepted in both places.
std::optional<Format> formatNamed(QStringView name) {
    static const QList<std::pair<QStringView, Format>> names{
        {u"auto", Format::Auto},   {u"text", Format::Text},       {u"number", Format::Number},
        {u"money", Format::Money}, {u"minutes", Format::Minutes}, {u"date", Format::Date}};
    for (const auto& [text, format] : names) {
        if (name == text)
            return format;
    }
    return std::nullopt;
}

// Yields either a layout with an empty problem or no layout and the reason, never a half-read
// layout. It does not look at the report's data, so a result from here still has to go through
// mismatch.
Parsed parseLayout(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return {
            std::nullopt,
            QStringLiteral("line %1: %2").arg(lineOf(json, error.offset)).arg(error.errorString())};
    if (!doc.isObject())
        return {std::nullopt, QStringLiteral("it holds no layout object")};

    const QJsonObject o = doc.object();
    Reader r;
    Layout l;
    const QString top = QStringLiteral("the layout");
    QString orientation = QStringLiteral("portrait");
    // The && chain stops at the first failing read, so r.problem describes that one. A new
    // top-level entry needs its key in this list as well as a read, otherwise it is refused as
    // unknown.
    const bool ok =
        r.keys(o,
               {QStringLiteral("title"), QStringLiteral("heading"), QStringLiteral("columns"),
                QStringLiteral("group"), QStringLiteral("totals"), QStringLiteral("summary"),
                QStringLiteral("footer"), QStringLiteral("orientation"), QStringLiteral("margin"),
                QStringLiteral("fontSize"), QStringLiteral("font"), QStringLiteral("chart"),
                QStringLiteral("thousands"), QStringLiteral("rowsWhen")},
               top) &&
        r.text(o, QStringLiteral("title"), l.title, top) &&
        r.texts(o, QStringLiteral("heading"), l.heading) &&
        r.text(o, QStringLiteral("totals"), l.totals, top) && readSummary(r, o, l) &&
        r.text(o, QStringLiteral("footer"), l.footer, top) &&
        r.text(o, QStringLiteral("orientation"), orientation, top) &&
        r.number(o, QStringLiteral("margin"), l.marginMm, 0, 50, top) &&
        r.number(o, QStringLiteral("fontSize"), l.fontSize, 4, 36, top) &&
        r.text(o, QStringLiteral("font"), l.font, top) &&
        r.text(o, QStringLiteral("rowsWhen"), l.rowsWhen, top);
    if (!ok)
        return {std::nullopt, r.problem};
    if (o.contains(QStringLiteral("thousands"))) {
        if (!o[QStringLiteral("thousands")].isBool())
            return {std::nullopt, QStringLiteral("\"thousands\" must be true or false")};
        l.thousands = o[QStringLiteral("thousands")].toBool();
    }
    // Pads the lists that run beside l.summary with empty texts when the summary was a single
    // text. For one read from an array the sizes already agree and nothing changes. Code that goes
    // through them by index relies on equal lengths.
    l.summaryWhen.resize(l.summary.size());
    l.summaryColumn.resize(l.summary.size());
    l.summaryLabel.resize(l.summary.size());
    if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
        return {std::nullopt, QStringLiteral("\"orientation\" must be portrait or landscape")};
    l.landscape = orientation == QLatin1String("landscape");

    // toArray gives an empty array for a missing entry or one that is no array, so these cases
    // share the message for an empty list.
    const QJsonArray columns = o[QStringLiteral("columns")].toArray();
    if (columns.isEmpty())
        return {std::nullopt, QStringLiteral("it has no \"columns\"")};
    for (int i = 0; i < columns.size(); ++i) {
        Column c;
        if (!readColumn(r, columns[i], i, c))
            return {std::nullopt, r.problem};
        l.columns << c;
    }
    // Has to wait until the columns are read, as it compares with their fields. Lines that name no
    // column are skipped.
    for (qsizetype i = 0; i < l.summaryColumn.size(); ++i) {
        const QString& field = l.summaryColumn[i];
        if (!field.isEmpty() && std::none_of(l.columns.cbegin(), l.columns.cend(),
                                             [&](const Column& c) { return c.field == field; }))
            return {std::nullopt, QStringLiteral("summary line %1: \"column\" %2 is none of the "
                                                 "layout's columns")
                                      .arg(i + 1)
                                      .arg(field)};
    }

    if (o.contains(QStringLiteral("group"))) {
        const QString where = QStringLiteral("the group");
        if (!o[QStringLiteral("group")].isObject())
            return {std::nullopt, QStringLiteral("\"group\" must be an object")};
        const QJsonObject g = o[QStringLiteral("group")].toObject();
        // Filled in separately and assigned to the layout at the end, so l.group is set only for a
        // complete group that names its field.
        Group group;
        if (!r.keys(g,
                    {QStringLiteral("field"), QStringLiteral("header"), QStringLiteral("footer"),
                     QStringLiteral("details")},
                    where) ||
            !r.text(g, QStringLiteral("field"), group.field, where) ||
            !r.text(g, QStringLiteral("header"), group.header, where) ||
            !r.text(g, QStringLiteral("footer"), group.footer, where))
            return {std::nullopt, r.problem};
        if (group.field.isEmpty())
            return {std::nullopt, QStringLiteral("the group names no \"field\"")};
        if (g.contains(QStringLiteral("details"))) {
            if (!g[QStringLiteral("details")].isBool())
                return {std::nullopt,
                        QStringLiteral("the group \"details\" must be true or false")};
            group.details = g[QStringLiteral("details")].toBool();
        }
        l.group = group;
    }
    if (o.contains(QStringLiteral("chart"))) {
        Chart chart;
        if (!readChart(r, o[QStringLiteral("chart")], chart))
            return {std::nullopt, r.problem};
        l.chart = chart;
    }
    return {l, {}};
}

// Gives the first thing in the layout that the data cannot supply, or an empty text when it fits.
// Callers treat an empty result as success, so every failure must return some text.
QString mismatch(const Layout& layout, const Data& data) {
    if (!layout.rowsWhen.isEmpty() && !data.fields.contains(layout.rowsWhen))
        return QStringLiteral("this report has no field \"%1\"").arg(layout.rowsWhen);
    for (const Column& c : layout.columns) {
        if (!data.fields.contains(c.field))
            return QStringLiteral("this report has no field \"%1\"").arg(c.field);
    }
    if (layout.group && !data.fields.contains(layout.group->field))
        return QStringLiteral("this report has no field \"%1\"").arg(layout.group->field);
    if (layout.chart) {
        if (const QString why = chartMismatch(*layout.chart, data); !why.isEmpty())
            return why;
    }

    // These names are accepted without looking in the data's values, so a layout may use them in
    // any report.
    static const QSet<QString> always{
        QStringLiteral("page"),  QStringLiteral("pages"),          QStringLiteral("count"),
        QStringLiteral("title"), QStringLiteral("project.number"), QStringLiteral("project.title")};
    for (const auto& [token, inGroup] : placeholders(layout)) {
        // {name:format} shows a value in a format of its own, as columns do.
        const qsizetype colon = token.indexOf(u':');
        // The first colon separates name and format: "{hours:minutes}" has its colon at 5, giving
        // the name "hours" and the format "minutes". With "{hours:}" the format is empty, which
        // formatNamed does not know, so it is refused.
        const QString name = colon < 0 ? token : token.left(colon);
        if (colon >= 0 && !formatNamed(QStringView(token).mid(colon + 1)))
            return QStringLiteral("{%1} names an unknown format").arg(token);
        // A row field counts only inside a group line. The same name in the title, footer or
        // summary must be among the report's values.
        if (always.contains(name) || data.values.contains(name) ||
            (inGroup && data.fields.contains(name)))
            continue;
        return QStringLiteral("this report has no value {%1}").arg(name);
    }
    // A condition is a bare name without braces, so the placeholder scan does not see it and it
    // needs its own check. Empty means the line has no condition.
    for (const QString& when : layout.summaryWhen) {
        if (!when.isEmpty() && !data.values.contains(when))
            return QStringLiteral("this report has no value \"%1\"").arg(when);
    }
    return {};
}

// No separator is added after `whereami`, so it must already end with one: "/srv/" and "jobs" give
// "/srv/reports/jobs.json".
QString overridePath(const QString& whereami, const QString& name) {
    return whereami + QStringLiteral("reports/") + name + QStringLiteral(".json");
}

// The second part of the result is empty when the override was used or there is none, and
// otherwise says why the override was passed over.
Chosen chooseLayout(const QString& name, const QString& whereami, const Data& data) {
    // Checked on every call, even if an override exists, because it is the fallback below. A
    // built-in layout that does not fit therefore throws even where the override would have been
    // fine.
    const Parsed own = shipped(name);
    if (!own.layout || !mismatch(*own.layout, data).isEmpty())
        throw seams::Failure(
            0, QStringLiteral("The report layout %1 does not fit its rows: %2")
                   .arg(name, own.layout ? mismatch(*own.layout, data) : own.problem));

    const QString path = overridePath(whereami, name);
    const QFileInfo info(path);
    // A link that leads nowhere is an override that cannot be read, not a missing one.
    if (!info.exists() && !info.isSymLink())
        return {*own.layout, {}};

    QString problem;
    QFile file(path);
    // A dangling link is neither a file nor a folder, so it gets the plain "it cannot be read".
    if (!info.isFile()) {
        problem = info.isDir() ? QStringLiteral("it is a folder, not a file")
                               : QStringLiteral("it cannot be read");
    } else if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    } else {
        // The override passes through the same parser and the same check against the data as the
        // built-in layout.
        const Parsed theirs = parseLayout(file.readAll());
        if (!theirs.layout)
            problem = theirs.problem;
        else if (problem = mismatch(*theirs.layout, data); problem.isEmpty())
            return {*theirs.layout, {}};
    }
    return {*own.layout, problem};
}

} // namespace report
