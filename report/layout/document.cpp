/*
 * Turns a layout and its data into pages of items placed in points, then paints those pages on a
 * Qt paint device or gives back their texts. The constructor checks and filters the rows and
 * paginates for A4; paginate starts afresh for another page layout. Title block, rows, totals,
 * chart and summary are laid out in that order, each moving the same Flow cursor down and asking
 * for room first. Texts that name the page count are filled again at the end, when the count is
 * known. Items keep pointers into layout_ and data_, so neither may change while the pages are in
 * use.
 */
#include "report/layout/document.h"

#include "calendar/dates/dates.h"
#include "seams/interfaces/failure.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace report {

namespace {

// Decides both which rows stay (rowsWhen) and which summary lines print (present). A text of
// blanks counts as empty, but the text "0" does not; a negative number or amount counts as there.
bool isEmptyOrZero(const Value& v) {
    if (const auto* s = std::get_if<QString>(&v))
        return s->trimmed().isEmpty();
    if (const auto* n = std::get_if<qint64>(&v))
        return *n == 0;
    if (const auto* m = std::get_if<shell::Money>(&v))
        return m->cents() == 0;
    // The date is the one alternative left after the three tests above, so the get cannot meet
    // another type.
    return !std::get<QDate>(v).isValid();
}

constexpr double kPad = 2;    // points between a cell's text and its edges
constexpr double kLogoH = 48; // points, the most a logo may stand
constexpr double kLogoW = 144;
constexpr qsizetype kMostElided = 100'000; // texts kept elided, a few megabytes

Qt::Alignment qtAlign(Align a) {
    switch (a) {
    case Align::Right:
        return Qt::AlignRight;
    case Align::Center:
        return Qt::AlignHCenter;
    case Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

// One line of text as drawText lays it out in a box of that width: its glyphs
// placed from the line's top left, the line's height and its text's width.
struct Line {
    QList<QGlyphRun> runs;
    double height = 0;
    double width = 0;
};

// A text as printed: without the explicit direction controls (embeddings,
// overrides, isolates), which could make one name read as another
// ("Acme\u202Efdp.exe" as "Acmeexe.pdf"); letters keep their own direction.
QString withoutDirectionControls(const QString& text) {
    // U+202A to U+202E are the embeddings and overrides, U+2066 to U+2069 the isolates. Other
    // characters, joiners and plain marks among them, pass through.
    auto control = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    };
    // Nearly free for a text without controls: the shared string is handed back and nothing is
    // copied.
    if (std::none_of(text.cbegin(), text.cend(), control))
        return text;
    QString out = text;
    out.removeIf(control);
    return out;
}

Line laidOut(const QString& text, const QFont& font, QPaintDevice* device, double width,
             Align align) {
    // Given the device, the layout measures at that device's resolution, so the width and the
    // glyph positions are in its units and not in points.
    QTextLayout layout(withoutDirectionControls(text), font, device);
    QTextOption option(qtAlign(align));
    // Without wrapping one QTextLine holds the whole text. A text too wide then shows as a natural
    // width above the box's, which is what paint tests before it cuts.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return {layout.glyphRuns(), line.height(), line.naturalTextWidth()};
}

// The glyphs of a page's texts gathered by font and drawn in one call each:
// a PDF writer's cost goes mostly with its calls (each its own state, text
// object and font selection), not with the glyphs.
class GlyphBatch {
public:
    // Glyph positions in a run are relative to its own line. Adding `at` makes them positions on
    // the page, so that runs from different texts can share one list and be drawn from the origin.
    void add(const QList<QGlyphRun>& runs, QPointF at) {
        for (const QGlyphRun& run : runs) {
            const QRawFont font = run.rawFont();
            // A plain search will do: a page uses few fonts, though one text can bring in more
            // when a glyph comes from a fallback font.
            auto to = std::find_if(fonts_.begin(), fonts_.end(),
                                   [&](const Pending& p) { return p.font == font; });
            if (to == fonts_.end())
                to = fonts_.insert(fonts_.end(), {font, {}, {}});
            to->glyphs += run.glyphIndexes();
            for (const QPointF& p : run.positions())
                to->positions.append(p + at);
        }
    }
    void draw(QPainter& painter) {
        for (Pending& p : fonts_) {
            // A font stays in the list after its glyphs are drawn, so that later texts find it
            // again; with nothing new added it is passed over.
            if (p.glyphs.isEmpty())
                continue;
            QGlyphRun run;
            run.setRawFont(p.font);
            run.setGlyphIndexes(p.glyphs);
            run.setPositions(p.positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
            p.glyphs.clear();
            p.positions.clear();
        }
    }

private:
    struct Pending {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Pending> fonts_;
};

// A text that names the page or the page count cannot be final while pages are still being added.
// Those who place it keep its source in the item, and finishPages fills it again.
bool mentionsPages(const QString& text) {
    return text.contains(QLatin1String("{page}")) || text.contains(QLatin1String("{pages}"));
}

// A filled line that holds line breaks (an address) is that many lines; a
// trailing break adds none.
QStringList printedLines(const QString& filled) {
    // The pair comes first in the pattern, so that "\r\n" is one break and not two with an empty
    // line between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList out = filled.split(breaks);
    // "A\nB\n" splits into "A", "B" and "", and the last goes: two lines. Blank lines in the
    // middle stay, and an empty text is still one empty line, so the result is never an empty
    // list.
    while (out.size() > 1 && out.back().trimmed().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

// Running sums, one slot for each layout column in the same order. A column's kind stays None
// until a number or amount is added, and totalsLine leaves such a column blank instead of printing
// a zero.
struct Document::Totals {
    enum class Kind : quint8 { None, Whole, Money };
    explicit Totals(qsizetype columns)
        : kind(columns, Kind::None), whole(columns, 0), money(columns) {}
    QList<Kind> kind;
    QList<qint64> whole;
    QList<shell::Money> money;
    qint64 rows = 0;
};

Document::Document(QString name, Layout layout, Data data)
    : name_(std::move(name)), layout_(std::move(layout)), data_(std::move(data)) {
    // Rows that do not match their field names are the calling screen's fault.
    const QString unfit = mismatch(layout_, data_);
    // Thrown before anything is laid out, since the code below looks fields up by name and uses
    // the positions found as they are.
    if (!unfit.isEmpty())
        throw seams::Failure(0, QStringLiteral("Report %1: %2").arg(name_, unfit));
    // Cells, groups, totals and charts index into a row by field position without looking at its
    // size, so each row has to have one value for each field.
    for (const Row& row : data_.rows) {
        if (row.size() != data_.fields.size())
            throw seams::Failure(0, QStringLiteral("Report %1: a row of %2 values for %3 fields")
                                        .arg(name_)
                                        .arg(row.size())
                                        .arg(data_.fields.size()));
    }
    // Has to come before paginate, which takes pointers to the rows. Counts, totals and charts
    // then see just the rows that stay.
    if (!layout_.rowsWhen.isEmpty()) {
        const qsizetype f = data_.fields.indexOf(layout_.rowsWhen);
        data_.rows.removeIf([f](const Row& row) { return isEmptyOrZero(row[f]); });
    }
    // fieldOf_ takes a column's index to its value's index in a row. It is filled in column order,
    // so back() is the column in hand.
    for (Column& c : layout_.columns) {
        fieldOf_ << static_cast<int>(data_.fields.indexOf(c.field));
        // A column whose format is left to its values: amounts and numbers right.
        if (!c.alignGiven && c.format == Format::Auto && !data_.rows.isEmpty()) {
            // The first row left after the filter speaks for the whole column. With no rows the
            // alignment stays as the layout has it.
            const Value& v = data_.rows.constFirst()[fieldOf_.back()];
            if (std::holds_alternative<shell::Money>(v) || std::holds_alternative<qint64>(v))
                c.align = Align::Right;
        }
    }
    // Bytes that Qt cannot read give a null image, and startPage then leaves the logo and its
    // space out.
    if (!data_.project.logo.isEmpty())
        logo_ = QImage::fromData(data_.project.logo);
    paginate(pageLayout(QPageSize(QPageSize::A4)));
}

QPageLayout Document::pageLayout(const QPageSize& paper) const {
    const double m = layout_.marginMm;
    return QPageLayout(paper, layout_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

// The one place where a value becomes text, for cells, tokens, group keys and chart labels alike.
// The format matters for whole numbers alone: Minutes prints them as a time, and the others print
// plain digits. An invalid date prints as nothing.
QString Document::show(const Value& v, Format format) const {
    if (const auto* s = std::get_if<QString>(&v))
        return s->trimmed();
    if (const auto* n = std::get_if<qint64>(&v))
        return format == Format::Minutes ? calendar::min2time(*n).trimmed() : QString::number(*n);
    if (const auto* m = std::get_if<shell::Money>(&v))
        return moneyText(*m);
    const QDate d = std::get<QDate>(v);
    if (!d.isValid())
        return {};
    const bool monthFirst = data_.dateOrder == shell::DateOrder::MonthFirst;
    // The digits below are placed for a year of exactly four figures; other years take the slower
    // way.
    if (d.year() < 1000 || d.year() > 9999)
        return d.toString(monthFirst ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
    // Digits put in place: every row prints dates, and a format string is
    // read afresh each time it is used.
    const int first = monthFirst ? d.month() : d.day();
    const int second = monthFirst ? d.day() : d.month();
    const int year = d.year();
    // 7 March 2024 with the day first: 7 / 10 and 7 % 10 give "07", the month gives "03", and the
    // year gives 2, 20 % 10 = 0, 202 % 10 = 2 and 4, so "07/03/2024".
    const std::array<char16_t, 10> digits{char16_t(u'0' + first / 10),
                                          char16_t(u'0' + first % 10),
                                          u'/',
                                          char16_t(u'0' + second / 10),
                                          char16_t(u'0' + second % 10),
                                          u'/',
                                          char16_t(u'0' + year / 1000),
                                          char16_t(u'0' + year / 100 % 10),
                                          char16_t(u'0' + year / 10 % 10),
                                          char16_t(u'0' + year % 10)};
    // QChar is one UTF-16 unit, as char16_t is, and this constructor copies the characters, so the
    // local array may go.
    return QString(reinterpret_cast<const QChar*>(digits.data()), digits.size());
}

// The condition on a summary line. No name means the line always prints; a name that is not among
// the values in force hides it, as an empty or zero value does.
bool Document::present(const QString& name) const {
    if (name.isEmpty())
        return true;
    const auto v = data_.values.constFind(name);
    if (v == data_.values.cend())
        return false;
    return !isEmptyOrZero(*v);
}

// Replaces the tokens of a layout text in one pass, so braces that come in with a value are not
// read as tokens. Fixed names win over the group row's fields, and those over the values in force;
// an unknown token stays as written. A page or pages below 1 means not known yet: "Page {page} of
// {pages}" with page 2 and pages -1 normally gives "Page 2 of {pages}".
QString Document::fill(const QString& text, const Row* groupRow, int page, int pages,
                       qint64 count) const {
    static const QRegularExpression re(QStringLiteral("\\{([^{}]*)\\}"));
    if (!text.contains(u'{'))
        return text;
    QString out;
    qsizetype from = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString token = m.captured(1);
        const qsizetype colon = token.indexOf(u':');
        const QString key = colon < 0 ? token : token.left(colon);
        // "{key:format}" picks a format. A format name that is not known falls back to Auto, and
        // the token is still replaced.
        const Format format =
            colon < 0 ? Format::Auto
                      : formatNamed(QStringView(token).mid(colon + 1)).value_or(Format::Auto);
        if (key == u"page" && page > 0)
            out += QString::number(page);
        else if (key == u"pages" && pages > 0)
            out += QString::number(pages);
        else if (key == u"count")
            out += QString::number(count);
        else if (key == u"title")
            out += layout_.title;
        else if (key == u"project.number")
            out += data_.project.number.trimmed();
        else if (key == u"project.title")
            out += data_.project.title.trimmed();
        else if (const qsizetype f = data_.fields.indexOf(key); groupRow && f >= 0)
            out += show((*groupRow)[f], format);
        else if (auto v = data_.values.constFind(key); v != data_.values.cend())
            out += show(*v, format);
        else
            out += m.captured(0);
    }
    out += QStringView(text).mid(from);
    return out;
}

// Places one line of texts, one for each column, on the last page. It neither asks for room nor
// moves the cursor, so callers do both.
void Document::cells(const QStringList& texts, double y, Font font) {
    const double lh = layout_.fontSize * 1.5;
    Page& page = pages_.back();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        // A left-aligned text (a total's label) takes the empty cells after
        // it too, so that "Total for ACME01" is printed whole.
        double w = columnW_[i];
        // With columns 60, 40 and 50 points wide and the texts "Total", "" and "12.00", the
        // label's box is 60 + 40 less 2 points of padding on either side: 96 points.
        if (layout_.columns[i].align == Align::Left)
            for (qsizetype j = i + 1; j < texts.size() && texts[j].isEmpty(); ++j)
                w += columnW_[j];
        page.append({Kind::Text, font, layout_.columns[i].align,
                     QRectF(columnX_[i] + kPad, y, w - 2 * kPad, lh), texts[i]});
    }
}

QString Document::moneyText(shell::Money m) const {
    return layout_.thousands ? m.grouped() : m.toString();
}

// Body cells are formatted here each time a page is painted or read, not stored as text in the
// items, which keeps a long report's pages small.
QString Document::cellText(const Row& row, qsizetype column) const {
    return show(row[fieldOf_[column]], layout_.columns[column].format);
}

// The label goes into the first column that carries no total, and later columns of that sort stay
// blank. The result has one text for each column, as cells needs.
QStringList Document::totalsLine(const Totals& t, const QString& label) const {
    QStringList out;
    bool labelled = label.isEmpty();
    for (qsizetype i = 0; i < layout_.columns.size(); ++i) {
        const Column& c = layout_.columns[i];
        if (!c.total) {
            out << (labelled ? QString() : label);
            labelled = true;
        } else if (t.kind[i] == Totals::Kind::Money) {
            out << moneyText(t.money[i]);
        } else if (t.kind[i] == Totals::Kind::Whole) {
            // The column's own format is used, so a column of minutes has its total printed as a
            // time too.
            out << show(Value(t.whole[i]), c.format);
        } else {
            out << QString();
        }
    }
    return out;
}

// Adds a page and its title block, ending with the column headings and the rule under them. The
// rule has to stay the last item, because newPage reads from it where the body starts.
// headingItems_ and tabled_ get one entry each here, which keeps them in step with pages_.
void Document::startPage(double width) {
    pages_.append(Page());
    Page& page = pages_.back();
    const double f = layout_.fontSize;
    double x = 0;
    double logoH = 0;
    if (!logo_.isNull()) {
        // The picture is fitted into 144 by 48 points with its shape kept: 600 by 100 pixels
        // becomes 144 by 24, and a square becomes 48 by 48. A small picture is enlarged in the
        // same way.
        QSizeF size = QSizeF(logo_.size()).scaled(kLogoW, kLogoH, Qt::KeepAspectRatio);
        page.append({Kind::Logo, Font::Body, Align::Left, QRectF(QPointF(0, 0), size), {}});
        x = size.width() + 8;
        logoH = size.height();
    }
    double y = 0;
    // layoutText tells the layout's own texts, whose tokens are filled, from the project's title,
    // where braces are plain characters.
    auto line = [&](const QString& text, Font font, double height, bool layoutText) {
        const qint64 rows = data_.rows.size();
        // Kept as one item with its source, since finishPages rewrites the text of an item but
        // cannot add lines or move what is below.
        if (layoutText && mentionsPages(text)) {
            page.append({Kind::Text, font, Align::Left, QRectF(x, y, width - x, height),
                         fill(text, nullptr, -1, -1, rows), &text, nullptr, rows});
            y += height;
            return;
        }
        for (const QString& l :
             printedLines(layoutText ? fill(text, nullptr, -1, -1, rows) : text)) {
            // A blank line gets no item but still takes its height, so the lines after it keep
            // their place.
            if (!l.isEmpty())
                page.append({Kind::Text, font, Align::Left, QRectF(x, y, width - x, height), l});
            y += height;
        }
    };
    line(data_.project.title.trimmed(), Font::Title, f * 1.6 * 1.4, false);
    line(layout_.title, Font::Subtitle, f * 1.2 * 1.5, true);
    for (const QString& h : layout_.heading)
        line(h, Font::Body, f * 1.5, true);
    // The table starts below the text or the logo, whichever reaches lower, and one font size
    // further down.
    y = std::max(y, logoH) + f;

    QStringList headings;
    for (const Column& c : layout_.columns)
        headings << c.heading;
    const qsizetype from = page.size();
    cells(headings, y, Font::Bold);
    y += f * 1.5;
    page.append({Kind::Rule, Font::Body, Align::Left, QRectF(0, y, width, 0), {}});
    // The range covers the headings and their rule, so that finishPages can take both off a page
    // that turned out to hold no table line.
    headingItems_.append({from, page.size()});
    tabled_.append(false);
}

// Where the next line goes while the pages are laid out.
struct Document::Flow {
    double width = 0;  // of the paint rectangle
    double lh = 0;     // a line's height
    double bottom = 0; // where the body stops, room kept for the page footer
    double y = 0;
    bool bodyOnPage = false;
};

// Lays the whole report out for this page size. The old pages go first, along with the two lists
// that run beside them.
void Document::paginate(const QPageLayout& pl) {
    pageLayout_ = pl;
    pages_.clear();
    headingItems_.clear();
    tabled_.clear();
    const QRectF area = pl.paintRect(QPageLayout::Point);
    Flow f;
    f.width = area.width();
    f.lh = layout_.fontSize * 1.5;
    // With a font size of 10 a line is 15 points and the body stops 22.5 points above the bottom.
    // The footer takes the last 15, which leaves a gap of 7.5.
    f.bottom = area.height() - f.lh * 1.5;
    // Before the first page, because the column headings in its title block are placed by these
    // positions.
    placeColumns(f.width);

    newPage(f);
    // Summed up by layOutRows, then read by the totals line and the summary, so the rows have to
    // come first.
    Totals grand(layout_.columns.size());
    layOutRows(f, grand, tailHeight(f));
    if (!layout_.totals.isEmpty())
        layOutTotals(f, grand);
    if (layout_.chart)
        layOutChart(f);
    layOutSummary(f, grand);
    finishPages(area, f.lh);
}

// Each column's share of the width.
void Document::placeColumns(double width) {
    // A column's width in the layout is a share, not a measure: shares of 1, 1 and 2 over 500
    // points give 125, 125 and 250.
    double shares = 0;
    for (const Column& c : layout_.columns)
        shares += c.width;
    columnX_.clear();
    columnW_.clear();
    double x = 0;
    for (const Column& c : layout_.columns) {
        columnX_ << x;
        columnW_ << width * c.width / shares;
        x += columnW_.back();
    }
}

// The last item is the rule startPage has just drawn; the body starts 3 points under it.
void Document::newPage(Flow& f) {
    startPage(f.width);
    f.y = pages_.back().back().rect.bottom() + 3;
    f.bodyOnPage = false;
}

// Breaks the page unless `height` still fits; a page always takes one line.
void Document::room(Flow& f, double height) {
    // A page with no body yet takes the block even when it is too tall. A new page would be no
    // roomier, and a page of headings alone would be left behind. The cursor stays where it is:
    // the caller moves it after placing the block.
    if (f.bodyOnPage && f.y + height > f.bottom)
        newPage(f);
    f.bodyOnPage = true;
}

// The page number is that of the last page, so room has to be called before this and not after. A
// text that names pages also keeps its source, group row and count, all of which finishPages needs
// to fill it again.
void Document::wideLine(Flow& f, const QString& text, Font font, const Row* groupRow,
                        qint64 count) {
    if (!text.isEmpty())
        pages_.back().append({Kind::Text, font, Align::Left,
                              QRectF(kPad, f.y, f.width - 2 * kPad, f.lh),
                              fill(text, groupRow, static_cast<int>(pages_.size()), -1, count),
                              mentionsPages(text) ? &text : nullptr, groupRow, count});
    f.y += f.lh;
}

// A summary line under a column, as a total is: its text in the column,
// its label right-aligned in the width before it.
void Document::columnLine(Flow& f, const QString& field, const QString& label, const QString& text,
                          qint64 count) {
    // The field has to be that of one of the layout's columns, because the position found is used
    // as it is for the place, width and alignment.
    const auto at = std::find_if(layout_.columns.cbegin(), layout_.columns.cend(),
                                 [&](const Column& c) { return c.field == field; });
    const auto c = static_cast<qsizetype>(at - layout_.columns.cbegin());
    const int page = static_cast<int>(pages_.size());
    // The line has a single line's height, so breaks in a filled value become spaces.
    const QString shown = printedLines(fill(text, nullptr, page, -1, count)).join(u' ');
    const QString before = printedLines(fill(label, nullptr, page, -1, count)).join(u' ');
    // The label stands in the space left of the column. The first column starts at 0 and has none,
    // so its label is not printed.
    if (!before.isEmpty() && columnX_[c] > 2 * kPad)
        pages_.back().append({Kind::Text, Font::Body, Align::Right,
                              QRectF(kPad, f.y, columnX_[c] - 2 * kPad, f.lh), before});
    if (!shown.isEmpty())
        pages_.back().append({Kind::Text, Font::Body, at->align,
                              QRectF(columnX_[c] + kPad, f.y, columnW_[c] - 2 * kPad, f.lh),
                              shown});
    f.y += f.lh;
}

// A line already filled: printed as it is.
void Document::filledLine(Flow& f, const QString& text) {
    // Not sent through wideLine, which would fill it a second time and read braces inside a value
    // as tokens.
    if (!text.isEmpty())
        pages_.back().append({Kind::Text, Font::Body, Align::Left,
                              QRectF(kPad, f.y, f.width - 2 * kPad, f.lh), text});
    f.y += f.lh;
}

void Document::addTo(Totals& t, const Row& row) const {
    // Counted for each row, whether or not a column is totalled: this is the {count} of group
    // footers, totals and summary.
    ++t.rows;
    for (qsizetype i = 0; i < layout_.columns.size(); ++i) {
        if (!layout_.columns[i].total)
            continue;
        const Value& v = row[fieldOf_[i]];
        if (const auto* m = std::get_if<shell::Money>(&v)) {
            t.money[i] += *m;
            t.kind[i] = Totals::Kind::Money;
        } else if (const auto* n = std::get_if<qint64>(&v)) {
            t.whole[i] += *n;
            t.kind[i] = Totals::Kind::Whole;
        }
    }
}

// The body rows, in groups with their header and footer when the layout
// groups them; only the groups' footers when it hides the details.
void Document::layOutRows(Flow& f, Totals& grand, double tail) {
    const double lh = f.lh;
    // The last row (or group footer) goes with the totals and summary after
    // it, so that no page holds those alone; unless they fill a page anyway.
    const double body = f.bottom - f.y;
    // With lines of 15 points and a tail of 40, the last row asks for 55 points, and moves to the
    // next page with the tail if they are not there. A tail that no page could hold with a row
    // asks for nothing extra.
    const double keep = tail > 0 && lh + tail < body ? tail : 0;
    const Row* last = data_.rows.isEmpty() ? nullptr : &data_.rows.constLast();
    const qsizetype columns = layout_.columns.size();
    Totals sub(columns);
    const int groupField =
        layout_.group ? static_cast<int>(data_.fields.indexOf(layout_.group->field)) : -1;
    // The group's first row: its fields fill the header and the footer. Null until the first group
    // opens.
    const Row* groupRow = nullptr;
    QString groupKey;
    auto closeGroup = [&](bool atEnd) {
        // Room first, then the label, since a new page changes the page number that the footer may
        // print.
        room(f, lh + (atEnd ? keep : 0));
        const QString label =
            fill(layout_.group->footer, groupRow, static_cast<int>(pages_.size()), -1, sub.rows);
        cells(totalsLine(sub, label), f.y, Font::Bold);
        tabled_.back() = true;
        f.y += layout_.group->details ? lh * 1.5 : lh;
    };

    // The const view keeps the loop from detaching a shared list. That would move the rows to a
    // new copy, and `last` would no longer match by address.
    for (const Row& row : std::as_const(data_.rows)) {
        if (groupField >= 0) {
            // A group is a run of neighbouring rows whose shown text is the same, so the rows must
            // come ordered by the group field: a key that returns later opens a second group.
            // Texts are compared trimmed, so "A " and "A" are one group.
            const QString key = show(row[groupField], Format::Auto);
            if (!groupRow || key != groupKey) {
                if (groupRow)
                    closeGroup(false);
                groupRow = &row;
                groupKey = key;
                sub = Totals(columns);
                if (layout_.group->details) {
                    room(f, 2 * lh); // a group header keeps its first row with it
                    wideLine(f, layout_.group->header, Font::Bold, groupRow, 0);
                }
            }
        }
        // With the details hidden a row is only summed, and its group prints one line in
        // closeGroup.
        if (layout_.group && !layout_.group->details) {
            addTo(grand, row);
            addTo(sub, row);
            continue;
        }
        // In a grouped report the last footer, not the last row, stays with the totals, so
        // closeGroup asks for that room instead.
        room(f, lh + (&row == last && !layout_.group ? keep : 0));
        pages_.back().append(
            {Kind::Cells, Font::Body, Align::Left, QRectF(0, f.y, f.width, lh), {}, nullptr, &row});
        tabled_.back() = true;
        f.y += lh;
        addTo(grand, row);
        addTo(sub, row);
    }
    // The loop closes a group when the next one opens, which leaves the last to be closed here.
    // With no rows there is no group and no footer.
    if (groupRow)
        closeGroup(true);
}

// The height of what follows the rows when there is no chart between: the
// totals and the summary's lines.
double Document::tailHeight(const Flow& f) const {
    if (layout_.chart)
        return 0;
    // These heights have to follow layOutTotals and layOutSummary step by step. With lines of 15
    // points, a totals line and two single summary lines come to 18 + 7.5 + 30 = 55.5.
    double h = layout_.totals.isEmpty() ? 0 : f.lh + 3;
    if (!layout_.summary.isEmpty())
        h += f.lh / 2;
    const qint64 rows = data_.rows.size();
    for (qsizetype i = 0; i < layout_.summary.size(); ++i) {
        if (!present(layout_.summaryWhen.value(i)))
            continue;
        const QString& s = layout_.summary[i];
        // Lines that name pages and lines set under a column are printed as one line whatever they
        // hold; the rest count by their line breaks.
        const bool oneLine = mentionsPages(s) || !layout_.summaryColumn.value(i).isEmpty();
        h += f.lh * (oneLine ? 1 : printedLines(fill(s, nullptr, -1, -1, rows)).size());
    }
    return h;
}

// The rule and the line under it are asked for together, so that a page break cannot part them.
// Marking the page as tabled keeps the column headings above the totals.
void Document::layOutTotals(Flow& f, const Totals& grand) {
    room(f, f.lh + 3);
    pages_.back().append({Kind::Rule, Font::Body, Align::Left, QRectF(0, f.y + 1, f.width, 0), {}});
    f.y += 3;
    cells(totalsLine(grand, fill(layout_.totals, nullptr, -1, -1, grand.rows)), f.y, Font::Bold);
    tabled_.back() = true;
    f.y += f.lh;
}

void Document::layOutChart(Flow& f) {
    // Laid out from y = 0 first, because the chart's height has to be known before its page is
    // chosen; the items are then moved down to the cursor. A chart is never split over two pages.
    QList<Item> chart;
    // Room for the title block on the page the chart may move to.
    const double h = chartItems(chart, f.width, f.bottom * 0.6);
    room(f, h + f.lh);
    f.y += f.lh;
    for (Item& item : chart) {
        item.rect.translate(0, f.y);
        pages_.back().append(item);
    }
    f.y += h;
}

void Document::layOutSummary(Flow& f, const Totals& grand) {
    if (!layout_.summary.isEmpty())
        f.y += f.lh / 2;
    for (qsizetype i = 0; i < layout_.summary.size(); ++i) {
        // The lists beside summary may be shorter than it. value(i) then gives an empty string,
        // which means no condition, no column or no label.
        if (!present(layout_.summaryWhen.value(i)))
            continue;
        const QString& s = layout_.summary[i];
        if (const QString& field = layout_.summaryColumn.value(i); !field.isEmpty()) {
            room(f, f.lh);
            columnLine(f, field, layout_.summaryLabel.value(i), s, grand.rows);
            continue;
        }
        if (mentionsPages(s)) {
            room(f, f.lh);
            wideLine(f, s, Font::Body, nullptr, grand.rows);
            continue;
        }
        // Each printed line asks for its own room, so a long text may run on to the next page.
        for (const QString& l : printedLines(fill(s, nullptr, -1, -1, grand.rows))) {
            room(f, f.lh);
            filledLine(f, l);
        }
    }
}

// Now that the number of pages is known: the page footers, and any title or
// heading line that names the page.
void Document::finishPages(const QRectF& area, double lh) {
    const double width = area.width();
    // Taken once all pages exist, so it is final. The first page keeps its headings even with no
    // table lines, which is why the loop below starts at 1.
    const int pages = static_cast<int>(pages_.size());
    // Column headings over nothing (a page of the chart or summary alone).
    for (int p = 1; p < pages; ++p)
        if (!tabled_[p])
            pages_[p].remove(headingItems_[p].first, headingItems_[p].second - headingItems_[p].first);
    for (int p = 0; p < pages; ++p) {
        Page& page = pages_[p];
        // Filled from the layout's text and not from the item's, where {page} may already have
        // been replaced.
        for (Item& item : page) {
            if (item.source)
                item.text = fill(*item.source, item.row, p + 1, pages, item.count);
        }
        if (!layout_.footer.isEmpty())
            page.append({Kind::Text, Font::Body, Align::Center,
                         QRectF(0, area.height() - lh, width, lh),
                         fill(layout_.footer, nullptr, p + 1, pages, data_.rows.size())});
    }
}

// --- Charts ------------------------------------------------------------------

double Document::chartItems(QList<Item>& out, double width, double height) const {
    return layout_.chart->type == Chart::Type::Bars ? barChart(out, width, height)
                                                    : weekChart(out, width, height);
}

namespace {

// A value summed by a chart: cents or minutes.
qint64 amountOf(const Value& v) {
    // Both units share one integer type, so whoever sums them has to remember which it was in
    // order to print it.
    if (const auto* m = std::get_if<shell::Money>(&v))
        return m->cents();
    if (const auto* n = std::get_if<qint64>(&v))
        return *n;
    return 0;
}

} // namespace

// Sums the rows by category, sorts and cuts the list, then draws one bar for each sum from y = 0.
// Returns the height used, which is the title's alone when there are no rows.
double Document::barChart(QList<Item>& out, double width, double height) const {
    const Chart& c = *layout_.chart;
    const int category = static_cast<int>(data_.fields.indexOf(c.category));
    const int value = static_cast<int>(data_.fields.indexOf(c.value));
    // One amount among the values is enough to have the labels printed as money; otherwise the
    // sums are minutes.
    bool money = false;
    QHash<QString, qint64> sums;
    QStringList order; // first appearance, so equal sums keep the rows' order
    for (const Row& row : data_.rows) {
        const QString key = show(row[category], Format::Auto);
        money = money || std::holds_alternative<shell::Money>(row[value]);
        auto it = sums.find(key);
        if (it == sums.end()) {
            order << key;
            it = sums.insert(key, 0);
        }
        *it += amountOf(row[value]);
    }
    QList<std::pair<QString, qint64>> bars;
    for (const QString& key : order)
        bars.append({key, sums.value(key)});
    // The layout's order first (the age bands from the youngest), then by size.
    auto rank = [&](const QString& key) {
        // A category the layout does not list ranks after those it does. With the order X, Y and
        // the sums Y 5, Z 9, X 2, W 12, the bars come out as X, Y, W, Z.
        const qsizetype i = c.order.indexOf(key);
        return i < 0 ? c.order.size() : i;
    };
    std::stable_sort(bars.begin(), bars.end(), [&](const auto& a, const auto& b) {
        const qsizetype ra = rank(a.first), rb = rank(b.first);
        return ra != rb ? ra < rb : a.second > b.second;
    });
    if (bars.size() > c.most) {
        qint64 rest = 0;
        // With c.most at 5 and 8 bars, the first 4 stay and the other 4 are added up as "Others",
        // which makes 5. It stands last even when it is the largest. c.most has to be at least 1.
        for (qsizetype i = c.most - 1; i < bars.size(); ++i)
            rest += bars[i].second;
        bars.resize(c.most - 1);
        bars.append({QStringLiteral("Others"), rest});
    }
    auto label = [&](qint64 v) {
        return money ? moneyText(shell::Money::fromCents(v)) : show(Value(v), Format::Minutes);
    };

    const double lh = layout_.fontSize * 1.5;
    double y = 0;
    if (!c.title.isEmpty()) {
        out.append({Kind::Text, Font::Bold, Align::Left, QRectF(kPad, y, width, lh), c.title});
        y += lh * 1.3;
    }
    if (bars.isEmpty())
        return y;
    // Bars get thinner when there are too many for the height at a full line each. The return
    // above keeps this from dividing by zero.
    const double barH = std::min(lh, (height - y) / static_cast<double>(bars.size()));
    const double nameW = width * 0.22;
    const double figureW = width * 0.16;
    // Of 500 points, 110 go to the names, 80 to the figures and 310 to the longest bar.
    const double plotW = width - nameW - figureW;
    // Starts at 1 so that the division below holds when no sum is above zero.
    qint64 most = 1;
    for (const auto& b : bars)
        most = std::max(most, b.second);
    for (const auto& [name, sum] : bars) {
        out.append(
            {Kind::Text, Font::Body, Align::Left, QRectF(kPad, y, nameW - kPad, barH), name});
        // A sum of 50 against a largest of 200 fills a quarter of the plot. Zero and negative sums
        // get a sliver of half a point, with their figure beside it.
        const double w = sum > 0 ? plotW * static_cast<double>(sum) / static_cast<double>(most) : 0;
        out.append({Kind::Box,
                    Font::Body,
                    Align::Left,
                    QRectF(nameW, y + barH * 0.15, std::max(w, 0.5), barH * 0.7),
                    {}});
        out.append({Kind::Text, Font::Body, Align::Left, QRectF(nameW + w + kPad, y, figureW, barH),
                    label(sum)});
        y += barH;
    }
    // The axis runs from the top of the chart's first item down to the last bar. This counts on
    // `out` being empty on entry, as layOutChart passes it.
    out.append({Kind::Segment,
                Font::Body,
                Align::Left,
                QRectF(QPointF(nameW, out.constFirst().rect.top()), QPointF(nameW, y)),
                {}});
    return y;
}

// Draws seven daily bars and a line of the running total over the same scale, with the limit as a
// dashed line. A week with no rows is drawn too, with bars of zero.
double Document::weekChart(QList<Item>& out, double width, double height) const {
    const Chart& c = *layout_.chart;
    const int dateField = static_cast<int>(data_.fields.indexOf(c.date));
    const int value = static_cast<int>(data_.fields.indexOf(c.value));
    // c.from has to name a value in force. One that is not a date leaves monday invalid: no row is
    // then counted and the days stay unnamed.
    const Value* from = &*data_.values.constFind(c.from);
    const QDate monday = std::holds_alternative<QDate>(*from) ? std::get<QDate>(*from) : QDate();
    const qint64 limit = c.limit.isEmpty() ? 0 : amountOf(data_.values.value(c.limit));
    std::array<qint64, 7> day{};
    for (const Row& row : data_.rows) {
        const QDate* d = std::get_if<QDate>(&row[dateField]);
        // Days from the start of the week: from 4 March 2024, the 6th gives 2 and the 11th gives
        // 7, which is outside. A missing or invalid date gives -1 and is left out in the same way.
        const qint64 i = d && d->isValid() && monday.isValid() ? monday.daysTo(*d) : -1;
        if (i >= 0 && i < 7)
            day[static_cast<std::size_t>(i)] += amountOf(row[value]);
    }
    qint64 running = 0;
    std::array<qint64, 7> upTo{};
    // Days of 480 and 450 minutes give 480 and 930: each entry is the total at the end of its day.
    for (std::size_t i = 0; i < day.size(); ++i)
        upTo[i] = running += day[i];
    // The scale has to reach the limit as well as the total. The floor of 60 minutes keeps yOf
    // from dividing by zero in an empty week.
    const qint64 top = std::max<qint64>({limit, running, 60});

    const double lh = layout_.fontSize * 1.5;
    double y = 0;
    if (!c.title.isEmpty()) {
        out.append({Kind::Text, Font::Bold, Align::Left, QRectF(kPad, y, width, lh), c.title});
        y += lh * 1.3;
    }
    // Three lines are held back for the figures and the texts under the axis. The plot is then at
    // most 170 points tall and at least four lines, the latter even when the given height is less.
    const double plotH = std::max(lh * 4, std::min(height - y - 3 * lh, 170.0));
    const double axisW = width * 0.1;
    const double slot = (width - axisW) / 7;
    const double base = y + lh + plotH; // the axis; one line above for the figures
    // y grows downwards, so a value is taken off the axis: 1200 minutes on a scale of 2400 with a
    // plot of 170 points lie 85 above it.
    auto yOf = [&](qint64 minutes) {
        return base - plotH * static_cast<double>(minutes) / static_cast<double>(top);
    };
    out.append({Kind::Text, Font::Body, Align::Right,
                QRectF(0, yOf(top) - lh / 2, axisW - kPad, lh), show(Value(top), Format::Minutes)});
    out.append({Kind::Text, Font::Body, Align::Right, QRectF(0, base - lh / 2, axisW - kPad, lh),
                QStringLiteral("0:00")});
    // The line starts at zero on the axis and reaches each day's total at the right edge of that
    // day's slot.
    QPointF last(axisW, base);
    for (std::size_t i = 0; i < day.size(); ++i) {
        const double x = axisW + slot * static_cast<double>(i);
        const double h = base - yOf(day[i]);
        out.append({Kind::Box,
                    Font::Body,
                    Align::Left,
                    QRectF(x + slot * 0.2, base - h, slot * 0.6, std::max(h, 0.5)),
                    {}});
        out.append({Kind::Text, Font::Body, Align::Center, QRectF(x, base - h - lh, slot, lh),
                    show(Value(day[i]), Format::Minutes)});
        const QDate d = monday.isValid() ? monday.addDays(static_cast<qint64>(i)) : QDate();
        // The C locale gives English day names whatever the system's language. The first five
        // characters of the date are its day and month in the report's order, as in "Mon 04/03".
        out.append({Kind::Text, Font::Body, Align::Center, QRectF(x, base + 2, slot, lh),
                    d.isValid() ? QLocale::c().dayName(d.dayOfWeek(), QLocale::ShortFormat) + u' ' +
                                      show(Value(d), Format::Date).left(5)
                                : QString()});
        const QPointF next(x + slot, yOf(upTo[i]));
        out.append({Kind::Segment, Font::Body, Align::Left, QRectF(last, next), {}});
        last = next;
    }
    out.append({Kind::Rule, Font::Body, Align::Left, QRectF(axisW, base, width - axisW, 0), {}});
    if (limit > 0)
        out.append({Kind::Dashed,
                    Font::Body,
                    Align::Left,
                    QRectF(axisW, yOf(limit), width - axisW, 0),
                    {}});
    const double legend = base + 2 + lh * 1.2;
    out.append({Kind::Text, Font::Body, Align::Left, QRectF(kPad, legend, width, lh),
                QStringLiteral("Bars: hours each day. Line: running total %1. %2")
                    .arg(show(Value(running), Format::Minutes),
                         limit > 0 ? QStringLiteral("Dashes: weekly limit %1.")
                                         .arg(show(Value(limit), Format::Minutes))
                                   : QStringLiteral("No weekly limit set."))});
    return legend + lh;
}

void Document::paint(QPainter& painter, int page) const {
    if (page < 0 || page >= count())
        return;
    QPaintDevice* device = painter.device();
    // Items are in points, 72 to the inch: at 96 dots an inch a position of 90 becomes 120. The
    // two directions are scaled apart, as a device may differ between them.
    const double kx = device->logicalDpiX() / 72.0;
    const double ky = device->logicalDpiY() / 72.0;
    auto scaled = [&](const QRectF& r) {
        return QRectF(r.x() * kx, r.y() * ky, r.width() * kx, r.height() * ky);
    };

    // Cut texts and glyphs hold for one resolution only, so a change of device resolution empties
    // the store. This const method writes to it, so two paints of one document must not run at the
    // same time.
    if (elidedDpi_ != std::pair(device->logicalDpiX(), device->logicalDpiY())) {
        elided_.clear();
        elidedDpi_ = {device->logicalDpiX(), device->logicalDpiY()};
    }
    std::array<QFont, 4> fonts;
    const double f = layout_.fontSize;
    // In the order of the Font enumerators, which drawText uses as the index. 1.6 and 1.2 are the
    // factors by which startPage sizes the title lines.
    const std::array<double, 4> sizes{f, f, f * 1.6, f * 1.2};
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (!layout_.font.isEmpty())
            fonts[i].setFamily(layout_.font);
        fonts[i].setPointSizeF(sizes[i]);
        fonts[i].setBold(i != static_cast<std::size_t>(Font::Body));
        // Any letter spacing turns ligatures off, so that a PDF's text reads,
        // searches and copies as typed ("Liffey", not "Li\uFB00ey").
        fonts[i].setLetterSpacing(QFont::PercentageSpacing, 100.0001);
    }
    std::array<std::optional<QFontMetricsF>, 4> metrics;

    painter.save();
    QPen pen(Qt::black);
    pen.setWidthF(0.5 * kx);
    painter.setPen(pen);
    GlyphBatch batch;
    auto drawText = [&](const QRectF& r, Font font, Align align, const QString& text) {
        const int i = static_cast<int>(font);
        if (!metrics[i])
            metrics[i].emplace(fonts[i], device);
        // The line centred in the box's height.
        const auto place = [&](const QList<QGlyphRun>& runs, double height) {
            batch.add(runs, QPointF(r.x(), r.y() + (r.height() - height) / 2));
        };
        // The first time a text is met only its cut form is kept, and the second time its glyphs
        // too. Texts that occur once thus cost little memory, and repeated ones are not laid out
        // again.
        auto known = elided_.find({font, align, r.width(), text});
        if (known == elided_.end()) {
            // Emptied whole when full, which costs no more than laying the texts out again.
            // `known` is not used after this on the path taken.
            if (elided_.size() >= kMostElided)
                elided_.clear();
            // Most texts fit: laid out once, and cut only when they do not.
            Line line = laidOut(text, fonts[i], device, r.width(), align);
            QString shown = text;
            if (line.width > r.width()) {
                shown = metrics[i]->elidedText(text, Qt::ElideRight, r.width());
                line = laidOut(shown, fonts[i], device, r.width(), align);
            }
            elided_.insert({font, align, r.width(), text}, {shown, false, {}, 0});
            place(line.runs, line.height);
            return;
        }
        if (!known->kept) {
            // The stored text is already cut to this width, so it needs no second measuring.
            const Line line = laidOut(known->text, fonts[i], device, r.width(), align);
            known->runs = line.runs;
            known->height = line.height;
            known->kept = true;
        }
        place(known->runs, known->height);
    };
    for (const Item& item : pages_[page]) {
        const QRectF r = scaled(item.rect);
        // Texts wait in the batch while other items are drawn at once. Without this a bar or
        // picture could end up under a text that comes before it on the page.
        if (item.kind != Kind::Text && item.kind != Kind::Cells)
            batch.draw(painter); // what is drawn later lies over the texts before it
        switch (item.kind) {
        case Kind::Rule:
            painter.drawLine(r.topLeft(), r.topRight());
            break;
        case Kind::Logo:
            painter.drawImage(r, logo_);
            break;
        case Kind::Box:
            painter.fillRect(r, QColor(70, 110, 160));
            break;
        // The rectangle only carries two points, the start as its top left and the end as its
        // bottom right. A rising line has a negative height, which the scaling keeps.
        case Kind::Segment: {
            QPen thick = pen;
            thick.setWidthF(1.5 * kx);
            painter.setPen(thick);
            painter.drawLine(r.topLeft(), r.bottomRight());
            painter.setPen(pen);
            break;
        }
        case Kind::Dashed: {
            QPen dashed = pen;
            dashed.setWidthF(1 * kx);
            dashed.setStyle(Qt::DashLine);
            painter.setPen(dashed);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.setPen(pen);
            break;
        }
        case Kind::Text:
            drawText(r, item.font, item.align, item.text);
            break;
        case Kind::Cells:
            // A row is placed by the current column positions, which are those of the pagination
            // that made this page.
            for (qsizetype i = 0; i < layout_.columns.size(); ++i) {
                const QString cell = cellText(*item.row, i);
                if (!cell.isEmpty())
                    drawText(scaled(QRectF(columnX_[i] + kPad, item.rect.y(),
                                           columnW_[i] - 2 * kPad, item.rect.height())),
                             Font::Body, layout_.columns[i].align, cell);
            }
            break;
        }
    }
    // Texts after the last drawn shape are still waiting, and have to go out before the painter's
    // state is put back.
    batch.draw(painter);
    painter.restore();
}

// The texts in the order of the items, with a row's cells from left to right. They are given
// whole, where paint may cut them to the box; a page out of range gives an empty list.
QStringList Document::text(int page) const {
    QStringList out;
    if (page < 0 || page >= count())
        return out;
    for (const Item& item : pages_[page]) {
        if (item.kind == Kind::Text) {
            out << item.text;
        } else if (item.kind == Kind::Cells) {
            for (qsizetype i = 0; i < layout_.columns.size(); ++i) {
                if (QString cell = cellText(*item.row, i); !cell.isEmpty())
                    out << std::move(cell);
            }
        }
    }
    return out;
}

} // namespace report
