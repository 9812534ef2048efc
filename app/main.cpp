#include "app/run.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const auto text = app::informationAsked(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Without a display Qt would abort with a message about platform plugins.
    if (!app::haveDisplay()) {
        std::fprintf(stderr, "%s\n", app::noDisplayMessage());
        return 2;
    }
    return app::run(argc, argv);
}
