// Timers: started and stopped in the store, a second one for an employee
// only when asked for, and across processes: started, the program killed,
// stopped from another, once.
#include "store/domain/reference.h"
#include "store/domain/timers.h"
#include "store_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using storetest::makeDataSet;
using storetest::S;

namespace {

QDateTime utc(const char* iso) {
    return QDateTime::fromString(S(iso), Qt::ISODate);
}

struct TimersTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.filePath(S("DATA/"));
    Database db = makeDataSet(folder);
    void SetUp() override {
        addEmployee(db, S("ANN"), S("Ann"), shell::Money::fromCents(6000));
        addClient(db, S("ACME"), S("Acme"));
        addActivity(db, S("LEGAL"), S("Legal"), true);
    }
};

TEST_F(TimersTest, ASecondTimerForAnEmployeeIsStartedOnlyWhenAskedFor) {
    const TimerStart first = startTimer(db, S("ANN"), S("ACME"), S("LEGAL"),
                                        utc("2027-01-04T09:00:00Z"));
    ASSERT_TRUE(first.started);
    const TimerStart refused = startTimer(db, S("ANN"), S("ACME"), S("LEGAL"),
                                          utc("2027-01-04T09:05:00Z"));
    EXPECT_FALSE(refused.started);
    ASSERT_EQ(refused.running.size(), 1);
    EXPECT_EQ(refused.running.first().started, utc("2027-01-04T09:00:00Z"));
    EXPECT_EQ(runningTimers(db).size(), 1);
    EXPECT_TRUE(startTimer(db, S("ANN"), S("ACME"), S("LEGAL"), utc("2027-01-04T09:05:00Z"), true)
                    .started);
    EXPECT_EQ(runningTimers(db, S("ANN")).size(), 2);
    EXPECT_THROW(startTimer(db, S("NOPE"), S("ACME"), S("LEGAL"), utc("2027-01-04T09:00:00Z")),
                 Error);
    EXPECT_THROW(startTimer(db, S("ANN"), S("NOPE"), S("LEGAL"), utc("2027-01-04T09:00:00Z")),
                 Error);

    const auto stopped = stopTimer(db, first.recno, utc("2027-01-04T10:29:31Z"));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->minutes, 90) << "half a minute up";
    EXPECT_EQ(stopped->timer.client, S("ACME    "));
    EXPECT_FALSE(stopTimer(db, first.recno, utc("2027-01-04T11:00:00Z"))) << "stopped once";
    EXPECT_EQ(runningTimers(db).size(), 1);
    // A clock that went back gives no negative time.
    EXPECT_EQ(elapsedMinutes(utc("2027-01-04T10:00:00Z"), utc("2027-01-04T09:00:00Z")), 0);
    // Kept in UTC: the same moment in another zone is the same elapsed time.
    EXPECT_EQ(elapsedMinutes(utc("2027-01-04T09:00:00Z"),
                             QDateTime::fromString(S("2027-01-04T11:00:00+01:00"), Qt::ISODate)),
              60);
}

// Started by one program, which is then killed; another finds it, a third
// stops it, a fourth finds it stopped: the time is right, stopped once.
TEST_F(TimersTest, ATimerOutlivesItsProgramAndIsStoppedOnceFromAnother) {
    testsupport::Child starter;
    ASSERT_TRUE(starter.start(S(TIMER_STATION), {testsupport::entry(folder), S("start"),
                                                  S("2027-01-04T09:00:00Z")}));
    const QString started = starter.line();
    ASSERT_TRUE(started.startsWith(S("started "))) << started.toStdString();
    starter.kill();

    const auto run = [&](const QStringList& args) {
        testsupport::Child c;
        EXPECT_TRUE(c.start(S(TIMER_STATION), QStringList{testsupport::entry(folder)} + args));
        const QString line = c.line();
        EXPECT_EQ(c.finish(), 0);
        return line;
    };
    EXPECT_EQ(run({S("running"), S("-")}), S("1"));
    const QString recno = started.mid(8);
    EXPECT_EQ(run({S("stop"), recno, S("2027-01-04T09:07:20Z")}), S("stopped 7"));
    EXPECT_EQ(run({S("stop"), recno, S("2027-01-04T09:09:00Z")}), S("gone"));
    EXPECT_EQ(run({S("running"), S("-")}), S("0"));
}

} // namespace
