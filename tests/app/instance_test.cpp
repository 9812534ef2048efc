// Start-up and the single-instance guard, with other copies of the program in
// other processes.
#include "app/loop.h"
#include "platform/os/filelock.h"
#include "registry/kinds.h"
#include "ui/shell/startup.h"
#include "tests/support/child.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

class StartUpTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        for (const char* name : {"QUILLON_ROOT", "QUILLON_HOME", "WINDIR", "QUILLON_CONFIG"})
            saved.append({name, qEnvironmentVariable(name), qEnvironmentVariableIsSet(name)});
        qputenv("QUILLON_ROOT", root.toUtf8());
        qputenv("QUILLON_HOME", home.toUtf8());
        qunsetenv("WINDIR");
        qputenv("QUILLON_CONFIG", (root + QStringLiteral("none.conf")).toUtf8());
    }
    void TearDown() override {
        for (const Saved& s : saved)
            s.set ? qputenv(s.name, s.value.toUtf8()) : qunsetenv(s.name);
    }
    QString instanceFile() const { return root + QStringLiteral("Quillon.HDL"); }
    static const QString& refusal() {
        static const QString text = QStringLiteral("Unable to Access Quillon\r\n"
                                                   "It is Probably Already Loaded\r\n\r\n"
                                                   "Look on Your Taskbar");
        return text;
    }

    struct Saved {
        const char* name;
        QString value;
        bool set;
    };
    QList<Saved> saved;
    QString root = folder(QStringLiteral("root"));
    QString home = folder(QStringLiteral("home"));
};

TEST_F(StartUpTest, ReadsTheCommandLineAndTheConfigurationFileMovedFromTheWindowsFolder) {
    const QString windows = folder(QStringLiteral("windows"));
    qputenv("WINDIR", windows.toUtf8());
    QFile old(windows + QStringLiteral("Quillon.INI"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("MULTIPLE\r\n/mnt/BACK/\r\nA:\\\r\nLaser Jet\r\nC:\\\r\n\r\n/srv/qlon/\r\n");
    old.close();
    choosers.installed = {QStringLiteral("Laser Jet 4")};

    auto instance =
        shell::ui::startUp(ctx, {QStringLiteral("-p'/srv/shared"), QStringLiteral("data'")});
    ASSERT_TRUE(instance.has_value());
    EXPECT_FALSE(app.ended());
    EXPECT_TRUE(messages.shown.isEmpty());

    EXPECT_EQ(g.doclocation, QStringLiteral("/srv/shared data/"));
    EXPECT_FALSE(g.docdefault);
    EXPECT_EQ(g.whereami, home);
    EXPECT_EQ(g.inifile, home + QStringLiteral("Quillon.INI"));
    EXPECT_FALSE(QFile::exists(windows + QStringLiteral("Quillon.INI")));
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("Quillon.INI")));
    EXPECT_EQ(g.export_path, QStringLiteral("/mnt/BACK/"));
    EXPECT_EQ(g.base_path, QStringLiteral("/srv/qlon/"));
    EXPECT_EQ(choosers.inUse, QStringLiteral("Laser Jet"));
    EXPECT_EQ(g.startDate, clock.today());

    EXPECT_EQ(g.filehandle, instance->descriptor());
    EXPECT_TRUE(platform::FileLock::isLockedByOther(instanceFile()));
    instance->release();
    EXPECT_FALSE(platform::FileLock::isLockedByOther(instanceFile()));
    EXPECT_TRUE(QFile::exists(instanceFile())) << "the instance file stays on disk";
}

// The firm's list for every user, where no -P names one.
TEST_F(StartUpTest, TheSystemSettingNamesTheListUnlessTheCommandLineDoes) {
    const QString conf = root + QStringLiteral("quillon.conf");
    qputenv("QUILLON_CONFIG", conf.toUtf8());
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# the firm's list\nlist = /srv/quillon/list\n");
    file.close();
    for (const auto& [args, list] :
         {std::pair{QStringList{}, QStringLiteral("/srv/quillon/list/")},
          std::pair{QStringList{QStringLiteral("-IUKSTD")}, QStringLiteral("/srv/quillon/list/")},
          std::pair{QStringList{QStringLiteral("-P/mine")}, QStringLiteral("/mine/")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        auto instance = shell::ui::startUp(ctx, args);
        ASSERT_TRUE(instance.has_value());
        EXPECT_EQ(g.doclocation, list);
        EXPECT_FALSE(g.docdefault);
    }
}

TEST_F(StartUpTest, WithoutConfigurationFileTheDefaultsStand) {
    auto instance = shell::ui::startUp(ctx, {QStringLiteral("-IUKSTD")});
    ASSERT_TRUE(instance.has_value());
    EXPECT_EQ(g.datalocation, QStringLiteral("MULTIPLE"));
    EXPECT_EQ(g.doclocation, root + QStringLiteral("$WorkStation/"));
    EXPECT_TRUE(g.docdefault);
    EXPECT_EQ(g.fixdays.trimmed(), QStringLiteral("SAT,SUN,"));
    EXPECT_EQ(g.inhibitdays, g.fixdays);
    EXPECT_TRUE(choosers.inUse.isEmpty()) << "the default printer stays in use";
}

// A new workstation joining a shared list: its program folder (an installed
// program's lies under the user's own folder) does not exist yet, and the
// first pick of an existing data set writes the configuration file into it.
TEST_F(StartUpTest, TheFirstPickOnANewWorkstationFindsItsProgramFolder) {
    const QString program = home + QStringLiteral("Program/");
    qputenv("QUILLON_HOME", program.toUtf8());
    ASSERT_FALSE(QFileInfo::exists(program));
    auto instance = shell::ui::startUp(ctx, {});
    ASSERT_TRUE(instance.has_value());
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("DEFAULTS")).isDir());

    const QString shared = folder(QStringLiteral("shared/FIRM"));
    screens.stubNext<registry::screen::PickData>([&](const seams::NoArgs&) {
        return std::optional(registry::screen::PickData::Result{shared});
    });
    EXPECT_TRUE(app::getDataLocation(ctx));
    EXPECT_FALSE(app.ended());
    EXPECT_TRUE(messages.shown.isEmpty());
    QFile ini(program + QStringLiteral("Quillon.INI"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains(shared.toUtf8()));
}

TEST_F(StartUpTest, ASecondCopyOnThisMachineIsRefused) {
    const auto content = [this] {
        QFile f(instanceFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    {
        QFile left(instanceFile());
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("left by an earlier run");
    }
    testsupport::LockHolder first;
    ASSERT_EQ(first.start({QStringLiteral("exclusive"), instanceFile()}), "locked");
    messages.expect(refusal());
    auto instance = shell::ui::startUp(ctx, {});
    EXPECT_FALSE(instance.has_value());
    EXPECT_EQ(content(), QByteArray("left by an earlier run")) << "the holder's file is untouched";
    EXPECT_TRUE(app.ended());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages.shown[0].buttons, seams::Buttons::Ok);

    // Once the first copy has gone, however it ended, the next one starts.
    first.finish();
    app.reset();
    EXPECT_TRUE(shell::ui::startUp(ctx, {}).has_value());
    EXPECT_EQ(content(), QByteArray()) << "emptied once held";
    EXPECT_ALL_ANSWERED(*this);
}

#ifdef QUILLON_BINARY
// The real program, started headless: it shows its first screens and holds
// the instance file; a second start is refused while the first goes on.
TEST_F(StartUpTest, TheRealProgramHoldsTheInstanceFileForItsWholeRun) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUILLON_ROOT"), root);
    env.insert(QStringLiteral("QUILLON_HOME"), home);
    env.remove(QStringLiteral("WINDIR"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUILLON_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Past the splash screen the instance file is taken and the list opens.
    QElapsedTimer waited;
    waited.start();
    while (!platform::FileLock::isLockedByOther(instanceFile()) && waited.elapsed() < 30000 &&
           program.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(platform::FileLock::isLockedByOther(instanceFile()))
        << "the program did not reach its instance file";

    messages.expect(refusal());
    EXPECT_FALSE(shell::ui::startUp(ctx, {}).has_value());
    EXPECT_TRUE(app.ended());
    EXPECT_FALSE(program.waitForFinished(300)) << "the first copy is not disturbed";
    EXPECT_EQ(program.state(), QProcess::Running);

    // A copy that is killed leaves the instance file behind, unlocked.
    program.kill();
    program.waitForFinished(10000);
    EXPECT_TRUE(QFile::exists(instanceFile()));
    app.reset();
    EXPECT_TRUE(shell::ui::startUp(ctx, {}).has_value());
    EXPECT_ALL_ANSWERED(*this);
}
#endif

} // namespace
