#pragma once
// A layout run over its rows, laid out on pages and painted with QPainter.
//
// Pagination is done once per page layout, in points: every row is one line,
// so where pages break is known before anything is painted, and "Page n of m"
// is exact. Each page repeats the title block and the column headings; a
// group header never ends a page without a row under it.

#include "report/layout/data.h"
#include "report/layout/layout.h"
#include "seams/interfaces/reports.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <memory>

namespace report {

class Document final : public seams::ReportPages {
public:
    Document(QString name, Layout layout, Data data);

    QString name() const override { return name_; }
    QPageLayout pageLayout(const QPageSize& paper) const override;
    void paginate(const QPageLayout& layout) override;
    int count() const override { return static_cast<int>(pages_.size()); }
    void paint(QPainter& painter, int page) const override;
    QStringList text(int page) const override;

    // The text of a value as this report prints it.
    QString show(const Value& v, Format format) const;
    QString moneyText(shell::Money m) const;

private:
    enum class Font : quint8 { Body, Bold, Title, Subtitle };
    // Box: a filled bar; Segment: a line from the rect's top left to its
    // bottom right; Dashed: a dashed rule; Cells: one line of `row`, its cells
    // made only when the page is painted or read, so laying out many rows
    // stays cheap.
    enum class Kind : quint8 { Text, Rule, Logo, Box, Segment, Dashed, Cells };
    struct Item {
        Kind kind;
        Font font;
        Align align;
        QRectF rect; // points from the paint rectangle's top left
        QString text;
        // A line that names the page count is filled again once it is known.
        const QString* source = nullptr;
        const Row* row = nullptr;
        qint64 count = 0;
    };
    using Page = QList<Item>;
    struct Totals; // sums of the total columns
    struct Flow;   // where the next line goes while paginating

    QString fill(const QString& text, const Row* groupRow, int page, int pages, qint64 count) const;
    // Whether a summary line that needs the value `name` prints.
    bool present(const QString& name) const;
    void startPage(double width);
    // The steps of paginate.
    void placeColumns(double width);
    void newPage(Flow& f);
    void room(Flow& f, double height);
    void wideLine(Flow& f, const QString& text, Font font, const Row* groupRow, qint64 count);
    void filledLine(Flow& f, const QString& text);
    void columnLine(Flow& f, const QString& field, const QString& label, const QString& text,
                    qint64 count);
    void addTo(Totals& t, const Row& row) const;
    void layOutRows(Flow& f, Totals& grand, double tail);
    double tailHeight(const Flow& f) const;
    void layOutTotals(Flow& f, const Totals& grand);
    void layOutChart(Flow& f);
    void layOutSummary(Flow& f, const Totals& grand);
    void finishPages(const QRectF& area, double lh);
    void cells(const QStringList& texts, double y, Font font);
    // The text of each cell of a body row (empty: nothing printed there).
    QString cellText(const Row& row, qsizetype column) const;
    QStringList totalsLine(const Totals& t, const QString& label) const;
    // The chart's items, placed from y = 0 across `width`, fitting `height`
    // at most; returns the height used.
    double chartItems(QList<Item>& out, double width, double height) const;
    double barChart(QList<Item>& out, double width, double height) const;
    double weekChart(QList<Item>& out, double width, double height) const;

    QString name_;
    Layout layout_;
    Data data_;
    QList<int> fieldOf_; // column -> index of its field in a row
    QImage logo_;
    QPageLayout pageLayout_;
    QList<Page> pages_;
    // Each page's column headings (items from, to) and whether a row or a
    // total is under them: a page of the summary or chart alone has none.
    QList<std::pair<qsizetype, qsizetype>> headingItems_;
    QList<bool> tabled_;
    QList<double> columnX_;
    QList<double> columnW_;
    // Texts as elided for a font and a width on the device last painted on:
    // most cells repeat (dates, codes of clients, amounts), and eliding lays
    // the text out.
    struct Elided {
        Font font;
        Align align;
        double width;
        QString text;
        bool operator==(const Elided&) const = default;
        friend size_t qHash(const Elided& e, size_t seed = 0) {
            return qHashMulti(seed, static_cast<int>(e.font), static_cast<int>(e.align), e.width,
                              e.text);
        }
    };
    // Each elided text, and once it is met again, its glyphs placed from the
    // line's top left and the line's height, to draw again without shaping
    // it anew (texts met once, codes mostly, are not kept laid out).
    struct Laid {
        QString text;
        bool kept = false;
        QList<QGlyphRun> runs;
        double height = 0;
    };
    mutable QHash<Elided, Laid> elided_;
    mutable std::pair<int, int> elidedDpi_{0, 0};
};

} // namespace report
