/*
 * Checks the calendar functions with tables of fixed inputs and results, then with random input
 * from generators whose seeds are fixed, so a failing case comes back on the next run. The minute
 * formatter and its reader are tested apart and then as a round trip, and the reader is also
 * compared with an integer calculation done here on shell's number reader. Dates are written and
 * read in day-first and month-first order. A null QDate stands for no date on the way in and for a
 * refused text on the way out. The tests share the d helper and no state, so they can run in any
 * order.
 */
#include "calendar/dates/dates.h"

#include "shell/core/numval.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace calendar;
using shell::DateOrder;

namespace {

// Takes year, month, day, whatever order the text under test uses. An impossible date gives an
// invalid QDate, so a slip in a table would look like a refused date.
QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

// Weeks run from Monday to Sunday, so the step back is 0 to 6 days: Saturday 16 March goes back
// five days and Sunday 17 March six, not one day forward to the 18th.
TEST(PrevMonday, EveryWeekdayGoesBackToItsMonday) {
    struct Case {
        QDate in, out;
    };
    const Case cases[] = {
        {d(2024, 3, 11), d(2024, 3, 11)}, // Monday
        {d(2024, 3, 12), d(2024, 3, 11)}, // Tuesday
        {d(2024, 3, 16), d(2024, 3, 11)}, // Saturday
        {d(2024, 3, 17), d(2024, 3, 11)}, // Sunday ends the week
        {d(2024, 3, 10), d(2024, 3, 4)},  // Sunday
        {d(2024, 3, 1), d(2024, 2, 26)},  // across a leap month end
        {d(2025, 1, 1), d(2024, 12, 30)}, // across a year end
    };
    for (const Case& c : cases)
        EXPECT_EQ(prevMonday(c.in), c.out) << c.in.toString().toStdString();
    EXPECT_TRUE(prevMonday(QDate()).isNull());
}

TEST(FirstDay, KeepsMonthAndYear) {
    EXPECT_EQ(firstDay(d(2024, 2, 29)), d(2024, 2, 1));
    EXPECT_EQ(firstDay(d(1999, 12, 31)), d(1999, 12, 1));
    EXPECT_EQ(firstDay(d(2024, 3, 1)), d(2024, 3, 1));
    EXPECT_TRUE(firstDay(QDate()).isNull());
}

// Hours are padded on the left until the text has seven characters, and the text grows rather than
// losing digits: 600000 minutes are 10000 hours and take eight. The minus sign uses up one blank
// and stays even when the hours are zero, so -30 is "  -0:30".
TEST(Min2Time, SevenCharactersHoursAndMinutes) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "   0:00"},       {5, "   0:05"},   {59, "   0:59"},   {60, "   1:00"},
        {90, "   1:30"},      {450, "   7:30"}, {6000, " 100:00"}, {599999, "9999:59"},
        {600000, "10000:00"}, {-30, "  -0:30"}, {-90, "  -1:30"},  {-59999, "-999:59"},
    };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(min2time(minutes), QString::fromLatin1(text)) << minutes;
    // The extremes neither crash nor overflow.
    EXPECT_FALSE(min2time(std::numeric_limits<std::int64_t>::min()).isEmpty());
    // The minimum above has no positive counterpart in 64 bits, so formatting it by plain negation
    // would overflow. The text itself is not pinned here, just that there is some.
    EXPECT_FALSE(min2time(std::numeric_limits<std::int64_t>::max()).isEmpty());
}

// Each side of the first colon is read as a number up to the first character that does not fit,
// and a side without one counts as zero. "1:2:3" is therefore 60 + 2 = 62, and without a colon the
// whole text is minutes. Minutes above 59 are accepted: "9:99" is 540 + 99 = 639.
TEST(Time2Min, ReadsHoursBeforeAndMinutesAfterTheColon) {
    // A sign belongs to its own side: "-1:30" is -60 + 30 = -30, not -90. A blank between sign and
    // digit ends the number, so "  - 1:30" has zero hours. Fractions count on both sides, and
    // "1:0.5" is 60.5, rounded to 61.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"  7:30", 450}, {"12: 5", 725},  {"7", 7},          {":45", 45},    {"2:", 120},
        {"", 0},         {":", 0},        {"  1:00", 60},    {"  0:05", 5},  {"abc", 0},
        {"1:2:3", 62},   {"1x:30y", 90},  {"-1:30", -30},    {"1.5:", 90},   {"0.25:", 15},
        {"1:0.5", 61},   {":0.49", 0},    {"+2:+3", 123},    {" 1 :30", 90}, {"  - 1:30", 30},
        {"  9:99", 639}, {"\t3:00", 180}, {"999: 0", 59940}, {".:.", 0},
    };
    for (const auto& [text, minutes] : cases)
        EXPECT_EQ(time2min(QString::fromLatin1(text)), minutes) << '"' << text << '"';
}

// Both sides carry the same sign in each text, so the sum can only leave the range at one end and
// the result must stay at that end.
TEST(Time2Min, HugeNumbersSaturateInsteadOfOverflowing) {
    const std::int64_t big = time2min(QStringLiteral("99999999999999999999999999:99999999999999"));
    EXPECT_EQ(big, std::numeric_limits<std::int64_t>::max());
    const std::int64_t small = time2min(QStringLiteral("-99999999999999999999:-9999999999999999"));
    EXPECT_EQ(small, std::numeric_limits<std::int64_t>::min());
}

// Covers 0:00 to 1666:40. Negative values are left out because they do not come back: -90 is
// written "  -1:30", which reads as -30.
TEST(Time2Min, RoundTripsEveryMin2TimeText) {
    for (std::int64_t m = 0; m <= 100000; ++m)
        ASSERT_EQ(time2min(min2time(m)), m) << m;
    // The time-entry screen's own form: hours in three, ":", minutes in two.
    EXPECT_EQ(time2min(QStringLiteral("  7:30")), 450);
    EXPECT_EQ(time2min(QStringLiteral("  0: 5")), 5);
}

// Random texts against the rule read as one exact sum: the value before the
// first colon times 60 plus the value after it, in billionths of a minute,
// rounded once, half away from zero.
TEST(Time2Min, RandomTextIsTheExactSumRoundedOnce) {
    constexpr std::int64_t unit = shell::NumericValue::kNanosPerUnit;
    // The sign is kept apart from whole and nanos, so it is applied once to the joined magnitude:
    // 1.5 with negative set becomes -1,500,000,000.
    const auto billionths = [](const shell::NumericValue& v) {
        const std::int64_t magnitude = v.whole * unit + v.nanos;
        return v.negative ? -magnitude : magnitude;
    };
    QRandomGenerator rng(8101);
    // Holds the generator by reference, so each pick moves the one shared sequence on. The text
    // picked from must not be empty, since bounded excludes its upper limit and an index of 0
    // would already be out of range.
    const auto pick = [&rng](const QString& from) {
        return from.at(rng.bounded(static_cast<int>(from.size())));
    };
    const QString alphabet = QStringLiteral("0123456789:.+- \tabc\u00e9");
    const QString digits = QStringLiteral("0123456789");
    // Something shaped like a number (signs, halves, short decimals), then maybe junk.
    const auto number = [&] {
        // Up to two blanks, then a sign in one case of three. The digits that follow may be
        // missing altogether, which leaves texts such as "-" or "." as edge cases.
        QString n = QString(rng.bounded(0, 3), u' ');
        if (rng.bounded(3) == 0)
            n += pick(QStringLiteral("+-"));
        for (int k = rng.bounded(0, 4); k > 0; --k)
            n += pick(digits);
        if (rng.bounded(2) == 0) {
            n += u'.';
            // Fraction digits favour 5, about two in five, so that sums landing exactly on half a
            // minute turn up often enough to test the rounding.
            for (int k = rng.bounded(0, 4); k > 0; --k)
                n += rng.bounded(3) == 0 ? QChar(u'5') : pick(digits);
        }
        if (rng.bounded(4) == 0)
            n += pick(alphabet);
        return n;
    };
    int compared = 0;
    for (int i = 0; i < 10000; ++i) {
        QString text;
        // Even rounds use number-like texts, a quarter of them without a colon; odd rounds use up
        // to 39 characters of anything in the alphabet.
        if (i % 2 == 0) {
            text = rng.bounded(4) == 0 ? number() : number() + u':' + number();
        } else {
            for (int k = rng.bounded(0, 40); k > 0; --k)
                text += pick(alphabet);
        }
        // Further colons stay in the minutes part, where they end the number. Without a colon the
        // hours are read from an empty view and have to count as zero.
        const qsizetype colon = text.indexOf(u':');
        const shell::NumericValue h =
            shell::numericValue(colon < 0 ? QStringView() : QStringView(text).left(colon));
        const shell::NumericValue m =
            shell::numericValue(colon < 0 ? QStringView(text) : QStringView(text).mid(colon + 1));
        // Beyond this the sum needs more than 64 bits; saturation is tested above.
        if (h.whole >= 100'000'000 || m.whole >= 100'000'000)
            continue;
        // With both wholes below 100,000,000 the sum stays under 6.1e18, inside the signed 64-bit
        // limit of about 9.2e18. Rounding each part separately would differ: "0.005:0.3" is 0.3 +
        // 0.3 = 0.6, which rounds to 1, while the parts alone round to 0.
        const std::int64_t exact = 60 * billionths(h) + billionths(m);
        // Division truncates towards zero and the remainder takes the sign of the sum, so each
        // branch moves one step away from zero: 60.5 gives 60 and a positive half, hence 61; -59.5
        // gives -59 and a negative half, hence -60.
        const std::int64_t rest = exact % unit;
        std::int64_t expected = exact / unit;
        if (rest >= unit / 2)
            ++expected;
        else if (rest <= -unit / 2)
            --expected;
        ASSERT_EQ(time2min(text), expected) << '"' << text.toStdString() << '"';
        ++compared;
    }
    // Without this check the test would still pass if nearly every text were skipped above.
    EXPECT_GT(compared, 9000) << "the texts must mostly stay within the compared range";
}

TEST(Weekdays, NamesAndTheNonWorkingTest) {
    // 10/03/2024 is a Sunday.
    const char* names[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(weekdayName(d(2024, 3, 10).addDays(k)), QString::fromLatin1(names[k]));
    EXPECT_TRUE(weekdayName(QDate()).isEmpty());

    struct Case {
        const char* list;
        const char* nonWorking; // the weekdays (first letters) that must be non-working
    };
    // Names match in capitals only, so "sat,sun," marks no day, and neither does a word that holds
    // no weekday name. Order, a final comma and trailing blanks make no difference.
    const Case cases[] = {
        {"SAT,SUN", "SAT,SUN"},
        {"SAT,SUN,", "SAT,SUN"},
        {"SUN,SAT,", "SAT,SUN"},
        {"SAT,SUN,   ", "SAT,SUN"},
        {"NONE", ""},
        {"sat,sun,", ""},
        {"ukstd", ""},
        {"", ""},
        {"FRI,", "FRI"},
        {"MON,TUE,WED,THU,FRI,SAT,", "MON,TUE,WED,THU,FRI,SAT"},
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromLatin1(c.nonWorking);
        for (int k = 0; k < 7; ++k) {
            const QDate day = d(2024, 3, 10).addDays(k);
            // Every list is tried on all seven days, so a day wrongly marked fails as well as a
            // day missed.
            EXPECT_EQ(isNonWorkingDay(day, QString::fromLatin1(c.list)),
                      expected.contains(weekdayName(day)))
                << c.list << " " << names[k];
        }
    }
    // The name of a null date is empty, and an empty text is contained in every list, so a bare
    // search would call this day non-working.
    EXPECT_FALSE(isNonWorkingDay(QDate(), QStringLiteral("SAT,SUN,")));
}

TEST(Weekdays, ResolvingTheListInForce) {
    struct Case {
        const char *fixdays, *stored, *defaultText, *result;
    };
    // The first text wins unless empty, then the stored one unless blank, then the default. The
    // chosen text comes back unchanged, with or without its final comma; the two UKSTD rows are
    // the exception and give "SAT,SUN," whatever is stored.
    const Case cases[] = {
        {"", "MON,", "SAT,SUN", "MON,"},            // the stored list
        {"", "", "SAT,SUN", "SAT,SUN"},             // empty: the default
        {"", "          ", "SAT,SUN,", "SAT,SUN,"}, // blank counts as empty
        {"FRI,", "MON,", "SAT,SUN", "FRI,"},        // the command line wins
        {"sun,", "MON,", "SAT,SUN", "sun,"},        // kept as typed
        {"UKSTD", "MON,", "SAT,SUN", "SAT,SUN,"},   // stands for Saturday and Sunday
        {"UKSTDX", "", "SAT,SUN", "SAT,SUN,"},
        {"", "NONE", "SAT,SUN", "NONE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveInhibitDays(QString::fromLatin1(c.fixdays), QString::fromLatin1(c.stored),
                                     QString::fromLatin1(c.defaultText)),
                  QString::fromLatin1(c.result))
            << c.fixdays << "|" << c.stored;
}

TEST(DateFormat, BothOrdersShowFourDigitYears) {
    EXPECT_EQ(formatDate(d(2024, 3, 5), DateOrder::DayFirst), QStringLiteral("05/03/2024"));
    EXPECT_EQ(formatDate(d(2024, 3, 5), DateOrder::MonthFirst), QStringLiteral("03/05/2024"));
    EXPECT_EQ(formatDate(d(1960, 12, 31), DateOrder::DayFirst), QStringLiteral("31/12/1960"));
    EXPECT_TRUE(formatDate(QDate(), DateOrder::DayFirst).isEmpty());
    // The key has eight characters with or without a date, whereas formatDate gives an empty text
    // for a null date.
    EXPECT_EQ(dateKey(d(2024, 2, 29)), QStringLiteral("20240229"));
    EXPECT_EQ(dateKey(QDate()), QStringLiteral("        "));
}

TEST(DateFormat, ReadingTypedDates) {
    struct Case {
        const char* text;
        QDate dayFirst, monthFirst; // null: refused
    };
    // Blanks may pad a part in front but not split it. Day and month take at most two digits, the
    // year one, two or four. Short years from 60 to 99 fall in the 1900s and 0 to 59 in the 2000s.
    // A date impossible in the given order is refused, never swapped: "31/12/99" fails month
    // first.
    const Case cases[] = {
        {"05/03/2024", d(2024, 3, 5), d(2024, 5, 3)},
        {"5/3/2024", d(2024, 3, 5), d(2024, 5, 3)},
        {"05.03.2024", d(2024, 3, 5), d(2024, 5, 3)},
        {"05-03-2024", d(2024, 3, 5), d(2024, 5, 3)},
        {" 5/ 3/24", d(2024, 3, 5), d(2024, 5, 3)},
        {"01/01/60", d(1960, 1, 1), d(1960, 1, 1)}, // the two-digit window
        {"31/12/99", d(1999, 12, 31), QDate()},
        {"12/31/99", QDate(), d(1999, 12, 31)},
        {"01/01/00", d(2000, 1, 1), d(2000, 1, 1)},
        {"31/12/59", d(2059, 12, 31), QDate()},
        {"1/1/5", d(2005, 1, 1), d(2005, 1, 1)},
        {"01/01/1959", d(1959, 1, 1), d(1959, 1, 1)}, // four digits as typed
        {"01/01/2060", d(2060, 1, 1), d(2060, 1, 1)},
        {"29/02/2024", d(2024, 2, 29), QDate()}, // leap day
        {"02/29/2024", QDate(), d(2024, 2, 29)},
        {"29/02/2023", QDate(), QDate()},
        {"29/02/00", d(2000, 2, 29), QDate()}, // 2000 was a leap year
        {"29/02/1900", QDate(), QDate()},      // 1900 was not
        {"31/04/2024", QDate(), QDate()},
        {"13/13/2024", QDate(), QDate()},
        {"00/01/2024", QDate(), QDate()},
        {"01/01/024", QDate(), QDate()}, // three-digit year
        {"01/01/0000", QDate(), QDate()},
        {"  /  /    ", QDate(), QDate()}, // an empty mask
        {"", QDate(), QDate()},
        {"05/03", QDate(), QDate()},
        {"05/03/2024/1", QDate(), QDate()},
        {"5a/03/2024", QDate(), QDate()},
        {"+5/03/2024", QDate(), QDate()},
        {"05/03/20 24", QDate(), QDate()},
        {"005/03/2024", QDate(), QDate()},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        // Null dates compare equal, so the same check covers accepted and refused texts.
        EXPECT_EQ(readDate(text, DateOrder::DayFirst), c.dayFirst) << c.text << " day first";
        EXPECT_EQ(readDate(text, DateOrder::MonthFirst), c.monthFirst) << c.text << " month first";
    }
}

TEST(DateFormat, ShownDatesReadBackInTheSameOrder) {
    QRandomGenerator rng(2560);
    for (int i = 0; i < 3000; ++i) {
        // Reaches from 1 January 1900 to 31 May 2100, beyond the two-digit window at both ends;
        // 1950 shown as "50" would come back as 2050, so this holds only with four-digit years.
        const QDate day = d(1900, 1, 1).addDays(rng.bounded(0, 200 * 366));
        for (DateOrder order : {DateOrder::DayFirst, DateOrder::MonthFirst})
            ASSERT_EQ(readDate(formatDate(day, order), order), day) << day.toString().toStdString();
    }
}

TEST(DateFormat, RandomTextNeverCrashes) {
    QRandomGenerator rng(1960);
    const QString alphabet = QStringLiteral("0123456789/.- x");
    for (int i = 0; i < 5000; ++i) {
        QString text;
        // Lengths run from 0 to 13, past the ten characters of a full date.
        const int len = rng.bounded(0, 14);
        for (int k = 0; k < len; ++k)
            text += alphabet[rng.bounded(static_cast<int>(alphabet.size()))];
        const QDate a = readDate(text, DateOrder::DayFirst);
        const QDate b = readDate(text, DateOrder::MonthFirst);
        ASSERT_TRUE(a.isNull() || a.isValid());
        ASSERT_TRUE(b.isNull() || b.isValid());
    }
}

} // namespace
