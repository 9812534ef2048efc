#pragma once
// Registers the time-recording screens with the screens service.

#include "seams/widgets/screens.h"
#include "shell/core/context.h"

namespace timerec {

void registerTimeRecScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace timerec
