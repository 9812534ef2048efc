// The main menu reaches the client and employee lists of the program.
#include "app/screens.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/project.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {

// Walks the real main menu with scripted screens: the test builds a data set and project, queues
// what each screen should do, then opens the menu and counts the list screens that came up.
class ReferenceFromMenu : public testsupport::ScreenTest {
protected:
    void SetUp() override { app::registerScreens(screens, ctx); }
    void TearDown() override { QDir::setCurrent(startFolder); }
    // Read when the fixture is constructed, before SetUp, so TearDown can undo a folder change
    // made during the test.
    QString startFolder = QDir::currentPath();
};

TEST_F(ReferenceFromMenu, ClientsAndEmployeesButtonsOpenTheirLists) {
    dataset.select(folder(QStringLiteral("Data/ACME01")));
    ASSERT_EQ(store::makeTables({g.datalocation, g.whereami, clock.today()}, {}),
              store::MakeOutcome::Done);
    // As the data-set loop leaves it before the main menu opens.
    ASSERT_EQ(testsupport::upgradeDataSet(g.datalocation, {}), store::UpgradeOutcome::Done);
    store::Database db = testsupport::openDataSet(g.datalocation, g.systemname);
    g.project = QStringLiteral("ACME01").leftJustified(store::kProjectNoWidth);
    store::createProject(db, g.project, QStringLiteral("ACME"), {}, false);
    g.projtitle = QStringLiteral("ACME");

    screens.scriptNext(QStringLiteral("MENUMAIN"), [&](QDialog& menu) {
        for (const char* button : {"Clients", "Employees"}) {
            auto* b = menu.findChild<QPushButton*>(QString::fromLatin1(button));
            ASSERT_TRUE(b && b->isEnabled()) << button;
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QTest::mouseClick(menu.findChild<QPushButton*>(QStringLiteral("PickProject")),
                          Qt::LeftButton);
    });
    for (const char* list : {"CLIENTS", "WORKERS"})
        screens.scriptNext(QString::fromLatin1(list),
                           [](QDialog& s) { QTest::keyClick(&s, Qt::Key_Escape); });
    screens.open(QStringLiteral("MENUMAIN"));
    EXPECT_EQ(screens.opened().count(QStringLiteral("CLIENTS")), 1);
    EXPECT_EQ(screens.opened().count(QStringLiteral("WORKERS")), 1);
}

} // namespace
