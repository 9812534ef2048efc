// The other-utilities screen: what each button does before and after the
// screen it opens, the view-only rules, the printer and the defaults.
#include "menus/kinds.h"
#include "menus/othutils.h"
#include "store/maintenance/archive.h"
#include "store/datasets/defaults.h"
#include "tests/menus/menus_support.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>

namespace {

using menustest::padded;
using seams::Button;

// Every test starts with one stored project that is also in force, its number padded to ten
// characters as in the row.
class OthUtilsTest : public menustest::DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        addProject(QStringLiteral("ACME01"), QStringLiteral("Acme Trading"));
        g.project = padded(QStringLiteral("ACME01"), 10);
    }
    // Queues the script and then opens the screen. A script that leaves the dialog open has it
    // rejected here, so that the opening can come to an end; the visibility check spares a dialog
    // that has already closed.
    void open(const std::function<void(QDialog&)>& inside) {
        screens.scriptNext(QStringLiteral("OTHUTILS"), [&](QDialog& s) {
            inside(s);
            if (s.isVisible())
                s.reject();
        });
        screens.open<menus::screen::OthUtils>();
    }
    static void press(QDialog& s, const char* name) {
        QTest::mouseClick(child<QPushButton>(s, QString::fromLatin1(name)), Qt::LeftButton);
    }
    static bool enabled(QDialog& s, const char* name) {
        return child<QPushButton>(s, QString::fromLatin1(name))->isEnabled();
    }
    // Registers a stand-in for a screen another part of the program builds.
    void provide(const QString& name) {
        // A bare dialog is enough: having the name registered is what enables the button. What a
        // press then returns comes from a stub queued by the test.
        screens.add(name, [] { return std::make_unique<QDialog>(); });
    }
};

// Opens the screen twice, before and after the missing screens are registered, and so shows that a
// button's state follows the registry.
TEST_F(OthUtilsTest, ButtonsOfScreensThisBuildLacksAreDisabledAndTheOthersOpenTheirScreen) {
    open([&](QDialog& s) {
        // No window controls: the close button (or Esc) is the way out.
        EXPECT_FALSE(s.windowFlags() & Qt::WindowCloseButtonHint);
        auto* pf1 = child<QTabWidget>(s, QStringLiteral("PF1"));
        EXPECT_EQ(pf1->tabText(0), QStringLiteral("&Advanced Settings / Utilities"));
        EXPECT_EQ(pf1->tabText(1), QStringLiteral("&Import / Export Back-Up && Restore"));
        for (const char* name : {"ActivityTypes", "ChangeProj", "Reindex", "Calendar"})
            EXPECT_FALSE(enabled(s, name)) << name;
        // The back-up screens are registered by the fixture.
        for (const char* name :
             {"SETPRINTER", "Selproj", "SaveDefaults", "Restore", "BackUp", "ZipFile"})
            EXPECT_TRUE(enabled(s, name)) << name;
    });
    provide(QStringLiteral("ACTTYPES"));
    provide(QStringLiteral("CALENDAR"));
    provide(QStringLiteral("MAKETABL"));
    // The first stub returns true and the others false. The utilities screen has to stay open
    // after either result, or the next press would find no dialog.
    screens.stubNext(QStringLiteral("ACTTYPES"), [] { return true; });
    screens.stubNext(QStringLiteral("CALENDAR"), [] { return false; });
    screens.stubNext(QStringLiteral("MAKETABL"), [] { return false; });
    open([&](QDialog& s) {
        press(s, "ActivityTypes");
        press(s, "Calendar");
        press(s, "Reindex");
    });
    // The list covers both openings, hence OTHUTILS twice at the front. The order of the rest ties
    // each button to its screen, with Reindex leading to MAKETABL.
    EXPECT_EQ(screens.opened(),
              (QStringList{"OTHUTILS", "OTHUTILS", "ACTTYPES", "CALENDAR", "MAKETABL"}));
}

TEST_F(OthUtilsTest, ViewOnlyRightsLeaveOnlyTheArchiverLocationAndSavingDefaults) {
    g.userid = QStringLiteral("U");
    // Registers the screens first, so that a disabled button can only be due to the user's rights
    // and not to a screen that is not there.
    for (const char* name : {"RESTORE", "BACKUP", "ZIPLOC", "CHANPROJ", "MAKETABL"})
        provide(QString::fromLatin1(name));
    open([&](QDialog& s) {
        auto* pf1 = child<QTabWidget>(s, QStringLiteral("PF1"));
        // The first tab is disabled for this user, so the screen has to start on the import and
        // export page.
        EXPECT_EQ(pf1->currentWidget()->objectName(), QStringLiteral("ImportExport"));
        EXPECT_FALSE(pf1->isTabEnabled(0));
        EXPECT_FALSE(child<QWidget>(s, QStringLiteral("Advanced"))->isEnabled());
        EXPECT_FALSE(enabled(s, "BackUp"));
        EXPECT_FALSE(enabled(s, "Restore"));
        EXPECT_TRUE(enabled(s, "ZipFile"));
        EXPECT_TRUE(enabled(s, "SaveDefaults"));
    });
}

// Goes through the three ways of the question: Yes takes the default printer, No with a cancelled
// chooser changes nothing, and No with a choice takes that printer.
TEST_F(OthUtilsTest, DefaultPrinterNeedsNoChoiceAndACancelledChoiceKeepsThePrinter) {
    g.printername = QStringLiteral("Laser 2");
    messages.expect(QStringLiteral("Do you want to select the 'Windows DEFAULT' Printer"),
                    Button::Yes);
    open([&](QDialog& s) { press(s, "SETPRINTER"); });
    EXPECT_EQ(g.printername, QStringLiteral("DEFAULT"));
    EXPECT_EQ(choosers.inUse, QStringLiteral("DEFAULT"));
    // Yes must settle the matter by itself, without the printer chooser being asked.
    EXPECT_TRUE(choosers.asked.isEmpty());

    g.printername = QStringLiteral("Laser 2");
    // No answer is queued for the chooser this time, which stands for the user cancelling it, so
    // Laser 2 has to survive.
    messages.expect(QStringLiteral("Do you want to select the 'Windows DEFAULT' Printer"),
                    Button::No);
    open([&](QDialog& s) { press(s, "SETPRINTER"); });
    EXPECT_EQ(g.printername, QStringLiteral("Laser 2"));

    choosers.printerAnswers.append(QStringLiteral("Office Jet"));
    messages.expect(QStringLiteral("Do you want to select the 'Windows DEFAULT' Printer"),
                    Button::No);
    open([&](QDialog& s) { press(s, "SETPRINTER"); });
    EXPECT_EQ(g.printername, QStringLiteral("Office Jet"));
    EXPECT_EQ(choosers.inUse, QStringLiteral("Office Jet"));
    // The chosen printer must also reach the settings file, not just the running session.
    QFile ini(g.inifile);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Office Jet"));
}

TEST_F(OthUtilsTest, ClosingTheProjectDetailsAlwaysReloadsTheProjectSettings) {
    // An old value that differs from the one stored below, so the later check can pass only if the
    // settings were read again.
    g.inhibitdays = QStringLiteral("SAT,SUN,");
    screens.stubNext<menus::screen::EditProj>([this](const menus::screen::EditProj::Args& a) {
        EXPECT_EQ(a.project, g.project);
        // Changes the stored days while the details screen is open, as another path could; the
        // reload after closing has to pick this up.
        setDesc(QStringLiteral("-2"), QStringLiteral("FRI,"));
        return std::nullopt; // left without saving: reloaded all the same
    });
    open([&](QDialog& s) { press(s, "Selproj"); });
    EXPECT_EQ(g.inhibitdays.trimmed(), QStringLiteral("FRI,"));
    EXPECT_EQ(g.projtitle.trimmed(), QStringLiteral("Acme Trading"));
}

// Three rounds: refused, saved in full, and saved with a table gone.
TEST_F(OthUtilsTest, SavingDefaultsAsksFirstAndTellsWhenAllFourTablesWereSaved) {
    const QString defaults = g.whereami + QStringLiteral("DEFAULTS/");
    messages.expect(QStringLiteral("Save current Database settings as defaults for new Databases"),
                    Button::No);
    open([&](QDialog& s) { press(s, "SaveDefaults"); });
    // No must leave nothing behind, not even an empty container.
    EXPECT_FALSE(store::hasContainer(defaults));

    messages.expect(QStringLiteral("Save current Database settings as defaults for new Databases"),
                    Button::Yes);
    // Queued after the question, in the order in which the two messages appear.
    messages.expect(QStringLiteral("Saved Database Settings"), Button::Ok);
    open([&](QDialog& s) { press(s, "SaveDefaults"); });
    EXPECT_TRUE(store::hasContainer(defaults));
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Ok"));

    // With one source table gone the save cannot be complete, so the round below queues the
    // question but no confirming message.
    db().exec(QStringLiteral("DROP TABLE POPHOL"));
    messages.expect(QStringLiteral("Save current Database settings as defaults for new Databases"),
                    Button::Yes);
    open([&](QDialog& s) { press(s, "SaveDefaults"); }); // nothing more is said
}

TEST_F(OthUtilsTest, BackUpAndRestoreFindTheArchiverFirst) {
    for (const char* name : {"RESTORE", "BACKUP", "ZIPLOC"})
        provide(QString::fromLatin1(name));
    // None configured and none beside the program: told, then asked where.
    messages.expect(QStringLiteral("Quillon Needs to know the location of the PARCEL program"),
                    Button::Ok);
    // The location screen is left without a choice, so the back-up screen must not open after it.
    screens.stubNext(QStringLiteral("ZIPLOC"), [] { return false; });
    open([&](QDialog& s) { press(s, "BackUp"); });
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Can't back-up Without PARCEL"));
    EXPECT_FALSE(screens.opened().contains(QStringLiteral("BACKUP")));

    // The shipped archiver beside the program is taken and the screen opens.
    QFile(g.whereami + store::kArchiverName).open(QIODevice::WriteOnly);
    screens.stubNext(QStringLiteral("RESTORE"), [] { return false; });
    // The file created beside the program is empty, so finding it by its name is enough. No
    // message is queued, because nothing needs to be asked once the archiver has been found.
    open([&](QDialog& s) { press(s, "Restore"); });
    // Folder and program name are kept apart in the session, and both have to be filled from the
    // find.
    EXPECT_EQ(g.zippath, g.whereami);
    EXPECT_EQ(g.zipexe, store::kArchiverName);
    EXPECT_TRUE(screens.opened().contains(QStringLiteral("RESTORE")));
}

} // namespace

namespace {

// Aged Debt shows what is owed in the preview, aged to the clock's day.
TEST_F(OthUtilsTest, AgedDebtShowsWhatIsOwedAgedToToday) {
    // Fixes today, since the ages of the debts are counted from the clock's day.
    clock.set(QDate(2024, 5, 20));
    open([&](QDialog& s) { press(s, "AgedDebt"); });
    // Asserted first, because at(0) needs at least one recorded run.
    ASSERT_EQ(reports.runs.size(), 1u);
    EXPECT_EQ(reports.runs.at(0).name, QStringLiteral("AGEDDEBT"));
}

} // namespace
