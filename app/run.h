#pragma once
// The program's run: the application object, the real seams, every screen
// registered by name, the start-up sequence and the data-set loop.

#include <optional>
#include <string>

namespace app {

// What "--help" or "--version" alone asks for, printed instead of starting
// the program; nullopt for any other command line.
std::optional<std::string> informationAsked(int argc, char** argv);

// True when widgets can be shown: an X or Wayland display, or a platform
// chosen through QT_QPA_PLATFORM (offscreen, for instance).
bool haveDisplay();

// The line main() prints when there is no display.
const char* noDisplayMessage();

int run(int& argc, char** argv);

} // namespace app
