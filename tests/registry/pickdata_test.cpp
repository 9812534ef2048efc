// PICKDATA driven headless: opening the list, selecting, editing, deleting,
// adding through NEWPROJ and searching through FINDDATA.
#include "registry/pickdata.h"
#include "registry_support.h"
#include "store/datasets/datasetlist.h"
#include "store/datasets/location.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {

using namespace registrytest;
using seams::Button;

class PickDataTest : public RegistryTest {};

TEST_F(PickDataTest, FirstStartMakesFolderAndEmptyListWithNothingToSelect) {
    g.doclocation = path(QStringLiteral("station/list")) + u'/';
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Pick Database"));
        EXPECT_EQ(get<shell::ui::Grid>(s, "Grid1")->rowCount(), 0);
        EXPECT_EQ(get<shell::ui::Grid>(s, "Grid1")->headerText(0), QStringLiteral("Description"));
        EXPECT_FALSE(isEnabledOn(s, "Select"));
        EXPECT_FALSE(isVisibleOn(s, "Save"));
        EXPECT_EQ(get<QLabel>(s, "VersionText")->text(), QStringLiteral("1.06       H"));
        EXPECT_EQ(get<QWidget>(s, "GetDataPath")->accessibleName().isEmpty(), false);
        // Esc asks before leaving; No stays.
        messages.expect(QStringLiteral("Exit Quillon"), Button::No);
        QTest::keyClick(&s, Qt::Key_Escape);
        EXPECT_TRUE(s.isVisible());
        quitPicker(s);
    });
    dataset.select(QStringLiteral("MULTIPLE"));
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_TRUE(g.datalocation.isEmpty());
    EXPECT_TRUE(QFile::exists(g.doclocation + QStringLiteral("QlonFiles.DBC")));
    EXPECT_TRUE(list().entries().isEmpty());
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Leave Now"));
    EXPECT_FALSE(app.ended()); // leaving the picker is the loop's business
    EXPECT_ALL_ANSWERED(*this);
}

// The list's last column stretches to the window. The sizes the window and
// its grid ask for stay those of the columns themselves however wide it is: a
// kept size is widened to the least size when it is restored, and sizes that
// followed the stretched column made the window grow at every start.
TEST_F(PickDataTest, TheSizesTheWindowAsksForDoNotFollowItsWidth) {
    seed({{"ACME", "/a/"}, {"BETA", "/b/"}});
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        QApplication::processEvents();
        const auto* grid = get<shell::ui::Grid>(s, "Grid1");
        const QSize least = s.minimumSizeHint();
        const QSize wanted = grid->sizeHint();
        for (const int wider : {60, 200}) {
            s.resize(s.width() + wider, s.height());
            QApplication::processEvents();
            EXPECT_EQ(s.minimumSizeHint(), least) << wider;
            EXPECT_EQ(grid->sizeHint(), wanted) << wider;
        }
        quitPicker(s);
    });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(PickDataTest, LastProjectMakesItsRowCurrentOrNone) {
    seed({{"ACME", "/a/"}, {"BETA", "/b/"}, {"NEW", ""}});
    struct Case {
        const char* last;
        const char* desc;
        const char* path;
        bool selectable;
    } cases[] = {{"BETA", "BETA", "/b/", true},
                 {"NOPE", "", "", false},
                 {"NEW", "NEW", "", false}, // a row without a path cannot be selected
                 {"", "", "", false}};
    for (const Case& c : cases) {
        g.lastproject = QString::fromLatin1(c.last);
        screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
            QApplication::setActiveWindow(&s);
            QApplication::processEvents();
            EXPECT_EQ(currentDesc(s), QString::fromLatin1(c.desc)) << c.last;
            EXPECT_EQ(text(s, "Desc"), QString::fromLatin1(c.desc)) << c.last;
            EXPECT_EQ(text(s, "DataPath"), QString::fromLatin1(c.path)) << c.last;
            EXPECT_EQ(isEnabledOn(s, "Select"), c.selectable) << c.last;
            EXPECT_EQ(s.focusWidget(), get<QWidget>(s, "Grid1"));
            quitPicker(s);
        });
        screens.open(QStringLiteral("PICKDATA"));
    }
    EXPECT_ALL_ANSWERED(*this);
}

// The list's suggestion (a demo made for its users) is current for a user
// whose own configuration file names none of its entries.
TEST_F(PickDataTest, TheListsSuggestionIsCurrentWhenTheLastProjectNamesNoEntry) {
    seed({{"ACME", "/a/"}, {"BETA", "/b/"}, {"DEMO", "/d/"}});
    const store::DataSetList list(g.doclocation);
    struct Case {
        const char* last;
        const char* suggestion; // nullptr: no suggestion file
        const char* current;
    } cases[] = {{"", "DEMO", "DEMO"},     // a new user
                 {"GONE", "DEMO", "DEMO"}, // an entry removed since
                 {"BETA", "DEMO", "BETA"}, // the user's own choice wins
                 {"", "GONE", ""},         // a suggestion of no entry
                 {"", nullptr, ""}};
    for (const Case& c : cases) {
        QFile::remove(list.suggestionFile());
        if (c.suggestion) {
            ASSERT_TRUE(list.suggest(QString::fromLatin1(c.suggestion)));
        }
        EXPECT_EQ(list.suggestion(), QString::fromLatin1(c.suggestion ? c.suggestion : ""));
        g.lastproject = QString::fromLatin1(c.last);
        screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
            EXPECT_EQ(currentDesc(s), QString::fromLatin1(c.current))
                << c.last << " / " << (c.suggestion ? c.suggestion : "none");
            quitPicker(s);
        });
        screens.open(QStringLiteral("PICKDATA"));
        EXPECT_EQ(g.lastproject, QString::fromLatin1(c.last)) << "left as it was";
    }
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(PickDataTest, SelectReturnsTheFolderAndCreatesIt) {
    const QString data = path(QStringLiteral("data/ACME/"));
    seed({{"ACME", data}});
    g.lastproject = QStringLiteral("ACME");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        QTest::keyClick(get<QWidget>(s, "Grid1"), Qt::Key_Return); // Enter selects
    });
    const auto picked = screens.open<registry::screen::PickData>();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->folder, data);
    EXPECT_EQ(g.datalocation, data);
    EXPECT_EQ(g.projtitle, QStringLiteral("ACME"));
    EXPECT_EQ(g.lastproject, QStringLiteral("ACME"));
    EXPECT_TRUE(QDir(data).exists());
}

TEST_F(PickDataTest, FolderThatCannotBeCreatedKeepsThePickerOpen) {
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    seed({{"BLOCKED", path(QStringLiteral("blocker/data/"))}});
    g.lastproject = QStringLiteral("BLOCKED");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        messages.expect(QStringLiteral("System Problem - Unable to Access/Create Folder"));
        click(s, "Select");
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(messages.shown.last().title, QStringLiteral("Error"));
        quitPicker(s);
    });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_TRUE(g.datalocation.isEmpty());
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(PickDataTest, EditModeSwapsTheControlsAndSaveChecksTheEntry) {
    seed({{"ACME", "/a/"}, {"BETA", "/b/"}});
    g.lastproject = QStringLiteral("ACME");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        auto* desc = get<QLineEdit>(s, "Desc");
        EXPECT_TRUE(desc->isReadOnly());
        click(s, "Edit");
        EXPECT_FALSE(desc->isReadOnly());
        for (const char* shown : {"Save", "Abort", "GetDataPath"})
            EXPECT_TRUE(isVisibleOn(s, shown)) << shown;
        for (const char* off : {"Add", "Edit", "Select", "Delete", "Find", "Grid1"})
            EXPECT_FALSE(isEnabledOn(s, off)) << off;

        // Another entry's description is refused.
        setText(s, "Desc", QStringLiteral("BETA"));
        messages.expect(QStringLiteral("Sorry a Database with this description Already Exists"));
        click(s, "Save");
        EXPECT_TRUE(isVisibleOn(s, "Save"));

        // Floppy drives are refused, whatever the case or leading blanks.
        setText(s, "Desc", QStringLiteral("ACME"));
        for (const char* floppy : {"A:\\DATA\\", " b:\\"}) {
            setText(s, "DataPath", QString::fromLatin1(floppy));
            messages.expectContaining(
                QStringLiteral("Quillon will not allow a Database to be created on either an A: "
                               "or B: drive\r\n\r\nThis is because"));
            click(s, "Save");
            EXPECT_EQ(messages.shown.last().title, QStringLiteral("Problem"));
        }
        EXPECT_TRUE(isVisibleOn(s, "Save"));

        // Same description, new path: allowed; the path gets its separator on leaving.
        setText(s, "DataPath", QStringLiteral("/srv/acme"));
        leave(s, "DataPath");
        EXPECT_EQ(text(s, "DataPath"), QStringLiteral("/srv/acme/"));
        click(s, "Save");
        EXPECT_FALSE(isVisibleOn(s, "Save"));
        EXPECT_TRUE(isEnabledOn(s, "Grid1"));
        EXPECT_EQ(currentDesc(s), QStringLiteral("ACME"));
        EXPECT_TRUE(desc->isReadOnly());

        // Abandoning stores nothing; the access keys of the hidden and the
        // disabled buttons do not get in the way (Alt+A: Add or Abandon).
        s.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
        QTest::keyClick(&s, Qt::Key_E, Qt::AltModifier);
        ASSERT_TRUE(waitFor([&] { return isVisibleOn(s, "Save"); }));
        setText(s, "Desc", QStringLiteral("RENAMED"));
        QTest::keyClick(&s, Qt::Key_A, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return !isVisibleOn(s, "Save"); }));
        EXPECT_EQ(text(s, "Desc"), QStringLiteral("ACME"));
        quitPicker(s);
    });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_EQ(list().findDescription(QStringLiteral("ACME"))->path, QStringLiteral("/srv/acme/"));
    EXPECT_EQ(descriptions(), (QStringList{"ACME", "BETA"}));
    EXPECT_ALL_ANSWERED(*this);
}

// Esc is the close button's in edit mode too: it asks before leaving, and No
// leaves the edit as it was.
TEST_F(PickDataTest, EscWhileEditingAsksBeforeLeavingAndNoKeepsTheEdit) {
    seed({{"ACME", "/a/"}});
    g.lastproject = QStringLiteral("ACME");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        click(s, "Edit");
        setText(s, "Desc", QStringLiteral("RENAMED"));
        messages.expect(QStringLiteral("Exit Quillon"), Button::No);
        QTest::keyClick(get<QWidget>(s, "Desc"), Qt::Key_Escape);
        EXPECT_TRUE(isVisibleOn(s, "Save"));
        EXPECT_EQ(text(s, "Desc"), QStringLiteral("RENAMED"));
        messages.expect(QStringLiteral("Exit Quillon"), Button::Yes);
        QTest::keyClick(get<QWidget>(s, "Desc"), Qt::Key_Escape);
    });
    dataset.select(QStringLiteral("MULTIPLE"));
    EXPECT_FALSE(screens.open<registry::screen::PickData>());
    EXPECT_TRUE(g.datalocation.isEmpty());
    EXPECT_EQ(descriptions(), QStringList{"ACME"}) << "nothing saved";
}

// The data-set loop makes each opened data folder the current one: a typed
// relative path must keep naming the folder it named when it was typed.
TEST_F(PickDataTest, ATypedRelativePathIsStoredFromTheCurrentFolder) {
    seed({{"ACME", "/a/"}});
    g.lastproject = QStringLiteral("ACME");
    const QString start = folder(QStringLiteral("start"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(start);
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        click(s, "Edit");
        setText(s, "DataPath", QStringLiteral("firms/acme"));
        click(s, "Save");
        EXPECT_EQ(text(s, "DataPath"), start + QStringLiteral("firms/acme/"));
        QDir::setCurrent(folder(QStringLiteral("elsewhere")));
        click(s, "Select");
    });
    screens.open(QStringLiteral("PICKDATA"));
    QDir::setCurrent(before);
    EXPECT_EQ(list().entries().first().path, start + QStringLiteral("firms/acme/"));
    EXPECT_EQ(g.datalocation, start + QStringLiteral("firms/acme/"));
    EXPECT_TRUE(QDir(start + QStringLiteral("firms/acme")).exists());
}

TEST_F(PickDataTest, FolderChooserReplacesThePathOnlyWhenAFolderIsChosen) {
    seed({{"ACME", "/a/"}});
    g.lastproject = QStringLiteral("ACME");
    choosers.folders = {QString(), QStringLiteral("/chosen/place")};
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        click(s, "Edit");
        click(s, "GetDataPath");
        EXPECT_EQ(text(s, "DataPath"), QStringLiteral("/a/"));
        click(s, "GetDataPath");
        EXPECT_EQ(text(s, "DataPath"), QStringLiteral("/chosen/place/"));
        click(s, "Save");
        quitPicker(s);
    });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_EQ(list().entries().first().path, QStringLiteral("/chosen/place/"));
}

TEST_F(PickDataTest, PlaceholderMustBeRenamedAndStaysWhenAbandoned) {
    seed({{"ACME", "/a/"}});
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        for (int round = 0; round < 2; ++round) {
            screens.scriptNext(QStringLiteral("NEWPROJ"), [](QDialog& n) {
                click(n, "Option2");
                click(n, "Select");
            });
            click(s, "Add");
            EXPECT_EQ(g.option, 2);
            EXPECT_TRUE(isVisibleOn(s, "Save")) << "edit mode at once";
            EXPECT_EQ(currentDesc(s), QStringLiteral("<NEW DATABASE>"));
            EXPECT_EQ(text(s, "Desc"), QStringLiteral("<NEW DATABASE>"));

            setText(s, "Desc", QStringLiteral("<NEW DATABASE> X"));
            messages.expect(
                QStringLiteral("You must change the description to something more meaningful!"));
            click(s, "Save");
            messages.expect(
                QStringLiteral("You must change the project description to something more "
                               "meaningful."));
            click(s, "Abort");
            EXPECT_TRUE(isVisibleOn(s, "Save"));

            setText(s, "Desc", QStringLiteral("MINE"));
            click(s, "Abort"); // renamed, then abandoned: the placeholder stays as it was
            EXPECT_FALSE(isVisibleOn(s, "Save"));
            EXPECT_EQ(descriptions(), (QStringList{"<NEW DATABASE>", "ACME"}));
        }
        // The third time it is completed and saved.
        screens.scriptNext(QStringLiteral("NEWPROJ"), [](QDialog& n) {
            click(n, "Option2");
            click(n, "Select");
        });
        click(s, "Add");
        setText(s, "Desc", QStringLiteral("MINE"));
        setText(s, "DataPath", QStringLiteral("/mine"));
        click(s, "Save"); // pressed by its access key: the path is completed all the same
        EXPECT_EQ(currentDesc(s), QStringLiteral("MINE"));
        quitPicker(s);
    });
    g.base_path = folder(QStringLiteral("base"));
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_EQ(descriptions(), (QStringList{"ACME", "MINE"}));
    EXPECT_EQ(list().findDescription(QStringLiteral("MINE"))->path, QStringLiteral("/mine/"));
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(PickDataTest, AddWithNewProjLeavesTheNewEntryCurrent) {
    seed({{"ZULU", "/z/"}});
    g.base_path = QStringLiteral("/srv/quillon/");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        screens.scriptNext(QStringLiteral("NEWPROJ"), [](QDialog& n) {
            setText(n, "SubDir", QStringLiteral("AB 1.2"));
            click(n, "Select");
        });
        click(s, "Add");
        EXPECT_EQ(g.option, 1);
        EXPECT_EQ(currentDesc(s), QStringLiteral("AB 1.2"));
        EXPECT_EQ(text(s, "DataPath"), QStringLiteral("/srv/quillon/AB_1_2/"));
        EXPECT_EQ(s.focusWidget(), get<QWidget>(s, "Grid1"));

        // Cancelled: nothing more happens.
        screens.scriptNext(QStringLiteral("NEWPROJ"), [](QDialog& n) { click(n, "Quit"); });
        click(s, "Add");
        EXPECT_EQ(g.option, 0);
        EXPECT_EQ(currentDesc(s), QStringLiteral("AB 1.2"));

        // Without a base folder the new-database screen is not opened at all.
        g.base_path.clear();
        click(s, "Add");
        EXPECT_EQ(g.option, 1);
        quitPicker(s);
    });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_EQ(descriptions(), (QStringList{"AB 1.2", "ZULU"}));
    EXPECT_EQ(screens.opened().count(QStringLiteral("NEWPROJ")), 2);
}

TEST_F(PickDataTest, DeleteMovesToThePreviousRowAndThePackFollowsAtTheNextOpening) {
    seed({{"A", "/a/"}, {"B", "/b/"}, {"C", "/c/"}, {"D", "/d/"}});
    g.lastproject = QStringLiteral("C");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        messages.expect(QStringLiteral("Are You Sure"), Button::No);
        click(s, "Delete");
        EXPECT_EQ(messages.shown.last().title, QStringLiteral("Delete DataLocation"));
        EXPECT_EQ(currentDesc(s), QStringLiteral("C"));

        messages.expect(QStringLiteral("Are You Sure"), Button::Yes);
        click(s, "Delete");
        EXPECT_EQ(currentDesc(s), QStringLiteral("B"));
        EXPECT_EQ(text(s, "Desc"), QStringLiteral("B"));

        pickRow(s, 0);
        messages.expect(QStringLiteral("Are You Sure"), Button::Yes);
        click(s, "Delete");
        EXPECT_EQ(currentDesc(s), QStringLiteral("B")); // the first row now
        EXPECT_EQ(get<shell::ui::Grid>(s, "Grid1")->rowCount(), 2);
        quitPicker(s);
    });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_EQ(descriptions(), (QStringList{"B", "D"}));
    EXPECT_EQ(list().storedRows(), 4); // still in the file until the next exclusive opening

    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) { quitPicker(s); });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_EQ(list().storedRows(), 2);
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(PickDataTest, SavingOrDeletingARowRemovedElsewhereWritesNothingAndSaysSo) {
    const QList<qint64> recnos = seed({{"A", "/a/"}, {"B", "/b/"}});
    g.lastproject = QStringLiteral("B");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        click(s, "Edit");
        setText(s, "Desc", QStringLiteral("BRAVO"));
        list().remove(recnos.at(1)); // another workstation
        messages.expect(shell::ui::Grid::staleEditText());
        click(s, "Save");
        EXPECT_FALSE(isVisibleOn(s, "Save"));
        EXPECT_EQ(currentDesc(s), QString());

        pickRow(s, 0);
        list().remove(recnos.at(0));
        messages.expect(QStringLiteral("Are You Sure"), Button::Yes);
        messages.expect(shell::ui::Grid::staleEditText());
        click(s, "Delete");
        EXPECT_EQ(get<shell::ui::Grid>(s, "Grid1")->rowCount(), 0);
        quitPicker(s);
    });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_EQ(descriptions(), QStringList{});
    EXPECT_EQ(list().storedRows(), 2) << "the edit was not written into the deleted row";
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(PickDataTest, FindMovesToTheRowFoundOrStaysWhenNoneMatches) {
    seed({{"ALPHA LTD", "/1/"}, {"BETA LTD", "/2/"}, {"GAMMA", "/3/"}});
    g.lastproject = QStringLiteral("ALPHA LTD");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        screens.scriptNext(QStringLiteral("FINDDATA"), [](QDialog& f) {
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Find Project"));
            setText(f, "DESC", QStringLiteral("  ltd "));
            click(f, "SrchCurrent");
        });
        click(s, "Find");
        EXPECT_EQ(currentDesc(s), QStringLiteral("BETA LTD"));

        screens.scriptNext(QStringLiteral("FINDDATA"), [&](QDialog& f) {
            setText(f, "DESC", QStringLiteral("LTD"));
            messages.expect(QStringLiteral("Cannot Locate Any Projects "));
            click(f, "SrchCurrent"); // never continues from the top
            EXPECT_TRUE(f.isVisible());
            click(f, "Quit2");
        });
        click(s, "Find");
        EXPECT_EQ(currentDesc(s), QStringLiteral("BETA LTD"));

        screens.scriptNext(QStringLiteral("FINDDATA"), [](QDialog& f) {
            click(f, "DESCOPTION1");
            setText(f, "DESC", QStringLiteral("gam"));
            click(f, "SrchFirst");
        });
        click(s, "Find");
        EXPECT_EQ(currentDesc(s), QStringLiteral("GAMMA"));
        quitPicker(s);
    });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(PickDataTest, UnusableListFolderEndsTheProgramWithTheFittingMessage) {
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    g.doclocation = path(QStringLiteral("blocker/list/"));
    for (const bool byDefault : {true, false}) {
        app.reset();
        g.docdefault = byDefault;
        messages.expect(byDefault
                            ? QStringLiteral("Unable to use the default location for creating "
                                             "list of Query Registers.\r\nTry specifying one on "
                                             "the command line e.g. -PS:\\APPS\\QUILLON\\")
                            : QStringLiteral("Unable to use the location specified as a "
                                             "parameter on the command line\r\nfor creating "
                                             "list of Query Registers."));
        screens.scriptNext(QStringLiteral("PICKDATA"),
                           [](QDialog&) { ADD_FAILURE() << "the picker was shown"; });
        screens.open(QStringLiteral("PICKDATA"));
        EXPECT_TRUE(app.ended());
        EXPECT_EQ(messages.shown.last().title,
                  QStringLiteral("Folder : %1 Does not exist.").arg(g.doclocation));
    }
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(PickDataTest, DamagedListContainerEndsTheProgramAndIsLeftAlone) {
    QFile junk(g.doclocation + QStringLiteral("QlonFiles.DBC"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("garbage that is not a database");
    junk.close();
    messages.expect(
        QStringLiteral("Unable to Access the list of Query Registers.\r\nIt seems to be locked!"));
    screens.scriptNext(QStringLiteral("PICKDATA"),
                       [](QDialog&) { ADD_FAILURE() << "the picker was shown"; });
    screens.open(QStringLiteral("PICKDATA"));
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(messages.shown.last().title,
              QStringLiteral("File: %1QlonFiles.dbc is Not Available.").arg(g.doclocation));
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), QByteArray("garbage that is not a database"));
    EXPECT_ALL_ANSWERED(*this);
}

TEST(PickDataProcedures, DataPathRules) {
    using platform::PathStyle;
    EXPECT_EQ(registry::leftDataPath(QStringLiteral("C:\\DATA"), PathStyle::Windows),
              QStringLiteral("C:\\DATA\\"));
    EXPECT_EQ(registry::leftDataPath(QStringLiteral("C:"), PathStyle::Windows),
              QStringLiteral("C:"));
    EXPECT_EQ(registry::leftDataPath(QStringLiteral("C:\\DATA\\  "), PathStyle::Windows),
              QStringLiteral("C:\\DATA\\"));
    EXPECT_EQ(registry::leftDataPath(QStringLiteral("/data"), PathStyle::Posix),
              QStringLiteral("/data/"));
    EXPECT_EQ(registry::leftDataPath(QStringLiteral("/Data/Set1/"), PathStyle::Posix),
              QStringLiteral("/Data/Set1/"));
    for (const char* p : {"A:\\DATA\\", "B:\\", "  a:", "b:x"})
        EXPECT_TRUE(registry::onFloppyDrive(QString::fromLatin1(p))) << p;
    for (const char* p : {"C:\\A:\\", "/A:/", "AB:\\", ""})
        EXPECT_FALSE(registry::onFloppyDrive(QString::fromLatin1(p))) << p;
}

} // namespace

namespace {

// A server entry names no folder: it is stored and selected as typed, never
// made absolute, completed with a separator or made as a folder; one that
// carries a password is refused and never stored.
TEST_F(PickDataTest, AServerEntryIsKeptAsTypedAndAPasswordIsRefused) {
    seed({{"ACME", "/a/"}});
    g.lastproject = QStringLiteral("ACME");
    const QString start = folder(QStringLiteral("start"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(start);
    const QString uri = QStringLiteral("postgresql://db.firm.example:5433/acme?sslmode=require");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        click(s, "Edit");
        for (const char* secret :
             {"postgresql://ann:secret@db.firm.example/acme", "service=acme password=secret"}) {
            setText(s, "DataPath", QString::fromLatin1(secret));
            leave(s, "DataPath");
            EXPECT_EQ(text(s, "DataPath"), QString::fromLatin1(secret));
            messages.expectContaining(QStringLiteral("carries a password"));
            click(s, "Save");
            EXPECT_FALSE(messages.shown.last().text.contains(QStringLiteral("secret")));
            EXPECT_EQ(messages.shown.last().title, QStringLiteral("Problem"));
            EXPECT_TRUE(isVisibleOn(s, "Save")) << "the edit stays open";
        }
        setText(s, "DataPath", QStringLiteral(" ") + uri + QStringLiteral("  "));
        leave(s, "DataPath");
        click(s, "Save");
        EXPECT_EQ(text(s, "DataPath"), uri);
        click(s, "Select");
    });
    const auto picked = screens.open<registry::screen::PickData>();
    QDir::setCurrent(before);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->folder, uri);
    EXPECT_EQ(g.datalocation, uri);
    EXPECT_EQ(list().entries().first().path, uri);
    EXPECT_TRUE(QDir(start).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "no folder was made for the entry";
    EXPECT_ALL_ANSWERED(*this);
}

// A password put into the list elsewhere is never shown, and the entry is
// refused rather than used.
TEST_F(PickDataTest, APasswordInTheListIsNeitherShownNorUsed) {
    seed({{"ACME", "postgresql://ann:secret@db.firm.example/acme"}});
    g.lastproject = QStringLiteral("ACME");
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        EXPECT_EQ(text(s, "DataPath"), QStringLiteral("postgresql://ann:***@db.firm.example/acme"));
        click(s, "Select");
    });
    const auto picked = screens.open<registry::screen::PickData>();
    ASSERT_TRUE(picked);
    EXPECT_FALSE(picked->folder.contains(QStringLiteral("secret")));
    EXPECT_THROW(store::DataSetLocation::resolve(picked->folder), store::LocationError)
        << "the loop refuses it";
}

} // namespace
