// The search rules of FINDDATA as a procedure; the screen itself is driven
// from the picker (pickdata_test.cpp).
#include "registry/finddata.h"

#include <gtest/gtest.h>

namespace {

using registry::Match;
using registry::searchDescriptions;

const QStringList kRows = {"ALPHA LTD", "BETA", "BETA LTD", "GAMMA LTD   "};

TEST(FindDataSearch, MatchModesAndStartingPoints) {
    struct Case {
        int start;
        bool skipStart;
        Match mode;
        const char* target;
        int found; // -1: none
    } cases[] = {
        {0, false, Match::Contains, "", 0},   // empty text: the first row
        {1, true, Match::Contains, "", 2},    // from current: the row after it
        {0, false, Match::Starts, "beta", 1}, // case ignored
        {0, false, Match::Ends, "ltd", 0},    // trailing blanks of the row ignored
        {3, false, Match::Ends, "LTD", 3},
        {1, true, Match::Contains, "LTD", 2},  // current does not match: searched from it
        {2, true, Match::Contains, "LTD", 3},  // current matches: skipped
        {3, true, Match::Contains, "LTD", -1}, // last match: nothing after, no wrap-round
        {0, false, Match::Starts, "ALPHA LTD AND MORE", -1},
        {-1, true, Match::Contains, "", -1}, // no current row
    };
    for (const Case& c : cases) {
        const auto found =
            searchDescriptions(kRows, c.start, c.skipStart, c.mode, QString::fromLatin1(c.target));
        EXPECT_EQ(found.value_or(-1), c.found)
            << c.target << " from " << c.start << (c.skipStart ? " skipping" : "");
    }
}

TEST(FindDataSearch, CountsTheRowsExamined) {
    QStringList seen;
    searchDescriptions(kRows, 0, false, Match::Starts, QStringLiteral("GAMMA"),
                       [&](int n) { seen << registry::searchingText(n); });
    EXPECT_EQ(seen, (QStringList{"Searching...       1", "Searching...       2",
                                 "Searching...       3", "Searching...       4"}));
}

} // namespace
