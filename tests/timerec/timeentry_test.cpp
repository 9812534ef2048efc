// ADDWORKINPROGRESS driven as a user would: the date rule, the minutes rule
// with its notices, the refusals and questions of the save in their order,
// what a save leaves on the screen, and the timesheet.
#include "kinds/reference/kinds.h"
#include "store/domain/rates.h"
#include "store/domain/rounding.h"
#include "store/domain/timers.h"
#include "store/domain/timerec.h"
#include "kinds/timerec/kinds.h"
#include "timerec/timeentry.h"
#include "timerec_support.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using testsupport::control;
using timerec::TimeEntryScreen;
using namespace timerectest;

namespace {

// The name under which the screen's script is queued; scriptNext also takes such a name for the
// calendar that a test opens from inside this screen.
const QString kScreen = S("ADDWORKINPROGRESS");
// Title looked for on the date rule's question, as against "Minutes" on the minutes notice.
const QString kSure = S("Are You Sure");
// The ending shared by the questions of the save. The date rule's questions end in "DO YOU STILL
// WANT TO ADD THE ENTRY" instead, so they are spelled out where they are expected.
const QString kAddIt = S("\r\n\r\nDO YOU WANT TO ADD THIS ENTRY");

// Runs a test's steps inside the open screen and brings back what the screen returned when it
// closed. Messages have to be expected before the step that raises them, since the fields apply
// their rules as they are left and the save asks its questions while it runs.
class TimeEntryTest : public TimeRecScreenTest {
protected:
    // Opens time entry as a copy of `current` and runs `inside` in it; the
    // screen is closed afterwards. Returns what it handed back.
    std::optional<timerec::screen::AddWorkInProgress::Result>
    open(std::optional<qint64> current, const std::function<void(QDialog&)>& inside) {
        // Queued before the screen is opened, because the open below returns only with the
        // screen's result; the script is what works the screen in between.
        screens.scriptNext(kScreen, [&](QDialog& s) {
            activate(s);
            inside(s);
            // Steps that closed the screen themselves leave nothing to quit; otherwise Quit ends
            // it, so that the open can return.
            if (s.isVisible())
                QTest::mouseClick(control<QToolButton>(s, S("Quit")), Qt::LeftButton);
        });
        return screens.open<timerec::screen::AddWorkInProgress>({current});
    }
    // Goes through the fields in the order the rules depend on: the client is known before the
    // minutes are left, so its rounding rule applies to them, and the hours are in place before
    // the minutes can raise them. A notice caused by one of the values must be expected before
    // this call.
    static void fill(QDialog& s, const char* date, const char* client, const char* worker,
                     const char* act, const char* hrs, const char* mins) {
        typeAndLeave(control(s, S("RefDate")), S(date));
        typeAndLeave(control(s, S("Client")), S(client));
        typeAndLeave(control(s, S("Worker")), S(worker));
        typeAndLeave(control(s, S("ActType")), S(act));
        typeAndLeave(control(s, S("HRS")), S(hrs));
        typeAndLeave(control(s, S("Mins")), S(mins));
    }
    static void save(QDialog& s) {
        QTest::mouseClick(control<QPushButton>(s, S("SaveContinue")), Qt::LeftButton);
    }
    static QString text(QDialog& s, const char* name) {
        return control<QLineEdit>(s, S(name))->text();
    }
};

// Calls the rule as a plain function, without a screen. Minutes go up to the next multiple of 5,
// and from 60 on whole hours are split off: 53 gives 55, 56 gives 60 and so one hour and 0, 99
// gives 100 and so one hour and 40. 60 and 125 need no rounding but still carry the hours notice,
// and a negative value becomes 0.
TEST(MinutesRule, MinutesLeaveTheFieldInStepsOfFiveAndNeverLower) {
    const QString fives = S("Only Units of 5 minutes are allowed");
    const QString hours = S("Only up 55 minutes are allowed in any hour.\r\nIncreased Hours.");
    struct Case {
        qint64 typed, minutes, addHours;
        QString notice;
    } cases[] = {{0, 0, 0, {}},     {55, 55, 0, {}},   {7, 10, 0, fives},  {53, 55, 0, fives},
                 {56, 0, 1, hours}, {60, 0, 1, hours}, {99, 40, 1, hours}, {125, 5, 2, hours},
                 {-5, 0, 0, S("Only positive minutes are allowed in any hour!")}};
    for (const Case& c : cases) {
        // Names the typed value in a failure, as the checks below are the same lines for all the
        // cases.
        SCOPED_TRACE(c.typed);
        const TimeEntryScreen::Minutes m = TimeEntryScreen::minutesRule(c.typed);
        EXPECT_EQ(m.minutes, c.minutes);
        EXPECT_EQ(m.addHours, c.addHours);
        EXPECT_EQ(m.notice, c.notice);
        // The field is to be held exactly when there is something to tell the user; a value
        // accepted as typed lets the focus go.
        EXPECT_EQ(m.stay, !c.notice.isEmpty());
    }
}

// The minutes rule must also run when the save is reached from the keyboard with the cursor still
// in the field. Here -5 becomes 0 and the entry is saved as the one hour alone.
TEST_F(TimeEntryTest, NegativeMinutesNeverReachTheSave) {
    const auto result = open(std::nullopt, [&](QDialog& s) {
        fill(s, "12/03/2024", "ACME", "ANN", "LEGAL", "1", "0");
        // Typed and saved by the access key, without leaving the field.
        QWidget* mins = control(s, S("Mins"));
        mins->setFocus();
        // Selecting the 0 left by the fill makes the typed -5 replace it instead of being added to
        // it.
        qobject_cast<QLineEdit*>(mins)->selectAll();
        QTest::keyClicks(mins, S("-5"));
        messages.expect(S("Only positive minutes are allowed in any hour!"));
        // This test sets no weekly limit, and without one the save asks about the weekly total;
        // Yes lets it go on.
        messages.expectContaining(S("weekly total hours"), seams::Button::Yes);
        QTest::keyClick(mins, Qt::Key_C, Qt::AltModifier);
        // Qt clicks the button only when the animation ends, so without this wait the script would
        // go on to Quit before the save had run.
        QTest::qWait(250); // the access key's press is animated
    });
    // Stops the test here if nothing was saved, since the lines below dereference the result.
    ASSERT_TRUE(result && result->lastSaved);
    store::Database d = db();
    const store::TimeEntry e = *store::timeEntryAt(d, *result->lastSaved);
    // 1:00 and 0 minutes make 60, charged at Ann's 50.00 an hour.
    EXPECT_EQ(e.minutes, 60);
    EXPECT_EQ(e.charge, shell::Money::fromCents(5000));
}

// A screen reader's press of the calendar's picture button comes back at
// once; the calendar opens on the next turn of the event loop.
TEST_F(TimeEntryTest, AReadersPressOfTheCalendarButtonReturnsWhileTheCalendarIsOpen) {
    // Two flags prove the order: the calendar's script must find that the press has already
    // returned. If the press ran the calendar itself, the script would run while returned was
    // still false.
    open(std::nullopt, [&](QDialog& s) {
        bool returned = false;
        bool opened = false;
        screens.scriptNext(S("CALENDAR"), [&](QDialog& c) {
            opened = true;
            EXPECT_TRUE(returned) << "the reader's call waits for the calendar to close";
            // Closes the calendar without a date, so that the time entry screen is free again for
            // the wait below and for Quit.
            c.reject();
        });
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control(s, S("PCALENDAR")));
        // Inside the lambda a failed ASSERT leaves only the lambda; the screen is still closed by
        // open afterwards.
        ASSERT_TRUE(a && a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        returned = true;
        // Keeps the event loop turning for up to about a second, 50 waits of 20 ms, and stops as
        // soon as the calendar has opened.
        for (int i = 0; i < 50 && !opened; ++i)
            QTest::qWait(20);
        EXPECT_TRUE(opened);
    });
}

// Replaces the picker by stubs that check what the field passed to it and hand back a choice or
// none, so the test covers both directions without the picker's own screen.
TEST_F(TimeEntryTest, TheClientPickerOpensOnTheFieldsClientAndGivesItsChoiceBack) {
    using Companies = reference::screen::Companies;
    open(std::nullopt, [&](QDialog& s) {
        auto* client = control<QComboBox>(s, S("Client"));
        typeAndLeave(client, S("BETA"));
        screens.stubNext<Companies>([](const Companies::Args& args) {
            EXPECT_EQ(args.client, S("BETA"));
            // The choice comes back padded with blanks to eight characters, while the field is
            // expected to show it without them.
            return std::optional<Companies::Result>(Companies::Result{S("ACME    ")});
        });
        QTest::mouseClick(control<QPushButton>(s, S("Clients")), Qt::LeftButton);
        EXPECT_EQ(client->currentText(), S("ACME"));

        // F7 in the field; left without a choice, the field keeps its client.
        screens.stubNext<Companies>([](const Companies::Args& args) {
            EXPECT_EQ(args.client, S("ACME"));
            // An empty optional stands for a picker that was left without a choice.
            return std::optional<Companies::Result>();
        });
        // The key goes to the line edit inside the combo box, which is where the focus is when a
        // user types in the field.
        QTest::keyClick(client->lineEdit(), Qt::Key_F7);
        EXPECT_EQ(client->currentText(), S("ACME"));
    });
}

// The same rule as in the table of cases, now through the field: 99 is rounded to 100 minutes,
// that is 1:40, so the hour already typed becomes 2 and 40 stays in the minutes.
TEST_F(TimeEntryTest, LeavingTheMinutesShowsTheNoticeAndKeepsTheFocus) {
    open(std::nullopt, [&](QDialog& s) {
        typeAndLeave(control(s, S("HRS")), S("1"));
        messages.expect(S("Only up 55 minutes are allowed in any hour.\r\nIncreased Hours."));
        typeAndLeave(control(s, S("Mins")), S("99"));
        EXPECT_EQ(text(s, "HRS"), S("2"));
        EXPECT_EQ(text(s, "Mins"), S("40"));
        // Tab was pressed, yet the focus is still here, so the user sees the changed value before
        // moving on.
        EXPECT_EQ(QApplication::focusWidget(), control(s, S("Mins")));
        EXPECT_EQ(messages.shown.last().title, S("Minutes"));
    });
}

TEST_F(TimeEntryTest, TheDateRuleAsksAboutTheFutureAndMoreThanSixWeeksBack) {
    // Today is 13/03/2024: 42 days back is 31/01/2024.
    open(std::nullopt, [&](QDialog& s) {
        // Exactly 42 days back is still within the rule; 30/01/2024 below is the 43rd day and the
        // first to be asked about.
        typeAndLeave(control(s, S("RefDate")), S("31/01/2024"));
        EXPECT_TRUE(messages.shown.isEmpty());
        messages.expect(S("The date you have entered more than Six Weeks ago, which is not normal "
                          "for timesheet recording.\r\n\r\nDO YOU STILL WANT TO ADD THE ENTRY"),
                        seams::Button::No);
        typeAndLeave(control(s, S("RefDate")), S("30/01/2024"));
        // No holds the focus in the date, but the value is not cleared or put back.
        EXPECT_EQ(QApplication::focusWidget(), control(s, S("RefDate")));
        EXPECT_EQ(text(s, "RefDate"), S("30/01/2024")) << "the date stays as typed";
        messages.expect(S("The date you have entered is in the Future, which is not normal for "
                          "timesheet recording.\r\n\r\nDO YOU STILL WANT TO ADD THE ENTRY"),
                        seams::Button::Yes);
        // One day after the clock's 13/03/2024, the nearest date that counts as the future.
        typeAndLeave(control(s, S("RefDate")), S("14/03/2024"));
        EXPECT_EQ(messages.shown.last().title, kSure);
    });
}

// Walks through the required fields one at a time: a save is refused, the next step fills the
// field that was asked for, and the next save must get one field further. The order of the steps
// is therefore the order of the checks in the save.
TEST_F(TimeEntryTest, RefusalsComeInTheirOrderAndSaveNothing) {
    open(std::nullopt, [&](QDialog& s) {
        struct Step {
            const char* field;
            const char* value;
            const char* message;
            const char* focus;
        } steps[] = {{nullptr, nullptr, "You Must Complete the Ref. Date", "RefDate"},
                     {"RefDate", "12/03/2024", "You Must Complete the Client Ref.", "Client"},
                     {"Client", "ACME", "You Must Complete the Employee Ref.", "Worker"},
                     {"Worker", "ANN", "You Must Complete the Activity Ref.", "ActType"},
                     {"ActType", "LEGAL", "You Must Complete the Time.", "HRS"}};
        for (const Step& step : steps) {
            // The first step has no field, so that the first save meets an empty date.
            if (step.field)
                typeAndLeave(control(s, S(step.field)), S(step.value));
            messages.expect(S(step.message));
            save(s);
            QWidget* focus = QApplication::focusWidget();
            // In a combo box the focus may sit on the line edit inside it, whose parent is the
            // combo, so either widget counts as the field.
            EXPECT_TRUE(focus == control(s, S(step.focus)) ||
                        (focus && focus->parent() == control(s, S(step.focus))))
                << step.message;
        }
    });
    // Counted after the screen has closed: the refused saves left no record behind.
    EXPECT_EQ(visibleEntries(), 0);
}

TEST_F(TimeEntryTest, SavingWritesTheEntryKeepsTheFieldsAndCountsItInTheWeek) {
    store::Database limited = db();
    // A weekly limit of 40 hours keeps the question about the weekly total out of this test; no
    // message is expected here at all.
    store::setDescByRef(limited, S("0"), S("MX"), S("40"));
    const auto result = open(std::nullopt, [&](QDialog& s) {
        // The client is typed in small letters on purpose: the field is later expected to show
        // ACME and the record to hold the padded code.
        fill(s, "12/03/2024", "acme", "ANN", "LEGAL", "0", "5");
        control<QPlainTextEdit>(s, S("COMMENTS"))->setPlainText(S("Call with the bank"));
        save(s);
        // Only the time goes back to 0. Date, client and comment stay, ready for another entry of
        // the same kind.
        EXPECT_EQ(text(s, "HRS"), S("0"));
        EXPECT_EQ(text(s, "Mins"), S("0"));
        EXPECT_EQ(text(s, "RefDate"), S("12/03/2024"));
        EXPECT_EQ(control<QComboBox>(s, S("Client"))->currentText(), S("ACME"));
        EXPECT_EQ(control<QPlainTextEdit>(s, S("COMMENTS"))->toPlainText(),
                  S("Call with the bank"));
        EXPECT_EQ(text(s, "HRSTOTAL"), S("   0:05"));
        // 12/03/2024 is a Tuesday, so its week begins on Monday the 11th; the total shown above
        // already counts the entry just saved.
        EXPECT_EQ(control<QLabel>(s, S("lblTotal"))->text(), S("Total Hrs. W/C: 11/03/2024"));
        EXPECT_EQ(text(s, "Message"), S("W.I.P. for: Ann Smith"));
        EXPECT_EQ(QApplication::focusWidget(), control(s, S("RefDate")));
    });
    ASSERT_TRUE(result && result->lastSaved);
    store::Database d = db();
    const store::TimeEntry e = *store::timeEntryAt(d, *result->lastSaved);
    // Codes are right-justified to ten characters, and the first one in an empty table is 1.
    EXPECT_EQ(e.code, S("         1"));
    EXPECT_EQ(e.client, S("ACME    "));
    EXPECT_EQ(e.minutes, 5);
    // 5000 cents x 5 / 60 is 416.67, rounded to 417.
    EXPECT_EQ(e.charge, shell::Money::fromCents(417)) << "50.00 x 5 minutes";
    // The globals are left holding the worker, the week from Monday to Sunday and its total in
    // minutes, here 5.
    EXPECT_EQ(g.worker, S("ANN     "));
    EXPECT_EQ(g.begweek, QDate(2024, 3, 11));
    EXPECT_EQ(g.endweek, QDate(2024, 3, 17));
    EXPECT_EQ(g.hrstotal, 5);
}

// The rate line follows the client and the date, and the save charges what
// it shows.
TEST_F(TimeEntryTest, TheRateShownIsTheRateSaved) {
    {
        store::Database d = db();
        // 120.00 an hour for ACME from 01/03/2024, against the 50.00 that the employee has by
        // herself.
        store::setRate(d, {0, S("ACME"), S(""), S(""), QDate(2024, 3, 1), {},
                           shell::Money::fromCents(12000)});
        store::setDescByRef(d, S("0"), S("MX"), S("40"));
    }
    const auto result = open(std::nullopt, [&](QDialog& s) {
        // The day before the agreed rate begins, so the employee's own rate still applies.
        fill(s, "29/02/2024", "ACME", "ANN", "LEGAL", "1", "0");
        auto* rate = control<QLabel>(s, S("RateSource"));
        EXPECT_EQ(rate->text(), S("50.00 an hour: the employee's rate"));
        // Changing only the date must bring in the other rate; the client and the worker are not
        // touched again.
        typeAndLeave(control(s, S("RefDate")), S("12/03/2024"));
        EXPECT_EQ(rate->text(), S("120.00 an hour: agreed with ACME from 01/03/2024"));
        save(s);
    });
    ASSERT_TRUE(result && result->lastSaved);
    store::Database d = db();
    const store::TimeEntry e = *store::timeEntryAt(d, *result->lastSaved);
    EXPECT_EQ(e.rate, shell::Money::fromCents(12000));
    // One hour at 120.00. A charge of 50.00 would mean that the save had kept the rate of the
    // first date.
    EXPECT_EQ(e.charge, shell::Money::fromCents(12000));
}

// Under ACME's rule of 6 minutes up, 7 minutes are taken as typed, shown
// with what is billed, and saved billed; BETA keeps the units of 5.
TEST_F(TimeEntryTest, UnderARoundingRuleTheBilledTimeIsShownAndSaved) {
    {
        store::Database d = db();
        // Upwards in steps of 6 minutes: 7 becomes 12.
        store::setRoundingRule(d, S("ACME"), store::RoundingRule{store::Rounding::Up, 6, 0});
        store::setDescByRef(d, S("0"), S("MX"), S("40"));
    }
    const auto result = open(std::nullopt, [&](QDialog& s) {
        fill(s, "12/03/2024", "ACME", "ANN", "LEGAL", "0", "7");
        EXPECT_EQ(text(s, "Mins"), S("7")) << "no units of 5 under a rule";
        EXPECT_EQ(control<QLabel>(s, S("TimeBilled"))->text(), S("0:07 worked, 0:12 billed"));
        save(s);
        // Expected before the fill, because the notice comes when the minutes are left. Typing
        // BETA first has by then taken ACME's rule away, so 7 goes up to 10.
        messages.expect(S("Only Units of 5 minutes are allowed"));
        fill(s, "12/03/2024", "BETA", "ANN", "LEGAL", "0", "7");
        EXPECT_EQ(text(s, "Mins"), S("10"));
        EXPECT_EQ(control<QLabel>(s, S("TimeBilled"))->text(), S(""));
    });
    ASSERT_TRUE(result && result->lastSaved);
    store::Database d = db();
    // Any day of the week will do to read it; the entry lies on the same 12/03/2024 that is given
    // here.
    const auto week = store::employeeWeek(d, S("ANN"), QDate(2024, 3, 12));
    // The BETA entry was filled in but not saved, so just the ACME one is found.
    ASSERT_EQ(week.entries.size(), 1);
    EXPECT_EQ(week.entries.first().minutes, 12);
    EXPECT_EQ(week.entries.first().charge, shell::Money::fromCents(1000)) << "50.00 x 12 minutes";
}

// Start Timer keeps the timer in the data set; Stop Timer fills the entry
// with the time elapsed, under ACME's rule of 6 minutes up, ready to save.
TEST_F(TimeEntryTest, TheTimerFillsTheTimeAndOutlivesTheScreen) {
    {
        store::Database d = db();
        // The same rule as in the test before, to show that time from the timer is billed like
        // time typed in.
        store::setRoundingRule(d, S("ACME"), store::RoundingRule{store::Rounding::Up, 6, 0});
        store::setDescByRef(d, S("0"), S("MX"), S("40"));
    }
    open(std::nullopt, [&](QDialog& s) {
        // The timer takes its client and activity from these fields, as the state line below
        // shows, so they are filled before it is started.
        fill(s, "13/03/2024", "ACME", "ANN", "LEGAL", "0", "0");
        QTest::mouseClick(control<QPushButton>(s, S("StartTimer")), Qt::LeftButton);
        EXPECT_EQ(control<QLabel>(s, S("TimerState"))->text(),
                  S("Timer running since 09:00 13/03/2024: ACME, LEGAL"));
        // A second one asks; No starts none.
        messages.expectContaining(S("ANN has a timer running since 09:00 13/03/2024"),
                                  seams::Button::No);
        // With No the timer of 09:00 stays as it is; the count after the screen has closed must be
        // one.
        QTest::mouseClick(control<QPushButton>(s, S("StartTimer")), Qt::LeftButton);
    });
    {
        store::Database d = db();
        EXPECT_EQ(store::runningTimers(d).size(), 1) << "kept after the screen closed";
    }
    // 7 minutes and 20 seconds after the start. The screen is to show 7, so the seconds add no
    // minute.
    clock.set(QDateTime(QDate(2024, 3, 13), QTime(9, 7, 20)));
    const auto result = open(std::nullopt, [&](QDialog& s) {
        // The worker alone is enough to find the running timer in the new screen; date, client and
        // time are filled when it is stopped.
        typeAndLeave(control(s, S("Worker")), S("ANN"));
        EXPECT_EQ(control<QLabel>(s, S("TimerState"))->text(),
                  S("Timer running since 09:00 13/03/2024: ACME, LEGAL"));
        QTest::mouseClick(control<QPushButton>(s, S("StopTimer")), Qt::LeftButton);
        EXPECT_EQ(text(s, "RefDate"), S("13/03/2024"));
        EXPECT_EQ(control<QComboBox>(s, S("Client"))->currentText(), S("ACME"));
        EXPECT_EQ(text(s, "Mins"), S("7"));
        EXPECT_EQ(control<QLabel>(s, S("TimeBilled"))->text(), S("0:07 worked, 0:12 billed"));
        EXPECT_EQ(control<QLabel>(s, S("TimerState"))->text(), S(""));
        save(s);
    });
    ASSERT_TRUE(result && result->lastSaved);
    store::Database d = db();
    EXPECT_EQ(store::timeEntryAt(d, *result->lastSaved)->minutes, 12);
    // Stopping ends the timer in the data set too, not just on the screen.
    EXPECT_TRUE(store::runningTimers(d).isEmpty());
}

// Past midnight the day is asked for: No takes today's.
TEST_F(TimeEntryTest, ATimerPastMidnightAsksWhichDayTheTimeIsFor) {
    {
        store::Database d = db();
        // Started through the store with its own time, as the fixture's clock stands at 09:00 of
        // the following day.
        store::startTimer(d, S("ANN"), S("BETA"), S("LEGAL"),
                          QDateTime(QDate(2024, 3, 12), QTime(23, 50)));
    }
    // From 23:50 to 00:21 is 31 minutes, and the two ends lie on different dates, which is what
    // brings up the question.
    clock.set(QDateTime(QDate(2024, 3, 13), QTime(0, 21)));
    open(std::nullopt, [&](QDialog& s) {
        typeAndLeave(control(s, S("Worker")), S("ANN"));
        messages.expect(S("The timer ran past midnight.\r\n\r\nIs the time for 12/03/2024? (No: for "
                          "13/03/2024)"),
                        seams::Button::No);
        QTest::mouseClick(control<QPushButton>(s, S("StopTimer")), Qt::LeftButton);
        EXPECT_EQ(text(s, "RefDate"), S("13/03/2024"));
        // BETA has no rounding rule, so 31 goes up to the next 5.
        EXPECT_EQ(text(s, "Mins"), S("35")) << "31 minutes in units of 5 without a rule";
        // The first stop used the timer up, so a second one finds none and says so.
        messages.expect(S("No timer is running for this employee"));
        QTest::mouseClick(control<QPushButton>(s, S("StopTimer")), Qt::LeftButton);
    });
}

// Arranges one entry that meets four questions, weekend, weekly limit, holiday and client already
// booked, and checks that they come in that order. A No is then tried at the last and at the first
// of them, to see where the focus goes.
TEST_F(TimeEntryTest, TheQuestionsComeInTheirOrderAndNoStopsTheSave) {
    store::Database d = db();
    // The limit is stored with leading blanks, while the question is expected to read "over 40.".
    store::setDescByRef(d, S("0"), S("MX"), S("  40"));
    store::setHoliday(d, QDate(2024, 3, 16));
    // Without this 16/03/2024 would lie in the future, and the date rule would ask before the save
    // was reached.
    clock.set(QDateTime(QDate(2024, 3, 18), QTime(9, 0))); // the Monday after
    // 38 hours for the other client leave room for exactly 2 more under the limit, and do not
    // count as a booking of ACME.
    entry(1, "ANN", QDate(2024, 3, 11), 38 * 60, "BETA");
    entry(2, "BOB", QDate(2024, 3, 11), 60, "ACME");
    open(std::nullopt, [&](QDialog& s) {
        // 38:00 + 2:00 is the limit itself: no question; another employee's
        // booking of the client does not count.
        fill(s, "12/03/2024", "ACME", "ANN", "LEGAL", "2", "0");
        save(s);
        EXPECT_TRUE(messages.shown.isEmpty());

        // A Saturday that is also a holiday, over the limit, the client booked.
        fill(s, "16/03/2024", "ACME", "ANN", "LEGAL", "0", "5");
        messages.expect(S("16/03/2024 is a Saturday") + kAddIt, seams::Button::Yes);
        messages.expect(S("This will take the weekly total hours over 40.") + kAddIt,
                        seams::Button::Yes);
        messages.expect(S("The date you have entered is set as a non-working day (holiday).") +
                            kAddIt,
                        seams::Button::Yes);
        messages.expect(S("ANN has already booked time for Client [ACME]") + kAddIt,
                        seams::Button::No);
        save(s);
        QWidget* client = control(s, S("Client"));
        EXPECT_TRUE(QApplication::focusWidget() == client ||
                    client->isAncestorOf(QApplication::focusWidget()));
        EXPECT_EQ(text(s, "Mins"), S("5")) << "a declined save leaves the fields";

        // A No to the first question ends the save at once, so none of the other three is
        // expected, and the focus goes to the date it was about.
        messages.expect(S("16/03/2024 is a Saturday") + kAddIt, seams::Button::No);
        save(s);
        EXPECT_EQ(QApplication::focusWidget(), control(s, S("RefDate")));
    });
    // The two written directly and the one save that went through; the two declined saves added
    // nothing.
    EXPECT_EQ(visibleEntries(), 3);
}

// Opens on an existing entry, saves one more hour as a new one and prints, so the timesheet has to
// include what was saved a moment before.
TEST_F(TimeEntryTest, WithoutAWeeklyLimitEverySaveAsksAndTheTimesheetShowsTheWeek) {
    entry(7, "ANN", QDate(2024, 3, 11), 90, "BETA");
    // The value returned for the record is what the screen takes as its current entry.
    const qint64 current = entry(8, "ANN", QDate(2024, 3, 12), 30, "ACME");
    open(current, [&](QDialog& s) {
        EXPECT_EQ(text(s, "RefDate"), S("12/03/2024")) << "a copy of the current entry";
        EXPECT_EQ(control<QComboBox>(s, S("Worker"))->currentText(), S("ANN"));
        // 90 + 30 minutes are already in the week when the screen opens, before anything is typed.
        EXPECT_EQ(text(s, "HRSTOTAL"), S("   2:00"));
        typeAndLeave(control(s, S("HRS")), S("1"));
        // No limit is set, so its place in the text is empty and the question ends in "over .".
        messages.expect(S("This will take the weekly total hours over .") + kAddIt,
                        seams::Button::Yes);
        messages.expect(S("ANN has already booked time for Client [ACME]") + kAddIt,
                        seams::Button::Yes);
        save(s);
        QTest::mouseClick(control<QPushButton>(s, S("PrintBtn")), Qt::LeftButton);
    });
    ASSERT_EQ(reports.runs.size(), 1);
    EXPECT_EQ(reports.runs.at(0).name, S("TIMESHEET"));
    const QStringList t = reports.runs.at(0).text.at(0);
    const qsizetype total = t.indexOf(S("Total for the week"));
    // Guards the lookup below, since indexOf gives -1 when the text is absent; the message prints
    // the whole report.
    ASSERT_GE(total, 0) << t.join(u'|').toStdString();
    // 2:00 and the new hour. The copied entry's own 30 minutes were not taken into the fields, or
    // this would be 3:30.
    EXPECT_EQ(t.at(total + 1), S("3:00"));
    EXPECT_TRUE(t.contains(S("Employee: ANN Ann Smith")));
    EXPECT_TRUE(t.contains(S("Week commencing 11/03/2024")));
    EXPECT_TRUE(
        t.contains(S("Bars: hours each day. Line: running total 3:00. No weekly limit set.")));
}

// A nested screen may leave other values in the hand-over globals; the
// timesheet prints the week the screen shows.
TEST_F(TimeEntryTest, TheTimesheetPrintsTheScreensWeekWhateverTheGlobalsHold) {
    using Companies = reference::screen::Companies;
    entry(7, "ANN", QDate(2024, 3, 11), 90, "BETA");
    const qint64 current = entry(8, "ANN", QDate(2024, 3, 12), 30, "ACME");
    open(current, [&](QDialog& s) {
        // The stub does what a nested screen could do: it puts Bob and a week in January into the
        // globals and returns without a choice. The screen's own fields still show Ann.
        screens.stubNext<Companies>([&](const Companies::Args&) {
            g.worker = S("BOB");
            g.begweek = QDate(2024, 1, 1);
            g.endweek = QDate(2024, 1, 7);
            g.hrstotal = 5;
            return std::optional<Companies::Result>();
        });
        QTest::mouseClick(control<QPushButton>(s, S("Clients")), Qt::LeftButton);
        // Printed straight after the globals were changed, with no field touched that could have
        // set them right again.
        QTest::mouseClick(control<QPushButton>(s, S("PrintBtn")), Qt::LeftButton);
    });
    ASSERT_EQ(reports.runs.size(), 1);
    const QStringList t = reports.runs.at(0).text.at(0);
    EXPECT_TRUE(t.contains(S("Employee: ANN Ann Smith"))) << t.join(u'|').toStdString();
    // Nothing was saved here, so the total is the 90 + 30 minutes; the 5 put into the globals must
    // not appear.
    EXPECT_TRUE(t.contains(S("Week from 11/03/2024 to 17/03/2024, total 2:00")));
}

} // namespace
