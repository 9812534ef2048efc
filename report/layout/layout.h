#pragma once
// Report layouts: small JSON documents that say what a report prints, read
// from the program's resources or from the firm's own file of the same name
// in the "reports" folder beside the program.
//
// {
//   "title": "Data Sets",                       shown under the project title
//   "heading": ["Employee: {worker}"],          lines under the title
//   "columns": [{"field": "DESC", "heading": "Description", "width": 2,
//                "align": "left", "format": "text", "total": false}],
//   "group": {"field": "CLIENT", "header": "Client {CLIENT}",
//             "footer": "Total for {CLIENT}"},  rows are grouped where it changes
//   "totals": "Total",                          label of the grand-total line
//   "summary": ["{count} entries",               lines after the rows; a line
//               {"text": "Off by {diff}", "when": "diff"},  given as an object
//                                               prints only when the value named
//                                               by "when" is neither empty nor zero
//               {"label": "Total due", "text": "{gross}", "column": "CHARGE"}]
//                                               a line given a "column" prints
//                                               its text in that column (named
//                                               by its field), as a total is,
//                                               and its label to the left of it
//   "footer": "Page {page} of {pages}",
//   "chart": {"type": "bars", "title": "By client", "category": "CLIENT",
//             "value": "CHGTOTAL", "most": 12,      drawn after the totals,
//             "order": ["Not yet due", ...]},       those categories first, in that order
//   "orientation": "portrait", "margin": 15, "fontSize": 9, "font": "DejaVu Sans",
//   "thousands": true,                          amounts with thousands separators
//   "rowsWhen": "CHGTOTAL"                      only rows whose value of that field
//                                               is neither empty nor zero print
// }
//
// Widths are shares of the page width, so one layout fits A4 and Letter.
// Formats: "text", "number", "money", "minutes" (hours:minutes), "date";
// absent, the value's own kind decides. Amounts and numbers align right.
// {name} inserts a value in force, a field of the group's first row (group
// lines), or one of page, pages, count, title, project.number, project.title.
// A value holding line breaks (an address) prints as that many lines in the
// title block and the summary.
// A group with "details": false prints its footer line alone, one per group.
//
// Charts are painted with the page, so they print and go into the PDF file
// like the rest. "bars": one bar per value of `category`, its length the sum
// of `value` (money or minutes) over the rows, largest first; beyond `most`
// bars the rest are summed into one bar "Others". "week": the hours of each
// day of the week that starts on the date in force `from`, by the date field
// `date`, with the running total and the weekly limit, a value in force in
// minutes named by `limit` (0: none set).

#include "report/layout/data.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace report {

enum class Format { Auto, Text, Number, Money, Minutes, Date };
enum class Align { Left, Right, Center };

// The format a layout names ("text", "number", "money", "minutes", "date",
// "auto"); nullopt for any other name.
std::optional<Format> formatNamed(QStringView name);

struct Column {
    QString field;
    QString heading;
    double width = 1;
    Align align = Align::Left;
    bool alignGiven = false; // else figures align right, whatever their format says
    Format format = Format::Auto;
    bool total = false;
};

struct Group {
    QString field;
    QString header;
    QString footer;
    bool details = true; // false: only the footer line of each group
};

struct Chart {
    enum class Type { Bars, Week };
    Type type = Type::Bars;
    QString title;
    QString value;    // the field summed, money or minutes
    QString category; // bars: the field whose values name the bars
    int most = 12;    // bars: the most drawn, the rest summed as "Others"
    QStringList order; // bars: the categories in this order (age bands), else by size
    QString date;     // week: the date field of each row
    QString from;     // week: the value in force holding the Monday
    QString limit;    // week: the value in force holding the limit in minutes
};

struct Layout {
    QString title;
    QStringList heading;
    QList<Column> columns;
    std::optional<Group> group;
    QString totals; // empty: no grand-total line
    QStringList summary;
    QStringList summaryWhen; // per summary line: the value it needs; empty: none
    // Per summary line: the field of the column its text is printed in, its
    // label right-aligned before that column; empty: a line across the page.
    QStringList summaryColumn;
    QStringList summaryLabel;
    QString footer = QStringLiteral("Page {page} of {pages}");
    bool landscape = false;
    double marginMm = 15;
    double fontSize = 9;
    QString font;
    std::optional<Chart> chart;
    bool thousands = false;
    QString rowsWhen; // empty: every row
};

// A layout, or why the text is none.
struct Parsed {
    std::optional<Layout> layout;
    QString problem;
};

Parsed parseLayout(const QByteArray& json);

// Why the layout cannot print these rows (a field or value it names that the
// report does not have); empty when it can.
QString mismatch(const Layout& layout, const Data& data);

// The firm's override of a layout: whereami + "reports/" + name + ".json".
QString overridePath(const QString& whereami, const QString& name);

// The layout `name` for these rows: the override when there is one and it is
// sound, otherwise the one shipped with the program. `problem` tells why an
// override that is there was passed over (empty: none was, or none is there).
struct Chosen {
    Layout layout;
    QString problem;
};
Chosen chooseLayout(const QString& name, const QString& whereami, const Data& data);

} // namespace report
