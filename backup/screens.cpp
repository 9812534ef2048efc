/*
 * Hands the registry one factory per screen kind, so a screen is built when its factory runs;
 * BACKUP and RESTORE share a class and differ in the Use value.
 */
#include "backup/screens.h"

#include "backup/archivescreen.h"
#include "backup/kinds.h"
#include "backup/warnback.h"
#include "backup/ziploc.h"

namespace backup {

void registerBackupScreens(seams::Screens& screens, shell::Context& ctx) {
    // The factories keep a reference to ctx, which must outlive them.
    screens.add<screen::WarnBack>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<WarnBack>(ctx); });
    screens.add<screen::ZipLoc>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<ZipLoc>(ctx); });
    screens.add<screen::BackUp>([&ctx](const seams::NoArgs&) {
        return std::make_unique<ArchiveScreen>(ctx, ArchiveScreen::Use::BackUp);
    });
    screens.add<screen::Restore>([&ctx](const seams::NoArgs&) {
        return std::make_unique<ArchiveScreen>(ctx, ArchiveScreen::Use::Restore);
    });
}

} // namespace backup
