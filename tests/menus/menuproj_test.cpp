/*
 * Checks how the project of a data set is proposed, created, chosen, edited and reloaded. The
 * dialog tests queue a script for MENUPROJ, open the screen and act on its widgets from inside
 * that script; answers to message boxes and scripts for further screens are queued before the
 * click that raises them. Results are read from two places: the session state in g, which the
 * screen and the reload fill, and the project and parameter rows of the data set, read through
 * db(). The reload tests go without the dialog and call reloadProject against a fixed clock. The
 * last test races two child processes through the same save.
 */
#include "calendar/dates/dates.h"
#include "menus/menuproj.h"
#include "tests/menus/menus_support.h"
#include "tests/support/child.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

using menustest::padded;
using platform::PathStyle;

// Blanks, slashes, backslashes, plus signs, ampersands and dots turn into underscores, and the
// result is cut or padded to ten characters. In the first case SMITH takes five places, the blank,
// ampersand and blank become three underscores, and CO fills the rest, so the dot after it is
// already cut off. Trailing blanks count as padding and stay blanks, while a leading blank becomes
// an underscore.
TEST(ProjectNumber, CleanUpReplacesAwkwardCharactersAndFitsTenCharacters) {
    const QList<std::pair<QString, QString>> cases = {
        {"SMITH & CO. PARTNERS", "SMITH___CO"},
        {"A/B\\C+D   ", "A_B_C_D   "},
        {" X.", "_X_       "},
        {"ACME01", "ACME01    "},
        {"", "          "},
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ(menus::cleanProjectNumber(typed), cleaned) << typed.toStdString();
}

// The proposal is the raw folder name: ampersand, blanks and dot survive here, because the
// cleaning is a separate step.
TEST(ProjectNumber, ProposalIsTheDataFolderNameAndNothingAtARoot) {
    EXPECT_EQ(menus::proposedProjectNumber("/srv/data/Smith & Co.Ltd/", PathStyle::Posix),
              "Smith & Co.Ltd");
    // A root has no last folder to take a name from, so the proposal is empty instead of a
    // separator or a drive letter.
    EXPECT_EQ(menus::proposedProjectNumber("/", PathStyle::Posix), "");
    EXPECT_EQ(menus::proposedProjectNumber("C:\\DATA\\ACME\\", PathStyle::Windows), "ACME");
    // A drive-relative path has no separator after the colon. The colon must end the drive part by
    // itself, or the drive letter would get into the proposal.
    EXPECT_EQ(menus::proposedProjectNumber("D:ACME\\", PathStyle::Windows), "ACME");
    EXPECT_EQ(menus::proposedProjectNumber("C:\\", PathStyle::Windows), "");
}

class MenuProjTest : public menustest::DataSetTest {
protected:
    // The script is queued before the screen is opened, since opening is what runs it. The dialog
    // is made the active window first because hasFocus() in Qt holds just for a widget of the
    // active window; without this the focus checks could fail whatever the screen does.
    void open(const std::function<void(QDialog&)>& inside) {
        screens.scriptNext(QStringLiteral("MENUPROJ"), [&](QDialog& s) {
            QApplication::setActiveWindow(&s);
            inside(s);
        });
        screens.open(QStringLiteral("MENUPROJ"));
    }
    static QLineEdit* edit(QDialog& s, const char* name) {
        return child<QLineEdit>(s, QString::fromLatin1(name));
    }
    static QPushButton* push(QDialog& s, const char* name) {
        return child<QPushButton>(s, QString::fromLatin1(name));
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
};

// Follows one new data set from the proposed number through Save to Select, then checks what was
// stored and what the session took over.
TEST_F(MenuProjTest, NewDataSetProposesFolderNameAndSaveCreatesTheProject) {
    useNewDataSet(QStringLiteral("Smith & Co. Partners"));
    g.projtitle = QStringLiteral("Smith and Partners");
    // The value saved in the BK parameter is compared with this one further down, so it is set
    // explicitly.
    g.backupwarning = false;
    open([&](QDialog& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Select Database"));
        EXPECT_EQ(edit(s, "Message")->text(),
                  "Complete Project No. & Title - Then Click on 'Save Project Details' to Save.");
        QLineEdit* number = edit(s, "ProjectNo");
        EXPECT_TRUE(number->isEnabled());
        EXPECT_TRUE(number->hasFocus());
        EXPECT_EQ(number->text(), "SMITH & CO. PARTNERS"); // the whole name until it is left
        EXPECT_EQ(edit(s, "ProjTitle")->text(), "SMITH AND PARTNERS"); // an upper-case box
        EXPECT_FALSE(push(s, "Edit")->isVisible());
        EXPECT_FALSE(push(s, "SelectBtn")->isVisible());
        // Leaving the box is what cleans the number, so the Tab must come before the cleaned text
        // is checked.
        QTest::keyClick(number, Qt::Key_Tab);
        EXPECT_EQ(number->text(), "SMITH___CO");

        click(push(s, "Add"));
        // Save alone already puts the new project in force; Select comes later.
        EXPECT_EQ(g.project, "SMITH___CO");
        EXPECT_EQ(edit(s, "Message")->text(),
                  "Click 'Select Database' to continue, or 'Edit Database' to set Defaults ");
        // After the save the screen turns from creating to choosing: the number is locked, Add
        // goes away and the focus moves to SelectBtn.
        EXPECT_FALSE(number->isEnabled());
        EXPECT_FALSE(push(s, "Add")->isVisible());
        EXPECT_TRUE(push(s, "SelectBtn")->hasFocus());
        click(push(s, "SelectBtn"));
    });
    EXPECT_EQ(projectRows(), 1);
    const auto row = store::firstProject(db());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->number, "SMITH___CO");
    EXPECT_EQ(row->title, padded("SMITH AND PARTNERS", 80));
    EXPECT_TRUE(row->logo.isEmpty());
    // A missing BK row also reads as a false flag, so the presence of the row is checked before
    // its value.
    EXPECT_TRUE(hasParam(QStringLiteral("BK")));
    EXPECT_FALSE(flag(QStringLiteral("BK"))); // the run's backupwarning
    EXPECT_EQ(desc(QStringLiteral("DT")).trimmed(), "UK");
    EXPECT_EQ(g.projtitle, padded("SMITH AND PARTNERS", 80)); // loaded on Select
}

// Neither refusal may lose what was typed, write a row or put a project in force.
TEST_F(MenuProjTest, SaveRefusesAnEmptyOrExistingNumber) {
    open([&](QDialog& s) {
        edit(s, "ProjectNo")->setText(QString());
        messages.expect(QStringLiteral("Database Must Be Entered"));
        click(push(s, "Add"));
        // Another workstation saves the project meanwhile, under either number.
        for (const char* other : {"ACME", "OTHER"}) {
            // The data set is switched under the open dialog, so the screen still believes that it
            // is creating while a project row already exists. The round with OTHER shows that the
            // refusal does not depend on equal numbers: one data set holds one project.
            useNewDataSet(QStringLiteral("W%1").arg(QLatin1String(other)));
            {
                // The inner block ends the life of this database object before the screen tries
                // its own save.
                auto d = db();
                store::createProject(d, QString::fromLatin1(other), {}, {}, true);
            }
            edit(s, "ProjectNo")->setText(QStringLiteral("ACME"));
            messages.expect(QStringLiteral("Database Already Exists"));
            click(push(s, "Add"));
            EXPECT_TRUE(push(s, "Add")->isVisible()); // still creating, entries kept
            // The refused entry stays in the box in its cleaned form, ACME padded with six blanks
            // to ten characters.
            EXPECT_EQ(edit(s, "ProjectNo")->text(), "ACME      ");
            EXPECT_EQ(projectRows(), 1);
        }
        // No project is in force and no save went through, yet Quit still asks. Answering No must
        // leave g.project empty, which is checked after the screen has closed.
        messages.expect(QStringLiteral("You May Have Modified The Database Details.\r\n"
                                       "Do you want to apply them from Now"),
                        seams::Button::No);
        click(child<QToolButton>(s, QStringLiteral("Quit")));
    });
    // first() needs a non-empty list, so this stops the test before the next two checks.
    ASSERT_GE(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.first().title, "Error");
    EXPECT_EQ(messages.shown.first().icon, seams::Icon::Exclamation);
    EXPECT_TRUE(g.project.isEmpty());
    EXPECT_ALL_ANSWERED(*this);
}

// Of the defaults row only the logo is taken over; the number and title typed on the screen win
// over DEFAULT and its title.
TEST_F(MenuProjTest, NewProjectTakesTheDefaultRowsLogo) {
    const QByteArray logo("BM-a-logo");
    {
        // The folder has to exist before the defaults container is created in it. The block also
        // ends the life of the container object before the screen opens.
        QDir().mkpath(g.whereami + QStringLiteral("DEFAULTS"));
        store::Database defaults =
            store::Database::create(store::defaultsContainerPath(g.whereami));
        const store::TableDef& def = store::dataSetTable(QStringLiteral("POPPJ"));
        store::createTable(defaults, def, store::kCurrentVersion);
        store::Table(defaults, def)
            .append({{"PROJECTNO", "DEFAULT"}, {"PROJTITLE", "Default title"}, {"LOGO", logo}});
    }
    open([&](QDialog& s) {
        edit(s, "ProjectNo")->setText(QStringLiteral("NEW1"));
        edit(s, "ProjTitle")->setText(QStringLiteral("NEW TITLE"));
        click(push(s, "Add"));
        // Leaving without Select is enough here, because Add has already written the row.
        s.reject();
    });
    const auto row = store::firstProject(db());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->number, "NEW1      ");
    EXPECT_EQ(row->title.trimmed(), "NEW TITLE");
    EXPECT_EQ(row->logo, logo);
    EXPECT_EQ(projectRows(), 1);
}

// Runs the same screen for an ordinary user and for user U, whose rights are view-only: both may
// select the project, but Edit is disabled for U.
TEST_F(MenuProjTest, ChoosingStateOffersSelectAndEditButNotToAViewOnlyUser) {
    addProject(QStringLiteral("ACME01"), QStringLiteral("Acme"));
    for (const QString& user : {QStringLiteral("C"), QStringLiteral("U")}) {
        SCOPED_TRACE(user.toStdString());
        g.userid = user;
        // Cleared in each round, so that the check after the screen proves that this round's
        // Select set the project, not the one before.
        g.project.clear();
        open([&](QDialog& s) {
            EXPECT_EQ(edit(s, "Message")->text(),
                      "Click 'Select Project' to continue, or 'Edit Project' to set Defaults ");
            EXPECT_EQ(edit(s, "ProjectNo")->text(), "ACME01    ");
            EXPECT_FALSE(edit(s, "ProjectNo")->isEnabled());
            EXPECT_FALSE(edit(s, "ProjTitle")->isEnabled());
            EXPECT_FALSE(push(s, "Add")->isVisible());
            EXPECT_TRUE(push(s, "SelectBtn")->isEnabled());
            EXPECT_TRUE(push(s, "SelectBtn")->hasFocus());
            EXPECT_EQ(push(s, "Edit")->isEnabled(), user != "U");
            click(push(s, "SelectBtn"));
        });
        EXPECT_EQ(g.project, "ACME01    ");
    }
}

// The details screen works on the project in g, so the shown row's number is put there while
// EDITPROJ is open and the former value, here empty, comes back afterwards.
TEST_F(MenuProjTest, EditOpensDetailsForTheShownRowAndRestoresProject) {
    addProject(QStringLiteral("ACME01"), QStringLiteral("Acme"));
    g.project.clear();
    open([&](QDialog& s) {
        // Queued before the click on Edit, because that click opens the details at once.
        screens.scriptNext(QStringLiteral("EDITPROJ"), [&](QDialog& e) {
            EXPECT_EQ(g.project, "ACME01    ");
            e.reject();
        });
        click(push(s, "Edit"));
        EXPECT_TRUE(g.project.isEmpty());
        s.reject();
    });
    // Proves that the inner script really ran; otherwise its check of g.project could be skipped
    // unnoticed.
    EXPECT_EQ(screens.opened().count(QStringLiteral("EDITPROJ")), 1);
}

// With a project in force, Quit asks only once a Save or an Edit may have
// changed the details.
TEST_F(MenuProjTest, QuitAsksOnlyAfterASaveOrAnEdit) {
    const QString question = QStringLiteral("You May Have Modified The Database Details.");
    const auto quit = [&](QDialog& s) { click(child<QToolButton>(s, QStringLiteral("Quit"))); };
    // OLD is in force although the data set has no project row, so the screen starts in its
    // creating state.
    g.project = padded(QStringLiteral("OLD"), 10);
    open(quit); // creating, nothing saved
    EXPECT_TRUE(messages.shown.isEmpty());
    // The first opening saved nothing, so the screen is creating again and Add can be used.
    open([&](QDialog& s) {
        edit(s, "ProjectNo")->setText(QStringLiteral("NEW1"));
        click(push(s, "Add"));
        messages.expectContaining(question, seams::Button::No);
        quit(s);
    });
    open(quit); // choosing, nothing changed
    // The list of shown messages grows over all openings. It still holds the one question from the
    // save, so the opening in between added none.
    EXPECT_EQ(messages.shown.size(), 1);
    open([&](QDialog& s) {
        // EDITPROJ is left by reject, and the question must come all the same: opening Edit counts
        // as a possible change.
        screens.scriptNext(QStringLiteral("EDITPROJ"), [](QDialog& e) { e.reject(); });
        click(push(s, "Edit"));
        messages.expectContaining(question, seams::Button::No);
        quit(s);
    });
    EXPECT_EQ(messages.shown.size(), 2);
}

// Escape goes the same way as Quit. Yes then loads the shown project with its settings, but leaves
// out the warning that a reload would give.
TEST_F(MenuProjTest, QuitYesAppliesTheShownProjectWithoutTheBackUpCheck) {
    addProject(QStringLiteral("ACME01"), QStringLiteral("Acme"));
    setFlag(QStringLiteral("BK"), true); // never backed up: RELOAD_PROJECT would warn
    setDesc(QStringLiteral("DT"), QStringLiteral("US"));
    g.project.clear();
    // Starts as the opposite of the stored BK flag, so the later check shows that the flag was
    // loaded even though WARNBACK stays closed.
    g.backupwarning = false;
    messages.expectContaining(QStringLiteral("Do you want to apply them from Now"),
                              seams::Button::Yes);
    open([&](QDialog& s) { QTest::keyClick(&s, Qt::Key_Escape); });
    EXPECT_EQ(g.project, "ACME01    ");
    EXPECT_EQ(g.projtitle.trimmed(), "Acme");
    EXPECT_EQ(g.inhibitdays, "SAT,SUN,");
    EXPECT_EQ(g.dateOrder, shell::DateOrder::MonthFirst);
    EXPECT_TRUE(g.backupwarning);
    EXPECT_FALSE(screens.opened().contains(QStringLiteral("WARNBACK")));
    EXPECT_ALL_ANSWERED(*this);
}

// The counterpart of the Escape test: the project is already in force and nothing was saved or
// edited, so Quit closes without a word.
TEST_F(MenuProjTest, QuitWithNothingModifiedAndAProjectDoesNotAsk) {
    addProject(QStringLiteral("ACME01"), QStringLiteral("Acme"));
    g.project = padded(QStringLiteral("ACME01"), 10);
    open([&](QDialog& s) { click(child<QToolButton>(s, QStringLiteral("Quit"))); });
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Provides a data set with one project and a clock fixed at 20 March 2024, from which the age of a
// back-up is counted.
class ReloadProjectTest : public menustest::DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        addProject(QStringLiteral("ACME01"), QStringLiteral("Acme"));
        clock.set(QDate(2024, 3, 20));
    }
    // Reloads and tells whether the back-up warning was opened.
    bool reloadWarns() {
        const int before = warnings;
        // Every stub counts the same way, so one left unused does no harm.
        screens.stubNext(QStringLiteral("WARNBACK"), [this] {
            ++warnings;
            // The warning screen's false result must not make the reload fail, as the check on
            // reloadProject below demands.
            return false;
        });
        EXPECT_TRUE(menus::reloadProject(ctx));
        return warnings > before;
    }
    // A member and not a local, because a stub left unused may still be called during a later
    // reload.
    int warnings = 0;
};

TEST_F(ReloadProjectTest, WarnsWhenTheLastBackUpIsMoreThanSevenDaysOldInEitherOrder) {
    for (const QString& style : {QStringLiteral("UK"), QStringLiteral("US")}) {
        const auto order =
            style == "US" ? shell::DateOrder::MonthFirst : shell::DateOrder::DayFirst;
        // The reload takes the date order from DT, so the parameter and the format of the BK date
        // below have to change together.
        setDesc(QStringLiteral("DT"), style);
        setFlag(QStringLiteral("BK"), true);
        // The limit is exclusive. Seven days before 20 March is 13 March and gives no warning;
        // eight days before is 12 March and gives one. Read in the wrong order, the first would be
        // unreadable and so warn, and the second would lie in the future as 3 December.
        for (const auto& [daysAgo, warns] : {std::pair{7, false}, std::pair{8, true}}) {
            SCOPED_TRACE((style + QStringLiteral(" %1 days").arg(daysAgo)).toStdString());
            // 13 and 12 March, read in the wrong order, would give no date or December.
            setDesc(QStringLiteral("BK"),
                    calendar::formatDate(QDate(2024, 3, 20).addDays(-daysAgo), order));
            EXPECT_EQ(reloadWarns(), warns);
            EXPECT_EQ(g.dateOrder, order);
        }
    }
}

TEST_F(ReloadProjectTest, LoadsProjectAndSettingsAndWarnsOnlyWhenTheFlagIsSet) {
    setDesc(QStringLiteral("-2"), QStringLiteral("FRI,"));
    // Set to the opposite of what the reload should yield, so that DayFirst below can come only
    // from the reload.
    g.dateOrder = shell::DateOrder::MonthFirst;
    EXPECT_FALSE(reloadWarns()); // no BK row: flag false
    EXPECT_FALSE(g.backupwarning);
    EXPECT_EQ(g.project, "ACME01    ");
    EXPECT_EQ(g.projtitle, padded("Acme", 80));
    EXPECT_EQ(g.inhibitdays, padded("FRI,", 30));
    EXPECT_EQ(g.dateOrder, shell::DateOrder::DayFirst);

    setFlag(QStringLiteral("BK"), true);
    // With the flag set, an empty or unreadable date of the last back-up counts as overdue, so the
    // reload warns instead of staying silent.
    for (const QString& text : {QString(), QStringLiteral("not a date")}) {
        setDesc(QStringLiteral("BK"), text);
        EXPECT_TRUE(reloadWarns()) << text.toStdString();
        EXPECT_TRUE(g.backupwarning);
    }
    // The -2 parameter still holds FRI, at this point. The result SAT,SUN, therefore shows that
    // fixdays takes precedence over the stored days.
    g.fixdays = QStringLiteral("UKSTD");
    reloadWarns();
    EXPECT_EQ(g.inhibitdays, "SAT,SUN,");
}

// Two workstations saving the project of the same new data set at the same
// moment end with one project row.
TEST_F(MenuProjTest, TwoWorkstationsSavingAtOnceMakeOneProject) {
    std::array<testsupport::Child, 2> saver;
    for (auto& p : saver)
        ASSERT_TRUE(p.start(
            QStringLiteral(MENUS_PROJECT_SAVER),
            {QDir::toNativeSeparators(data), QStringLiteral("ACME"), QStringLiteral("Acme")}));
    // Both processes must report ready before either is released. Otherwise the first could finish
    // its save before the second has opened the data set, and nothing would be raced.
    for (auto& p : saver)
        ASSERT_EQ(p.line(), "ready");
    for (auto& p : saver)
        p.send();
    QStringList outcomes;
    for (auto& p : saver) {
        outcomes << p.line(20000);
        EXPECT_EQ(p.finish(), 0);
    }
    // Either process may win, so the outcomes are sorted before they are compared; what matters is
    // one created and one exists.
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{"created", "exists"}));
    EXPECT_EQ(projectRows(), 1);
    EXPECT_EQ(desc(QStringLiteral("DT")).trimmed(), "UK");
}

} // namespace
