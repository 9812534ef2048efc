// BACKUP, RESTORE and ZIPLOC driven as the user drives them, with the real
// archiver run through the process seam, and the archiver resolution that
// Other Utilities runs before opening them.
#include "backup/archiver.h"
#include "backup/kinds.h"
#include "shell/core/inifile.h"
#include "shell/core/startup_values.h"
#include "store/maintenance/archive.h"
#include "store/domain/holidays.h"
#include "store/domain/settings.h"
#include "store/engine/tables.h"
#include "tests/backup/archive_support.h"
#include "tests/backup/backup_support.h"
#include "tests/support/child.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

using seams::Button;

// Drives the BACKUP, RESTORE and ZIPLOC dialogs by scripted clicks and checks what they leave on
// disk, in the settings and in the configuration file. A test queues the messages it expects, and
// run() queues the chosen folder and a script for the dialog before opening it, because the script
// plays while the dialog is open. SetUp makes the process seam start the real archiver, which a
// test can replace with a failing one. A holiday added after a back-up tells the old data from the
// restored: it is there if nothing was replaced and gone after a restore. The fixture changes the
// current folder of the whole process, so TearDown has to put it back.
class ArchiveScreens : public backuptest::DataSetTest {
protected:
    // The base set-up runs first, since the lines below use the data set, globals and seams it
    // prepares. The BK row is created here because a back-up writes its date into that row and
    // adds none when it is missing.
    void SetUp() override {
        DataSetTest::SetUp();
        addProject(QStringLiteral("ACME01    "), QStringLiteral("Acme"));
        setFlag(QStringLiteral("BK"), true);
        // The project number is padded with blanks to ten characters, while the archive name is
        // built from it without them, as archive() expects.
        g.project = QStringLiteral("ACME01    ");
        // QFileInfo::path() gives no trailing slash, so one is added: folder and file name must
        // join into the archiver's full path again.
        g.zippath = QFileInfo(QStringLiteral(PARCEL)).path() + QLatin1Char('/');
        g.zipexe = QFileInfo(QStringLiteral(PARCEL)).fileName();
        clock.set(QDate(2026, 12, 22));
        // Calls are still recorded, but the program is really run. A program that does not start,
        // crashes or takes over a minute gives -1, so it cannot pass for exit code 0.
        processes.behaviour = [](const seams::testing::RecordingProcesses::Call& c) {
            QProcess p;
            p.start(c.program, c.args);
            return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode()
                                                                                      : -1;
        };
        backups = folder(QStringLiteral("backups"));
        // As under the main menu.
        QDir::setCurrent(data);
    }
    // The current folder belongs to the process, not to the fixture; left on the data folder it
    // would carry over into the tests that follow.
    void TearDown() override { QDir::setCurrent(startFolder); }

    // Opens the screen, puts `backupFolder` in its field through the folder
    // chooser, presses its button and leaves it; the Message line it showed.
    QString run(const QString& kind, const QString& backupFolder,
                const std::function<void(QDialog&)>& after = {}) {
        // Stays empty when the screen closes by itself on the button press, as after a completed
        // restore, because the Message line is then not read.
        QString shown;
        // The chooser hands this out when GetPathToExpt is clicked. A null string plays a
        // cancelled chooser.
        choosers.folders << backupFolder;
        screens.scriptNext(kind, [&](QDialog& s) {
            QTest::mouseClick(child<QPushButton>(s, QStringLiteral("GetPathToExpt")),
                              Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(s, kind == QLatin1String("BACKUP")
                                                        ? QStringLiteral("BackUp")
                                                        : QStringLiteral("Restore")),
                              Qt::LeftButton);
            // A screen still open is read, passed to the test's extra step and then closed, so
            // that open() below can return. One that has closed itself is left alone.
            if (s.isVisible()) {
                shown = child<QLineEdit>(s, QStringLiteral("Message"))->text();
                if (after)
                    after(s);
                s.reject();
            }
        });
        // The screen type is a template argument and must be fixed at compile time, so the name is
        // mapped here. A kind other than BACKUP opens the restore screen.
        if (kind == QLatin1String("BACKUP"))
            screens.open<backup::screen::BackUp>();
        else
            screens.open<backup::screen::Restore>();
        return shown;
    }
    // Counts on a database handle obtained anew, so after a restore it reads the replaced data.
    // The range takes in 25 December 2026, the day these tests mark.
    qsizetype holidays() const {
        return store::holidaysBetween(db(), QDate(2020, 1, 1), QDate(2030, 1, 1)).size();
    }
    QString archive() const { return backups + QStringLiteral("ACME01(Quillon).ZIP"); }

    // Ends in a slash, since archive() appends the file name directly.
    QString backups;
    // Initialised when the fixture is constructed, before SetUp moves the process into the data
    // folder.
    QString startFolder = QDir::currentPath();
};

TEST_F(ArchiveScreens, BackUpArchivesTheDataSetRecordsTheDateAndRemembersTheFolder) {
    // Messages are queued in the order the back-up shows them: the prompt for the disc, then the
    // notice that it is done.
    messages.expect(store::kInsertDiscText);
    messages.expect(store::kDoneText);
    EXPECT_EQ(run(QStringLiteral("BACKUP"), backups), QStringLiteral("Back-Up Completed"));
    EXPECT_TRUE(QFileInfo(archive()).isFile());
    EXPECT_EQ(messages.shown.at(0).title, QStringLiteral("Back-Up Data"));
    ASSERT_EQ(processes.calls.size(), 1);
    // Made in a work folder beside the data set's working copy, then renamed.
    const QStringList args = processes.calls.at(0).args;
    // An assertion that stops the test, because the lines below index the second argument.
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args.at(0), QStringLiteral("-a"));
    // Only the start and end of the path are compared, as the work folder's name has a varying
    // part between them.
    EXPECT_TRUE(args.at(1).startsWith(data + QStringLiteral(".backup-")) &&
                args.at(1).endsWith(QStringLiteral("/ACME01(Quillon).ZIP")))
        << args.at(1).toStdString();
    // The archive stays in the data folder as well as being copied to the back-up folder, while
    // the work folder it was made in must be gone.
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("ACME01(Quillon).ZIP")).isFile());
    EXPECT_TRUE(
        QDir(data).entryList({QStringLiteral(".backup-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    // The fixture's clock stands at 22 December 2026, and the date is stored day first. The field
    // is padded, hence the trim.
    EXPECT_EQ(desc(QStringLiteral("BK")).trimmed(), QStringLiteral("22/12/2026"));
    EXPECT_EQ(g.export_path, backups);
    const QStringList ini = shell::splitIniLines(backuptest::readFile(g.inifile));
    EXPECT_EQ(ini.at(1), backups);
}

// A new workstation backs up at once to the folder it starts with, whatever
// the configuration file left over from before says ("A:\\" would be a folder
// inside the data folder here).
TEST_F(ArchiveScreens, TheFirstBackUpOnANewWorkstationGoesToItsStartingFolder) {
    // The folder carries a trailing slash but HOME is set without it, so the comparison with home
    // below also shows that the start-up code adds the slash.
    const QString home = folder(QStringLiteral("home/ann"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.chopped(1).toUtf8());
    // A separate set of globals takes the start-up values, so that the ones the fixture prepared
    // in g are not overwritten. HOME is put back straight after the call.
    shell::Globals started;
    shell::setStartupValues(started, clock);
    qputenv("HOME", oldHome);
    // With a removable medium mounted the start-up value points there and not to HOME, so the
    // expectation below would not hold on such a machine.
    if (started.export_path.startsWith(QLatin1String("/media/")) ||
        started.export_path.startsWith(QLatin1String("/run/media/")))
        GTEST_SKIP() << "a removable medium is mounted here: " << started.export_path.toStdString();
    g.export_path = started.export_path;
    QStringList lines = shell::splitIniLines(shell::iniFileContent(g, dataset.chosen()));
    lines[1] = lines[2] = QStringLiteral("A:\\");
    backuptest::writeFile(g.inifile, lines.join(QStringLiteral("\r\n")).toUtf8());
    shell::readIniFile(g, messages, {});
    // Reading the file must not bring the old path back. The test stops here if it does, since the
    // back-up below would go to the wrong folder.
    ASSERT_EQ(g.export_path, home);

    messages.expect(store::kInsertDiscText);
    messages.expect(store::kDoneText);
    QString shown;
    // run() is not used because it would choose a folder; here the field must already hold the
    // starting folder when the screen opens.
    screens.scriptNext(QStringLiteral("BACKUP"), [&](QDialog& s) {
        EXPECT_EQ(child<QLineEdit>(s, QStringLiteral("PathToExpt"))->text(), home);
        QTest::mouseClick(child<QPushButton>(s, QStringLiteral("BackUp")), Qt::LeftButton);
        shown = child<QLineEdit>(s, QStringLiteral("Message"))->text();
        s.reject();
    });
    screens.open<backup::screen::BackUp>();
    EXPECT_EQ(shown, QStringLiteral("Back-Up Completed"));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("ACME01(Quillon).ZIP")).isFile());
}

TEST_F(ArchiveScreens, AFailedBackUpSaysSoAndRecordsNoDate) {
    // The archiver reports failure without making a file. No messages are queued, unlike for a
    // completed back-up: the failure is told in the Message line.
    processes.behaviour = [](const auto&) { return 1; };
    EXPECT_EQ(run(QStringLiteral("BACKUP"), backups), QStringLiteral("Back-Up Unsuccessful"));
    EXPECT_TRUE(desc(QStringLiteral("BK")).trimmed().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(archive()));
}

TEST_F(ArchiveScreens, AFolderAboveTheDataFolderIsAcceptedForBackUp) {
    messages.expect(store::kInsertDiscText);
    messages.expect(store::kDoneText);
    // The slash is cut off first because path() of "/x/ACME/" is "/x/ACME", while path() of
    // "/x/ACME" is the parent "/x".
    const QString above = QFileInfo(data.chopped(1)).path() + QLatin1Char('/');
    EXPECT_EQ(run(QStringLiteral("BACKUP"), above), QStringLiteral("Back-Up Completed"));
    EXPECT_TRUE(QFileInfo(above + QStringLiteral("ACME01(Quillon).ZIP")).isFile());
}

// Refused before anything runs, for both operations; the screen stays open.
TEST_F(ArchiveScreens, PathsThatWouldMixTheBackUpWithADataSetAreRefused) {
    const QString other = folder(QStringLiteral("OTHER"));
    // A real data set, so that the refusal comes from what the folder contains and not from its
    // name.
    testsupport::makeDataSet(other);
    const struct {
        QString folder;
        QString text;
    } cases[] = {
        {data, QStringLiteral("Current and Back-Up Paths are the same!")},
        {folder(QStringLiteral("ACME/inside")),
         QStringLiteral("Current and Back-Up Paths are the same!")},
        {other, QStringLiteral("Quillon Database Exists in Back-Up Path")},
        // A cancelled chooser empties the field: the current folder, the data folder.
        {QString(), QStringLiteral("Quillon Database Exists in Back-Up Path")},
    };
    // Two screens with four folders each give eight refusals, each with its own queued message.
    // The archiver must not have been started by any of them.
    for (const QString& kind : {QStringLiteral("BACKUP"), QStringLiteral("RESTORE")})
        for (const auto& c : cases) {
            messages.expect(c.text);
            run(kind, c.folder);
            EXPECT_EQ(messages.shown.last().title, QStringLiteral("Error"));
        }
    EXPECT_TRUE(processes.calls.isEmpty());
    EXPECT_TRUE(desc(QStringLiteral("BK")).trimmed().isEmpty());
}

TEST_F(ArchiveScreens, RestoreAsksThenReplacesTheDataSetAndEndsTheProgram) {
    // There is no archive yet, so the screen names the file it looked for and does not ask whether
    // to restore.
    messages.expect(QStringLiteral("Quillon Can't find the Back-Up File \r\n[%1ACME01(Quillon).ZIP]")
                        .arg(backups));
    run(QStringLiteral("RESTORE"), backups);

    messages.expect(store::kInsertDiscText);
    messages.expect(store::kDoneText);
    run(QStringLiteral("BACKUP"), backups);
    {
        auto d = db();
        // Marked after the back-up, so the archive lacks it: a count of 1 means the data was left
        // alone, 0 that it was replaced. The block closes the handle before the restore.
        store::setHoliday(d, QDate(2026, 12, 25));
    }
    messages.expect(QStringLiteral("Restore Data from Back-up"), Button::No);
    run(QStringLiteral("RESTORE"), backups);
    EXPECT_EQ(holidays(), 1);

    messages.expect(QStringLiteral("Restore Data from Back-up"), Button::Yes);
    messages.expect(store::kDoneText);
    // After a restore the program has to end, so this notice follows the usual one and app.ended()
    // becomes true.
    messages.expect(QStringLiteral("Sorry - You Now Have To Exit and ReLoad Quillon System"));
    run(QStringLiteral("RESTORE"), backups);
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(holidays(), 0);
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Quit"));
}

TEST_F(ArchiveScreens, RestoreIsRefusedWhileAnotherWorkstationHasTheDataSetOpen) {
    messages.expect(store::kInsertDiscText);
    messages.expect(store::kDoneText);
    run(QStringLiteral("BACKUP"), backups);
    {
        auto d = db();
        store::setHoliday(d, QDate(2026, 12, 25));
    }
    // The lock is held by a process of its own, as it would be by another workstation.
    testsupport::LockHolder other;
    ASSERT_EQ(other.start({QStringLiteral("use-shared"), data}), QStringLiteral("locked"));
    // The question comes before the data set is claimed, so the user has already answered Yes when
    // the refusal appears.
    messages.expect(QStringLiteral("Restore Data from Back-up"), Button::Yes);
    messages.expectContaining(QStringLiteral("Another workstation has this Database open"));
    run(QStringLiteral("RESTORE"), backups);
    other.finish();
    EXPECT_FALSE(app.ended());
    EXPECT_EQ(holidays(), 1);
}

// A back-up of a newer structure than this program's is refused in the
// structure upgrade's words, and the data set stays as it was.
TEST_F(ArchiveScreens, RestoreOfANewerStructureSaysThisCopyIsOutOfDate) {
    {
        auto d = db();
        // The structure version is the POPPM row with designator 0 and code -1. The back-up copies
        // it unchecked; it is the restore that compares it.
        store::Table(d, store::dataSetTable(QStringLiteral("POPPM")))
            .append({{QStringLiteral("DESIGNATOR"), QStringLiteral("0")},
                     {QStringLiteral("CODE"), QStringLiteral("-1")},
                     {QStringLiteral("DESCRIP"), QStringLiteral("9.99")}});
    }
    messages.expect(store::kInsertDiscText);
    messages.expect(store::kDoneText);
    run(QStringLiteral("BACKUP"), backups);
    {
        auto d = db();
        store::setHoliday(d, QDate(2026, 12, 25));
    }
    messages.expect(QStringLiteral("Restore Data from Back-up"), Button::Yes);
    messages.expectContaining(QStringLiteral("This copy of the system is out-of-date."));
    // Unlike a completed restore, a refused one leaves the screen open, so run() can return its
    // Message line.
    EXPECT_EQ(run(QStringLiteral("RESTORE"), backups), QStringLiteral("Restore Unsuccessful"));
    EXPECT_FALSE(app.ended());
    EXPECT_EQ(holidays(), 1);
}

TEST_F(ArchiveScreens, TheArchiverIsTheConfiguredOneElseTheShippedOneElseAsked) {
    // Configured and present: used as it is.
    screens.stubNext<backup::screen::BackUp>([](const auto&) { return seams::Done{}; });
    backup::openBackUp(ctx);
    EXPECT_EQ(g.zipexe, QFileInfo(QStringLiteral(PARCEL)).fileName());

    // Missing, and the shipped one is beside the program: that one.
    g.zippath = path(QStringLiteral("gone/"));
    // The file only has to exist, as nothing runs it in this test.
    backuptest::writeFile(g.whereami + store::kArchiverName, "#!");
    screens.stubNext<backup::screen::Restore>([](const auto&) { return seams::Done{}; });
    backup::openRestore(ctx);
    EXPECT_EQ(g.zippath, g.whereami);
    EXPECT_EQ(g.zipexe, store::kArchiverName);

    // Neither: the user is told and asked; left without one, no screen opens.
    QFile::remove(g.whereami + store::kArchiverName);
    // The previous step left the configured path pointing at the shipped archiver, so removing
    // that one file takes away both choices.
    messages.expect(QStringLiteral("Quillon Needs to know the location of the PARCEL program"));
    // This stub returns without setting a path, like a user who leaves the screen without
    // choosing. No BACKUP stub is queued, since that screen must not open.
    screens.stubNext<backup::screen::ZipLoc>([](const auto&) { return seams::Done{}; });
    backup::openBackUp(ctx);
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Can't back-up Without PARCEL"));

    // Told where it is, the screen opens.
    messages.expect(QStringLiteral("Quillon Needs to know the location of the PARCEL program"));
    // This time the stub fills in the path and name as the real screen would on Save, and the
    // search then finds an archiver that exists.
    screens.stubNext<backup::screen::ZipLoc>([this](const auto&) {
        g.zippath = QFileInfo(QStringLiteral(PARCEL)).path() + QLatin1Char('/');
        g.zipexe = QFileInfo(QStringLiteral(PARCEL)).fileName();
        return seams::Done{};
    });
    screens.stubNext<backup::screen::BackUp>([](const auto&) { return seams::Done{}; });
    backup::openBackUp(ctx);
}

TEST_F(ArchiveScreens, ZipLocSplitsTheChosenFileAndSavesItOnlyOnSave) {
    // The blank in the name shows that the path is split at its last slash and that the name is
    // kept whole.
    const QString chosen = path(QStringLiteral("tools/my archiver"));
    // Cancelling comes first, while the globals still hold the old archiver. After a save the name
    // would already match and a cancelled run could not be told apart.
    for (const bool save : {false, true}) {
        choosers.files << chosen;
        screens.scriptNext(QStringLiteral("ZIPLOC"), [&](QDialog& s) {
            QTest::mouseClick(child<QPushButton>(s, QStringLiteral("GetImageFile")),
                              Qt::LeftButton);
            EXPECT_EQ(child<QLineEdit>(s, QStringLiteral("ZipPath"))->text(),
                      path(QStringLiteral("tools/")));
            EXPECT_EQ(child<QLineEdit>(s, QStringLiteral("ZipEXE"))->text(),
                      QStringLiteral("my archiver"));
            // The access key is a shortcut, which Qt delivers only in an active window.
            s.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
            // An access key clicks its button after a short animation.
            if (save) {
                QTest::keyClick(&s, Qt::Key_S, Qt::AltModifier);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !s.isVisible(); }));
            } else {
                QTest::keyClick(&s, Qt::Key_Escape);
            }
        });
        screens.open<backup::screen::ZipLoc>();
        // One check covers both rounds: the new name must be in force after Save and must not be
        // after Escape.
        EXPECT_EQ(g.zipexe == QStringLiteral("my archiver"), save);
    }
    EXPECT_EQ(g.zippath, path(QStringLiteral("tools/")));
    const QStringList ini = shell::splitIniLines(backuptest::readFile(g.inifile));
    EXPECT_EQ(ini.at(7), path(QStringLiteral("tools/")));
    EXPECT_EQ(ini.at(8), QStringLiteral("my archiver"));
    // Choosing a file in another folder must not move the process out of the data folder, since an
    // empty path field is taken relative to it.
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), data);
}

} // namespace

namespace {

// A data set on a server has no folder to archive: each screen says how it is
// backed up or restored instead, and touches nothing.
TEST_F(ArchiveScreens, OnAServerDataSetTheScreensSayHowAndDoNothing) {
    const QString entry = QStringLiteral("postgresql://db.firm.example/acme");
    dataset.select(entry);
    // Taken before the screens run, so that a file added to or removed from the back-up folder
    // shows up in the comparison below.
    const QStringList before = QDir(backups).entryList(QDir::Files);
    messages.expect(QStringLiteral("This data set is kept on a server: it is backed up there, or "
                                   "copied into a folder with\r\nquillon-admin copy \"%1\" FOLDER")
                        .arg(entry));
    // The Message line stays empty because the explanation comes as a message and no back-up is
    // attempted.
    EXPECT_EQ(run(QStringLiteral("BACKUP"), backups), QString());
    messages.expectContaining(QStringLiteral("quillon-admin copy FOLDER \"NEW ENTRY\""));
    EXPECT_EQ(run(QStringLiteral("RESTORE"), backups), QString());
    EXPECT_EQ(messages.shown.at(0).title, QStringLiteral("Back-Up Data"));
    EXPECT_TRUE(processes.calls.isEmpty());
    EXPECT_EQ(QDir(backups).entryList(QDir::Files), before);
    EXPECT_TRUE(desc(QStringLiteral("BK")).trimmed().isEmpty()) << "no back-up date recorded";
    EXPECT_ALL_ANSWERED(*this);
}

} // namespace
