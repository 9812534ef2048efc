// A first run through the real screens, headless: from an empty data-set list
// to a new data set's main menu and back to the list.
#include "app/loop.h"
#include "app/screens.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/domain/params.h"
#include "store/domain/project.h"
#include "tests/support/fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include "ui/shell/grid.h"
#include "tests/support/folder.h"
#include <QTest>

namespace {

class FirstRunTest : public testsupport::ScreenTest {
protected:
    void SetUp() override { app::registerScreens(screens, ctx); }
    void TearDown() override { QDir::setCurrent(startFolder); }

    // Clicks a button found by its object name. ASSERT_NE returns from press() alone, so after a
    // missing button the calling script carries on with its next step.
    static void press(QDialog& screen, const char* name) {
        auto* b = screen.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << screen.objectName().toStdString() << " has no " << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // NEWPROJ: type the abbreviation, leave the box, register the entry.
    seams::Screens::Script registerEntry(const QString& abbreviation) {
        // The abbreviation is captured by value because the script runs after registerEntry() has
        // returned.
        return [abbreviation](QDialog& screen) {
            auto* subDir = screen.findChild<QLineEdit*>(QStringLiteral("SubDir"));
            ASSERT_NE(subDir, nullptr);
            subDir->setFocus();
            QTest::keyClicks(subDir, abbreviation);
            QTest::keyClick(subDir, Qt::Key_Tab);
            press(screen, "Select");
        };
    }
    // Read while the fixture is being built, before SetUp() and the test body, so TearDown() can
    // undo a change of folder made during the run.
    QString startFolder = QDir::currentPath();
};

// The scripts are queued first and play the user once the loop runs. They capture locals by
// reference, which stay alive throughout the loop. Scripts are matched by screen name: MENUMAIN's
// is queued after MENUPROJ's although it opens earlier, and the two for PICKDATA are used in the
// order they were queued.
TEST_F(FirstRunTest, FromAnEmptyListToTheMainMenuOfANewDataSetAndBack) {
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& list) {
        auto* grid = list.findChild<shell::ui::Grid*>(QStringLiteral("Grid1"));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->rowCount(), 0);
        EXPECT_FALSE(list.findChild<QAbstractButton*>(QStringLiteral("Select"))->isEnabled());
        // Queued just before the press because the click on Add opens NEWPROJ, whose script runs
        // before press() returns. That is why the row count can be checked straight after the
        // second press.
        screens.scriptNext(QStringLiteral("NEWPROJ"), registerEntry(QStringLiteral("ACME 01")));
        press(list, "Add");
        screens.scriptNext(QStringLiteral("NEWPROJ"), registerEntry(QStringLiteral("BETA 02")));
        press(list, "Add");
        EXPECT_EQ(grid->rowCount(), 2);
        // Row 0 is the ACME entry, as the check on the first list entry confirms further down.
        grid->setCurrentCell(0, 0);
        press(list, "Select");
    });
    screens.scriptNext(QStringLiteral("DATAMAKE"),
                       [&](QDialog& screen) { press(screen, "Try"); });
    screens.scriptNext(QStringLiteral("MAKETABL"), [](QDialog& screen) {
        // Nothing is pressed here: qWaitFor keeps processing events until the screen hides, for at
        // most 20 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.isVisible(); }, 20000))
            << "the tables screen closes by itself in start-up mode";
    });
    screens.scriptNext(QStringLiteral("STRUCTUR"), [&](QDialog& screen) {
        press(screen, "DOIT");
        press(screen, "Done");
    });
    screens.scriptNext(QStringLiteral("MENUPROJ"), [&](QDialog& screen) {
        press(screen, "Add");
        press(screen, "SelectBtn");
    });
    screens.scriptNext(QStringLiteral("WARNBACK"), [&](QDialog& screen) { press(screen, "OK"); });
    QString projectInMenu;
    screens.scriptNext(QStringLiteral("MENUMAIN"), [&](QDialog& menu) {
        // Copied while the menu is open, since g.project is empty again by the time the second
        // list appears.
        projectInMenu = g.project;
        press(menu, "PickProject");
    });
    QString locationAtSecondList, projectAtSecondList;
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& list) {
        locationAtSecondList = g.datalocation;
        projectAtSecondList = g.project;
        // The answer has to be waiting before Quit is pressed, because the question comes up
        // during that click.
        messages.expect(QStringLiteral("Exit Quillon"), seams::Button::Yes);
        press(list, "Quit");
    });

    app::runDataSetLoop(ctx);

    EXPECT_TRUE(app.ended());
    // Lists the screens in the order they opened, not the order they were scripted.
    EXPECT_EQ(screens.opened(),
              (QStringList{"PICKDATA", "NEWPROJ", "NEWPROJ", "DATAMAKE", "MAKETABL", "STRUCTUR",
                           "MENUMAIN", "MENUPROJ", "WARNBACK", "PICKDATA"}));
    // The typed "ACME 01" becomes "ACME_01" as project number and folder name, while the title
    // keeps its space.
    EXPECT_EQ(projectInMenu.trimmed(), QStringLiteral("ACME_01"));
    EXPECT_EQ(locationAtSecondList, QStringLiteral("MULTIPLE"));
    EXPECT_TRUE(projectAtSecondList.isEmpty());
    EXPECT_ALL_ANSWERED(*this);

    // What the run left behind: the list, the data set at the program's
    // structure with its project, and the configuration file.
    const QString data = g.base_path + QStringLiteral("ACME_01/");
    // Builds a fresh list from the document folder. Both entries must be there, including BETA,
    // which was registered but never selected.
    store::DataSetList list(g.doclocation);
    ASSERT_EQ(list.entries().size(), 2);
    EXPECT_EQ(list.entries().at(0).path.trimmed(), data);
    store::Database db = testsupport::openDataSet(data);
    EXPECT_EQ(store::getDescByRef(db, QStringLiteral("0"), QStringLiteral("-1")).trimmed(),
              QStringLiteral("1.06"));
    auto project = store::firstProject(db);
    // A fatal check, because the lines below dereference project.
    ASSERT_TRUE(project);
    EXPECT_EQ(project->number.trimmed(), QStringLiteral("ACME_01"));
    EXPECT_EQ(project->title.trimmed(), QStringLiteral("ACME 01"));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("LOCKED.DCT")));

    QFile ini(g.inifile);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(ini.readAll()).split(QStringLiteral("\r\n"));
    // split() keeps empty pieces, so a final CR LF adds one: 12 lines each ending in CR LF give
    // 13. The check is fatal because at() needs a valid index.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.at(0), QStringLiteral("MULTIPLE"));
    EXPECT_EQ(lines.at(5), data);
    EXPECT_EQ(lines.at(9), QStringLiteral("ACME 01"));
}

} // namespace
