#pragma once
// Registers the menu screens by name.

#include "seams/widgets/screens.h"
#include "shell/core/context.h"

namespace menus {

void registerMenuScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace menus
