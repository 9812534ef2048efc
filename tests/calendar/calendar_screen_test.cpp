// CALENDAR driven as a user would: the month grid and its folded sixth row,
// colours, marking days off, choosing a date by button, double click and keys.
#include "ui/calendar/calendar.h"
#include "ui/calendar/datefield.h"
#include "ui/calendar/kinds.h"
#include "ui/calendar/screens.h"
#include "store/datasets/dataset.h"
#include "store/domain/holidays.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <ostream>

using calendar::ui::CalendarScreen;
using calendar::ui::screen::Calendar;
using shell::DateOrder;

// Drives the calendar dialog from scripts, on a new data set and a clock the tests set by hand.
// The fixture's open() queues a script, opens the calendar, lets the script press buttons and
// keys, and then checks that the returned date and g.date agree. Clock, settings and stored
// holidays are shared by the fixture and the screen, so a test sets them before opening. Further
// tests cover the double click timing, picking a date without the real dialog, and a date field on
// a host screen. Dates print in ISO form in failure messages.
inline void PrintTo(const QDate& d, std::ostream* os) {
    *os << (d.isNull() ? std::string("(empty)") : d.toString(Qt::ISODate).toStdString());
}

namespace {

const QString kCalendar = calendar::ui::kCalendarScreen;
// In the order declared: a non-working weekday, today, an ordinary day and a holiday. The tests
// compare them exactly with a cell's text colour.
const QColor kBlue{0, 0, 255}, kGreen{0, 128, 0}, kBlack{0, 0, 0}, kRed{255, 0, 0};

QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

class CalendarTest : public testsupport::ScreenTest {
protected:
    // The folder is selected and its container created before the tables and their tags are built
    // in it, so each test starts with no holidays stored.
    void SetUp() override {
        data = folder(QStringLiteral("ACME"));
        dataset.select(data);
        store::Database db = store::Database::create(store::containerPath(data));
        for (const store::TableDef& def : store::dataSetTables()) {
            store::createTable(db, def, store::kCurrentVersion);
            store::buildTags(db, def, store::kCurrentVersion);
        }
        // Saturday and Sunday are the non-working days here: their cells are expected in blue,
        // with OK disabled while one is selected.
        g.inhibitdays = QStringLiteral("SAT,SUN,");
        // With the clock at 09:00, a zero here is nowhere near half a second ago, so the first
        // click of a test has nothing to pair with.
        g.lastclickt = 0;
        calendar::ui::registerCalendarScreens(screens, ctx);
        // Every expectation about today in this fixture rests on this date unless a test sets the
        // clock again. Starting at nine also keeps the small steps added later well clear of
        // midnight.
        clock.set(QDateTime(d(2024, 3, 11), QTime(9, 0))); // a Monday
    }

    // Opens the calendar on `start` and runs `inside` in it; a screen the
    // script leaves open is cancelled. Returns the date it gave back, which
    // `date` holds too.
    QDate open(const Calendar::Start& start, const std::function<void(CalendarScreen&)>& inside) {
        // The script has to be queued first, because opening the calendar returns only after it
        // has closed; everything a test does to the dialog happens inside this call.
        screens.scriptNext(kCalendar, [&](QDialog& s) {
            s.activateWindow();
            // Qt delivers focus changes only in an active window, and many checks depend on which
            // day has the focus.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&s));
            auto& screen = static_cast<CalendarScreen&>(s);
            inside(screen);
            // A script may already have closed the dialog with OK, a double click or Escape. Only
            // if it is still up does Quit end it, so that the opening can return.
            if (s.isVisible())
                QTest::mouseClick(child<QToolButton>(s, "Quit"), Qt::LeftButton);
        });
        g.date = d(1999, 1, 1); // what the calendar hands back replaces it
        const std::optional<Calendar::Result> r = screens.open<Calendar>({start});
        EXPECT_TRUE(r) << "the calendar gives a date back however it closes";
        // The date comes back by two routes, which must match. A null date is a proper result, as
        // when an empty field is cancelled, and differs from having no result at all.
        EXPECT_EQ(g.date, r ? r->date : QDate());
        return r ? r->date : d(1999, 1, 1);
    }

    // The lookup goes by object name and by type together, so a label is not found when a button
    // is asked for. A failed lookup is reported with the name that was wanted.
    template <class T = QWidget> static T* child(QDialog& s, const QString& name) {
        T* w = s.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Cells count from 1, along the rows from Sunday, so D1 is the top left one and D8 lies under
    // it.
    static QPushButton* cell(QDialog& s, int n) {
        return child<QPushButton>(s, QStringLiteral("D%1").arg(n));
    }
    // The cell depends on the month as well as the day: 1 March 2024 is a Friday and sits in D6,
    // while the 31st would need D36 and is found in D1.
    static QPushButton* cellOf(QDialog& s, const QDate& day) {
        return cell(s, calendar::ui::cellOf(day));
    }
    static QPushButton* button(QDialog& s, const char* name) { return child<QPushButton>(s, name); }
    static QString text(QDialog& s, const char* name) { return child<QLabel>(s, name)->text(); }
    static QColor colourOf(QPushButton* b) { return b->palette().color(QPalette::ButtonText); }
    // What the grid shows, cell by cell: the caption, or "--" for a hidden cell.
    static QStringList grid(QDialog& s) {
        QStringList out;
        // Visibility is asked relative to the dialog, so a cell counts as hidden only if it was
        // itself hidden within the dialog, not because the dialog is off screen.
        for (int i = 1; i <= calendar::ui::kCells; ++i)
            out << (cell(s, i)->isVisibleTo(&s) ? cell(s, i)->text() : QStringLiteral("--"));
        return out;
    }
    // A single click, late enough after the one before not to make a pair.
    void click(QWidget* w) {
        // The clock moves before the click, which parts it from the previous click but not from
        // the next one. A test that wants a pair follows with a plain mouse click after a shorter
        // step.
        clock.set(clock.now().addMSecs(600));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void rightClick(QWidget* w) { QTest::mouseClick(w, Qt::RightButton); }
    // Reads through a connection of its own, so it sees what has really been stored even while the
    // calendar is open. A cleared holiday still has its row, which appears here as an empty
    // string.
    QStringList holidayRows() {
        store::Database db = testsupport::openDataSet(data);
        QStringList out;
        for (const store::Row& r : store::Table(db, store::dataSetTable("POPHOL")).rows())
            out << r.text("HDATE");
        return out;
    }
    // Stores the holiday directly, without going through the screen, to prepare a test's data.
    void markHoliday(const QDate& day) {
        store::Database db = testsupport::openDataSet(data);
        store::setHoliday(db, day);
    }

    QString data;
};

TEST_F(CalendarTest, DaysOfASixthRowAreShownInTheEmptyCellsOfTheFirst) {
    struct Case {
        QDate month;
        QStringList cells; // D1 .. D35
    };
    // Both ends are included. Captions are padded to two characters, so the first of the month is
    // compared as a space and a 1.
    const auto days = [](int first, int last) {
        QStringList out;
        for (int i = first; i <= last; ++i)
            out << QString::number(i).rightJustified(2);
        return out;
    };
    const auto hidden = [](int n) { return QStringList(n, QStringLiteral("--")); };
    // Each list must come to 35 cells. For March 2025 the 1st is in D7 and the 29th in D35; the
    // 30th and 31st take D1 and D2, and D3 to D6 stay hidden: 2 + 4 + 29 = 35.
    const Case cases[] = {
        // Begins on a Saturday: 30 under Sunday, 31 under Monday.
        {d(2025, 3, 15), days(30, 31) + hidden(4) + days(1, 29)},
        // Begins on a Friday: 31 under Sunday.
        {d(2024, 3, 11), days(31, 31) + hidden(4) + days(1, 30)},
        // A common-year February from a Sunday fills four rows exactly.
        {d(2015, 2, 10), days(1, 28) + hidden(7)},
        // A leap-year February from a Thursday.
        {d(2024, 2, 29), hidden(4) + days(1, 29) + hidden(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        open(c.month, [&](CalendarScreen& s) {
            EXPECT_EQ(grid(s), c.cells);
            EXPECT_EQ(text(s, "Day"), QString::number(c.month.day()));
            EXPECT_EQ(s.focusWidget(), cellOf(s, c.month)) << "the selected day has the focus";
        });
    }
    // Opened without a date, the calendar shows the month of the clock's day, hence March 2024
    // below.
    open({}, [&](CalendarScreen& s) {
        EXPECT_EQ(s.windowTitle(), "Calendar");
        const QStringList headings = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(text(s, QStringLiteral("Label%1").arg(i + 1).toLatin1()), headings[i]);
        EXPECT_EQ(text(s, "Month"), "March");
        EXPECT_EQ(text(s, "Year"), "2024");
        EXPECT_EQ(text(s, "Notes"), "Use right mouse button to toggle\n'days off'.");
        EXPECT_FALSE(s.windowFlags() & Qt::WindowCloseButtonHint);
    });
}

// The cases fix an order of precedence: holiday red beats weekend blue, and both beat the green of
// today; black is what remains. OK is disabled for either kind of day off, even when that day is
// today.
TEST_F(CalendarTest, ColoursTellNonWorkingDaysHolidaysAndToday) {
    markHoliday(d(2024, 3, 29)); // a Friday
    markHoliday(d(2024, 3, 30)); // a Saturday
    markHoliday(d(2024, 4, 1));  // another month
    struct Case {
        QDate today, day;
        QColor colour;
        bool ok; // OK enabled with the day selected
    };
    const Case cases[] = {
        {d(2024, 3, 11), d(2024, 3, 11), kGreen, true},
        {d(2024, 3, 11), d(2024, 3, 13), kBlack, true},
        {d(2024, 3, 11), d(2024, 3, 2), kBlue, false},
        {d(2024, 3, 11), d(2024, 3, 29), kRed, false},
        {d(2024, 3, 11), d(2024, 3, 30), kRed, false},  // both: red wins
        {d(2024, 3, 16), d(2024, 3, 16), kBlue, false}, // today on a Saturday
        {d(2024, 3, 29), d(2024, 3, 29), kRed, false},  // today on a holiday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        // Today comes from the clock, so it is set before the calendar opens.
        clock.set(c.today);
        open(c.day, [&](CalendarScreen& s) {
            EXPECT_EQ(colourOf(cellOf(s, c.day)), c.colour);
            EXPECT_EQ(button(s, "OK")->isEnabled(), c.ok);
        });
    }
    // With this setting off a holiday no longer disables OK. The day tried is a Friday, so the
    // weekend rule cannot disable it instead.
    g.inhibithols = false;
    open(d(2024, 3, 29), [&](CalendarScreen& s) { EXPECT_TRUE(button(s, "OK")->isEnabled()); });
}

// Toggles one day by mouse and another by keyboard, reading the stored rows while the dialog is
// still open, which shows that a change is written at once and does not wait for OK.
TEST_F(CalendarTest, RightClickMarksADayOffAndAgainClearsItIntoAFreeSlot) {
    markHoliday(d(2024, 12, 25));
    {
        // The inner block closes this connection before the calendar is opened.
        store::Database db = testsupport::openDataSet(data);
        store::clearHoliday(db, d(2024, 12, 25)); // leaves a free slot
    }
    const QDate picked = open(d(2024, 3, 11), [&](CalendarScreen& s) {
        QPushButton* friday = cellOf(s, d(2024, 3, 29));
        rightClick(friday);
        EXPECT_EQ(s.selected(), d(2024, 3, 29));
        EXPECT_EQ(colourOf(friday), kRed);
        EXPECT_FALSE(button(s, "OK")->isEnabled());
        // A single row proves the reuse: had a new one been added, the emptied row for 25 December
        // would be listed as well.
        EXPECT_EQ(holidayRows(), QStringList{"2024-03-29"}) << "the free slot was taken";

        rightClick(friday);
        EXPECT_EQ(colourOf(friday), kBlack);
        EXPECT_TRUE(button(s, "OK")->isEnabled());
        // Clearing blanks the row and keeps it, so the list holds one empty string and is not
        // empty itself.
        EXPECT_EQ(holidayRows(), QStringList{""});

        // From the keyboard, on the day that has the focus.
        QPushButton* thursday = cellOf(s, d(2024, 3, 28));
        // The left click gives Thursday the focus and the selection before the menu keys are sent
        // to it.
        click(thursday);
        QTest::keyClick(thursday, Qt::Key_Menu);
        EXPECT_EQ(colourOf(thursday), kRed);
        QTest::keyClick(thursday, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_EQ(colourOf(thursday), kBlack);
    });
    EXPECT_EQ(picked, d(2024, 3, 11)) << "cancelled: changes stay, the date goes back";
    EXPECT_EQ(holidayRows(), QStringList{""});
}

// Runs four openings that tell a single click from a pair. The gap is measured on the test clock,
// so the steps of 300, 400 and 500 ms are exact however slowly the test runs.
TEST_F(CalendarTest, TheDayIsChosenWithOkOrADoubleClickEvenWhereOkIsDisabled) {
    EXPECT_EQ(open(d(2024, 3, 11),
                   [&](CalendarScreen& s) {
                       click(cellOf(s, d(2024, 3, 14)));
                       EXPECT_TRUE(s.isVisible()) << "one click only selects";
                       EXPECT_EQ(text(s, "Day"), "14");
                       click(button(s, "OK"));
                   }),
              d(2024, 3, 14));

    // A Saturday: OK is disabled, a double click still takes it.
    EXPECT_EQ(open(d(2024, 3, 11),
                   [&](CalendarScreen& s) {
                       QPushButton* saturday = cellOf(s, d(2024, 3, 16));
                       click(saturday);
                       EXPECT_FALSE(button(s, "OK")->isEnabled());
                       // The plain mouse click is used after this because click() would add 600 ms
                       // of its own and break the pair.
                       clock.set(clock.now().addMSecs(400));
                       QTest::mouseClick(saturday, Qt::LeftButton);
                       EXPECT_FALSE(s.isVisible());
                   }),
              d(2024, 3, 16));

    // Two clicks on different days close on the second.
    EXPECT_EQ(open(d(2024, 3, 11),
                   [&](CalendarScreen& s) {
                       click(cellOf(s, d(2024, 3, 12)));
                       // Only the time between the clicks counts, not whether they hit the same
                       // cell, and the second day is the one returned.
                       clock.set(clock.now().addMSecs(300));
                       QTest::mouseClick(cellOf(s, d(2024, 3, 20)), Qt::LeftButton);
                   }),
              d(2024, 3, 20));

    // Half a second apart is two single clicks.
    EXPECT_EQ(open(d(2024, 3, 11),
                   [&](CalendarScreen& s) {
                       click(cellOf(s, d(2024, 3, 12)));
                       // The limit itself lies outside: five tenths apart is no longer a pair, so
                       // the dialog stays open and needs OK.
                       clock.set(clock.now().addMSecs(500));
                       QTest::mouseClick(cellOf(s, d(2024, 3, 12)), Qt::LeftButton);
                       EXPECT_TRUE(s.isVisible());
                       // Alt+O is the access key of OK. The loop that follows keeps events running
                       // for up to about a second, until the delayed press has closed the dialog.
                       QTest::keyClick(&s, Qt::Key_O, Qt::AltModifier);
                       // An access key presses its button for a moment first.
                       for (int i = 0; i < 100 && s.isVisible(); ++i)
                           QTest::qWait(10);
                   }),
              d(2024, 3, 12));
}

// Separates what is selected on opening from what cancelling returns. An empty date or field
// selects today but gives back the empty date, while no argument or unreadable text gives back
// today itself.
TEST_F(CalendarTest, CancellingGivesBackWhatTheCalendarWasOpenedWith) {
    struct Case {
        const char* what;
        Calendar::Start start;
        DateOrder order;
        QDate selected, back;
    };
    const QDate today = d(2024, 3, 11);
    const Case cases[] = {
        {"a date", d(2024, 5, 3), DateOrder::DayFirst, d(2024, 5, 3), d(2024, 5, 3)},
        {"the empty date", QDate(), DateOrder::DayFirst, today, QDate()},
        {"no argument", std::monostate(), DateOrder::DayFirst, today, today},
        {"day-first text", QStringLiteral("05/03/2024"), DateOrder::DayFirst, d(2024, 3, 5),
         d(2024, 3, 5)},
        {"month-first text", QStringLiteral("05/03/2024"), DateOrder::MonthFirst, d(2024, 5, 3),
         d(2024, 5, 3)},
        {"an empty field", QStringLiteral("  /  /    "), DateOrder::DayFirst, today, QDate()},
        {"text that is no date", QStringLiteral("31/02/2024"), DateOrder::DayFirst, today, today},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order decides how text is read, so it is set before opening: 05/03/2024 is 5 March
        // day first and 3 May month first.
        g.dateOrder = c.order;
        EXPECT_EQ(open(c.start,
                       [&](CalendarScreen& s) {
                           EXPECT_EQ(s.selected(), c.selected);
                           // Escape cancels like Quit. As the dialog is then gone, open() does not
                           // press Quit afterwards.
                           QTest::keyClick(s.focusWidget(), Qt::Key_Escape);
                           EXPECT_FALSE(s.isVisible());
                       }),
                  c.back);
    }
}

TEST_F(CalendarTest, TodayIsShownInTheDisplayOrder) {
    for (const auto& [order, shown] : {std::pair{DateOrder::DayFirst, "11/03/2024"},
                                       std::pair{DateOrder::MonthFirst, "03/11/2024"}}) {
        g.dateOrder = order;
        // Opening on a day in another year shows that the label follows the clock and not the
        // selection.
        open(d(2025, 7, 4), [&](CalendarScreen& s) { EXPECT_EQ(text(s, "TDAY"), shown); });
    }
}

// Where the target month is too short, the day drops to its last one: 31 January gives 29 February
// in 2024, and 29 February gives the 28th in a common year. Steps also carry over the turn of the
// year.
TEST_F(CalendarTest, MonthAndYearStepsKeepTheDayWhereTheMonthHasIt) {
    struct Case {
        QDate from;
        const char* step;
        QDate to;
    };
    const Case cases[] = {
        {d(2024, 1, 31), "NextMonth", d(2024, 2, 29)},
        {d(2024, 3, 31), "PrevMonth", d(2024, 2, 29)},
        {d(2024, 2, 29), "NextYear", d(2025, 2, 28)},
        {d(2024, 2, 29), "PrevYear", d(2023, 2, 28)},
        {d(2024, 12, 15), "NextMonth", d(2025, 1, 15)},
        {d(2024, 1, 15), "PrevMonth", d(2023, 12, 15)},
        {d(2024, 6, 1), "Today", d(2024, 3, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " from " + c.from.toString(Qt::ISODate).toStdString());
        open(c.from, [&](CalendarScreen& s) {
            click(button(s, c.step));
            EXPECT_EQ(s.selected(), c.to);
            // The C locale gives English month names whatever language the machine is set to.
            EXPECT_EQ(text(s, "Month"), QLocale::c().monthName(c.to.month()));
            // The day's cell usually changes with the month: 31 January 2024 is in D32 and 29
            // February in D33, so the focus has to be moved along with the selection.
            EXPECT_EQ(s.focusWidget(), cellOf(s, c.to)) << "the focus follows the day";
        });
    }
}

TEST_F(CalendarTest, KeysOnTheGridStepMonthsGoToTodayAndWalkTheDays) {
    open(d(2024, 3, 20), [&](CalendarScreen& s) {
        // The focused widget is looked up afresh for each key, since the key before may have moved
        // the focus to another cell.
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(s.focusWidget(), k, m);
            return s.selected();
        };
        EXPECT_EQ(key(Qt::Key_PageDown), d(2024, 4, 20));
        EXPECT_EQ(key(Qt::Key_PageUp), d(2024, 3, 20));
        EXPECT_EQ(key(Qt::Key_PageDown, Qt::ControlModifier), d(2024, 3, 20)) << "only unmodified";
        EXPECT_EQ(key(Qt::Key_Right), d(2024, 3, 21));
        EXPECT_EQ(key(Qt::Key_Down), d(2024, 3, 28));
        // A row down is seven days on: 28 March plus 7 passes the 31st and lands on 4 April.
        EXPECT_EQ(key(Qt::Key_Down), d(2024, 4, 4)) << "into the next month";
        EXPECT_EQ(key(Qt::Key_Up), d(2024, 3, 28));
        EXPECT_EQ(key(Qt::Key_Left), d(2024, 3, 27));
        // Home goes to today, not to the first of the month or the start of the row.
        EXPECT_EQ(key(Qt::Key_Home), d(2024, 3, 11));
        EXPECT_EQ(s.focusWidget(), cellOf(s, d(2024, 3, 11)));

        // Tab moves through the days, each selected as it is reached.
        key(Qt::Key_Tab);
        EXPECT_EQ(s.selected(), d(2024, 3, 12));
        // Space and Enter click the day; twice in time they choose it.
        clock.set(clock.now().addMSecs(600));
        QTest::keyClick(s.focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(s.isVisible());
        clock.set(clock.now().addMSecs(600));
        EXPECT_EQ(key(Qt::Key_Return), d(2024, 3, 12));
        EXPECT_TRUE(s.isVisible());
        // Reaching D1 (the folded 31st) leaves the selection where it was.
        cell(s, 1)->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(s.selected(), d(2024, 3, 12));
        // Arriving backwards selects the day just as Tab does.
        cellOf(s, d(2024, 3, 5))->setFocus(Qt::BacktabFocusReason);
        EXPECT_EQ(s.selected(), d(2024, 3, 5));
        // This step makes the first Enter a single click. The second follows with the clock
        // unmoved, so the two count as a pair and close the dialog.
        clock.set(clock.now().addMSecs(600));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        EXPECT_FALSE(s.isVisible());
    });
    // The chosen day is left in g.date, not the 20 March the calendar was opened with.
    EXPECT_EQ(g.date, d(2024, 3, 5));
}

// Checks the timing rule by itself, without a screen. The time of the last click is held in tenths
// of a second since midnight, of which a day has 864000.
TEST(DoubleClick, ComesWithinHalfASecondCountedRoundTheClock) {
    struct Case {
        qint64 last;
        QTime now;
        bool twice;
    };
    const qint64 nine = 9 * 36000;
    // Fewer than five tenths make a pair: .499 counts as 4, .500 as 5. From 863998 to 1 across
    // midnight is 3, a pair. A clock one tenth back comes out as 863999 round the day, and 23:00
    // to 09:00 as 360000, neither of them a pair.
    const Case cases[] = {
        {nine, QTime(9, 0, 0, 400), true},
        {nine, QTime(9, 0, 0, 499), true}, // four tenths by this count
        {nine, QTime(9, 0, 0, 500), false},
        {nine, QTime(8, 59, 59, 900), false}, // the clock went back
        {863998, QTime(0, 0, 0, 100), true},  // across midnight
        {828000, QTime(9, 0), false},         // first click of the next morning
    };
    for (const Case& c : cases) {
        // The call overwrites its first argument, so it works on a copy of the case's value.
        qint64 last = c.last;
        EXPECT_EQ(calendar::ui::doubleClick(last, c.now), c.twice)
            << c.now.toString().toStdString();
        // The new time is kept whether or not a pair was found, cut down to whole tenths, ready
        // for the next click.
        EXPECT_EQ(last, c.now.msecsSinceStartOfDay() / 100);
    }
}

// What a date field gets is the date the calendar gives back, not whatever
// `date` held; a calendar closed without one (the program ended) leaves the
// start date.
TEST_F(CalendarTest, PickDateTakesTheDateTheCalendarGivesBack) {
    using Given = std::optional<Calendar::Result>;
    // The stubs below stand in for the dialog and leave this date alone, so the check at the end
    // shows that picking a date neither takes it nor changes it.
    g.date = d(2000, 1, 1);
    screens.stubNext<Calendar>([](const Calendar::Args& a) -> Given {
        // The field's text reaches the calendar as text, not yet turned into a date.
        EXPECT_EQ(std::get<QString>(a.start), "05/03/2024");
        return Calendar::Result{d(2024, 3, 7)};
    });
    EXPECT_EQ(calendar::ui::pickDate(ctx, QStringLiteral("05/03/2024")), d(2024, 3, 7));

    screens.stubNext<Calendar>([](const Calendar::Args&) -> Given { return std::nullopt; });
    // With nothing given back, the text is still read as a date in the display order in force,
    // here day first, giving 5 March.
    EXPECT_EQ(calendar::ui::pickDate(ctx, QStringLiteral("05/03/2024")), d(2024, 3, 5));
    screens.stubNext<Calendar>([](const Calendar::Args& a) -> Given {
        // A start given as a date is passed on as a date, and comes back unchanged when the
        // calendar returns nothing.
        EXPECT_EQ(std::get<QDate>(a.start), d(2024, 6, 1));
        return std::nullopt;
    });
    EXPECT_EQ(calendar::ui::pickDate(ctx, d(2024, 6, 1)), d(2024, 6, 1));
    EXPECT_EQ(g.date, d(2000, 1, 1));
}

// A date field with the calendar behind it, on a screen of its own.
TEST_F(CalendarTest, F7AndTheCalendarButtonWriteTheChosenDateBackInTheDisplayOrder) {
    for (const DateOrder order : {DateOrder::DayFirst, DateOrder::MonthFirst}) {
        g.dateOrder = order;
        const bool dayFirst = order == DateOrder::DayFirst;
        // The field and the button are children of this screen and are destroyed with it, so each
        // display order starts with new ones.
        shell::ui::Screen host(ctx, QStringLiteral("HOST"), QStringLiteral("Host"));
        auto* field = new QLineEdit(&host);
        auto* picture = new QToolButton(&host);
        calendar::ui::attachCalendar(ctx, field, picture);
        EXPECT_EQ(picture->accessibleName(), "Calendar");
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        field->setFocus();
        // Both texts mean 5 March, so the script below can expect the same selected day in either
        // order.
        field->setText(dayFirst ? "05/03/2024" : "03/05/2024");

        // Queued before the key is sent, because F7 opens the calendar and the key call returns
        // only once the script has closed it.
        screens.scriptNext(kCalendar, [&](QDialog& s) {
            EXPECT_EQ(static_cast<CalendarScreen&>(s).selected(), d(2024, 3, 5));
            click(cellOf(s, d(2024, 3, 7)));
            click(button(s, "OK"));
        });
        QTest::keyClick(field, Qt::Key_F7);
        EXPECT_EQ(field->text(), dayFirst ? "07/03/2024" : "03/07/2024");
        EXPECT_EQ(host.focusWidget(), field);

        // An empty field opens the calendar on today, but cancelling must leave it empty and not
        // fill in today's date.
        field->clear();
        screens.scriptNext(kCalendar, [&](QDialog& s) {
            EXPECT_EQ(static_cast<CalendarScreen&>(s).selected(), d(2024, 3, 11));
            QTest::keyClick(&s, Qt::Key_Escape);
        });
        QTest::mouseClick(picture, Qt::LeftButton);
        EXPECT_EQ(field->text(), "") << "cancelled on an empty field";
    }
    // Two display orders with two openings each make 4, so F7 and the button both really opened
    // the calendar every time.
    EXPECT_EQ(screens.opened().count(kCalendar), 4);
}

} // namespace
