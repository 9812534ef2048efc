#include "ui/shell/startup.h"

#include "platform/os/paths.h"
#include "shell/core/cmdline.h"
#include "shell/core/inifile.h"
#include "shell/core/startup_values.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/splash.h"
#include "shell/core/usual.h"

#include <QDir>

namespace shell::ui {

QString instanceFilePath(const Globals& g) {
    return platform::rootFolder() + g.systemname + QStringLiteral(".HDL");
}

QString alreadyLoadedMessage(const Globals& g) {
    return QStringLiteral("Unable to Access ") + g.systemname + shell::crlf +
           QStringLiteral("It is Probably Already Loaded") + shell::crlf + shell::crlf +
           QStringLiteral("Look on Your Taskbar");
}

std::optional<platform::FileLock> takeInstanceFile(const QString& path) {
    // The root folder may not exist yet on a fresh workstation.
    tolerate([&] { return QDir().mkpath(QFileInfo(path).absolutePath()); });
    std::optional<platform::FileLock> instance = platform::FileLock::tryExclusive(path, true);
    // A copy that ended without closing it leaves what it held; what the file
    // holds means nothing, so failing to empty it does not stop the start.
    if (instance)
        instance->truncate();
    return instance;
}

namespace {

void showSplash(MainWindow* window) {
    // Errors are ignored while the splash screen is shown.
    tolerate([&] {
        window->hide();
        Splash splash(window);
        window->prepare();
        splash.exec();
    });
    if (!window->isVisible())
        window->showMaximized();
}

std::optional<platform::FileLock> startUpSteps(Context& ctx, const QStringList& args,
                                               const StartOptions& options) {
    Globals& g = ctx.g;
    CommandLine line = parseCommandLine(args);
    // Without -P, the list the firm set for every user, if any.
    if (!line.listFolder)
        line.listFolder = systemListFolder(platform::systemSettingsFile());
    g.systemname = QStringLiteral("Quillon");

    if (options.window) {
        if (options.splash)
            showSplash(options.window);
        else {
            options.window->prepare();
            options.window->show();
        }
    }

    setStartupValues(g, ctx.clock);
    applyCommandLine(g, line);
    // The configuration file is written at the first pick from the list, and
    // an installed program's folder lies under the user's own folder, which a
    // new workstation does not have yet.
    tolerate([&] { return QDir().mkpath(g.whereami + QStringLiteral("DEFAULTS")); });
    moveOldIniFile(g);
    readIniFile(g, ctx.messages, ctx.choosers.printerNames());

    if (!g.printername.isEmpty() && g.printername != QLatin1String("DEFAULT"))
        ctx.choosers.usePrinter(g.printername);

    std::optional<platform::FileLock> instance = takeInstanceFile(
        options.instanceFile.isEmpty() ? instanceFilePath(g) : options.instanceFile);
    if (!instance) {
        ctx.messages.ok(alreadyLoadedMessage(g), QStringLiteral("Error"));
        ctx.app.endProgram(1);
        return std::nullopt;
    }
    g.filehandle = instance->descriptor();

    if (options.window)
        options.window->installEditMenu();
    return instance;
}

} // namespace

std::optional<platform::FileLock> startUp(Context& ctx, const QStringList& args,
                                          const StartOptions& options) {
    try {
        return startUpSteps(ctx, args, options);
    } catch (const std::exception& e) {
        usual(ctx, e);
        if (!ctx.app.ended())
            ctx.app.endProgram(1); // start-up cannot go on without what failed
        return std::nullopt;
    }
}

} // namespace shell::ui
