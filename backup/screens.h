#pragma once
// Registers the back-up screens by name.

#include "seams/widgets/screens.h"
#include "shell/core/context.h"

namespace backup {

void registerBackupScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace backup
