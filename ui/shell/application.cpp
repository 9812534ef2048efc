#include "ui/shell/application.h"

#include "shell/core/usual.h"
#include "shell/core/version.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace shell::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quillon"));
    setApplicationVersion(programVersion());
    // The main window ends the run; closing the last screen must not.
    setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        unexpected(&e);
    } catch (...) {
        unexpected(nullptr);
    }
    return false;
}

void Application::unexpected(const std::exception* error) {
    const std::runtime_error unknown("Unknown error");
    const std::exception& e = error ? *error : unknown;
    if (!ctx_) {
        std::fprintf(stderr, "Quillon: %s\n", e.what());
        std::fflush(stderr);
        std::_Exit(1);
    }
    // Reports and ends the program; a printer error is explained and the
    // handler that raised it is simply abandoned.
    shell::usual(*ctx_, e);
}

} // namespace shell::ui
