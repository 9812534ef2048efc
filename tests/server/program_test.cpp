// The program on server data sets: the data-set list and loop with the real
// PICKDATA, headless.
#include "app/loop.h"
#include "registry/kinds.h"
#include "registry/screens.h"
#include "ui/shell/grid.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/maintenance/maketables.h"
#include "store/maintenance/upgrade.h"
#include "tests/server/ops_support.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QAbstractButton>
#include <QDir>

namespace {

// Tests here queue their answers first and run the loop afterwards: pick and quit each script one
// opening of PICKDATA, so the order of the calls is the order in which the loop meets them.
class LoopOnServer : public testsupport::ScreenTest {
protected:
    opstest::Databases databases;
    // Taken when the fixture is built, before a loop can change the working folder; TearDown goes
    // back to it, so that later tests in this process start from the same place.
    QString startFolder = QDir::currentPath();

    void SetUp() override {
        // Without a test server this returns from SetUp, so the registration below does not run
        // and the test body is skipped.
        QUILLON_NEEDS_SERVER();
        registry::registerRegistryScreens(screens, ctx);
    }
    void TearDown() override { QDir::setCurrent(startFolder); }

    // Each pair is a description and the data set's path. An ASSERT in here leaves only this
    // helper, not the test that called it.
    void seed(const QList<std::pair<QString, QString>>& rows) {
        const store::DataSetList list(g.doclocation, g.dtafile);
        ASSERT_TRUE(list.create());
        for (const auto& [desc, path] : rows) {
            qint64 recno = 0;
            ASSERT_EQ(list.add(desc, path, &recno), store::AddOutcome::Added);
        }
    }

    // The next PICKDATA selects the row of this description.
    void pick(const QString& desc) {
        // The description is captured by value, because the script runs only when the loop opens
        // the screen, after pick has returned.
        screens.scriptNext(QStringLiteral("PICKDATA"), [desc](QDialog& s) {
            auto* grid = testsupport::control<shell::ui::Grid>(s, QStringLiteral("Grid1"));
            // The search does not stop at a match: of two rows with the same description the last
            // is chosen, and with none Select acts on the row already current.
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->cellText(r, 0).trimmed() == desc)
                    grid->setCurrentCell(r, 0);
            testsupport::control<QAbstractButton>(s, QStringLiteral("Select"))->click();
        });
    }
    void quit() {
        screens.scriptNext(QStringLiteral("PICKDATA"), [this](QDialog& s) {
            messages.expect(QStringLiteral("Exit Quillon"), seams::Button::Yes);
            testsupport::control<QAbstractButton>(s, QStringLiteral("Quit"))->click();
        });
    }
};

// A server that cannot be reached, a login refused and a database with no
// data set of ours each give their message and the list again; a data set on
// the server opens to the main menu under this workstation's hold.
TEST_F(LoopOnServer, EachUnusableServerIsExplainedAndTheListComesBack) {
    // entry() only makes the name and drops a leftover database, so the steps below must run in
    // this order: database, store, tables, upgrade.
    const QString firm = databases.entry(QStringLiteral("firm"));
    store::server::createDatabase(opstest::testServer(), store::server::parse(firm).database);
    store::Database::createServer(store::server::parse(firm));
    ASSERT_EQ(store::makeTables({firm, g.whereami, clock.today()}, {}), store::MakeOutcome::Done);
    ASSERT_EQ(testsupport::upgradeDataSet(firm, {}), store::UpgradeOutcome::Done);
    // Created but given no tables, so the login succeeds and only the data set is lacking.
    const QString empty = databases.entry(QStringLiteral("empty"));
    store::server::createDatabase(opstest::testServer(), store::server::parse(empty).database);
    // libpq takes a host that is an absolute path as the folder of a Unix socket.
    const QString down =
        QStringLiteral("postgresql:///firm?host=%1&port=5432").arg(path(QStringLiteral("gone")));
    const QString stranger = firm + QStringLiteral("&user=nobody_here");
    seed({{"DOWN", down}, {"EMPTY", empty}, {"STRANGER", stranger}, {"FIRM", firm}});

    pick(QStringLiteral("DOWN"));
    messages.expect(QStringLiteral("The server of %1 cannot be reached").arg(down));
    pick(QStringLiteral("EMPTY"));
    messages.expect(QStringLiteral("%1 holds no Quillon data set").arg(empty));
    pick(QStringLiteral("STRANGER"));
    messages.expectContaining(QStringLiteral("The server of %1 refused the login").arg(stranger));
    pick(QStringLiteral("FIRM"));
    bool held = false;
    QString current;
    // The hold and the working folder are sampled inside the stub, since both have to be seen
    // while the menu is open.
    screens.stubNext(QStringLiteral("MENUMAIN"), [&] {
        // Another workstation cannot take the data set for a pack meanwhile.
        held = !store::DataSetUse::tryExclusive(store::DataSetLocation::resolve(firm));
        current = QDir::currentPath();
        return false;
    });
    quit();
    app::runDataSetLoop(ctx);

    // Three refused picks, FIRM with its menu, then the list once more for Quit.
    EXPECT_EQ(screens.opened(), (QStringList{"PICKDATA", "PICKDATA", "PICKDATA", "PICKDATA",
                                             "MENUMAIN", "PICKDATA"}));
    EXPECT_TRUE(held) << "the main menu runs under the data set's hold";
    EXPECT_EQ(current, startFolder) << "a server data set has no folder to work in";
    // Once the loop has ended the hold is gone, so exclusive use can be had again.
    EXPECT_TRUE(store::DataSetUse::tryExclusive(store::DataSetLocation::resolve(firm)));
    for (const QString& title : {messages.shown.at(0).title, messages.shown.at(1).title})
        EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_TRUE(app.ended());
    EXPECT_ALL_ANSWERED(*this);
}

} // namespace
