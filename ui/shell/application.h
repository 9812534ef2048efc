#pragma once
// The application object. An exception that escapes an event handler would
// otherwise unwind through the event loop; it is caught here and handed to the
// general error handler, which reports it in the one usual form and ends the
// program.

#include "shell/core/context.h"

#include <QApplication>

namespace shell::ui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // The run's context, once it exists; until then an escaped exception is
    // written to stderr and ends the program.
    void setContext(Context* ctx) { ctx_ = ctx; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void unexpected(const std::exception* error);
    Context* ctx_ = nullptr;
};

} // namespace shell::ui
