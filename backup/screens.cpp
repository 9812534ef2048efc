#include "backup/screens.h"

#include "backup/kinds.h"
#include "backup/warnback.h"

namespace backup {

void registerBackupScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add<screen::WarnBack>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<WarnBack>(ctx); });
}

} // namespace backup
