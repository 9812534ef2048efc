#include "backup/screens.h"

#include "backup/warnback.h"

namespace backup {

void registerBackupScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add(QStringLiteral("WARNBACK"),
                [&ctx](const QVariant&) { return std::make_unique<WarnBack>(ctx); });
}

} // namespace backup
