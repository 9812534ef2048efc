// The data-set list printed through the DATASETS layout.
#include "registry/datasets_report.h"
#include "report/layout/run.h"
#include "tests/support/fixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class DataSetsReport : public testsupport::ScreenTest {
protected:
    void SetUp() override { ASSERT_TRUE(list.create()); }
    // The base fixture is constructed first, so the folder in g.doclocation is known when the list
    // is built on it.
    store::DataSetList list{g.doclocation};
};

TEST_F(DataSetsReport, PrintsEachEntryInDescriptionOrderWithCountAndPages) {
    // ZETA LTD goes in before ACME, so the printed order can only come from sorting.
    ASSERT_EQ(list.add(QStringLiteral("ZETA LTD"), QStringLiteral("/data/zeta/")),
              store::AddOutcome::Added);
    ASSERT_EQ(list.add(QStringLiteral("ACME"), QStringLiteral("/data/acme/")),
              store::AddOutcome::Added);
    qint64 gone = 0;
    ASSERT_EQ(list.add(QStringLiteral("GONE"), QStringLiteral("/data/gone/"), &gone),
              store::AddOutcome::Added);
    // The removed row must be missing both from the lines and from the printed count of 2.
    list.remove(gone);

    report::run(ctx, QStringLiteral("DATASETS"), registry::dataSetsReport(list));
    ASSERT_EQ(reports.runs.size(), 1);
    const auto& run = reports.runs[0];
    EXPECT_EQ(run.name, QStringLiteral("DATASETS"));
    ASSERT_EQ(run.text.size(), 1);
    // The page's text comes as one flat list: title, two headings, a description and path for each
    // entry, then the count and the page number.
    EXPECT_EQ(run.text[0],
              (QStringList{"Data Sets", "Description", "Data Path", "ACME", "/data/acme/",
                           "ZETA LTD", "/data/zeta/", "2 data sets", "Page 1 of 1"}));
    ASSERT_EQ(run.pictures.size(), 1);
    EXPECT_FALSE(run.pictures[0].isNull());
}

TEST_F(DataSetsReport, ALongListRunsOverPagesOnEitherPaper) {
    // The number is filled with zeros to three digits, so 7 gives SET 007 and byte order equals
    // number order.
    for (int i = 0; i < 130; ++i)
        ASSERT_EQ(list.add(QStringLiteral("SET %1").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("/data/%1/").arg(i)),
                  store::AddOutcome::Added);
    for (QPageSize::PageSizeId paper : {QPageSize::A4, QPageSize::Letter}) {
        reports.paper = QPageSize(paper);
        report::run(ctx, QStringLiteral("DATASETS"), registry::dataSetsReport(list));
    }
    ASSERT_EQ(reports.runs.size(), 2);
    for (const auto& run : reports.runs) {
        SCOPED_TRACE(run.paper.name().toStdString());
        const int pages = static_cast<int>(run.text.size());
        // The exact page count depends on the paper, so only a page break is required.
        ASSERT_GE(pages, 2);
        QStringList sets;
        for (int p = 0; p < pages; ++p) {
            EXPECT_EQ(run.text[p].mid(0, 3),
                      (QStringList{"Data Sets", "Description", "Data Path"}));
            EXPECT_EQ(run.text[p].back(), QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages));
            // The pattern picks out the descriptions; the title "Data Sets" does not match it.
            sets << run.text[p].filter(QRegularExpression(QStringLiteral("^SET ")));
        }
        // The total with the first and last names shows that page breaks neither drop nor repeat a
        // row.
        EXPECT_EQ(sets.size(), 130);
        EXPECT_EQ(sets.front(), QStringLiteral("SET 000"));
        EXPECT_EQ(sets.back(), QStringLiteral("SET 129"));
        // The count is printed once the list is done, so it is the next to last text of the last
        // page, just before the page number.
        EXPECT_EQ(run.text.back().at(run.text.back().size() - 2), QStringLiteral("130 data sets"));
    }
}

} // namespace
