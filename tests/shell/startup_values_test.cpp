// The platform folders, start-up values from the machine, and moving an old
// configuration file.

#include "platform/os/paths.h"
#include "seams/interfaces/failure.h"
#include "shell/core/cmdline.h"
#include "shell/core/startup_values.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and restores it after.
class EnvironmentVariable {
public:
    // A null array means "unset for this test", while an empty one that is not null sets the
    // variable to nothing. The old state is read in the initialisers, before the body changes it;
    // had_ is kept apart because the old value alone does not tell an empty variable from an unset
    // one.
    EnvironmentVariable(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentVariable() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Makes a folder the current one for one test and goes back after.
class CurrentFolder {
public:
    // The old folder is remembered in the initialiser, before the change. The destructor returns
    // there even if the test has moved on to a third folder in the meantime.
    explicit CurrentFolder(const QString& folder) : old_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(old_); }

private:
    QString old_;
};

class StartupValues : public testsupport::ScreenTest {
protected:
    // Returns void because a fatal gtest assertion needs it. An existing file is emptied first,
    // and the file is closed when f goes out of scope, so the content is on disk before the code
    // under test reads it.
    static void put(const QString& file, const QByteArray& content) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // The marker keeps a file that is missing or cannot be opened apart from one that is merely
    // empty.
    static QByteArray get(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(StartupValues, FoldersFromTheEnvironment) {
    const QString root = folder(QStringLiteral("root"));
    const QString home = folder(QStringLiteral("home"));
    clock.set(QDateTime(QDate(2024, 5, 6), QTime(13, 45, 7, 890)));
    shell::Globals fresh;
    {
        // The root is given without its last slash and the home with it; both must come out with
        // exactly one, as root + "TEMP/" and home + "Quillon.INI" below show.
        EnvironmentVariable rootVar("QUILLON_ROOT", root.chopped(1).toUtf8());
        EnvironmentVariable homeVar("QUILLON_HOME", home.toUtf8());
        EnvironmentVariable windir("WINDIR", QByteArray());
        shell::setStartupValues(fresh, clock);
    }

    EXPECT_EQ(fresh.whereami, home);
    EXPECT_EQ(fresh.windir, "");
    EXPECT_EQ(fresh.inifile, home + "Quillon.INI");
    EXPECT_EQ(fresh.tempdir, root + "TEMP/");
    EXPECT_EQ(fresh.doclocation, root + "$WorkStation/");
    EXPECT_TRUE(fresh.docdefault);
    EXPECT_EQ(fresh.base_path, home + "QlonData/");
    EXPECT_EQ(fresh.date, QDate(2024, 5, 6));
    EXPECT_EQ(fresh.startDate, QDate(2024, 5, 6));
    // Tenths of a second since midnight: 13:45:07 is 49507 seconds, and 890 ms adds 8 tenths, cut
    // and not rounded, which gives 495078.
    EXPECT_EQ(fresh.lastclickt, (13 * 3600 + 45 * 60 + 7) * 10 + 8);
    EXPECT_EQ(fresh.datalocation, "MULTIPLE");
    // Never "A:\\", which here would be a folder inside the data folder.
    EXPECT_FALSE(platform::namesDrive(fresh.export_path)) << fresh.export_path.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(fresh.export_path)) << fresh.export_path.toStdString();
    EXPECT_EQ(fresh.import_path, fresh.export_path);
}

// The first back-up folder: a removable medium mounted for the user, else
// the home folder; other mounts (the system's, another user's) never.
TEST(PlatformFolders, TheFirstBackUpFolderIsRemovableMediaElseHome) {
    // None of these mounts may be chosen. "/media" itself is the parent of the media and not a
    // medium.
    const QStringList system = {"/", "/boot", "/home", "/run/user/1000", "/media"};
    // A medium counts below /media/ann or /run/media/ann, or directly below /media as usb0 does.
    // bob's disk is passed over. Of two media the first by name wins, so Alpha comes before Zed
    // although it is listed later. "/srv/media/ann/x" holds the right parts but does not begin
    // with them. The result ends in one slash, whether or not the mount had it.
    const struct {
        QStringList mounts;
        QString chosen;
    } cases[] = {
        {system, "/home/ann/"},
        {system + QStringList{"/media/ann/USB STICK"}, "/media/ann/USB STICK/"},
        {system + QStringList{"/run/media/ann/disk/"}, "/run/media/ann/disk/"},
        {system + QStringList{"/media/usb0"}, "/media/usb0/"},
        {system + QStringList{"/media/bob/HIS"}, "/home/ann/"},
        {system + QStringList{"/media/ann/Zed", "/media/ann/Alpha"}, "/media/ann/Alpha/"},
        {{"/mnt/backup", "/srv/media/ann/x"}, "/home/ann/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::firstBackupFolderAmong(c.mounts, "ann", "/home/ann"), c.chosen)
            << c.mounts.join(u',').toStdString();
    // With no user name, a folder below /media/ann must not be taken as one's own, so the home
    // folder is used.
    EXPECT_EQ(platform::firstBackupFolderAmong({"/media/ann/USB"}, "", "/root"), "/root/");
    // A drive is one letter and a colon at the start, in either case, with leading blanks ignored
    // and anything allowed after it.
    for (const char* drive : {"A:\\", "c:", " E:/BACK/"})
        EXPECT_TRUE(platform::namesDrive(drive)) << drive;
    // Refused in turn: a drive not at the start, two letters, no letter, empty text, and a digit.
    for (const char* other : {"/media/A:", "AB:", ":", "", "1:"})
        EXPECT_FALSE(platform::namesDrive(other)) << other;
}

TEST_F(StartupValues, OldConfigurationFileMovesBesideTheProgram) {
    g.windir = folder(QStringLiteral("windows"));
    // Both files exist, and the old one must win: its content replaces "current" and it is then
    // removed from the Windows folder.
    put(g.windir + "Quillon.INI", "old");
    put(g.inifile, "current");
    shell::moveOldIniFile(g);
    EXPECT_EQ(get(g.inifile), "old");
    EXPECT_FALSE(QFile::exists(g.windir + "Quillon.INI"));

    // Nothing left to move, or no Windows folder at all: nothing changes.
    shell::moveOldIniFile(g);
    g.windir.clear();
    shell::moveOldIniFile(g);
    EXPECT_EQ(get(g.inifile), "old");
}

TEST_F(StartupValues, ProgramInTheWindowsFolderKeepsItsFile) {
    // With both folders the same, source and target can be one file. A copy followed by a delete
    // would then lose the only configuration there is.
    g.windir = g.whereami;
    put(g.inifile, "mine");
    shell::moveOldIniFile(g);
    EXPECT_EQ(get(g.inifile), "mine");
}

TEST_F(StartupValues, FailedCopyIsAnErrorAndKeepsTheOldFile) {
    g.windir = folder(QStringLiteral("windows"));
    put(g.windir + "Quillon.INI", "old");
    // The target's folder does not exist, so the copy cannot be made. The old file may be removed
    // only after a successful copy, or the failure would cost the user the settings.
    g.inifile = path(QStringLiteral("no/such/folder/Quillon.INI"));
    EXPECT_THROW(shell::moveOldIniFile(g), seams::Failure);
    EXPECT_EQ(get(g.windir + "Quillon.INI"), "old");
}

TEST(PlatformFolders, EnvironmentOverridesAndTrailingSeparators) {
    {
        EnvironmentVariable root("QUILLON_ROOT", "/srv/quillon");
        EnvironmentVariable home("QUILLON_HOME", "/opt/quillon/bin/");
        EnvironmentVariable windir("WINDIR", "/win");
        EXPECT_EQ(platform::rootFolder(), "/srv/quillon/");
        EXPECT_EQ(platform::programFolder(), "/opt/quillon/bin/");
        EXPECT_EQ(platform::windowsFolder(), "/win/");
    }
    {
        EnvironmentVariable root("QUILLON_ROOT", QByteArray());
        EnvironmentVariable home("QUILLON_HOME", QByteArray());
        EnvironmentVariable windir("WINDIR", QByteArray());
        EXPECT_TRUE(platform::rootFolder().endsWith(QStringLiteral("/Quillon/")));
        EXPECT_EQ(platform::programFolder(),
                  QCoreApplication::applicationDirPath() + QStringLiteral("/"));
        // Without a Windows folder the result stays empty. Adding the usual slash would turn it
        // into "/", the root of the file system.
        EXPECT_EQ(platform::windowsFolder(), QString());
    }
}

// An installed program cannot write beside its executable, so its program
// folder moves under the root folder; a build tree or copied folder keeps its own.
TEST_F(StartupValues, InstalledProgramKeepsItsFolderUnderTheRoot) {
    EnvironmentVariable root("QUILLON_ROOT", path(QStringLiteral("root")).toUtf8());
    // An installation is recognised by two things together: the executable's folder is called bin,
    // and share/quillon lies beside it. usr has both; opt has bin but no share, and build has the
    // share but its folder is called app, so those two keep their own folder.
    QDir().mkpath(path(QStringLiteral("usr/share/quillon")));
    QDir().mkpath(path(QStringLiteral("usr/bin")));
    QDir().mkpath(path(QStringLiteral("opt/bin")));
    QDir().mkpath(path(QStringLiteral("build/app")));
    QDir().mkpath(path(QStringLiteral("build/share/quillon")));
    const std::pair<QString, QString> cases[] = {
        {path(QStringLiteral("usr/bin")), path(QStringLiteral("root/Program/"))},
        {path(QStringLiteral("usr/bin/")), path(QStringLiteral("root/Program/"))},
        {path(QStringLiteral("opt/bin")), path(QStringLiteral("opt/bin/"))},
        {path(QStringLiteral("build/app")), path(QStringLiteral("build/app/"))},
    };
    for (const auto& [executable, program] : cases)
        EXPECT_EQ(platform::programFolderOf(executable), program) << executable.toStdString();
}

// With no environment at all Qt takes "/" for the home folder; the per-user
// folders must come from the user's account instead.
TEST(PlatformFolders, NoHomeVariableTakesTheAccountsHome) {
    // The record belongs to the C library and a later call may overwrite it. That does no harm
    // here as long as the same user is asked for.
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    // All three variables are cleared because each could otherwise settle the folder before the
    // account is asked.
    EnvironmentVariable root("QUILLON_ROOT", QByteArray());
    EnvironmentVariable data("XDG_DATA_HOME", QByteArray());
    EnvironmentVariable home("HOME", QByteArray());
    EXPECT_EQ(platform::rootFolder(),
              QString::fromLocal8Bit(account->pw_dir) + QStringLiteral("/.local/share/Quillon/"));
}

// The data-set loop makes each data folder the current one: a folder given
// relative to where the program started must not move with it.
TEST_F(StartupValues, RelativeFoldersAreFixedWhenTheyAreRead) {
    const QString start = folder(QStringLiteral("start"));
    const QString data = folder(QStringLiteral("data"));
    CurrentFolder here(start);
    // absolutePath keeps the end as given, so "lists" gains no slash, and it resolves "." and
    // "..". Empty text stays empty: turning it into the current folder would make "not set" look
    // like a real choice.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("lists/"), start + QStringLiteral("lists/")},
        {QStringLiteral("lists"), start + QStringLiteral("lists")},
        {QStringLiteral("./a/../lists/"), start + QStringLiteral("lists/")},
        {QStringLiteral("/srv/lists/"), QStringLiteral("/srv/lists/")},
        {QString(), QString()},
    };
    for (const auto& [given, absolute] : cases)
        EXPECT_EQ(platform::absolutePath(given), absolute) << given.toStdString();

    shell::Globals read;
    {
        EnvironmentVariable root("QUILLON_ROOT", "root");
        EnvironmentVariable home("QUILLON_HOME", "../start/home");
        shell::setStartupValues(read, clock);
    }
    // The command line is applied after the start-up values, so -Plists replaces the document
    // folder derived from the root. It is made absolute and given its slash while start is still
    // the current folder.
    shell::applyCommandLine(read, shell::parseCommandLine({QStringLiteral("-Plists")}));
    QDir::setCurrent(data); // as the first opening of a data set does
    EXPECT_EQ(read.doclocation, start + QStringLiteral("lists/"));
    EXPECT_EQ(read.tempdir, start + QStringLiteral("root/TEMP/"));
    EXPECT_EQ(read.whereami, start + QStringLiteral("home/"));
    EXPECT_EQ(read.inifile, start + QStringLiteral("home/Quillon.INI"));
}

} // namespace
