/*
 * Puts one run of the program together as locals of a single function and hands it to the data-set
 * loop. The context ties globals, seams, screens and data-set handle together, so the order of
 * declarations matters: what is declared later uses what stands before it and is destroyed first.
 * Start-up must yield a lock before the loop begins. The small functions ahead of that need no
 * application object, so main() can call them first.
 */
#include "app/run.h"

#include "app/loop.h"
#include "app/screens.h"
#include "report/ui/preview.h"
#include "seams/system/system.h"
#include "seams/widgets/real.h"
#include "seams/widgets/screens.h"
#include "shell/core/version.h"
#include "store/datasets/handle.h"
#include "ui/shell/application.h"
#include "ui/shell/form.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/startup.h"

#include <cstring>

namespace app {

// Only a lone argument counts: "quillon --help -IUKSTD" makes argc 3, gives nullopt and starts the
// program as usual.
std::optional<std::string> informationAsked(int argc, char** argv) {
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--version") == 0)
        return "quillon " + shell::programVersion().toStdString() + "\n";
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return "Usage: quillon [-PFOLDER | -IDAYS]\n"
               "Keeps the time a firm's employees work for its clients and raises invoices.\n"
               "\n"
               "  -PFOLDER   keep the data-set list in FOLDER (a list the firm's\n"
               "             workstations share); without it, the folder that\n"
               "             /etc/quillon/quillon.conf names, else the workstation's own\n"
               "  -IDAYS     fix the non-working weekdays, as -ISAT,SUN or -IUKSTD\n"
               "  --help     show this text\n"
               "  --version  show the version\n"
               "\n"
               "Only one of -P and -I is taken: the first two characters of the command\n"
               "line decide. See quillon(1).\n";
    return std::nullopt;
}

// A variable set to an empty string counts as unset. The values are not tried out, so a display
// that is named but cannot be reached still gives true.
bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

const char* noDisplayMessage() {
    return "quillon: no display to show its windows on; start it under a desktop session, "
           "or without one as: xvfb-run -a quillon";
}

int run(int& argc, char** argv) {
    shell::ui::Application application(argc, argv);

    shell::Globals g;
    seams::BoxMessages messages;
    seams::SystemClock clock;
    seams::SystemChoosers choosers;
    seams::SystemProcesses processes;
    seams::ExitApp exitApp;
    seams::Screens screens;
    store::DataSetHandle dataset(g.datalocation, g.systemname);
    shell::Context ctx{g, messages, clock, choosers, processes, exitApp, &screens};
    ctx.dataset = &dataset;
    // The preview takes the context, so the context is made first and given the pointer
    // afterwards.
    report::ui::PreviewReports reports(ctx);
    ctx.reports = &reports;
    application.setContext(&ctx);
    // The application object outlives the run's context and globals.
    struct Detach {
        // Runs on the early return too. Being declared after the context and before the window, it
        // detaches once the window is gone but while the context still exists.
        shell::ui::Application& a;
        ~Detach() {
            shell::ui::removeFormBehaviours(a);
            a.setContext(nullptr);
        }
    } detach{application};

    // Registered before start-up, so that start-up and the loop can open screens by name.
    registerScreens(screens, ctx);
    shell::ui::installFormBehaviours(application, g);

    shell::ui::MainWindow window(ctx);

    // Kept in a local so that it lasts through the whole loop; without it the run ends with exit
    // code 1.
    std::optional<platform::FileLock> instance =
        shell::ui::startUp(ctx, QCoreApplication::arguments().mid(1), {&window, true, {}});
    if (!instance)
        return 1;
    runDataSetLoop(ctx);
    return 0;
}

} // namespace app
