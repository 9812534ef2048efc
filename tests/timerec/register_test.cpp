// WORKINPROGRESS and CONFIRM: the list in code order on its last entry, the
// comment stored on leaving its box, the typed confirmation and the delete;
// PRNWIP, CLNTWIP and WORKERWIP with the reports they run.
#include "report/layout/layout.h"
#include "ui/shell/grid.h"
#include "store/domain/reference.h"
#include "store/domain/timerec.h"
#include "ui/shell/form.h"
#include "timerec/confirm.h"
#include "kinds/timerec/kinds.h"
#include "timerec_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using testsupport::control;
using namespace timerectest;

namespace {

// Drives the real time-recording dialogs from scripts and checks what they show, store and print.
// A test queues a script for a screen by its name, then opens that screen; the script runs against
// the live dialog while it is up, so a screen opened by a click inside it needs its own script and
// messages queued before that click. Results are read from the dialog's controls, the shared
// globals, the recorded report runs and, once the dialog has closed, the data set.
class RegisterTest : public TimeRecScreenTest {
protected:
    // Queues the register's script first and then opens the screen, which picks it up. Quit is
    // clicked just where `inside` left the dialog visible, so a test may close it itself. The
    // script holds `inside` by reference and so has to run before this returns.
    void open(const std::function<void(QDialog&)>& inside) {
        screens.scriptNext(S("WORKINPROGRESS"), [&](QDialog& s) {
            activate(s);
            inside(s);
            if (s.isVisible())
                QTest::mouseClick(control<QToolButton>(s, S("Quit")), Qt::LeftButton);
        });
        screens.open<timerec::screen::WorkInProgress>();
    }
    static shell::ui::Grid* grid(QDialog& s) { return control<shell::ui::Grid>(s, S("Grid1")); }
    // Answers the next CONFIRM, so it has to be called before the click that opens it, once for
    // each click on Delete. Where Add does not accept the typed text and the dialog stays up, Quit
    // ends it; otherwise the click on Delete would not come back.
    void confirmWith(const char* typed) {
        screens.scriptNext(S("CONFIRM"), [typed](QDialog& c) {
            activate(c);
            QTest::keyClicks(control(c, S("Entry")), S(typed));
            QTest::mouseClick(control<QPushButton>(c, S("Add")), Qt::LeftButton);
            if (c.isVisible())
                QTest::mouseClick(control<QToolButton>(c, S("Quit")), Qt::LeftButton);
        });
    }
};

TEST_F(RegisterTest, OpensOnTheHighestCodeAndShowsTheFirstTenCharactersOfTheComment) {
    // Code 3 goes in before code 1, so the order of the rows below cannot come from the order of
    // entry. The charge is in hundredths and the time in minutes: 7500 shows as 75.00 and 90 as
    // 1:30.
    entry(3, "ANN", QDate(2024, 3, 11), 90, "ACME", "LEGAL", 7500,
          "Drafting the agreement%/C%%/N%second line%/C%%/N%");
    entry(1, "BOB", QDate(2024, 3, 12), 30);
    open([&](QDialog& s) {
        shell::ui::Grid* g1 = grid(s);
        ASSERT_EQ(g1->rowCount(), 2);
        // Row 1 is the last of the two and holds code 3, the highest.
        EXPECT_EQ(g1->currentRow(), 1);
        EXPECT_EQ(g1->cellText(1, 0), S("11/03/2024"));
        // "Drafting" is eight characters, the space the ninth and the "t" the tenth.
        EXPECT_EQ(g1->cellText(1, 4), S("Drafting t"));
        EXPECT_EQ(g1->cellText(1, 5), S("   1:30"));
        EXPECT_EQ(g1->cellText(1, 7), S("75.00"));
        // Each stored %/C%%/N% becomes one line break, the one at the very end included.
        EXPECT_EQ(control<QPlainTextEdit>(s, S("COMMENTS"))->toPlainText(),
                  S("Drafting the agreement\nsecond line\n"));
    });
}

TEST_F(RegisterTest, TheCommentIsStoredOnLeavingTheBoxChangedOrNot) {
    const qint64 r = entry(1, "ANN", QDate(2024, 3, 11), 90, "ACME", "LEGAL", 0, "old");
    open([&](QDialog& s) {
        auto* box = control<QPlainTextEdit>(s, S("COMMENTS"));
        // The box needs the focus first: the store happens when it loses it, which the grid's
        // taking the focus brings about below.
        box->setFocus();
        box->setPlainText(S("it's \"new\"\n\n\n"));
        grid(s)->setFocus();
    });
    store::Database d = db();
    // The apostrophe is stored as %/L% and each double quote as %/Q%. The three line breaks at the
    // end come down to a single %/C%%/N%.
    EXPECT_EQ(store::timeEntryAt(d, r)->comments, S("it%/L%s %/Q%new%/Q%%/C%%/N%"));
}

TEST_F(RegisterTest, TheConfirmationWantsTodaysNameInLowerCaseInEitherDateOrder) {
    // The date is handed to the check, so the weekday wanted here does not hang on the fixture's
    // clock; 12 March 2024 was a Tuesday.
    const QDate tuesday(2024, 3, 12);
    for (const shell::DateOrder order :
         {shell::DateOrder::DayFirst, shell::DateOrder::MonthFirst}) {
        g.dateOrder = order;
        EXPECT_TRUE(timerec::Confirm::correct(S("tuesday"), tuesday));
        // Text after the full name does no harm, while a shortened name such as "tues" is refused,
        // as is a capital letter.
        EXPECT_TRUE(timerec::Confirm::correct(S("tuesday, really"), tuesday));
        EXPECT_FALSE(timerec::Confirm::correct(S("Tuesday"), tuesday));
        EXPECT_FALSE(timerec::Confirm::correct(S("wednesday"), tuesday));
        EXPECT_FALSE(timerec::Confirm::correct(S("tues"), tuesday));
    }
}

TEST_F(RegisterTest, DeletingNeedsTheConfirmationAndLeavesTheEntryAFreeRecord) {
    entry(1, "ANN", QDate(2024, 3, 11), 30);
    entry(2, "ANN", QDate(2024, 3, 11), 30);
    // The record number is kept for the end of the test, where a new entry is expected to take
    // over this very record.
    const qint64 third = entry(3, "ANN", QDate(2024, 3, 11), 30);
    open([&](QDialog& s) {
        auto* del = control<QPushButton>(s, S("Delete"));
        // A capital letter is refused and nothing is asked or deleted.
        messages.expect(S("Not Entered Correctly"));
        // The question "Delete W.I.P. Record" is not scripted for this round, so the test fails if
        // the register asks it after a refusal.
        confirmWith("Wednesday");
        QTest::mouseClick(del, Qt::LeftButton);
        EXPECT_FALSE(g.okflg);
        EXPECT_EQ(grid(s)->rowCount(), 3);

        // Today is a Wednesday; No to the question deletes nothing either.
        confirmWith("wednesday");
        messages.expect(S("Delete W.I.P. Record"), seams::Button::No);
        QTest::mouseClick(del, Qt::LeftButton);
        EXPECT_EQ(grid(s)->rowCount(), 3);

        confirmWith("wednesday");
        messages.expect(S("Delete W.I.P. Record"), seams::Button::Yes);
        messages.expect(S("W.I.P. Record Deleted"));
        QTest::mouseClick(del, Qt::LeftButton);
        EXPECT_EQ(grid(s)->rowCount(), 2);
        // Row 2, the last of three, was deleted, so the selection moves up to row 1 rather than
        // being lost.
        EXPECT_EQ(grid(s)->currentRow(), 1) << "the previous entry is current";

        // The first entry: the new first one becomes current.
        grid(s)->setCurrentCell(0);
        confirmWith("wednesday");
        messages.expect(S("Delete W.I.P. Record"), seams::Button::Yes);
        messages.expect(S("W.I.P. Record Deleted"));
        QTest::mouseClick(del, Qt::LeftButton);
        ASSERT_EQ(grid(s)->rowCount(), 1);
        EXPECT_EQ(grid(s)->currentRow(), 0);
    });
    store::Database d = db();
    // Codes 3 and 1 have been deleted by now, so two records are free and the choice between them
    // shows. Code 2 is the one entry left, and the new one gets code 3, right-aligned in ten
    // characters.
    const auto saved =
        store::saveTimeEntry(d, {QDate(2024, 3, 13), S("ACME"), S("ANN"), S("LEGAL"), 5, {}});
    EXPECT_EQ(saved.recno, third) << "the register-deleted entry with the highest code";
    EXPECT_EQ(saved.code, S("         3"));
}

TEST_F(RegisterTest, TheDeleteGoesByWhetherTheConfirmationGaveItsResultNotByTheFlag) {
    entry(1, "ANN", QDate(2024, 3, 11), 30);
    entry(2, "ANN", QDate(2024, 3, 11), 30);
    using Confirm = timerec::screen::Confirm;
    // The stubs stand in for CONFIRM and hand back its result with no dialog, which lets the
    // result and the flag be set against each other, as typing into the real screen would not.
    open([&](QDialog& s) {
        // Refused, yet the flag says otherwise: nothing is asked.
        screens.stubNext<Confirm>([&](const seams::NoArgs&) -> std::optional<Confirm::Result> {
            // The flag says yes while the empty result says no. With no message scripted, a
            // question asked on the strength of the flag would fail the test.
            g.okflg = true;
            return std::nullopt;
        });
        QTest::mouseClick(control<QPushButton>(s, S("Delete")), Qt::LeftButton);
        EXPECT_EQ(grid(s)->rowCount(), 2);

        // Confirmed with the flag left false: the question follows.
        screens.stubNext<Confirm>([&](const seams::NoArgs&) -> std::optional<Confirm::Result> {
            // The first stub left the flag true, so finding it false here shows that the register
            // clears it itself before each confirmation.
            EXPECT_FALSE(g.okflg) << "cleared before CONFIRM opens";
            return seams::Done{};
        });
        messages.expect(S("Delete W.I.P. Record"), seams::Button::Yes);
        messages.expect(S("W.I.P. Record Deleted"));
        QTest::mouseClick(control<QPushButton>(s, S("Delete")), Qt::LeftButton);
        EXPECT_EQ(grid(s)->rowCount(), 1);
    });
}

TEST_F(RegisterTest, AnEntryGoneWhileConfirmingIsToldAndTheListRefreshed) {
    entry(1, "ANN", QDate(2024, 3, 11), 30);
    const qint64 second = entry(2, "ANN", QDate(2024, 3, 11), 30);
    open([&](QDialog& s) {
        // Billed at another workstation while CONFIRM is open.
        screens.scriptNext(S("CONFIRM"), [&](QDialog& c) {
            // The entry has to go before Add is clicked: the register has then already chosen its
            // row, and finds the record gone when it comes to delete it.
            store::Database d = db();
            store::Table(d, store::dataSetTable(S("POPWIP"))).markDeleted(second);
            QTest::keyClicks(control(c, S("Entry")), S("wednesday"));
            QTest::mouseClick(control<QPushButton>(c, S("Add")), Qt::LeftButton);
        });
        messages.expect(S("Delete W.I.P. Record"), seams::Button::Yes);
        // This takes the place of "W.I.P. Record Deleted": the question is still asked and
        // answered Yes, but the delete then finds nothing of its own to remove.
        messages.expect(shell::ui::Grid::staleEditText());
        QTest::mouseClick(control<QPushButton>(s, S("Delete")), Qt::LeftButton);
        EXPECT_EQ(messages.shown.last().title, S("Entry Changed"));
        // One row is left although this register deleted nothing, so the list was read again.
        EXPECT_EQ(grid(s)->rowCount(), 1);
    });
}

TEST_F(RegisterTest, EachSaveOfTimeEntryShowsInTheListBehindIt) {
    entry(1, "ANN", QDate(2024, 3, 11), 30);
    open([&](QDialog& s) {
        // This script runs inside the register's own, which is why it can look at the grid `s`
        // behind it while time entry is still up.
        screens.scriptNext(S("ADDWORKINPROGRESS"), [&](QDialog& t) {
            typeAndLeave(control(t, S("HRS")), S("1"));
            // Saving asks two questions, and both answers have to be waiting before SaveContinue
            // is clicked.
            messages.expectContaining(S("weekly total hours"), seams::Button::Yes);
            messages.expectContaining(S("has already booked time"), seams::Button::Yes);
            QTest::mouseClick(control<QPushButton>(t, S("SaveContinue")), Qt::LeftButton);
            EXPECT_EQ(grid(s)->rowCount(), 2) << "while time entry is still open";
            EXPECT_EQ(grid(s)->currentRow(), 1);
            QTest::mouseClick(control<QToolButton>(t, S("Quit")), Qt::LeftButton);
        });
        QTest::mouseClick(control<QPushButton>(s, S("AddWorkInProgress")), Qt::LeftButton);
    });
}

TEST_F(RegisterTest, TheConfirmationShowsEveryTypedCharacterAsAStar) {
    screens.scriptNext(S("CONFIRM"), [](QDialog& c) {
        activate(c);
        auto* entry = qobject_cast<QLineEdit*>(control(c, S("Entry")));
        QTest::keyClicks(entry, S("monday"));
        // displayText() gives what the box paints, where text() would give the word typed. Six
        // letters give six stars; a style's own password character, such as a bullet, would fail
        // here.
        EXPECT_EQ(entry->displayText(), S("******"));
        QTest::mouseClick(control<QToolButton>(c, S("Quit")), Qt::LeftButton);
    });
    screens.open<timerec::screen::Confirm>();
}

TEST_F(RegisterTest, TheSummaryTickBoxTurnsYellowOnFocusAndGreyOnLeaving) {
    // The behaviours are put on the whole application and are handed this test's globals, so they
    // are taken off again at the end, before those globals go and other tests run.
    shell::ui::installFormBehaviours(*qApp, g);
    screens.scriptNext(S("PRNWIP"), [](QDialog& p) {
        activate(p);
        auto* summary = control<QCheckBox>(p, S("Summary"));
        // Reads the palette afresh at each call, so the same expression serves before, during and
        // after the focus.
        const auto background = [summary] { return summary->palette().color(QPalette::Window); };
        EXPECT_EQ(background(), QColor(192, 192, 192));
        summary->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(background(), QColor(255, 255, 0));
        control(p, S("ActType"))->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(background(), QColor(192, 192, 192));
        QTest::mouseClick(control<QToolButton>(p, S("Quit")), Qt::LeftButton);
    });
    screens.open<timerec::screen::PrnWip>();
    shell::ui::removeFormBehaviours(*qApp);
}

// Screens with a grid grow by their edges: the grid takes the room, the
// buttons keep their sizes; the place is remembered in the program folder
// and used again only where a monitor shows it.
TEST_F(RegisterTest, TheRegisterGrowsWithItsWindowAndOpensWhereItWasLeft) {
    entry(1, "ANN", QDate(2024, 3, 11), 30);
    QRect left;
    open([&](QDialog& s) {
        const QSize grid0 = grid(s)->size();
        const QSize add0 = control(s, S("AddWorkInProgress"))->size();
        const QRect monitor = s.screen()->availableGeometry();
        // The window starts 10 pixels in from the monitor's corner and is held to the monitor's
        // size less 20, which leaves at least 10 pixels free on the far sides too, however small
        // the monitor is.
        left = QRect(monitor.topLeft() + QPoint(10, 10),
                     QSize(s.width() + 60, s.height() + 40).boundedTo(monitor.size() -
                                                                     QSize(20, 20)));
        s.setGeometry(left);
        // Lets the resize reach the layout before the controls are measured.
        QApplication::processEvents();
        EXPECT_GT(grid(s)->width(), grid0.width());
        EXPECT_GT(grid(s)->height(), grid0.height());
        EXPECT_EQ(control(s, S("AddWorkInProgress"))->size(), add0);
        // Reads back the place the window really got, which may differ from the one asked for;
        // that is what the second opening is compared with.
        left = s.geometry();
    });
    EXPECT_TRUE(QFileInfo(g.whereami + S("Screens.INI")).isFile());
    EXPECT_FALSE(QFileInfo(g.datalocation + S("/Screens.INI")).exists()) << "not in the data set";
    open([&](QDialog& s) { EXPECT_EQ(s.geometry(), left); });

    // Left on a monitor that is no longer there: the default place and size.
    shell::ui::keepPlace(g, S("WORKINPROGRESS"), QRect(-30000, -30000, 700, 500));
    // The place kept just above lies far off any monitor, so using it as it stands would open a
    // window nobody could see or reach.
    open([&](QDialog& s) {
        EXPECT_NE(s.geometry().topLeft(), QPoint(-30000, -30000));
        EXPECT_TRUE(s.screen()->availableGeometry().contains(s.geometry()));
    });
}

TEST_F(RegisterTest, TheReportScreenPreviewsTheSummaryOfOneActivityInClientOrder) {
    entry(1, "ANN", QDate(2024, 3, 11), 60, "BETA", "LEGAL", 5000);
    entry(2, "ANN", QDate(2024, 3, 11), 30, "ACME", "LEGAL", 2500);
    entry(3, "BOB", QDate(2024, 3, 11), 90, "ACME", "ADMIN", 0);
    entry(4, "BOB", QDate(2024, 3, 12), 30, "BETA", "LEGAL", 1500);
    screens.scriptNext(S("PRNWIP"), [&](QDialog& p) {
        activate(p);
        // With no activity and no summary tick, the first run is the full list, ALLWIP, with all
        // four entries. The second click, after both are set, runs SUMMWIP.
        QTest::mouseClick(control<QPushButton>(p, S("PrintBtn")), Qt::LeftButton);
        typeAndLeave(control(p, S("ActType")), S("legal"));
        control<QCheckBox>(p, S("Summary"))->setChecked(true);
        QTest::mouseClick(control<QPushButton>(p, S("PrintBtn")), Qt::LeftButton);
        QTest::mouseClick(control<QToolButton>(p, S("Quit")), Qt::LeftButton);
    });
    screens.open<timerec::screen::PrnWip>();
    ASSERT_EQ(reports.runs.size(), 2);
    EXPECT_EQ(reports.runs.at(0).name, S("ALLWIP"));
    const QStringList all = reports.runs.at(0).text.at(0);
    EXPECT_TRUE(all.contains(S("All activities")));
    EXPECT_TRUE(all.contains(S("4 entries")));

    EXPECT_EQ(reports.runs.at(1).name, S("SUMMWIP"));
    // "legal" was typed in small letters and reaches the globals in capitals.
    EXPECT_EQ(g.acttype, S("LEGAL"));
    const QStringList t = reports.runs.at(1).text.at(0);
    const qsizetype acme = t.indexOf(S("ACME  Acme Ltd  (1 entries)"));
    ASSERT_GE(acme, 0) << t.join(u'|').toStdString();
    // Entry 3 is ADMIN and drops out. BETA adds up 60 and 30 minutes to 1:30 and 50.00 and 15.00
    // to 65.00; ACME has 0:30 and 25.00, which makes the total 2:00 and 90.00. ACME comes first
    // although BETA was entered first.
    EXPECT_EQ(t.mid(acme, 6), (QStringList{"ACME  Acme Ltd  (1 entries)", "0:30", "25.00",
                                           "BETA  Beta plc  (2 entries)", "1:30", "65.00"}));
    EXPECT_EQ(t.mid(t.indexOf(S("Total")), 3), (QStringList{"Total", "2:00", "90.00"}));
    const qsizetype chart = t.indexOf(S("Work in progress by client"));
    ASSERT_GE(chart, 0);
    // The chart puts the larger value first here, BETA's 65.00 before ACME's 25.00, the reverse of
    // the client order in the table.
    EXPECT_EQ(t.mid(chart + 1, 4), (QStringList{"BETA", "65.00", "ACME", "25.00"}));
}

TEST_F(RegisterTest, TheClientViewTotalsAndFiltersItsSnapshot) {
    entry(1, "ANN", QDate(2024, 3, 11), 60, "ACME", "LEGAL", 123000);
    entry(2, "BOB", QDate(2024, 3, 11), 30, "ACME", "ADMIN", 450);
    entry(3, "BOB", QDate(2024, 3, 11), 30, "BETA", "LEGAL", 999);
    // The view works from what it is handed, whatever the globals hold.
    const store::Snapshot snap = store::clientWipSnapshot(db(), g.tempdir, S("ACME"));
    // The globals name another client and no total, so a view that read them would show BETA or
    // nothing in place of ACME's 1234.50.
    g.client = S("BETA");
    g.chgtotal = shell::Money();
    screens.scriptNext(S("CLNTWIP"), [&](QDialog& v) {
        activate(v);
        // 123000 and 450 hundredths make 1234.50; BETA's 999 is not in it. The amount is
        // right-aligned, hence the run of spaces after the colon.
        EXPECT_EQ(control<QLineEdit>(v, S("MESSAGE"))->text(),
                  S("W.I.P. for : Acme Ltd Total Value :     1234.50"));
        EXPECT_EQ(control<QLineEdit>(v, S("chgTotal"))->text(), S("1234.50"));
        EXPECT_EQ(control<shell::ui::Grid>(v, S("Grid1"))->rowCount(), 2);
        EXPECT_EQ(control<shell::ui::Grid>(v, S("Grid1"))->currentRow(), 1);
        control<QComboBox>(v, S("ActType"))->setEditText(S("NONE"));
        EXPECT_EQ(control<shell::ui::Grid>(v, S("Grid1"))->rowCount(), 0);
        EXPECT_EQ(control<QLineEdit>(v, S("chgTotal"))->text(), S("0.00"));
        control<QComboBox>(v, S("ActType"))->setEditText(S("LEGAL"));
        // Printed while the filter is LEGAL, so the report holds the one entry of 1:00 and 1230.00
        // even though the filter is emptied again before the view closes.
        QTest::mouseClick(control<QPushButton>(v, S("PrintBtn")), Qt::LeftButton);
        control<QComboBox>(v, S("ActType"))->setEditText(QString());
        EXPECT_EQ(control<shell::ui::Grid>(v, S("Grid1"))->rowCount(), 2);
        EXPECT_EQ(control<QLineEdit>(v, S("chgTotal"))->text(), S("1234.50"));
        EXPECT_TRUE(control<QPlainTextEdit>(v, S("COMMENTS"))->isReadOnly());
        QTest::mouseClick(control<QToolButton>(v, S("Quit")), Qt::LeftButton);
    });
    screens.open<timerec::screen::ClntWip>({S("ACME"), snap.total});
    // 60 and 30 minutes: the total is that of the unfiltered list, the last state of the view.
    EXPECT_EQ(g.hrstotal, 90);
    EXPECT_EQ(g.acttype, S("LEGAL")) << "emptying the filter keeps the last activity";
    ASSERT_EQ(reports.runs.size(), 1);
    EXPECT_EQ(reports.runs.at(0).name, S("CLNTWIP"));
    const QStringList t = reports.runs.at(0).text.at(0);
    EXPECT_TRUE(t.contains(S("Client ACME  Acme Ltd, Activity LEGAL only")));
    EXPECT_EQ(t.mid(t.indexOf(S("Total")), 3), (QStringList{"Total", "1:00", "1230.00"}));
}

// The view's report prints the view's own values: a firm's layout that shows
// the values in force gets the view's activity and minutes, whatever another
// screen has left in the globals.
TEST_F(RegisterTest, TheClientViewsReportTakesItsValuesFromTheView) {
    entry(1, "ANN", QDate(2024, 3, 11), 60, "ACME", "LEGAL", 5000);
    entry(2, "BOB", QDate(2024, 3, 11), 30, "ACME", "ADMIN", 1500);
    const QString layout = report::overridePath(g.whereami, S("CLNTWIP"));
    // The folder for a firm's own layouts is not there in a fresh program folder, and opening a
    // file for writing does not make it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(layout).path()));
    {
        // The file closes at the end of this block, which writes it out in full before the first
        // report looks for it.
        QFile f(layout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"title": "[{acttype}] {client} {hrstotal:minutes} {chgtotal}",
                    "columns": [{"field": "CODE"}]})");
    }
    const store::Snapshot snap = store::clientWipSnapshot(db(), g.tempdir, S("ACME"));
    g.acttype = S("ADMIN"); // as the report screen left it
    screens.scriptNext(S("CLNTWIP"), [&](QDialog& v) {
        activate(v);
        QTest::mouseClick(control<QPushButton>(v, S("PrintBtn")), Qt::LeftButton);
        // Choosing LEGAL and emptying the box again brings back both entries but leaves LEGAL as
        // the view's last activity, which the second title is to show.
        control<QComboBox>(v, S("ActType"))->setEditText(S("LEGAL"));
        control<QComboBox>(v, S("ActType"))->setEditText(QString());
        // All four values the layout prints are spoiled just before the second click, so any one
        // taken from the globals would show in the title.
        g.acttype = S("ADMIN");
        g.client = S("BETA");
        g.hrstotal = 5;
        g.chgtotal = shell::Money();
        QTest::mouseClick(control<QPushButton>(v, S("PrintBtn")), Qt::LeftButton);
        QTest::mouseClick(control<QToolButton>(v, S("Quit")), Qt::LeftButton);
    });
    screens.open<timerec::screen::ClntWip>({S("ACME"), snap.total});
    ASSERT_EQ(reports.runs.size(), 2);
    // The brackets are empty because no activity has been chosen in this view yet, although the
    // globals hold ADMIN. 60 and 30 minutes give 1:30, and 50.00 and 15.00 give 65.00.
    EXPECT_TRUE(reports.runs.at(0).text.at(0).contains(S("[] ACME 1:30 65.00")))
        << reports.runs.at(0).text.at(0).join(u'|').toStdString();
    EXPECT_TRUE(reports.runs.at(1).text.at(0).contains(S("[LEGAL] ACME 1:30 65.00")))
        << "the filter emptied keeps the view's last activity; "
        << reports.runs.at(1).text.at(0).join(u'|').toStdString();
}

TEST_F(RegisterTest, TheEmployeeViewShowsTheCodeInItsFullEightCharacters) {
    entry(1, "BOB", QDate(2024, 3, 11), 60, "ACME", "LEGAL", 2500);
    const shell::Money total = store::employeeWipSnapshot(db(), g.tempdir, S("BOB")).total;
    screens.scriptNext(S("WORKERWIP"), [&](QDialog& v) {
        // BOB is filled up to eight characters and a space follows, which makes six spaces before
        // "Total".
        EXPECT_EQ(control<QLineEdit>(v, S("MESSAGE"))->text(),
                  S("Work In Progress for : BOB      Total Value :       25.00"));
        // The grid shows the code without the leading spaces it is stored with.
        EXPECT_EQ(control<shell::ui::Grid>(v, S("Grid1"))->cellText(0, 0), S("1"));
        QTest::mouseClick(control<QToolButton>(v, S("Quit")), Qt::LeftButton);
    });
    screens.open<timerec::screen::WorkerWip>({S("BOB"), total});
}

} // namespace
