// How worked time is billed: the rules (a table of unit x direction x
// minimum, from nothing to 999 hours), which rule applies to a client, and
// refusals that store nothing.
#include "store/domain/reference.h"
#include "store/domain/rounding.h"
#include "store_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using storetest::makeDataSet;
using storetest::S;

namespace {

// Each row is a rule, the minutes worked and the minutes billed. The unit is applied first and the
// minimum afterwards, and an entry of zero minutes stays zero whatever the minimum.
TEST(BilledMinutes, EachRuleRoundsEveryEntryItsWay) {
    // 59,940 minutes, an exact multiple of 6. Rounding up therefore leaves it alone, while one
    // minute more is billed as six more.
    constexpr qint64 k999h = 999 * 60;
    struct Case {
        RoundingRule rule;
        qint64 worked, billed;
    };
    // The values are direction, unit and minimum, the last two in minutes.
    const RoundingRule none{}, up6{Rounding::Up, 6, 0}, near6{Rounding::Nearest, 6, 0},
        up10{Rounding::Up, 10, 0}, near15{Rounding::Nearest, 15, 0}, up30min60{Rounding::Up, 30, 60},
        near10min30{Rounding::Nearest, 10, 30};
    // Halves go up: with unit 6, 3 gives 6 and 9 gives 12, but 8 falls back to 6. With unit 15 the
    // turn lies between 22 and 23. For near10min30, 4 rounds to 0 and the minimum lifts it to 30,
    // while 36 gives 40, already above the minimum.
    const Case cases[] = {
        {none, 0, 0},          {none, 7, 7},           {none, k999h + 1, k999h + 1},
        {up6, 0, 0},           {up6, 1, 6},            {up6, 6, 6},
        {up6, 7, 12},          {up6, k999h, k999h},    {up6, k999h + 1, k999h + 6},
        {near6, 2, 6},         {near6, 3, 6},          {near6, 8, 6},
        {near6, 9, 12},        {near6, k999h + 2, k999h}, {up10, 11, 20},
        {near15, 22, 15},      {near15, 23, 30},       {up30min60, 1, 60},
        {up30min60, 61, 90},   {near10min30, 4, 30},   {near10min30, 36, 40},
        {near10min30, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the rule and minutes in a failure message, since all rows share one assertion.
        SCOPED_TRACE(testing::Message() << int(c.rule.rounding) << "/" << c.rule.unit << "/"
                                        << c.rule.minimum << " " << c.worked);
        EXPECT_EQ(billedMinutes(c.rule, c.worked), c.billed);
    }
}

struct RoundingTest : ::testing::Test {
    // Declared before the database, so it is destroyed after it and the folder outlives the open
    // connection.
    QTemporaryDir tmp;
    Database db = makeDataSet(tmp.filePath(S("DATA/")));
    void SetUp() override {
        addClient(db, S("ACME"), S("Acme"));
        addClient(db, S("BETA"), S("Beta"));
    }
};

// Nothing set bills as worked; the data set's rule applies to every client
// without its own; removing a client's brings the data set's back.
TEST_F(RoundingTest, AClientsOwnRuleWinsOverTheDataSets) {
    EXPECT_EQ(roundingRuleFor(db, S("ACME")), RoundingRule{});
    const RoundingRule six{Rounding::Up, 6, 0}, quarter{Rounding::Nearest, 15, 30};
    // An empty client stands for the data set's own rule.
    setRoundingRule(db, {}, quarter);
    setRoundingRule(db, S("ACME"), six);
    EXPECT_EQ(roundingRuleFor(db, S("ACME")), six);
    EXPECT_EQ(roundingRuleFor(db, S("BETA")), quarter);
    // The stored rule is only what the client has itself, so BETA has none even though it is
    // billed by the data set's rule.
    EXPECT_EQ(storedRoundingRule(db, S("BETA")), std::nullopt);
    // Storing a None rule differs from removing the rule, which takes nullopt below. Only removal
    // lets the data set's rule through again.
    setRoundingRule(db, S("ACME"), RoundingRule{});
    EXPECT_EQ(roundingRuleFor(db, S("ACME")), RoundingRule{}) << "its own None wins too";
    setRoundingRule(db, S("ACME"), std::nullopt);
    EXPECT_EQ(roundingRuleFor(db, S("ACME")), quarter);
    // The minimum is worded only when there is one; the rule with minimum 0 below ends after its
    // unit.
    EXPECT_EQ(roundingText(quarter), S("to the nearest 15 minutes, at least 30 minutes"));
    EXPECT_EQ(roundingText(six), S("up to 6 minutes"));
}

TEST_F(RoundingTest, ABadRuleIsRefusedAndChangesNothing) {
    const RoundingRule six{Rounding::Up, 6, 0};
    // A valid rule is stored first, so the last check can tell a refused change from one that
    // overwrote or removed it.
    setRoundingRule(db, S("ACME"), six);
    struct Case {
        QString client;
        RoundingRule rule;
        const char* message;
    };
    // Each row breaks one condition. 24 * 60 + 1 is 1441 minutes, one past the highest minimum
    // allowed. The last row pairs a good rule with an unknown client.
    const Case cases[] = {
        {S("ACME"), {Rounding::Up, 5, 0}, "Time is rounded in units of 6, 10, 15 or 30 minutes"},
        {S("ACME"), {Rounding::Nearest, 0, 0}, "Time is rounded in units of 6, 10, 15 or 30 minutes"},
        {S("ACME"), {Rounding::Up, 6, -1}, "The minimum per entry is from 0 to 24 hours"},
        {S("ACME"), {Rounding::Up, 6, 24 * 60 + 1}, "The minimum per entry is from 0 to 24 hours"},
        {S("ACME"), {Rounding::None, 6, 0}, "Time billed as worked takes no unit and no minimum"},
        {S("NOPE"), six, "No client NOPE on file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            setRoundingRule(db, c.client, c.rule);
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << "kept";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), S(c.message));
        }
    }
    EXPECT_EQ(roundingRuleFor(db, S("ACME")), six);
}

} // namespace
