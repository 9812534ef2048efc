// The data-set loop, driven headless with the screens it opens stubbed by name.
#include "app/loop.h"
#include "menus/firmdetails.h"
#include "platform/os/filelock.h"
#include "registry/kinds.h"
#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store/domain/billing.h"
#include "store/domain/project.h"
#include "store/maintenance/maketables.h"
#include "store/engine/schema.h"
#include "ui/store/kinds.h"
#include "ui/store/screens.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/child.h"
#include "tests/support/dataset.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using seams::Button;

class LoopTest : public testsupport::ScreenTest {
protected:
    QString data = folder(QStringLiteral("Data/SET1"));

    // PICKDATA answers with these folders in turn, then leaves the list.
    void picks(QStringList folders) {
        folders << QString();
        for (const QString& f : folders)
            screens.stubNext<registry::screen::PickData>(
                [this,
                 f](const seams::NoArgs&) -> std::optional<registry::screen::PickData::Result> {
                    seen.append({g.datalocation, g.project});
                    dataset.select(f);
                    if (f.isEmpty())
                        return std::nullopt;
                    return registry::screen::PickData::Result{f};
                });
    }
    void makeDataSet() {
        ASSERT_EQ(store::makeTables({data, g.whereami, clock.today()}, {}),
                  store::MakeOutcome::Done);
    }
    QStringList filesIn(const QString& f) const {
        return QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    struct Seen {
        QString datalocation;
        QString project;
    };
    QList<Seen> seen; // globals as each PICKDATA found them
    QString startFolder = QDir::currentPath();
    void TearDown() override { QDir::setCurrent(startFolder); }
};

TEST_F(LoopTest, LeavingTheListEndsTheProgram) {
    picks({});
    // The snapshots of the run, removed at its end; nothing else is.
    QDir().mkpath(g.tempdir);
    for (const char* name : {"TMPWIP.DBC", "TMPINV.DBC", "TMPINVD.DBC", "KEEP.TXT"})
        QFile(g.tempdir + QLatin1String(name)).open(QIODevice::WriteOnly);
    app::runDataSetLoop(ctx);
    EXPECT_EQ(filesIn(g.tempdir), QStringList{"KEEP.TXT"});
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(screens.opened(), QStringList{"PICKDATA"});
    EXPECT_TRUE(g.multidata);
    EXPECT_FALSE(QFile::exists(g.inifile)) << "nothing to remember when nothing was picked";
}

TEST_F(LoopTest, DecliningToCreateReturnsToTheListAndWritesNothingInTheFolder) {
    picks({data});
    screens.stubNext(QStringLiteral("DATAMAKE"), [this] {
        EXPECT_TRUE(g.warning) << "the create screen starts from yes";
        g.warning = false;
        return false;
    });
    app::runDataSetLoop(ctx);
    EXPECT_EQ(screens.opened(), (QStringList{"PICKDATA", "DATAMAKE", "PICKDATA"}));
    EXPECT_TRUE(filesIn(data).isEmpty()) << filesIn(data).join(u' ').toStdString();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].datalocation, QStringLiteral("MULTIPLE"));
    EXPECT_TRUE(app.ended());
}

TEST_F(LoopTest, CreatingGoesThroughTheTablesAndTheUpgradeToTheMainMenu) {
    picks({data});
    QFile(g.whereami + QStringLiteral("PKZIP25.EXE")).open(QIODevice::WriteOnly);
    QDir(g.tempdir).removeRecursively();
    screens.stubNext(QStringLiteral("DATAMAKE"), [] { return true; });
    screens.stubNext<store::ui::screen::MakeTabl>([this](const auto& args) {
        EXPECT_TRUE(args.startUp);
        EXPECT_EQ(QDir::currentPath() + u'/', data) << "the data folder is the current folder";
        makeDataSet();
        return seams::Done{};
    });
    screens.stubNext(QStringLiteral("STRUCTUR"), [] { return true; });
    bool usedWhileOpen = false;
    screens.stubNext(QStringLiteral("MENUMAIN"), [&] {
        usedWhileOpen = platform::FileLock::isLockedByOther(store::DataSetUse::path(data));
        g.project = QStringLiteral("P1");
        return false;
    });
    app::runDataSetLoop(ctx);

    EXPECT_EQ(screens.opened(), (QStringList{"PICKDATA", "DATAMAKE", "MAKETABL", "STRUCTUR",
                                             "MENUMAIN", "PICKDATA"}));
    EXPECT_TRUE(usedWhileOpen) << "the data set's use lock is held under the main menu";
    EXPECT_FALSE(platform::FileLock::isLockedByOther(store::DataSetUse::path(data)));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].datalocation, QStringLiteral("MULTIPLE"));
    EXPECT_TRUE(seen[1].project.isEmpty());
    EXPECT_EQ(g.base_path, path(QStringLiteral("Data/")));
    EXPECT_FALSE(QFile::exists(g.whereami + QStringLiteral("PKZIP25.EXE")));
    EXPECT_TRUE(QDir(g.whereami + QStringLiteral("DEFAULTS")).exists());
    EXPECT_TRUE(QDir(g.tempdir).exists());
    // The configuration file was rewritten with the folder above the data set.
    QFile ini(g.inifile);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains(path(QStringLiteral("Data/")).toUtf8()));
}

TEST_F(LoopTest, AnExistingDataSetGoesStraightToTheMainMenu) {
    makeDataSet();
    // A new data set records version 1.00 and passes the upgrade screen.
    screens.stubNext(QStringLiteral("STRUCTUR"), [] { return true; });
    picks({data});
    screens.stubNext(QStringLiteral("MENUMAIN"), [] { return false; });
    app::runDataSetLoop(ctx);
    EXPECT_FALSE(screens.opened().contains(QStringLiteral("DATAMAKE")));
    EXPECT_TRUE(screens.opened().contains(QStringLiteral("MENUMAIN")));
}

// The same on a server (when the tests are given one): the entry opens the
// data set, and the main menu holds it as a folder's is held.
TEST_F(LoopTest, AnExistingDataSetOnAServerGoesStraightToTheMainMenu) {
    const QString server = testsupport::testServer();
    if (server.isEmpty())
        GTEST_SKIP() << "QUILLON_TEST_SERVER names no server";
    const QString name = testsupport::databaseFor(data);
    store::server::dropDatabase(server, name);
    store::server::createDatabase(server, name);
    const QString entry = store::server::withDatabase(server, name);
    {
        store::Database db = store::Database::createServer(store::server::parse(entry));
        for (const store::TableDef& def : store::dataSetTables()) {
            store::createTable(db, def, store::kCurrentVersion);
            store::buildTags(db, def, store::kCurrentVersion);
        }
    }
    screens.stubNext(QStringLiteral("STRUCTUR"), [] { return true; });
    picks({entry});
    bool heldMeanwhile = false;
    screens.stubNext(QStringLiteral("MENUMAIN"), [&] {
        heldMeanwhile = !store::DataSetUse::tryExclusive(store::DataSetLocation::resolve(entry));
        return false;
    });
    app::runDataSetLoop(ctx);
    EXPECT_FALSE(screens.opened().contains(QStringLiteral("DATAMAKE")));
    EXPECT_TRUE(screens.opened().contains(QStringLiteral("MENUMAIN")));
    EXPECT_TRUE(heldMeanwhile);
    store::server::dropDatabase(server, name);
}

// Screens open the data set through the context, which follows the folder
// each pass of the loop was given: the second pass's screens never reach the
// first data set.
TEST_F(LoopTest, ScreensReachTheDataSetPickedOnEachPass) {
    const QString other = folder(QStringLiteral("Data/SET2"));
    for (const auto& [where, firm] : {std::pair{data, QStringLiteral("Alpha Ltd")},
                                      std::pair{other, QStringLiteral("Beta Ltd")}}) {
        store::Database db = testsupport::makeDataSet(where);
        ASSERT_EQ(store::createProject(db, QStringLiteral("P1"), QStringLiteral("Project"), {},
                                       false),
                  store::CreateOutcome::Created);
        store::FirmDetails details = store::firmDetails(db);
        details.name = firm;
        ASSERT_TRUE(store::saveFirmDetails(db, details));
    }
    picks({data, other});
    QStringList firms;
    for (int pass = 0; pass < 2; ++pass) {
        screens.stubNext(QStringLiteral("STRUCTUR"), [] { return true; });
        screens.stubNext(QStringLiteral("MENUMAIN"), [&] {
            menus::FirmDetails screen(ctx);
            firms << testsupport::control<QLineEdit>(screen, QStringLiteral("FirmName"))->text();
            return false;
        });
    }
    app::runDataSetLoop(ctx);
    EXPECT_EQ(firms, (QStringList{QStringLiteral("Alpha Ltd"), QStringLiteral("Beta Ltd")}));
}

TEST_F(LoopTest, QuitFromTheMainMenuEndsTheLoop) {
    makeDataSet();
    picks({data});
    screens.stubNext(QStringLiteral("STRUCTUR"), [] { return true; });
    screens.stubNext(QStringLiteral("MENUMAIN"), [this] {
        app.endProgram(0);
        return false;
    });
    app::runDataSetLoop(ctx);
    EXPECT_EQ(screens.opened().count(QStringLiteral("PICKDATA")), 1);
    EXPECT_FALSE(platform::FileLock::isLockedByOther(store::DataSetUse::path(data)));
}

TEST_F(LoopTest, AStaleLockMarkerIsRemovedSilently) {
    QFile(store::lockMarkerPath(data)).open(QIODevice::WriteOnly);
    ASSERT_TRUE(testsupport::markerPresent(data));
    picks({data});
    screens.stubNext(QStringLiteral("DATAMAKE"), [this] {
        g.warning = false;
        return false;
    });
    app::runDataSetLoop(ctx);
    EXPECT_FALSE(testsupport::markerPresent(data));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(screens.opened().contains(QStringLiteral("DATAMAKE")));
}

TEST_F(LoopTest, AMarkerHeldByAnotherWorkstationEndsTheProgramWhicheverButton) {
    for (Button answer : {Button::Ok, Button::Cancel}) {
        testsupport::LockHolder other;
        ASSERT_EQ(other.start({QStringLiteral("marker"), data}), "locked");
        app.reset();
        seen.clear();
        picks({data});
        messages.expect(QStringLiteral("System Is Locked - Try Later"), answer);
        app::runDataSetLoop(ctx);
        EXPECT_TRUE(app.ended());
        ASSERT_FALSE(messages.shown.isEmpty());
        EXPECT_EQ(messages.shown.last().title, data + QStringLiteral("LOCKED.DCT exists"));
        EXPECT_EQ(messages.shown.last().buttons, seams::Buttons::OkCancel);
        EXPECT_EQ(seen.size(), 1) << "the list is not shown again";
        EXPECT_TRUE(testsupport::markerPresent(data)) << "another workstation's marker stays";
        EXPECT_FALSE(screens.opened().contains(QStringLiteral("DATAMAKE")));
        // Leave the unused stub for the end of the list behind.
        screens.open(QStringLiteral("PICKDATA"));
    }
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(LoopTest, ADataSetInExclusiveUseElsewhereIsNotOpened) {
    makeDataSet();
    screens.stubNext(QStringLiteral("STRUCTUR"), [] { return true; });
    testsupport::LockHolder other;
    ASSERT_EQ(other.start({QStringLiteral("use-exclusive"), data}), "locked");
    picks({data});
    messages.expect(QStringLiteral("System Is Locked - Try Later"), Button::Ok);
    app::runDataSetLoop(ctx);
    EXPECT_TRUE(app.ended());
    EXPECT_FALSE(screens.opened().contains(QStringLiteral("MENUMAIN")));
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(LoopTest, AnUnexpectedErrorIsReportedAndEndsTheProgram) {
    picks({data});
    screens.stubNext(QStringLiteral("DATAMAKE"), []() -> bool {
        throw seams::Failure(1705, QStringLiteral("File access is denied"));
    });
    messages.expectContaining(QStringLiteral("Nature: File access is denied"));
    app::runDataSetLoop(ctx);
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Error"));
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_ALL_ANSWERED(*this);
}

} // namespace

namespace {

TEST_F(LoopTest, AForeignFileInPlaceOfTheContainerIsRefusedAndLeftAsItIs) {
    QFile foreign(store::containerPath(data));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a database, a spreadsheet perhaps");
    foreign.close();
    picks({data});
    messages.expectContaining(QStringLiteral("It has been left as it is."));
    app::runDataSetLoop(ctx);
    EXPECT_EQ(screens.opened(), (QStringList{"PICKDATA", "PICKDATA"}));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].datalocation, QStringLiteral("MULTIPLE"));
    QFile again(store::containerPath(data));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("not a database, a spreadsheet perhaps"));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("Quillon.USE")));
    EXPECT_ALL_ANSWERED(*this);
}

// A server entry is told plainly when it cannot serve and the user is back at
// the list; nothing is asked of it as of a folder (no new data set offered).
TEST_F(LoopTest, AServerEntryThatCannotServeIsToldAndTheUserIsBackAtTheList) {
    const QString nowhere =
        QStringLiteral("postgresql:///books?host=") + data + QStringLiteral("nowhere");
    picks({nowhere, QStringLiteral("postgresql://ann:s3cret@db.example/books")});
    messages.expectContaining(QStringLiteral("The server of ") + nowhere +
                              QStringLiteral(" cannot be reached"));
    messages.expectContaining(QStringLiteral("carries a password"));
    app::runDataSetLoop(ctx);
    EXPECT_EQ(screens.opened(), (QStringList{"PICKDATA", "PICKDATA", "PICKDATA"}));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[1].datalocation, QStringLiteral("MULTIPLE"));
    EXPECT_EQ(seen[2].datalocation, QStringLiteral("MULTIPLE"));
    EXPECT_ALL_ANSWERED(*this);
}

} // namespace

// The main menu's hold is traded for the exclusive one by this workstation's
// own upgrade and pack: neither is refused for the hold it has itself, and
// after the pack the data set stays this workstation's until the program ends.
TEST_F(LoopTest, UpgradeAndPackFromTheOpenDataSetTradeThisWorkstationsHold) {
    ASSERT_EQ(store::makeTables({data, g.whereami, clock.today()}, {}), store::MakeOutcome::Done);
    store::ui::registerStoreScreens(screens, ctx);
    picks({data});
    screens.scriptNext(QStringLiteral("STRUCTUR"), [](QDialog& s) {
        QTest::mouseClick(testsupport::control<QPushButton>(s, QStringLiteral("DOIT")),
                          Qt::LeftButton);
        QTest::mouseClick(testsupport::control<QPushButton>(s, QStringLiteral("Done")),
                          Qt::LeftButton);
    });
    bool keptExclusive = false;
    screens.stubNext(QStringLiteral("MENUMAIN"), [&] {
        screens.scriptNext(QStringLiteral("MAKETABL"), [](QDialog& s) {
            QTest::mouseClick(testsupport::control<QPushButton>(s, QStringLiteral("DOIT")),
                              Qt::LeftButton);
        });
        messages.expect(QStringLiteral("Sorry - You Now Have To Exit and ReLoad Quillon System"),
                        Button::Ok);
        screens.open<store::ui::screen::MakeTabl>({.startUp = false});
        testsupport::LockHolder other;
        keptExclusive = other.start({QStringLiteral("use-shared"), data}) == "failed";
        return false;
    });
    app::runDataSetLoop(ctx);
    EXPECT_EQ(testsupport::versionRow(data), store::kCurrentVersion);
    EXPECT_TRUE(app.ended());
    EXPECT_TRUE(keptExclusive) << "nobody opens the data set before the restart";
    EXPECT_FALSE(platform::FileLock::isLockedByOther(store::DataSetUse::path(data)));
}
