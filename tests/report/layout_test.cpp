// Reading layouts, and choosing between the shipped layout and a firm's own.
#include "report/layout/layout.h"
#include "report/layout/run.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(LayoutText, MalformedLayoutsSayWhatIsWrong) {
    struct Case {
        const char* json;
        const char* problem;
    } cases[] = {
        {"{\n\"columns\": [\n{\"field\": \"DESC\"}\n", "line 4:"},
        {"[1, 2]", "it holds no layout object"},
        {R"({"title": "X"})", "it has no \"columns\""},
        {R"({"colums": [{"field": "DESC"}]})", "the layout has an unknown entry \"colums\""},
        {R"({"columns": [{"heading": "Description"}]})", "column 1 names no \"field\""},
        {R"({"columns": [{"field": "A"}, {"field": "B", "format": "euro"}]})",
         "column 2 has an unknown format \"euro\""},
        {R"({"columns": [{"field": "A", "align": "middle"}]})",
         "column 1 \"align\" must be left, right or center"},
        {R"({"columns": [{"field": "A", "width": 0}]})", "column 1 \"width\" must be a number"},
        {R"({"columns": [{"field": "A", "total": "yes"}]})", "\"total\" must be true or false"},
        {R"({"columns": [{"field": "A"}], "fontSize": "big"})", "\"fontSize\" must be a number"},
        {R"({"columns": [{"field": "A"}], "orientation": "sideways"})",
         "\"orientation\" must be portrait or landscape"},
        {R"({"columns": [{"field": "A"}], "group": {"header": "x"}})",
         "the group names no \"field\""},
        {R"({"columns": [{"field": "A"}], "summary": [1]})", "\"summary\" must be a text"},
        {R"({"columns": [{"field": "A"}], "summary": [{"txt": "x"}]})",
         "summary line 1 has an unknown entry \"txt\""},
        {R"({"columns": [{"field": "A"}], "summary": [{"text": "x", "column": "B"}]})",
         "summary line 1: \"column\" B is none of the layout's columns"},
        {R"({"columns": [{"field": "A"}], "summary": [{"text": "x", "label": "Total"}]})",
         "summary line 1 has a \"label\" but no \"column\""},
    };
    for (const Case& c : cases) {
        const report::Parsed parsed = report::parseLayout(QByteArray(c.json));
        EXPECT_FALSE(parsed.layout) << c.json;
        EXPECT_TRUE(parsed.problem.contains(QString::fromUtf8(c.problem)))
            << c.json << " gave: " << parsed.problem.toStdString();
    }
}

TEST(LayoutText, DefaultsAlignFiguresRightAndTextLeft) {
    const report::Parsed parsed = report::parseLayout(R"({"columns": [
        {"field": "A"}, {"field": "B", "format": "money"}, {"field": "C", "format": "minutes"},
        {"field": "D", "format": "money", "align": "center"}]})");
    ASSERT_TRUE(parsed.layout) << parsed.problem.toStdString();
    const auto& c = parsed.layout->columns;
    EXPECT_EQ(c[0].align, report::Align::Left);
    EXPECT_EQ(c[1].align, report::Align::Right);
    EXPECT_EQ(c[2].align, report::Align::Right);
    EXPECT_EQ(c[3].align, report::Align::Center);
    EXPECT_EQ(parsed.layout->footer, QStringLiteral("Page {page} of {pages}"));
}

TEST(LayoutText, MismatchNamesWhatTheRowsLack) {
    report::Data data;
    data.fields = {QStringLiteral("DESC")};
    data.values[QStringLiteral("worker")] = QStringLiteral("JB");
    struct Case {
        const char* json;
        const char* problem; // "" fits
    } cases[] = {
        {R"({"columns": [{"field": "DESC"}], "heading": "{worker} {page}/{pages}"})", ""},
        {R"({"columns": [{"field": "PATH"}]})", "this report has no field \"PATH\""},
        {R"({"columns": [{"field": "DESC"}], "group": {"field": "CLIENT"}})",
         "this report has no field \"CLIENT\""},
        {R"({"columns": [{"field": "DESC"}], "title": "{client}"})",
         "this report has no value {client}"},
        // Row fields stand only in group lines.
        {R"({"columns": [{"field": "DESC"}], "summary": "{DESC}"})",
         "this report has no value {DESC}"},
        {R"({"columns": [{"field": "DESC"}], "group": {"field": "DESC", "header": "{DESC}"}})", ""},
        {R"({"columns": [{"field": "DESC"}], "title": "{worker:text}"})", ""},
        {R"({"columns": [{"field": "DESC"}], "title": "{worker:euro}"})",
         "{worker:euro} names an unknown format"},
        {R"({"columns": [{"field": "DESC"}], "summary": [{"text": "x", "when": "worker"}]})", ""},
        {R"({"columns": [{"field": "DESC"}], "summary": [{"text": "x", "when": "client"}]})",
         "this report has no value \"client\""},
    };
    for (const Case& c : cases) {
        const report::Parsed parsed = report::parseLayout(QByteArray(c.json));
        ASSERT_TRUE(parsed.layout) << c.json;
        EXPECT_EQ(report::mismatch(*parsed.layout, data), QString::fromUtf8(c.problem)) << c.json;
    }
}

TEST(ValuesInForce, EachKindShowsAsTheScreensShowIt) {
    report::Data data;
    data.fields = {QStringLiteral("X")};
    data.values = {{QStringLiteral("worker"), QStringLiteral("JB      ")},
                   {QStringLiteral("chgtotal"), shell::Money::fromCents(-1234567)},
                   {QStringLiteral("hrstotal"), qint64(2405)},
                   {QStringLiteral("begweek"), QDate(2024, 3, 11)},
                   {QStringLiteral("endweek"), QDate()}};
    data.dateOrder = shell::DateOrder::MonthFirst;
    report::Parsed parsed = report::parseLayout(
        R"({"columns": [{"field": "X"}], "footer": "",
            "title": "{worker}|{chgtotal}|{hrstotal}|{hrstotal:minutes}|{begweek}|{endweek}"})");
    ASSERT_TRUE(parsed.layout);
    const report::Document doc(QStringLiteral("T"), *parsed.layout, data);
    EXPECT_EQ(doc.text(0).value(0), QStringLiteral("JB|-12345.67|2405|40:05|03/11/2024|"));
}

class LayoutOverride : public testsupport::ScreenTest {
protected:
    report::Data rows() const {
        report::Data data;
        data.fields = {QStringLiteral("DESC"), QStringLiteral("PATH")};
        data.rows = {{QStringLiteral("ACME"), QStringLiteral("/data/acme/")}};
        return data;
    }
    QString overrideFile() const {
        return report::overridePath(g.whereami, QStringLiteral("DATASETS"));
    }
    void write(const QByteArray& text) const {
        QDir().mkpath(g.whereami + QStringLiteral("reports"));
        QFile f(overrideFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The title line the run printed (the shipped layout's is "Data Sets").
    QStringList printed() {
        report::run(ctx, QStringLiteral("DATASETS"), rows());
        EXPECT_EQ(reports.runs.size(), 1);
        return reports.runs.isEmpty() ? QStringList() : reports.runs.back().text.value(0);
    }
};

TEST_F(LayoutOverride, MissingMeansTheShippedLayoutWithoutAWord) {
    EXPECT_TRUE(printed().contains(QStringLiteral("Data Sets")));
    QDir().mkpath(g.whereami + QStringLiteral("reports")); // an empty folder is no override
    reports.runs.clear();
    EXPECT_TRUE(printed().contains(QStringLiteral("Data Sets")));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(LayoutOverride, ASoundOverrideIsUsed) {
    write(R"({"title": "Our Databases", "columns": [{"field": "PATH", "heading": "Where"}]})");
    const QStringList text = printed();
    EXPECT_TRUE(text.contains(QStringLiteral("Our Databases")));
    EXPECT_TRUE(text.contains(QStringLiteral("/data/acme/")));
    EXPECT_FALSE(text.contains(QStringLiteral("ACME"))); // that layout prints no description
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(LayoutOverride, UnreadableOrMalformedIsExplainedThenTheShippedLayoutPrints) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"a folder", [&] { QDir().mkpath(overrideFile()); }, "it is a folder, not a file"},
        {"a link to nothing",
         [&] {
             QDir().mkpath(g.whereami + QStringLiteral("reports"));
             QFile::link(path(QStringLiteral("gone.json")), overrideFile());
         },
         "it cannot be read"},
        {"empty", [&] { write(""); }, "line 1: "},
        {"not JSON", [&] { write("title: Our Databases\n"); }, "line 1: "},
        {"a syntax slip on line 3",
         [&] { write("{\n  \"title\": \"Ours\",\n  \"columns\": [{\"field\": \"DESC\"}],,\n}"); },
         "line 3: "},
        {"a field the rows lack", [&] { write(R"({"columns": [{"field": "CLIENT"}]})"); },
         "this report has no field \"CLIENT\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(g.whereami + QStringLiteral("reports")).removeRecursively();
        reports.runs.clear();
        c.make();
        messages.expectContaining(QStringLiteral("The report layout %1 cannot be used: %2")
                                      .arg(overrideFile(), QString::fromUtf8(c.why)));
        const QStringList text = printed();
        EXPECT_TRUE(text.contains(QStringLiteral("Data Sets")));
        EXPECT_TRUE(text.contains(QStringLiteral("ACME")));
        EXPECT_ALL_ANSWERED(*this);
        ASSERT_FALSE(messages.shown.isEmpty());
        EXPECT_EQ(messages.shown.back().title, QStringLiteral("Report Layout"));
        EXPECT_TRUE(messages.shown.back().text.endsWith(
            QStringLiteral("The standard layout is used instead.")));
    }
}

} // namespace
