/*
 * Checks how text becomes a number and how amounts are held, calculated, printed and stored. Text
 * goes through numericValue, which reads as much of the start as forms a number and reports its
 * length, while Money::parse accepts an amount only if nothing but surrounding blanks is left
 * over. Amounts are then compared as whole cents, so no expected value depends on binary
 * fractions. One rounding rule, half away from zero, runs through reading, charging and storage.
 * The tests are tables without shared state and can run in any order.
 */
#include "shell/core/money.h"
#include "shell/core/numval.h"

#include <gtest/gtest.h>

using shell::Money;
using shell::numericValue;

namespace {

TEST(NumericValue, ReadsTheNumberAtTheStartOfTheText) {
    struct Case {
        const char* text;
        std::int64_t hundredths; // value x 100, rounded
        int length;
    };
    // The length counts leading blanks and the sign: "  12abc" gives 12 with length 4. Reading
    // stops at the first character that does not fit, so "1.2.3" is 1.2 with length 3 and "1e3" is
    // just 1. Without a digit, as in "-" or "- 5", value and length are both 0, while "-0" is a
    // real zero of length 2.
    const Case cases[] = {
        {"12", 1200, 2},    {"  12abc", 1200, 4}, {"-3.5", -350, 4}, {"+0.05", 5, 5},
        {".5", 50, 2},      {"5.", 500, 2},       {"", 0, 0},        {"abc", 0, 0},
        {"-", 0, 0},        {".", 0, 0},          {"- 5", 0, 0},     {"1.2.3", 120, 3},
        {"\t7", 700, 2},    {"0.005", 1, 5},      {"-0.005", -1, 6}, {"0.00499999999999", 0, 16},
        {"12 34", 1200, 2}, {"1e3", 100, 1},      {"-0", 0, 2},      {"007", 700, 3},
    };
    for (const Case& c : cases) {
        const auto v = numericValue(QString::fromLatin1(c.text));
        EXPECT_EQ(v.scaled(2), c.hundredths) << '"' << c.text << '"';
        EXPECT_EQ(v.length, c.length) << '"' << c.text << '"';
    }
}

TEST(NumericValue, RoundsHalfAwayFromZeroAndSaturates) {
    EXPECT_EQ(numericValue(u"2.5").scaled(0), 3);
    EXPECT_EQ(numericValue(u"-2.5").scaled(0), -3);
    EXPECT_EQ(numericValue(u"2.4999").scaled(0), 2);
    // truncated() drops the fraction towards zero, unlike scaled(0), which would give 13 and -13
    // here.
    EXPECT_EQ(numericValue(u"12.7").truncated(), 12);
    EXPECT_EQ(numericValue(u"-12.7").truncated(), -12);
    EXPECT_EQ(numericValue(u"9999999999").scaled(0), 9999999999); // ten-digit invoice numbers
    const auto huge = numericValue(u"123456789012345678901234567890");
    // The whole part stops at its largest value instead of wrapping round, and scaling it further
    // stops at the limit of the 64-bit result.
    EXPECT_EQ(huge.whole, shell::NumericValue::kMaxWhole);
    EXPECT_EQ(huge.scaled(8), std::numeric_limits<std::int64_t>::max());
    // The negative limit is the negated maximum, one above the type's minimum, so both ends are
    // symmetric.
    EXPECT_EQ(numericValue(u"-123456789012345678901234567890").scaled(8),
              -std::numeric_limits<std::int64_t>::max());
}

TEST(Money, ParsesWholeAmountsOnly) {
    struct Case {
        const char* text;
        bool ok;
        std::int64_t cents;
    };
    // A third decimal is rounded, not refused: 1.005 becomes 101 cents. A thousands comma is
    // refused, so grouped text such as "1,200.00" cannot be read back. Every refused text gives 0
    // cents, which is why callers need ok to tell it from a real "0".
    const Case cases[] = {
        {"1234.5", true, 123450},
        {"-0.05", true, -5},
        {" 12 ", true, 1200},
        {"0", true, 0},
        {".5", true, 50},
        {"1.005", true, 101},
        {"-1.005", true, -101},
        {"999999.99", true, 99999999},
        {"999999999.99", true, 99999999999},
        {"", false, 0},
        {"  ", false, 0},
        {"12abc", false, 0},
        {"1,200.00", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the check fails if parse leaves it
        // unset.
        bool ok = !c.ok;
        EXPECT_EQ(Money::parse(QString::fromLatin1(c.text), &ok).cents(), c.cents) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_EQ(Money::parse(QStringLiteral("3.10")).cents(), 310); // ok is optional
}

TEST(Money, ChargeIsRateTimesMinutesOverSixtyRoundedHalfAway) {
    struct Case {
        std::int64_t rateCents, minutes, cents;
    };
    // The charge is rate x minutes / 60 in cents. A rate of 1 cent shows the edge: 30 minutes give
    // 0.5 and round to 1, 29 minutes give 0.48 and round to 0. A negative rate of -2 for 15
    // minutes is -0.5 and rounds to -1.
    const Case cases[] = {
        {5000, 5, 417},                                     // 50.00 for 5 minutes: 4.1666.. -> 4.17
        {5000, 60, 5000}, {5000, 90, 7500}, {9999, 5, 833}, // 8.3325 -> 8.33
        {100, 15, 25},    {2, 15, 1},                       // 0.5 cent rounds away from zero
        {-2, 15, -1},     {5000, 0, 0},     {99999, 6000, 9999900}, {1, 30, 1}, {1, 29, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money::charge(Money::fromCents(c.rateCents), c.minutes).cents(), c.cents)
            << c.rateCents << " x " << c.minutes;
}

TEST(Money, GroupedTextHasThousandsSeparators) {
    // The sign does not count as a digit of a group: -99999 cents gives "-999.99" without a comma.
    const std::pair<std::int64_t, const char*> texts[] = {
        {0, "0.00"},          {99999, "999.99"},      {100000, "1,000.00"},
        {-123456, "-1,234.56"}, {-99999, "-999.99"}, {123456789012, "1,234,567,890.12"},
    };
    for (const auto& [cents, text] : texts)
        EXPECT_EQ(Money::fromCents(cents).grouped(), QString::fromLatin1(text));
}

TEST(Money, TextAndStorageAreExact) {
    const std::pair<std::int64_t, const char*> texts[] = {
        {0, "0.00"},         {5, "0.05"},     {-5, "-0.05"},
        {123450, "1234.50"}, {-100, "-1.00"}, {99999999999, "999999999.99"},
    };
    for (const auto& [cents, text] : texts)
        EXPECT_EQ(Money::fromCents(cents).toString(), QString::fromLatin1(text));
    // The smallest 64-bit value has no positive counterpart, so a plain negation for the sign
    // would overflow. Only a non-empty text is asked for.
    EXPECT_FALSE(Money::fromCents(std::numeric_limits<std::int64_t>::min()).toString().isEmpty());

    // Every cent value round-trips through the stored double, up to the largest amount.
    for (std::int64_t c :
         {0LL, 1LL, 10LL, 29LL, 57LL, 4917LL, 1234565LL, 99999999999LL, -99999999999LL})
        EXPECT_EQ(Money::fromStorage(Money::fromCents(c).toStorage()).cents(), c) << c;
    // Runs through every amount below 1,000.00; ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (std::int64_t c = 0; c < 100000; ++c)
        ASSERT_EQ(Money::fromStorage(Money::fromCents(c).toStorage()).cents(), c) << c;
    // 0.125 is exact in binary, so 12.5 cents is a true half and shows the rounding rule itself.
    EXPECT_EQ(Money::fromStorage(0.125).cents(), 13); // half away from zero
    EXPECT_EQ(Money::fromStorage(-0.125).cents(), -13);
    EXPECT_EQ(Money::fromStorage(std::nan("")).cents(), 0);
    // Both amounts give the same cents, so stored values that are too large end at a common limit.
    EXPECT_EQ(Money::fromStorage(1e300).cents(), Money::fromStorage(9e15).cents());
}

} // namespace
