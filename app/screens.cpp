/*
 * Passes one screen registry and the shared context to each module in turn, and each adds its own
 * screens. It must run before a screen is opened; run() calls it ahead of start-up and the
 * data-set loop.
 */
#include "app/screens.h"

#include "backup/screens.h"
#include "ui/calendar/screens.h"
#include "invoicing/screens.h"
#include "menus/screens.h"
#include "reference/screens.h"
#include "registry/screens.h"
#include "seams/widgets/screens.h"
#include "ui/store/screens.h"
#include "timerec/screens.h"

namespace app {

void registerScreens(seams::Screens& screens, shell::Context& ctx) {
    store::ui::registerStoreScreens(screens, ctx);
    registry::registerRegistryScreens(screens, ctx);
    menus::registerMenuScreens(screens, ctx);
    backup::registerBackupScreens(screens, ctx);
    // Reached from Other Utilities and from the date fields (F7, calendar button).
    calendar::ui::registerCalendarScreens(screens, ctx);
    reference::registerReferenceScreens(screens, ctx);
    invoicing::registerInvoicingScreens(screens, ctx);
    timerec::registerTimeRecScreens(screens, ctx);
}

} // namespace app
