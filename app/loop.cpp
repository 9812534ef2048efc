#include "app/loop.h"

#include "menus/kinds.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "registry/kinds.h"
#include "seams/widgets/screens.h"
#include "shell/core/inifile.h"
#include "shell/core/procedures.h"
#include "shell/core/usual.h"
#include "store/datasets/dataset.h"
#include "store/datasets/handle.h"
#include "store/datasets/locks.h"
#include "store/datasets/server.h"
#include "store/engine/snapshot.h"
#include "ui/store/kinds.h"
#include "ui/store/structur.h"

#include <QDir>
#include <QFile>

namespace app {

bool getDataLocation(shell::Context& ctx) {
    const auto picked = ctx.screens->open<registry::screen::PickData>();
    if (ctx.app.ended() || !picked || picked->folder.isEmpty())
        return false;
    ctx.dataset->select(picked->folder);
    shell::updateIniFile(ctx.g, ctx.dataset->chosen());
    return true;
}

QString lockedTitle(const QString& dataFolder) {
    if (store::server::isEntry(dataFolder))
        return dataFolder + QStringLiteral(" is locked");
    return platform::withTrailingSeparator(dataFolder) + store::kLockMarkerName +
           QStringLiteral(" exists");
}

bool clearLockMarker(shell::Context& ctx, const store::DataSetLocation& where) {
    if (!store::markerPresent(where))
        return true;
    shell::tolerate([&] { store::clearStaleMarker(where); });
    if (!store::markerPresent(where))
        return true;
    // Whichever button is pressed, another workstation is rebuilding the data set.
    ctx.messages.show({kLockedText, lockedTitle(ctx.dataset->entry()), seams::Buttons::OkCancel,
                       seams::Icon::None});
    ctx.app.endProgram(0);
    return false;
}

void openingChores(const shell::Globals& g) {
    shell::tolerate([&] { QFile::remove(g.whereami + QStringLiteral("PKZIP25.EXE")); });
    shell::tolerate([&] { QDir().mkpath(g.whereami + QStringLiteral("DEFAULTS")); });
    shell::tolerate([&] { QDir().mkpath(g.tempdir); });
    shell::tolerate([&] { platform::makeFolders(g.doclocation); });
}

namespace {

void refuse(shell::Context& ctx, const QString& why) {
    ctx.messages.ok(why + shell::crlf + QStringLiteral("It has been left as it is."),
                    QStringLiteral("Error"), seams::Icon::Exclamation);
}

// The folder as chosen, resolved once for every step that follows (the
// screens reach the same resolution through the context's handle); a folder
// whose container cannot be trusted to be the file opened is refused with a
// message and left as it is.
std::optional<store::DataSetLocation> resolved(shell::Context& ctx) {
    try {
        return ctx.dataset->location();
    } catch (const store::LocationError& e) {
        refuse(ctx, e.message());
        return std::nullopt;
    }
}

// A file of the container's name that is not one of our databases (another
// program's, or damaged) is refused with a message and left as it is; so is a
// folder on a share that does not carry locks between workstations. The user
// is back at the list.
bool usableContainer(shell::Context& ctx, const store::DataSetLocation& where) {
    try {
        store::openDataSet(where);
    } catch (const store::Error& e) {
        refuse(ctx, e.message());
        return false;
    }
    if (const auto problem = store::lockingProblem(where)) {
        refuse(ctx, *problem);
        return false;
    }
    return true;
}

// A server data set that cannot be used (the server cannot be reached,
// refuses the login, or its database holds no data set of ours) is explained;
// the user is back at the list. Nothing is made on the server from here:
// quillon-admin creates a data set there.
bool usableServer(shell::Context& ctx, const store::DataSetLocation& where) {
    try {
        store::openDataSet(where);
    } catch (const store::Error& e) {
        ctx.messages.ok(e.message(), QStringLiteral("Error"), seams::Icon::Exclamation);
        return false;
    }
    return true;
}

// One pass: from the list to the main menu and back. False when the program ended.
bool onePass(shell::Context& ctx) {
    shell::Globals& g = ctx.g;
    g.multidata = true;
    if (!getDataLocation(ctx)) {
        if (!ctx.app.ended())
            ctx.app.endProgram(0);
        return false;
    }
    const bool onServer = ctx.dataset->isServer();
    const QString folder = ctx.dataset->entry();
    const std::optional<store::DataSetLocation> where = resolved(ctx);
    if (!where || (onServer && !usableServer(ctx, *where))) {
        ctx.dataset->clear();
        g.project.clear();
        return true;
    }
    // Files named without a folder are made and found in the data folder (a
    // server data set has none: they stay where they were).
    if (!onServer)
        shell::tolerate([&] { return QDir::setCurrent(folder); });

    if (!clearLockMarker(ctx, *where))
        return false;

    if (!onServer && !where->hasContainer()) {
        g.warning = true;
        const bool create =
            ctx.screens->open<registry::screen::DataMake>({ctx.dataset->chosen()}).has_value();
        if (ctx.app.ended())
            return false;
        if (create) {
            ctx.screens->open<store::ui::screen::MakeTabl>({.startUp = true});
            if (ctx.app.ended())
                return false;
        } else {
            ctx.dataset->clear();
        }
    }

    if (!onServer && where->hasContainer() && !usableContainer(ctx, *where)) {
        ctx.dataset->clear();
        g.project.clear();
        return true;
    }

    if (onServer || where->hasContainer()) {
        // New data sets are registered beside this one's folder; a server
        // entry has none, and the folder used before stays.
        if (!onServer)
            g.base_path = shell::myPathAbove(folder);
        shell::updateIniFile(g, ctx.dataset->chosen());
        {
            // Held from the structure check until the main menu closes, so
            // that no other workstation packs or upgrades the data set under
            // it. This workstation's own maintenance steps (the upgrade, pack
            // and re-index) trade this hold for the exclusive one.
            std::optional<store::DataSetHold> hold = store::DataSetHold::open(*where);
            if (!hold) {
                ctx.messages.show({kLockedText, lockedTitle(folder), seams::Buttons::OkCancel,
                                   seams::Icon::None});
                ctx.app.endProgram(0);
                return false;
            }
            store::ui::updateStru(ctx);
            if (ctx.app.ended())
                return false;
            openingChores(g);
            ctx.screens->open<menus::screen::MenuMain>();
            // The screens' shared connection goes with the hold.
            ctx.dataset->closeShared();
        }
        if (ctx.app.ended())
            return false;
        ctx.dataset->clear();
    }
    g.project.clear();
    return true;
}

} // namespace

void runDataSetLoop(shell::Context& ctx) {
    // The run's snapshots go with it: the next run makes its own.
    struct Sweep {
        const shell::Globals& g;
        ~Sweep() {
            shell::tolerate([&] { store::removeSnapshots(g.tempdir); });
        }
    } sweep{ctx.g};
    while (!ctx.app.ended()) {
        try {
            if (!onePass(ctx))
                return;
        } catch (const std::exception& e) {
            shell::usual(ctx, e);
        }
    }
}

} // namespace app
