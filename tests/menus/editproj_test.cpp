/*
 * Checks how a project's settings travel between the stored parameter rows, the Edit Database
 * Details dialog and the running program's globals. The text helpers are tested directly; the
 * other tests run the real dialog on a data set holding one project. A test first stores rows or
 * sets globals, then hands `open` a script that works the controls, and reads the rows back once
 * the dialog has closed. Row "-2" holds the non-working days, "MX" the maximum hours, "DT" the
 * date order and "BK" the backup warning. Messages and file choices must be queued before the
 * click that needs them.
 */
#include "menus/editproj.h"
#include "menus/kinds.h"
#include "tests/menus/menus_support.h"

#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

using menustest::padded;

// Index 0 is Sunday. The names serve as the object names of the day buttons and, with "Lbl" added,
// of the labels, so they must match the dialog.
const QStringList kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The week runs from Sunday to Saturday and true means working, so the list names the false days,
// with a comma after each one. A full working week gives NONE instead of an empty text. Hours are
// right-aligned in five characters: 999 becomes two blanks and the digits.
TEST(EditProjProcedures, NonWorkingListAndHoursText) {
    using Week = std::array<bool, 7>;
    EXPECT_EQ(menus::nonWorkingList(Week{false, true, true, true, true, true, false}), "SUN,SAT,");
    EXPECT_EQ(menus::nonWorkingList(Week{true, true, true, true, true, true, true}), "NONE");
    EXPECT_EQ(menus::nonWorkingList(Week{true, false, true, true, true, true, true}), "MON,");
    EXPECT_EQ(menus::maxHoursText(0), "    0");
    EXPECT_EQ(menus::maxHoursText(999), "  999");
}

class EditProjTest : public menustest::DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        addProject(QStringLiteral("ACME01"), QStringLiteral("Acme Trading"));
        // The project number is held padded to ten characters; the dialog shows it in that form
        // and must leave it so.
        g.project = padded(QStringLiteral("ACME01"), 10);
    }
    // Queues the script and then opens the dialog. `inside` is captured by reference, so the
    // script has to run before this call returns, which it does while the dialog is open.
    void open(const std::function<void(QDialog&)>& inside) {
        screens.scriptNext(QStringLiteral("EDITPROJ"), [&](QDialog& s) {
            QApplication::setActiveWindow(&s);
            inside(s);
        });
        screens.open<menus::screen::EditProj>({g.project});
    }
    static QPushButton* day(QDialog& s, int d) { return child<QPushButton>(s, kDays[d]); }
    static QString noDays(QDialog& s) {
        return child<QLineEdit>(s, QStringLiteral("NoDays"))->text();
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    static void save(QDialog& s) { click(child<QPushButton>(s, QStringLiteral("Save"))); }
    // Writes a real BMP picture into the test folder and returns its full path, for use as an
    // answer to the file chooser.
    QString bmp(const QString& name) {
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString file = path(name);
        EXPECT_TRUE(image.save(file, "BMP"));
        return file;
    }
};

TEST_F(EditProjTest, StoredListShowsWorkingDaysAndSavingWritesSundayToSaturday) {
    // The list is stored here in another order and without the last comma. Reading must accept it,
    // and saving writes it back in the dialog's own form, "SUN,SAT,".
    setDesc(QStringLiteral("-2"), QStringLiteral("SAT,SUN"));
    open([&](QDialog& s) {
        EXPECT_EQ(s.windowTitle(), "Edit Database Details");
        EXPECT_EQ(child<QLineEdit>(s, QStringLiteral("ProjectNo"))->text(), "ACME01    ");
        EXPECT_FALSE(child<QLineEdit>(s, QStringLiteral("ProjectNo"))->isEnabled());
        for (int d = 0; d < 7; ++d) {
            // Sunday (0) and Saturday (6) are off, which leaves the five days counted in NoDays.
            const bool working = d != 0 && d != 6;
            SCOPED_TRACE(kDays[d].toStdString());
            EXPECT_EQ(day(s, d)->isChecked(), working);
            EXPECT_EQ(day(s, d)->palette().color(QPalette::ButtonText),
                      working ? QColor(0, 0, 0) : QColor(255, 0, 0));
            EXPECT_EQ(child<QLabel>(s, kDays[d] + "Lbl")->text(),
                      working ? "\nWorking" : "Not\nWorking");
        }
        EXPECT_EQ(noDays(s), "5");
        // The global takes the stored text as it was, padded to 30, and not the form that saving
        // will produce.
        EXPECT_EQ(g.inhibitdays, padded("SAT,SUN", 30));
        // No "MX" row: 0 hours.
        EXPECT_EQ(child<QLineEdit>(s, QStringLiteral("HRS"))->text(), "0");
        EXPECT_TRUE(child<QRadioButton>(s, QStringLiteral("Option1"))->isChecked());
        save(s);
    });
    EXPECT_EQ(desc(QStringLiteral("-2")), padded("SUN,SAT,", 30));
    EXPECT_EQ(desc(QStringLiteral("MX")), padded("    0", 30));
    EXPECT_EQ(desc(QStringLiteral("DT")).trimmed(), "UK");
    EXPECT_FALSE(flag(QStringLiteral("BK")));
    EXPECT_EQ(g.project, "ACME01    ");
}

TEST_F(EditProjTest, EveryDayWorkingStoresNoneAndANoWorkingDayWeekIsRefused) {
    open([&](QDialog& s) {
        // Default Saturday and Sunday off; press them in.
        EXPECT_EQ(noDays(s), "5");
        // A click flips a day. Pressing Sunday and Saturday in brings the count from 5 to 7.
        click(day(s, 0));
        click(day(s, 6));
        EXPECT_EQ(noDays(s), "7");
        EXPECT_EQ(child<QLabel>(s, QStringLiteral("SatLbl"))->text(), "\nWorking");
        // All seven days are on at this point, so one click on each turns the whole week off.
        for (int d = 0; d < 7; ++d)
            click(day(s, d));
        EXPECT_EQ(noDays(s), "0");
        messages.expect(
            QStringLiteral("You will need to set some days of the week as being 'Working Days'."));
        save(s);
        EXPECT_TRUE(s.isVisible());
        // The refused save must not leave a row behind; this data set had none to begin with.
        EXPECT_FALSE(hasParam(QStringLiteral("-2")));
        // The same seven clicks turn the week back on, and the second save goes through without a
        // message.
        for (int d = 0; d < 7; ++d)
            click(day(s, d));
        save(s);
    });
    EXPECT_EQ(desc(QStringLiteral("-2")).trimmed(), "NONE");
    EXPECT_ALL_ANSWERED(*this);
}

// A screen reader toggles through the accessibility interface, with no click:
// the count and the check on saving follow the toggles all the same.
TEST_F(EditProjTest, DaysToggledByAScreenReaderCountAsPressedOnes) {
    // ASSERT needs a function returning void and leaves just that function, so a failed check ends
    // this toggle and not the test.
    const auto toggle = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a && a->actionInterface());
        ASSERT_TRUE(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    open([&](QDialog& s) {
        // Monday to Friday are switched off on top of the default weekend, which leaves no working
        // day.
        for (int d = 1; d <= 5; ++d)
            toggle(day(s, d));
        EXPECT_FALSE(day(s, 3)->isChecked());
        EXPECT_EQ(child<QLabel>(s, QStringLiteral("WedLbl"))->text(), "Not\nWorking");
        EXPECT_EQ(noDays(s), "0");
        messages.expect(
            QStringLiteral("You will need to set some days of the week as being 'Working Days'."));
        save(s);
        EXPECT_TRUE(s.isVisible());
        // Saturday becomes the one working day, so the saved list names the six others.
        toggle(day(s, 6));
        EXPECT_EQ(noDays(s), "1");
        save(s);
    });
    EXPECT_EQ(desc(QStringLiteral("-2")), padded("SUN,MON,TUE,WED,THU,FRI,", 30));
}

TEST_F(EditProjTest, PageTwoSettingsAreStoredButNotPutInForce) {
    setFlag(QStringLiteral("BK"), true);
    setDesc(QStringLiteral("MX"), QStringLiteral("   40"));
    // No "-2" row is stored, and a list from the command line is in force. The dialog starts from
    // that list, and Save then writes it to the row, as checked below.
    g.fixdays = QStringLiteral("FRI,");
    open([&](QDialog& s) {
        EXPECT_EQ(g.inhibitdays, "FRI,"); // the command-line list is shown
        EXPECT_FALSE(day(s, 5)->isChecked());
        EXPECT_TRUE(child<QCheckBox>(s, QStringLiteral("BackUpWarning"))->isChecked());
        auto* hrs = child<QLineEdit>(s, QStringLiteral("HRS"));
        EXPECT_EQ(hrs->text(), "40");
        // The hours field sits on the second page; a field on a hidden page cannot take the focus,
        // so the page is turned first.
        child<QTabWidget>(s, QStringLiteral("PF1"))->setCurrentIndex(1);
        hrs->setFocus();
        EXPECT_TRUE(hrs->hasSelectedText()); // all selected on entry
        // The old 40 is selected and so replaced by the typing. The x is refused and the 4 would
        // be a fourth digit, which leaves 123.
        QTest::keyClicks(hrs, QStringLiteral("12x34"));
        EXPECT_EQ(hrs->text(), "123"); // three digits at most
        QTest::keyClick(child<QCheckBox>(s, QStringLiteral("BackUpWarning")), Qt::Key_Space);
        QTest::keyClick(child<QRadioButton>(s, QStringLiteral("Option2")), Qt::Key_Space);
        child<QLineEdit>(s, QStringLiteral("ProjTitle"))->setText(QStringLiteral("Acme Ltd"));
        save(s);
    });
    EXPECT_EQ(desc(QStringLiteral("MX")).left(5), "  123");
    EXPECT_EQ(desc(QStringLiteral("DT")).trimmed(), "US");
    EXPECT_FALSE(flag(QStringLiteral("BK")));
    EXPECT_EQ(desc(QStringLiteral("-2")).trimmed(), "FRI,");
    EXPECT_EQ(store::firstProject(db())->title, padded("Acme Ltd", 80)); // case kept
    // The title is the exception on this dialog: it takes effect at once, while the date order and
    // the backup warning below keep their old values although the rows have changed.
    EXPECT_EQ(g.projtitle, padded("Acme Ltd", 80));
    EXPECT_EQ(g.dateOrder, shell::DateOrder::DayFirst);
    EXPECT_TRUE(g.backupwarning);
}

TEST_F(EditProjTest, QuitKeepsANewLogoAndDiscardsTheRest) {
    setDesc(QStringLiteral("-2"), QStringLiteral("SAT,SUN,"));
    const QString logo = bmp(QStringLiteral("logo.bmp"));
    // The chooser gives these answers in order: the file that is no picture first, the real logo
    // at the second click.
    choosers.files = {path(QStringLiteral("notapicture.bmp")), logo};
    {
        // The file is closed when the block ends, which puts its text on disk before the dialog
        // tries to load it.
        QFile f(path(QStringLiteral("notapicture.bmp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain text");
    }
    open([&](QDialog& s) {
        auto* frame = child<QLabel>(s, QStringLiteral("LogoPicture"));
        EXPECT_TRUE(frame->pixmap().isNull());
        messages.expectContaining(QStringLiteral("notapicture.bmp is not a picture"));
        click(child<QPushButton>(s, QStringLiteral("changeLogo")));
        // A file that cannot be read as a picture must not reach the project row.
        EXPECT_TRUE(store::firstProject(db())->logo.isEmpty());
        click(child<QPushButton>(s, QStringLiteral("changeLogo")));
        EXPECT_FALSE(frame->pixmap().isNull());
        child<QLineEdit>(s, QStringLiteral("ProjTitle"))->setText(QStringLiteral("Changed"));
        click(day(s, 0));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    const auto row = store::firstProject(db());
    QFile f(logo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The logo is stored byte for byte when it is chosen, without waiting for Save, so Escape does
    // not take it back. The title and the Sunday click are written at Save and are therefore lost.
    EXPECT_EQ(row->logo, f.readAll());
    EXPECT_EQ(row->title, padded("Acme Trading", 80));
    EXPECT_EQ(desc(QStringLiteral("-2")), padded("SAT,SUN,", 30));
    EXPECT_EQ(choosers.asked.size(), 2);
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(EditProjTest, AProjectDeletedMeanwhileHasVanished) {
    open([&](QDialog& s) {
        {
            // The row is deleted while the dialog is open, as another workstation might do it. The
            // block releases the table and the database before Save is pressed.
            auto d = db();
            store::Table t(d, store::dataSetTable(QStringLiteral("POPPJ")));
            t.markDeleted(store::firstProject(d)->recno);
        }
        messages.expect(QStringLiteral("Database Has Vanished"));
        save(s);
        EXPECT_TRUE(s.isVisible());
        s.reject();
    });
    // A save that finds no project must not leave parameter rows half written.
    EXPECT_FALSE(hasParam(QStringLiteral("-2")));
    EXPECT_FALSE(hasParam(QStringLiteral("MX")));
    EXPECT_ALL_ANSWERED(*this);
}

} // namespace
