/*
 * Registers a factory for each reference screen, so that other code can open one by its kind
 * without including its class. A factory runs when its screen is asked for, and builds a new
 * object from the arguments passed.
 */
#include "reference/screens.h"

#include "reference/acttypes.h"
#include "reference/addscreens.h"
#include "reference/clientdetails.h"
#include "reference/clients.h"
#include "kinds/reference/kinds.h"
#include "reference/workers.h"

namespace reference {

void registerReferenceScreens(seams::Screens& screens, shell::Context& ctx) {
    // The factories hold ctx by reference, so it must outlive their registration in screens. Lists
    // that take no arguments ignore the NoArgs value; the others pass theirs to the constructor.
    screens.add<screen::Workers>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<Workers>(ctx); });
    screens.add<screen::Clients>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<Clients>(ctx); });
    screens.add<screen::ActTypes>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<ActTypes>(ctx); });
    screens.add<screen::ClientDetails>([&ctx](const screen::ClientDetails::Args& args) {
        return std::make_unique<ClientDetails>(ctx, args.code);
    });
    screens.add<screen::Companies>([&ctx](const screen::Companies::Args& args) {
        return std::make_unique<Companies>(ctx, args.client);
    });
    screens.add<screen::AddWorker>([&ctx](const screen::AddWorker::Args& args) {
        return std::make_unique<AddWorker>(ctx, args);
    });
    screens.add<screen::AddClient>([&ctx](const screen::AddClient::Args& args) {
        return std::make_unique<AddClient>(ctx, args);
    });
    screens.add<screen::AddActivity>([&ctx](const screen::AddActivity::Args& args) {
        return std::make_unique<AddActivity>(ctx, args);
    });
}

} // namespace reference
