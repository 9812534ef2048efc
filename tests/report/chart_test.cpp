// Charts on report pages and groups printed as one line each: what they show,
// in which order, and that they are painted like the rest of the page.
#include "report/layout/document.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using report::Document;
using shell::Money;

// The caller gets a plain value, so a layout that fails to parse is recorded with the parser's
// reason and an empty Layout stands in for it: the test goes on and fails there instead of reading
// an empty optional.
report::Layout layoutOf(const QByteArray& json) {
    report::Parsed parsed = report::parseLayout(json);
    EXPECT_TRUE(parsed.layout) << parsed.problem.toStdString();
    return parsed.layout.value_or(report::Layout{});
}

// Each tuple becomes one row in the order of the field names: client, date, minutes, cents. The
// two named values serve the week chart: it starts at begweek, a Monday, and weeklimit is in
// minutes like the rows, so 40 * 60 = 2400 prints as 40:00.
report::Data entries(const QList<std::tuple<const char*, QDate, qint64, qint64>>& rows) {
    report::Data data;
    data.fields = {QStringLiteral("CLIENT"), QStringLiteral("REFDATE"), QStringLiteral("REFTIME"),
                   QStringLiteral("CHGTOTAL")};
    for (const auto& [client, date, minutes, cents] : rows)
        data.rows.append({QString::fromLatin1(client), date, minutes, Money::fromCents(cents)});
    data.values[QStringLiteral("begweek")] = QDate(2024, 3, 11);
    data.values[QStringLiteral("weeklimit")] = qint64(40 * 60);
    return data;
}

// Joins the pages' texts in page order, so a test can look for a label without knowing on which
// page the chart landed.
QStringList allText(const Document& d) {
    QStringList out;
    for (int p = 0; p < d.count(); ++p)
        out << d.text(p);
    return out;
}

// Pixels of the bars' colour on the last page.
int barPixels(const Document& d) {
    QImage page(600, 850, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(2835); // 72 dpi: one pixel a point
    page.setDotsPerMeterY(2835);
    {
        // The painter lives in its own block, so that it has finished with the image before the
        // pixels are read.
        QPainter p(&page);
        d.paint(p, d.count() - 1);
    }
    // Only exact matches of the colour count, so pixels blended with the background at a bar's
    // edge are left out. The tests therefore compare with a lower bound, not with a computed area.
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            n += page.pixelColor(x, y) == QColor(70, 110, 160);
    return n;
}

// The footer's "({count})" would end a plain raw string.
const char* const kSummary = R"json({
    "title": "Summary",
    "columns": [
        {"field": "CLIENT", "heading": "Client", "width": 3},
        {"field": "REFTIME", "heading": "Time", "format": "minutes", "total": true},
        {"field": "CHGTOTAL", "heading": "Charge", "total": true}],
    "group": {"field": "CLIENT", "footer": "{CLIENT} ({count})", "details": false},
    "totals": "Total",
    "chart": {"type": "bars", "title": "By client", "category": "CLIENT", "value": "CHGTOTAL",
              "most": 3}
})json";

// With "most" at 3, Others takes one of the three places and two clients keep a bar of their own.
// The clients left over add up to 1500 + 200 + 100 = 1800 cents.
TEST(ReportCharts, BarsRunLargestFirstAndTheRestAreSummedAsOthers) {
    const QDate d(2024, 3, 12);
    const Document doc(QStringLiteral("SUMMWIP"), layoutOf(kSummary),
                       entries({{"AAA", d, 60, 1000},
                                {"AAA", d, 30, 500},
                                {"BBB", d, 60, 9000},
                                {"CCC", d, 60, 2000},
                                {"DDD", d, 60, 100},
                                {"EEE", d, 60, 200}}));
    const QStringList t = allText(doc);
    // One line per client, in the rows' order, and no detail rows.
    const qsizetype aaa = t.indexOf(QStringLiteral("AAA (2)"));
    ASSERT_GE(aaa, 0) << t.join(u'|').toStdString();
    // AAA's two rows give 60 + 30 minutes and 10.00 + 5.00. BBB's line must follow at once, which
    // shows that nothing is printed between the groups.
    EXPECT_EQ(t.mid(aaa, 4), (QStringList{"AAA (2)", "1:30", "15.00", "BBB (1)"}));
    // The count compares whole texts, so "AAA (2)" does not match; nor does the chart name AAA,
    // which is among the Others.
    EXPECT_EQ(t.count(QStringLiteral("AAA")), 0) << "no detail row shows the client alone";
    EXPECT_EQ(t.mid(t.indexOf(QStringLiteral("Total")), 3),
              (QStringList{"Total", "5:30", "128.00"}));

    const qsizetype chart = t.indexOf(QStringLiteral("By client"));
    ASSERT_GE(chart, 0);
    EXPECT_EQ(t.mid(chart + 1, 6), (QStringList{"BBB", "90.00", "CCC", "20.00", "Others", "18.00"}))
        << "largest first; AAA 15.00, EEE 2.00 and DDD 1.00 make up Others";
    EXPECT_GT(barPixels(doc), 500) << "the bars are painted";
}

// A layout may give the bars' order (the age bands of AGEDDEBT); amounts
// carry the layout's thousands separators.
TEST(ReportCharts, BarsFollowTheOrderTheLayoutGives) {
    QByteArray json(kSummary);
    // The replacement closes the chart object itself and puts "thousands" beside it, leaving the
    // layout's last brace in place. The searched text must stay as it is in kSummary, or nothing
    // is replaced.
    json.replace("\"most\": 3}", "\"most\": 5, \"order\": [\"DDD\", \"AAA\", \"BBB\"]}, \"thousands\": true");
    const QDate d(2024, 3, 12);
    const Document doc(QStringLiteral("SUMMWIP"), layoutOf(json),
                       entries({{"AAA", d, 60, 1000},
                                {"BBB", d, 60, 900000},
                                {"CCC", d, 60, 2000},
                                {"DDD", d, 60, 100}}));
    const QStringList t = allText(doc);
    const qsizetype chart = t.indexOf(QStringLiteral("By client"));
    ASSERT_GE(chart, 0) << t.join(u'|').toStdString();
    // CCC is not in the order list and comes after the listed ones. BBB is the largest and still
    // third, and four bars fit within five, so there is no Others.
    EXPECT_EQ(t.mid(chart + 1, 8),
              (QStringList{"DDD", "1.00", "AAA", "10.00", "BBB", "9,000.00", "CCC", "20.00"}));
}

// "date" and "value" name columns of the rows, while "from" and "limit" name entries in the data's
// values, which entries() fills in.
const char* const kWeek = R"({
    "title": "Timesheet",
    "columns": [
        {"field": "REFDATE", "heading": "Date"},
        {"field": "REFTIME", "heading": "Time", "format": "minutes", "total": true}],
    "chart": {"type": "week", "title": "Hours by day", "date": "REFDATE", "value": "REFTIME",
              "from": "begweek", "limit": "weeklimit"}
})";

TEST(ReportCharts, TheWeekShowsEachDaysHoursTheRunningTotalAndTheLimit) {
    const Document doc(QStringLiteral("TIMESHEET"), layoutOf(kWeek),
                       entries({{"AAA", QDate(2024, 3, 11), 450, 0},
                                {"AAA", QDate(2024, 3, 11), 30, 0},
                                {"AAA", QDate(2024, 3, 13), 90, 0},
                                {"AAA", QDate(2024, 3, 17), 5, 0},
                                {"AAA", QDate(2024, 3, 18), 600, 0}})); // the next week
    const QStringList t = allText(doc);
    const qsizetype chart = t.indexOf(QStringLiteral("Hours by day"));
    ASSERT_GE(chart, 0) << t.join(u'|').toStdString();
    QStringList figures;
    QStringList days;
    // The first figure stands three texts after the title; from there figures and day labels
    // alternate, seven pairs in all. The bound on i + 1 keeps the pair inside the list.
    for (qsizetype i = chart + 3; i + 1 < t.size() && days.size() < 7; i += 2) {
        figures << t.at(i);
        days << t.at(i + 1);
    }
    // Monday's two rows add up, 450 + 30 = 480 minutes, and days without rows show 0:00. The 600
    // minutes of 18 March fall outside the seven days, so the running total ends at 480 + 90 + 5 =
    // 575, or 9:35.
    EXPECT_EQ(figures, (QStringList{"8:00", "0:00", "1:30", "0:00", "0:00", "0:00", "0:05"}));
    EXPECT_EQ(days.first(), QStringLiteral("Mon 11/03"));
    EXPECT_EQ(days.last(), QStringLiteral("Sun 17/03"));
    EXPECT_TRUE(t.contains(QStringLiteral(
        "Bars: hours each day. Line: running total 9:35. Dashes: weekly limit 40:00.")));
    EXPECT_GT(barPixels(doc), 100);
}

// The first two layouts are refused by parseLayout alone. A missing value can only be noticed once
// the data is there, so the third parses and is caught by mismatch.
TEST(ReportCharts, AChartNamingWhatTheRowsLackIsRefused) {
    EXPECT_FALSE(report::parseLayout(R"({"columns": [{"field": "A"}],
        "chart": {"type": "pie", "value": "A"}})")
                     .layout);
    EXPECT_FALSE(report::parseLayout(R"({"columns": [{"field": "A"}],
        "chart": {"type": "bars", "value": "A"}})")
                     .layout)
        << "bars need a category";
    const report::Layout l = layoutOf(kWeek);
    report::Data data = entries({});
    data.values.remove(QStringLiteral("weeklimit"));
    EXPECT_EQ(report::mismatch(l, data), QStringLiteral("this report has no value {weeklimit}"));
}

} // namespace
