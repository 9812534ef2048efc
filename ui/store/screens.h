#pragma once
// The screens of the data store, registered by name.

namespace seams {
class Screens;
}
namespace shell {
struct Context;
}

namespace store::ui {

// "MAKETABL" (argument: true for start-up mode) and "STRUCTUR".
void registerStoreScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace store::ui
