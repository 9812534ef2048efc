#pragma once
// Registers the reference screens with the Screens service.

#include "shell/core/context.h"

namespace seams {
class Screens;
}

namespace reference {

void registerReferenceScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace reference
