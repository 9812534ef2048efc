#pragma once
// Every screen of the program, registered by name.

namespace seams {
class Screens;
}
namespace shell {
struct Context;
}

namespace app {

void registerScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace app
