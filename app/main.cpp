#include "app/run.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Without a display Qt would abort with a message about platform plugins.
    if (!app::haveDisplay()) {
        std::fprintf(stderr, "%s\n", app::noDisplayMessage());
        return 2;
    }
    return app::run(argc, argv);
}
