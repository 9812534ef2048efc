#pragma once
// Registers the calendar screen by name.

#include "seams/widgets/screens.h"
#include "shell/core/context.h"

namespace calendar::ui {

void registerCalendarScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace calendar::ui
