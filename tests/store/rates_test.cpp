// Agreed rates: which one an entry gets (a table of precedence cases), the
// checks on setting one, ending and deleting, and the save of an entry
// charging the rate in force on its date.
#include "store/domain/rates.h"
#include "store/domain/reference.h"
#include "store/domain/timerec.h"
#include "store/engine/tables.h"
#include "store_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using shell::Money;
using storetest::makeDataSet;
using storetest::S;

namespace {

const QDate kJan1(2027, 1, 1);
const QDate kFeb1(2027, 2, 1);

struct RatesTest : ::testing::Test {
    QTemporaryDir tmp;
    Database db = makeDataSet(tmp.filePath(S("DATA/")));

    void SetUp() override {
        addEmployee(db, S("ANN"), S("Ann"), Money::fromCents(8500));
        addEmployee(db, S("BOB"), S("Bob"), Money::fromCents(6000));
        addClient(db, S("ACME"), S("Acme Ltd"));
        addClient(db, S("BETA"), S("Beta"));
        addActivity(db, S("LEGAL"), S("Legal"), true);
        addActivity(db, S("TRAVL"), S("Travel"), true);
    }

    qint64 set(const char* client, const char* activity, const char* worker, QDate from,
               qint64 cents, QDate until = {}) {
        return setRate(db, {0, S(client), S(activity), S(worker), from, until,
                            Money::fromCents(cents)});
    }
};

// Each level alone and together, on ANN's LEGAL work for ACME: a level wins
// over every less specific one, and only rows of the entry's codes count.
TEST_F(RatesTest, TheMostSpecificRateInForceWins) {
    struct Level {
        const char* client;
        const char* activity;
        const char* worker;
        qint64 cents;
        RateLevel level;
    };
    const Level levels[] = {{"ACME", "", "", 12000, RateLevel::Client},
                            {"", "LEGAL", "", 11000, RateLevel::Activity},
                            {"ACME", "", "ANN", 13000, RateLevel::EmployeeOnClient},
                            {"ACME", "LEGAL", "", 14000, RateLevel::ClientActivity},
                            {"ACME", "LEGAL", "ANN", 15000, RateLevel::All}};
    // Rows of other codes at every level, which never apply.
    set("BETA", "", "", kJan1, 1);
    set("", "TRAVL", "", kJan1, 2);
    set("ACME", "", "BOB", kJan1, 3);
    set("ACME", "TRAVL", "", kJan1, 4);
    set("ACME", "LEGAL", "BOB", kJan1, 5);
    const auto at = [&] { return rateFor(db, S("ACME"), S("ANN"), S("LEGAL"), kFeb1); };
    EXPECT_EQ(at().level, RateLevel::Employee);
    EXPECT_EQ(at().rate, Money::fromCents(8500));

    // Each level alone.
    for (const Level& l : levels) {
        SCOPED_TRACE(l.cents);
        const qint64 recno = set(l.client, l.activity, l.worker, kJan1, l.cents);
        EXPECT_EQ(at().rate, Money::fromCents(l.cents));
        EXPECT_EQ(at().level, l.level);
        EXPECT_EQ(at().recno, recno);
        EXPECT_EQ(deleteRate(db, recno), RateDelete::Done);
    }
    // Added from the least specific up, each new one wins; then removed from
    // the most specific down, the one below it comes back.
    QList<qint64> added;
    for (const Level& l : levels) {
        added << set(l.client, l.activity, l.worker, kJan1, l.cents);
        EXPECT_EQ(at().level, l.level);
    }
    for (int i = int(std::size(levels)) - 1; i > 0; --i) {
        deleteRate(db, added[i]);
        EXPECT_EQ(at().level, levels[i - 1].level);
        EXPECT_EQ(at().rate, Money::fromCents(levels[i - 1].cents));
    }
}

// Dates: a rate applies from its start, up to the day before its end; the
// latest start of one level wins; an entry without a date gets the
// employee's own.
TEST_F(RatesTest, ARateIsInForceFromItsStartUntilItsEnd) {
    const qint64 old = set("ACME", "", "", kJan1, 10000);
    EXPECT_TRUE(endRate(db, old, kFeb1));
    set("ACME", "", "", kFeb1, 12000);
    struct Case {
        QDate date;
        qint64 cents;
    };
    const Case cases[] = {{kJan1.addDays(-1), 8500},
                          {kJan1, 10000},
                          {kFeb1.addDays(-1), 10000},
                          {kFeb1, 12000}, // one ends and one starts that day
                          {QDate(2030, 1, 1), 12000},
                          {QDate(), 8500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString().toStdString());
        EXPECT_EQ(rateFor(db, S("ACME"), S("ANN"), S("LEGAL"), c.date).rate,
                  Money::fromCents(c.cents));
    }
    // Ended with no successor, the employee's rate applies again.
    set("", "TRAVL", "", kJan1, 4000, kFeb1);
    EXPECT_EQ(rateFor(db, S("BETA"), S("ANN"), S("TRAVL"), kJan1).rate, Money::fromCents(4000));
    EXPECT_EQ(rateFor(db, S("BETA"), S("ANN"), S("TRAVL"), kFeb1).rate, Money::fromCents(8500));
    // A later start of the same codes replaces from then on: both on file.
    set("ACME", "", "", QDate(2027, 6, 1), 13000);
    EXPECT_EQ(rateFor(db, S("ACME"), S("ANN"), S("LEGAL"), QDate(2027, 5, 31)).rate,
              Money::fromCents(12000));
    EXPECT_EQ(rateFor(db, S("ACME"), S("ANN"), S("LEGAL"), QDate(2027, 6, 1)).rate,
              Money::fromCents(13000));
}

TEST_F(RatesTest, WhereTheRateCameFromReads) {
    set("ACME", "", "", kJan1, 12000);
    EXPECT_EQ(rateSourceText(rateFor(db, S("ACME"), S("ANN"), S("LEGAL"), kFeb1),
                             shell::DateOrder::DayFirst),
              S("120.00 an hour: agreed with ACME from 01/01/2027"));
    set("ACME", "LEGAL", "ANN", kFeb1, 15000);
    EXPECT_EQ(rateSourceText(rateFor(db, S("ACME"), S("ANN"), S("LEGAL"), kFeb1),
                             shell::DateOrder::MonthFirst),
              S("150.00 an hour: agreed with ACME for ANN on LEGAL from 02/01/2027"));
    set("", "TRAVL", "", kJan1, 4250);
    EXPECT_EQ(rateSourceText(rateFor(db, S("BETA"), S("ANN"), S("TRAVL"), kFeb1),
                             shell::DateOrder::DayFirst),
              S("42.50 an hour: for TRAVL from 01/01/2027"));
    EXPECT_EQ(rateSourceText(rateFor(db, S("BETA"), S("ANN"), S("LEGAL"), kFeb1),
                             shell::DateOrder::DayFirst),
              S("85.00 an hour: the employee's rate"));
}

// Bad input gets its message and stores nothing; the same codes and start
// change the rate rather than adding one.
TEST_F(RatesTest, SettingARateChecksItFirst) {
    struct Case {
        Rate rate;
        const char* message;
    };
    const Money r = Money::fromCents(100);
    const Case cases[] = {
        {{0, S(""), S(""), S("ANN"), kJan1, {}, r},
         "A rate for an employee needs a client: the employee's own rate is kept with the employee"},
        {{0, S(""), S(""), S(""), kJan1, {}, r}, "A rate needs a client or an activity type"},
        {{0, S(""), S("LEGAL"), S("ANN"), kJan1, {}, r},
         "A rate for an employee needs a client: the employee's own rate is kept with the employee"},
        {{0, S("NOPE"), S(""), S(""), kJan1, {}, r}, "No client NOPE on file"},
        {{0, S("ACME"), S("NOPE"), S(""), kJan1, {}, r}, "No activity type NOPE on file"},
        {{0, S("ACME"), S(""), S("NOPE"), kJan1, {}, r}, "No employee NOPE on file"},
        {{0, S("ACME"), S(""), S(""), {}, {}, r}, "A rate needs the date it applies from"},
        {{0, S("ACME"), S(""), S(""), kJan1, kJan1, r},
         "A rate must end after the date it applies from"},
        {{0, S("ACME"), S(""), S(""), kJan1, {}, Money::fromCents(-1)}, "A rate cannot be negative"},
        {{0, S("ACME"), S(""), S(""), kJan1, {}, Money::fromCents(1'000'000'000'000)},
         "A rate is at most 9999999999.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            setRate(db, c.rate);
            ADD_FAILURE() << "saved";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), S(c.message));
        }
    }
    EXPECT_TRUE(listRates(db).isEmpty());

    const qint64 first = set("ACME", "", "", kJan1, 12000);
    EXPECT_EQ(set("ACME  ", "", "", kJan1, 12500), first);
    ASSERT_EQ(listRates(db).size(), 1);
    EXPECT_EQ(listRates(db).first().rate, Money::fromCents(12500));
    EXPECT_THROW(endRate(db, first, kJan1), Error);
    EXPECT_EQ(rateAt(db, first)->until, QDate());
}

// The save charges the rate in force on the entry's date; saving a rate
// later leaves the entry as it was; a rate an entry falls under stays.
TEST_F(RatesTest, AnEntryKeepsTheRateItWasSavedWith) {
    const qint64 agreed = set("ACME", "", "", kJan1, 12000);
    const SavedTimeEntry saved =
        saveTimeEntry(db, {kFeb1, S("ACME"), S("ANN"), S("LEGAL"), 30, S("")});
    EXPECT_EQ(saved.rate, Money::fromCents(12000));
    EXPECT_EQ(saved.charge, Money::fromCents(6000));
    // Before the rate's start, the employee's own.
    EXPECT_EQ(saveTimeEntry(db, {kJan1.addDays(-1), S("ACME"), S("ANN"), S("LEGAL"), 60, S("")})
                  .rate,
              Money::fromCents(8500));
    // Several at once, as the demo and the imports save them.
    const QList<SavedTimeEntry> many =
        saveTimeEntries(db, {{kFeb1, S("ACME"), S("BOB"), S("LEGAL"), 60, S("")},
                             {kFeb1, S("BETA"), S("BOB"), S("LEGAL"), 60, S("")}});
    EXPECT_EQ(many[0].rate, Money::fromCents(12000));
    EXPECT_EQ(many[1].rate, Money::fromCents(6000));

    set("ACME", "", "", kJan1, 20000);
    EXPECT_EQ(timeEntryAt(db, saved.recno)->rate, Money::fromCents(12000));
    EXPECT_EQ(timeEntryAt(db, saved.recno)->charge, Money::fromCents(6000));
    EXPECT_EQ(deleteRate(db, agreed), RateDelete::Used);
    EXPECT_EQ(listRates(db).size(), 1);
    // One no entry falls under goes.
    const qint64 unused = set("BETA", "TRAVL", "", kJan1, 1000);
    EXPECT_EQ(deleteRate(db, unused), RateDelete::Done);
    EXPECT_EQ(deleteRate(db, unused), RateDelete::Gone);
    EXPECT_FALSE(endRate(db, unused, kFeb1));
}

TEST_F(RatesTest, ListsAreNarrowedByCode) {
    set("ACME", "", "", kJan1, 1);
    set("ACME", "LEGAL", "ANN", kJan1, 2);
    set("", "LEGAL", "", kJan1, 3);
    EXPECT_EQ(listRates(db).size(), 3);
    EXPECT_EQ(listRates(db, {S("ACME"), {}, {}}).size(), 2);
    EXPECT_EQ(listRates(db, {{}, S("LEGAL"), {}}).size(), 2);
    EXPECT_EQ(listRates(db, {{}, {}, S("ANN")}).size(), 1);
}

} // namespace
