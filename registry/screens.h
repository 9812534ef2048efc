#pragma once
// The data-set registry's screens, by name: PICKDATA, FINDDATA, NEWPROJ, DATAMAKE.

namespace seams {
class Screens;
}
namespace shell {
struct Context;
}

namespace registry {

void registerRegistryScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace registry
