// Laying rows out on pages: page breaks and numbers, repeated headings,
// groups with exact subtotals, values in force, the logo and the paper.
#include "report/layout/document.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

using report::Document;
using shell::Money;

// A layout that does not parse fails the test with its problem, and the empty one returned in its
// place lets the rest of the test run.
report::Layout layoutOf(const QByteArray& json) {
    report::Parsed parsed = report::parseLayout(json);
    EXPECT_TRUE(parsed.layout) << parsed.problem.toStdString();
    return parsed.layout.value_or(report::Layout{});
}

// {count} means the group's own rows in the footer but all rows in the summary. A name may carry a
// format after a colon: {hrstotal:minutes} turns 605 into 10:05.
const char* const kCharges = R"({
    "title": "Charges",
    "heading": ["Employee {worker}, total {chgtotal}, {hrstotal:minutes} hours"],
    "columns": [
        {"field": "CLIENT", "heading": "Client"},
        {"field": "DATE", "heading": "Date"},
        {"field": "MINUTES", "heading": "Time", "format": "minutes", "total": true},
        {"field": "CHARGE", "heading": "Charge", "total": true}],
    "group": {"field": "CLIENT", "header": "Client {CLIENT}", "footer": "{count} for {CLIENT}"},
    "totals": "Total",
    "summary": "{count} entries"
})";

// `perClient` rows for each client, each of 0:50 and 333.33.
report::Data charges(const QStringList& clients, int perClient) {
    report::Data data;
    data.fields = {QStringLiteral("CLIENT"), QStringLiteral("DATE"), QStringLiteral("MINUTES"),
                   QStringLiteral("CHARGE")};
    // The day is taken modulo 28, so it stays valid in March however many rows are asked for; the
    // 29th row of a client is dated the 1st again.
    for (const QString& client : clients) {
        for (int i = 0; i < perClient; ++i)
            data.rows.append(
                {client, QDate(2024, 3, 1 + i % 28), qint64(50), Money::fromCents(33333)});
    }
    // These values are set apart from the rows and do not add up to them, so a heading that prints
    // 1234567.89 has taken it from here and not from a sum. The trailing blanks must not show in
    // print.
    data.values[QStringLiteral("worker")] = QStringLiteral("JB      ");
    data.values[QStringLiteral("chgtotal")] = Money::fromCents(123456789);
    data.values[QStringLiteral("hrstotal")] = qint64(605);
    data.project = {QStringLiteral("P1"), QStringLiteral("Acme & Partners   "), {}};
    return data;
}

QStringList allText(const Document& d) {
    QStringList out;
    for (int p = 0; p < d.count(); ++p)
        out << d.text(p);
    return out;
}

// Three clients with 40 rows each are enough to fill at least three pages, so first, middle and
// last pages are all checked.
TEST(ReportPages, EveryPageHasTitleHeadingsAndItsNumber) {
    Document d(QStringLiteral("CHARGES"), layoutOf(kCharges), charges({"AAA", "BBB", "CCC"}, 40));
    ASSERT_GE(d.count(), 3);
    for (int p = 0; p < d.count(); ++p) {
        SCOPED_TRACE(p);
        const QStringList t = d.text(p);
        EXPECT_EQ(t.mid(0, 3), (QStringList{"Acme & Partners", "Charges",
                                            "Employee JB, total 1234567.89, 10:05 hours"}));
        EXPECT_EQ(t.mid(3, 4), (QStringList{"Client", "Date", "Time", "Charge"}));
        EXPECT_EQ(t.back(), QStringLiteral("Page %1 of %2").arg(p + 1).arg(d.count()));
    }
    const QStringList all = allText(d);
    // Whole texts are compared: the group's "Client AAA" and "40 for AAA" do not count, only the
    // 40 cells of the detail rows.
    EXPECT_EQ(all.count(QStringLiteral("AAA")), 40);
    EXPECT_TRUE(all.contains(QStringLiteral("01/03/2024")));
}

TEST(ReportPages, AGroupHeaderKeepsItsFirstRowOnItsPage) {
    // Groups of every small size put a header on each line of a page somewhere.
    QStringList clients;
    for (int i = 0; i < 40; ++i)
        clients << QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
    // The blank after the word keeps the column heading "Client" from being taken for a group
    // header.
    const QRegularExpression header(QStringLiteral("^Client .+"));
    for (int perClient : {1, 2, 3, 4}) {
        SCOPED_TRACE(perClient);
        Document d(QStringLiteral("CHARGES"), layoutOf(kCharges), charges(clients, perClient));
        for (int p = 0; p < d.count(); ++p) {
            const QStringList t = d.text(p);
            // Each row prints four cells; then comes the page number.
            const qsizetype last = t.lastIndexOf(header);
            if (last >= 0) {
                // After the last header at least five texts must follow: the four cells of one row
                // and the page number. On a page of 50 texts the header may stand at index 44 at
                // the latest, with the cells at 45 to 48.
                EXPECT_LE(last, t.size() - 6) << t.join(u'|').toStdString();
            }
        }
        // Each group prints its header once over the whole document, also when its rows run on to
        // the next page.
        EXPECT_EQ(allText(d).filter(header).size(), clients.size());
    }
}

TEST(ReportPages, GroupsAndTotalsAddUpExactly) {
    Document d(QStringLiteral("CHARGES"), layoutOf(kCharges), charges({"AAA", "BBB"}, 3));
    ASSERT_EQ(d.count(), 1);
    const QStringList t = d.text(0);
    // Gives the label and the two texts after it. The total lines have nothing under Date, and an
    // empty cell yields no text, so time and charge follow the label directly.
    auto after = [&](const QString& label) {
        const qsizetype i = t.indexOf(label);
        EXPECT_GE(i, 0) << label.toStdString() << " in " << t.join(u'|').toStdString();
        return i < 0 ? QStringList() : t.mid(i, 3);
    };
    EXPECT_EQ(after(QStringLiteral("Client AAA")).value(1), QStringLiteral("AAA"));
    // Three rows of 50 minutes make 150, or 2:30, and 3 x 333.33 = 999.99. Both groups together
    // give 300 minutes and 1999.98, to the cent.
    EXPECT_EQ(after(QStringLiteral("3 for AAA")), (QStringList{"3 for AAA", "2:30", "999.99"}));
    EXPECT_EQ(after(QStringLiteral("3 for BBB")), (QStringList{"3 for BBB", "2:30", "999.99"}));
    EXPECT_EQ(after(QStringLiteral("Total")), (QStringList{"Total", "5:00", "1999.98"}));
    EXPECT_EQ(t.at(t.size() - 2), QStringLiteral("6 entries"));
}

TEST(ReportPages, AmountsStayExactWhereDoublesWouldDrift) {
    report::Data data;
    data.fields = {QStringLiteral("CHARGE")};
    // A million times 0.10 is 100000.00; summed as doubles it is not.
    for (int i = 0; i < 1000; ++i)
        data.rows.append({Money::fromCents(10)});
    // The thousand rows of 0.10 make 100.00; with 999999.99 and -0.05 the total is 1000099.94. The
    // large amount next to the small ones, and the negative one, must not cost a cent.
    data.rows.append({Money::fromCents(99999999)});
    data.rows.append({Money::fromCents(-5)});
    Document d(QStringLiteral("SUM"),
               layoutOf(R"({"columns": [{"field": "CHARGE", "total": true}], "totals": "Total"})"),
               data);
    const QStringList t = d.text(d.count() - 1);
    // The total is the last text before the page number, so it stands second from the end of the
    // last page.
    EXPECT_EQ(t.at(t.size() - 2), QStringLiteral("1000099.94"));
    EXPECT_TRUE(allText(d).contains(QStringLiteral("-0.05")));
}

TEST(ReportPages, PaperAndOrientationDecideThePageBreaks) {
    const report::Layout layout = layoutOf(R"({"columns": [{"field": "CLIENT"}]})");
    Document d(QStringLiteral("LIST"), layout, charges({"AAA"}, 500));
    auto rowsOnAPage = [](const Document& doc) { return doc.text(0).count(QStringLiteral("AAA")); };
    const int a4 = rowsOnAPage(d);
    // Paginating again replaces the page breaks. The count of 500 below shows that no row is lost
    // or doubled by it, and the last page number must equal the new page count; arg() fills both
    // %1 with the same number.
    d.paginate(d.pageLayout(QPageSize(QPageSize::Letter))); // 279 mm high against A4's 297
    EXPECT_LT(rowsOnAPage(d), a4);
    EXPECT_EQ(allText(d).count(QStringLiteral("AAA")), 500);
    EXPECT_EQ(d.text(d.count() - 1).back(), QStringLiteral("Page %1 of %1").arg(d.count()));

    report::Layout wide = layout;
    wide.landscape = true;
    Document across(QStringLiteral("LIST"), wide, charges({"AAA"}, 500));
    EXPECT_EQ(across.pageLayout(QPageSize(QPageSize::A4)).orientation(), QPageLayout::Landscape);
    // Landscape A4 is 210 mm high against 297, a ratio of about 0.71, and the title and margins
    // take their share of that, so fewer than three quarters of the rows fit. The a4 figure was
    // taken before d was paginated for Letter.
    EXPECT_LT(rowsOnAPage(across), a4 * 3 / 4);
}

TEST(ReportPages, NoRowsStillMakeOnePage) {
    Document d(QStringLiteral("CHARGES"), layoutOf(kCharges), charges({}, 0));
    ASSERT_EQ(d.count(), 1);
    const QStringList t = d.text(0);
    EXPECT_TRUE(t.contains(QStringLiteral("0 entries")));
    EXPECT_EQ(t.back(), QStringLiteral("Page 1 of 1"));
}

TEST(ReportPages, DatesFollowTheDataSetsOrder) {
    report::Data data = charges({"AAA"}, 1);
    // A row without a date goes along, so the layout must also get past a cell that has no day to
    // print.
    data.rows.append({QStringLiteral("AAA"), QDate(), qint64(0), Money()});
    data.dateOrder = shell::DateOrder::MonthFirst;
    Document d(QStringLiteral("CHARGES"), layoutOf(kCharges), data);
    EXPECT_TRUE(allText(d).contains(QStringLiteral("03/01/2024")));
}

TEST(ReportPages, DatesPrintAsTheirOrdersFormatSays) {
    // The years 1000 and 9999 are the ends of the four-digit range, 999 and 10000 lie just outside
    // it. Qt's own formatting is the measure, so show() must agree with it there too.
    const QDate dates[] = {QDate(2024, 3, 1),   QDate(1999, 12, 31), QDate(1000, 1, 9),
                           QDate(9999, 10, 10), QDate(999, 5, 6),    QDate(10000, 2, 3)};
    for (const auto order : {shell::DateOrder::DayFirst, shell::DateOrder::MonthFirst}) {
        report::Data data = charges({"AAA"}, 1);
        data.dateOrder = order;
        const Document d(QStringLiteral("CHARGES"), layoutOf(kCharges), data);
        const QString format = order == shell::DateOrder::MonthFirst ? QStringLiteral("MM/dd/yyyy")
                                                                     : QStringLiteral("dd/MM/yyyy");
        for (const QDate& date : dates)
            EXPECT_EQ(d.show(date, report::Format::Auto), date.toString(format)) << date.year();
    }
}

// Paints the first page at 50 dots per inch. The image is as large as the paper's printable area,
// margins excluded, and its dots per metre tell the painter the resolution, so that sizes in
// points come out to scale.
QImage render(const Document& d) {
    const QRectF area = d.pageLayout(QPageSize(QPageSize::A4)).paintRect(QPageLayout::Inch);
    QImage picture(qRound(area.width() * 50), qRound(area.height() * 50), QImage::Format_RGB32);
    picture.setDotsPerMeterX(qRound(50 / 0.0254));
    picture.setDotsPerMeterY(qRound(50 / 0.0254));
    picture.fill(Qt::white);
    QPainter painter(&picture);
    d.paint(painter, 0);
    return picture;
}

bool any(const QImage& picture, const std::function<bool(QColor)>& test) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (test(picture.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

// The limits leave room for shades that arise when the logo is scaled, while black, grey and white
// fail them, since their three parts are equal.
bool hasRed(const QImage& picture) {
    return any(picture, [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
}

// The rightmost painted column between the headings' rule and the footer,
// as a share of the page width.
double rightmostInk(const QImage& picture) {
    // The rule under the column headings is the first line of pixels that is dark over more than
    // 80% of the width; in a picture 400 wide that takes over 320 dark pixels. The search for ink
    // starts two lines below it and stops at 90% of the height, so neither the rule and headings
    // nor the footer count.
    auto dark = [&](int x, int y) { return picture.pixelColor(x, y).lightness() < 128; };
    int top = 0;
    for (int y = 0; y < picture.height() && !top; ++y) {
        int n = 0;
        for (int x = 0; x < picture.width(); ++x)
            n += dark(x, y);
        if (n > picture.width() * 8 / 10)
            top = y + 2;
    }
    int right = -1;
    for (int y = top; y < picture.height() * 9 / 10; ++y) {
        // Each line is scanned from the right edge only as far as the best column found so far, so
        // right can only grow. A page without ink gives a value just below zero.
        for (int x = picture.width() - 1; x > right; --x) {
            if (dark(x, y))
                right = x;
        }
    }
    return static_cast<double>(right) / picture.width();
}

TEST(ReportPages, AmountsAlignRightUnlessTheLayoutSaysOtherwise) {
    report::Data data;
    data.fields = {QStringLiteral("CHARGE")};
    // Two amounts of different length, 1.00 and 123456.78. The single column has the whole width,
    // so aligned right they end near the page's edge, and aligned left even the longer one ends
    // well before the middle.
    data.rows = {{Money::fromCents(100)}, {Money::fromCents(12345678)}};
    struct Case {
        const char* column;
        bool right;
    } cases[] = {
        {R"({"field": "CHARGE"})", true},
        {R"({"field": "CHARGE", "format": "money"})", true},
        {R"({"field": "CHARGE", "align": "left"})", false},
        {R"({"field": "CHARGE", "format": "text"})", false},
    };
    for (const Case& c : cases) {
        const QByteArray json = QByteArray(R"({"footer": "", "columns": [)") + c.column + "]}";
        const double ink =
            rightmostInk(render(Document(QStringLiteral("A"), layoutOf(json), data)));
        if (c.right)
            EXPECT_GT(ink, 0.9) << c.column;
        else
            EXPECT_LT(ink, 0.4) << c.column;
    }
}

TEST(ReportPages, TheProjectLogoIsPaintedWhenItIsAPicture) {
    // A plain red picture, since nothing else on the page is red: the second rendering, whose logo
    // bytes are no picture, confirms that and must still show the text.
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&buffer, "BMP"));

    report::Data data = charges({"AAA"}, 2);
    data.project.logo = bmp;
    EXPECT_TRUE(hasRed(render(Document(QStringLiteral("C"), layoutOf(kCharges), data))));
    data.project.logo = QByteArray("not a picture");
    const QImage without = render(Document(QStringLiteral("C"), layoutOf(kCharges), data));
    EXPECT_FALSE(hasRed(without));
    EXPECT_TRUE(any(without, [](QColor c) { return c.lightness() < 100; })) << "text is painted";
}

// Cells are elided once per font, width and device: a document painted at one
// resolution or on one paper and then on another paints what a fresh one does.
TEST(ReportPages, PaintingAgainElsewherePaintsWhatAFreshDocumentPaints) {
    report::Data data = charges({"A client whose name is far too long for its column"}, 3);
    auto picture = [](const Document& d, const QPageSize& paper, double dpi) {
        const QRectF area = d.pageLayout(paper).paintRect(QPageLayout::Inch);
        QImage image(qRound(area.width() * dpi), qRound(area.height() * dpi), QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        QPainter painter(&image);
        d.paint(painter, 0);
        return image;
    };
    const QPageSize a4(QPageSize::A4);
    const QPageSize letter(QPageSize::Letter);
    Document used(QStringLiteral("C"), layoutOf(kCharges), data);
    // This painting is only there to leave cells elided for 30 dpi behind in the document. Reusing
    // them at 90 dpi would cut the long name at another place than the fresh document does.
    picture(used, a4, 30);
    EXPECT_EQ(picture(used, a4, 90),
              picture(Document(QStringLiteral("C"), layoutOf(kCharges), data), a4, 90));
    // Here the resolution stays at 90 and the paper changes, so it is the column width that must
    // count. Both documents are paginated for Letter before they are painted on it.
    used.paginate(used.pageLayout(letter));
    Document fresh(QStringLiteral("C"), layoutOf(kCharges), data);
    fresh.paginate(fresh.pageLayout(letter));
    EXPECT_EQ(picture(used, letter, 90), picture(fresh, letter, 90));
}

// The first page of the document written as a PDF and read back by
// pdftotext with the options given; empty when pdftotext is not installed.
QString pdfRead(const Document& d, const QString& option) {
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (reader.isEmpty())
        return {};
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("c.pdf"));
    {
        // Painter and writer end with this block, the painter first, so the PDF is complete on
        // disk before pdftotext opens it. The temporary folder outlives the process and is removed
        // on return.
        QPdfWriter writer(pdf);
        writer.setPageLayout(d.pageLayout(QPageSize(QPageSize::A4)));
        QPainter painter(&writer);
        d.paint(painter, 0);
    }
    QProcess p;
    p.start(reader, {option, pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first page's text as pdftotext reads it.
QString pdfText(const Document& d) {
    return pdfRead(d, QStringLiteral("-raw"));
}

// A PDF's text reads back as typed: no ligature glyphs ("Liffey", not
// "Li\uFB00ey"), and no direction override making one name show as another.
TEST(ReportPages, APdfsTextReadsBackAsTyped) {
    // The second client holds a right-to-left override, U+202E, after which "fdp.exe" would show
    // as "exe.pdf". The escape takes exactly four hex digits, so the f that follows belongs to the
    // name. The text is expected back without the override.
    report::Data data = charges({QStringLiteral("Liffey Advisers office flow"),
                                 QString::fromUtf8("Acme\u202Efdp.exe")},
                                1);
    data.project.title = QStringLiteral("Liffey Advisers Ltd");
    const QString text = pdfText(Document(QStringLiteral("C"), layoutOf(kCharges), data));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const char* typed : {"Liffey Advisers Ltd", "Liffey Advisers office flow", "Acmefdp.exe"})
        EXPECT_TRUE(text.contains(QLatin1String(typed))) << typed << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("exe.pdf"))) << text.toStdString();
}

// However many rows, the totals and the summary after them never stand alone
// on a last page: at least one line of the table goes with them, and a page
// without rows carries no column headings.
TEST(ReportPages, TheTotalsAndSummaryKeepALineWithThem) {
    const char* const layout = R"({
        "title": "Charges",
        "columns": [
            {"field": "CLIENT", "heading": "Client"},
            {"field": "MINUTES", "heading": "Time", "format": "minutes", "total": true},
            {"field": "CHARGE", "heading": "Charge", "total": true}],
        "totals": "Total",
        "summary": ["{count} entries", "", "Pay to IBAN GB29NWBK60161331926819", "Thank you"]
    })";
    // Counts the lengths at which the page before the last has rows too. Without any, the loop
    // would only have seen documents of one page and proved nothing about breaks.
    int breaks = 0;
    // Growing the table one row at a time moves the totals and the four summary lines down past
    // the end of a page, so every way of splitting them near it comes up. The last page must hold
    // a row each time, and the row count shows that rows are moved, not repeated.
    for (int n = 1; n <= 160; ++n) {
        SCOPED_TRACE(n);
        Document d(QStringLiteral("C"), layoutOf(layout), charges({"AAA"}, n));
        const QStringList last = d.text(d.count() - 1);
        EXPECT_TRUE(last.contains(QStringLiteral("AAA"))) << last.join(u'|').toStdString();
        EXPECT_TRUE(last.contains(QStringLiteral("Thank you")));
        EXPECT_EQ(allText(d).count(QStringLiteral("AAA")), n);
        breaks += d.count() > 1 && d.text(d.count() - 2).contains(QStringLiteral("AAA"));
    }
    EXPECT_GT(breaks, 0) << "some counts break the page";
}

// A total's label takes the empty cells after it: printed whole, not cut.
TEST(ReportPages, AGroupsTotalLabelIsPrintedWhole) {
    // The client column is too narrow for the footer's label, and the date cell beside it is empty
    // in a total line. The check reads the PDF because cells are cut to their width only when they
    // are painted.
    const char* const layout = R"({
        "title": "Debts",
        "columns": [
            {"field": "CLIENT", "heading": "Client", "width": 0.4},
            {"field": "DATE", "heading": "Date", "width": 1},
            {"field": "MINUTES", "heading": "Time", "format": "minutes", "total": true},
            {"field": "CHARGE", "heading": "Charge", "total": true}],
        "group": {"field": "CLIENT", "footer": "Total for {CLIENT}"}
    })";
    const QString text = pdfText(Document(QStringLiteral("C"), layoutOf(layout), charges({"KESTREL01"}, 2)));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains(QStringLiteral("Total for KESTREL01"))) << text.toStdString();
}

// The words pdftotext finds on the first page, each with its left and right
// edge and its top, in points.
struct Word {
    QString text;
    double left = 0;
    double right = 0;
    double top = 0;
};
// The pattern captures left, top, right and the word, in the order pdftotext writes them, and
// passes over the bottom edge; the fields of Word have another order, hence 1, 3, 2 below. Without
// pdftotext the list is empty, which the caller takes as a reason to skip.
QList<Word> pdfWords(const Document& d) {
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<Word> out;
    for (auto it = re.globalMatch(pdfRead(d, QStringLiteral("-bbox"))); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(),
                    m.captured(2).toDouble()});
    }
    return out;
}

// A summary line given a column prints its text in that column, as the
// total above it is, and its label before the column: the VAT and the total
// due line up under the net total.
TEST(ReportPages, ASummaryLineUnderAColumnLinesUpWithItsTotal) {
    const char* const layout = R"json({
        "title": "Invoice",
        "columns": [
            {"field": "CLIENT", "heading": "Client", "width": 2},
            {"field": "MINUTES", "heading": "Time", "format": "minutes", "total": true},
            {"field": "CHARGE", "heading": "Amount", "format": "money", "total": true},
            {"field": "DATE", "heading": "Date"}],
        "totals": "Net total",
        "summary": [
            {"label": "VAT {rate}", "text": "{vat}", "column": "CHARGE"},
            {"label": "Total due ({currency})", "text": "{gross}", "column": "CHARGE"},
            {"label": "Nothing here", "text": "{none}", "column": "CHARGE"},
            "Payment within 30 days."],
        "thousands": true
    })json";
    // The net total is summed from the rows, 3 x 333.33 = 999.99. VAT and gross are given as
    // finished values, 200.00 and 1,199.99, which the summary only has to place.
    report::Data data = charges({"AAA"}, 3);
    data.values[QStringLiteral("rate")] = QStringLiteral("20%");
    data.values[QStringLiteral("vat")] = Money::fromCents(20000);
    data.values[QStringLiteral("gross")] = Money::fromCents(119999);
    data.values[QStringLiteral("currency")] = QStringLiteral("GBP");
    data.values[QStringLiteral("none")] = QString();
    const Document d(QStringLiteral("I"), layoutOf(layout), data);
    // These texts come from the document itself, so they are checked even where pdftotext is
    // missing and the positions below are skipped.
    const QStringList text = d.text(0);
    for (const char* line : {"VAT 20%", "200.00", "Total due (GBP)", "1,199.99", "Nothing here"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n"
                                                        << text.join(u'|').toStdString();

    const QList<Word> words = pdfWords(d);
    if (words.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // Finds the first word with exactly this text, so the ones asked for must occur once on the
    // page. Words end at blanks: the label "VAT 20%" is found by its last part, "20%". A missing
    // word fails the test and yields zeros, so the other checks still run.
    auto word = [&](const QString& t) {
        for (const Word& w : words)
            if (w.text == t)
                return w;
        ADD_FAILURE() << "no word " << t.toStdString();
        return Word{};
    };
    const Word heading = word(QStringLiteral("Amount"));
    const Word before = word(QStringLiteral("Time")); // the column before, aligned right too
    const Word net = word(QStringLiteral("999.99"));  // the column's total
    const Word vat = word(QStringLiteral("200.00"));
    const Word gross = word(QStringLiteral("1,199.99"));
    // Right edges are compared because the amounts differ in length and so begin at different
    // places; half a point is allowed for rounding.
    EXPECT_NEAR(net.right, heading.right, 0.5);
    EXPECT_NEAR(vat.right, net.right, 0.5);
    EXPECT_NEAR(gross.right, net.right, 0.5);
    EXPECT_GT(vat.left, before.right) << "inside the Amount column";
    // The top is measured from the upper edge of the page, so a larger value lies further down:
    // net total, VAT, then total due.
    EXPECT_GT(vat.top, net.top);
    EXPECT_GT(gross.top, vat.top);
    // The labels end where the column begins, on their amounts' lines.
    const Word percent = word(QStringLiteral("20%"));
    const Word currency = word(QStringLiteral("(GBP)"));
    EXPECT_NEAR(percent.right, before.right, 1);
    EXPECT_NEAR(currency.right, before.right, 1);
    EXPECT_NEAR(percent.top, vat.top, 1);
    EXPECT_NEAR(currency.top, gross.top, 1);
    // A line across the page still starts at the left.
    EXPECT_NEAR(word(QStringLiteral("Payment")).left, word(QStringLiteral("Client")).left, 1);
}

} // namespace
