// app_error_probe KIND: throws from an event handler under the real
// application object and prints what the general error handler showed.
//   failure  a seams::Failure      printer  a printer driver error
//   other    a plain std::exception
#include "seams/interfaces/failure.h"
#include "seams/testing/scripted.h"
#include "ui/shell/application.h"

#include <QTimer>
#include <cstdio>
#include <stdexcept>

// Two zero-delay callbacks do the work once exec() runs: the first throws, the second prints what
// the handler left in messages and ending, then quits.
int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so the default has to be
    // in place before that. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    shell::ui::Application app(argc, argv);
    const QString kind = argc > 1 ? QString::fromLatin1(argv[1]) : QString();

    shell::Globals g;
    seams::testing::ScriptedMessages messages;
    seams::testing::FixedClock clock;
    seams::testing::ScriptedChoosers choosers;
    seams::testing::RecordingProcesses processes;
    seams::testing::RecordingApp ending;
    shell::Context ctx{g, messages, clock, choosers, processes, ending, nullptr};
    app.setContext(&ctx);

    QTimer::singleShot(0, [&] {
        if (kind == QLatin1String("failure"))
            throw seams::Failure(42, QStringLiteral("Boom"), QStringLiteral("SELECT 1"));
        if (kind == QLatin1String("printer"))
            throw std::runtime_error("Error loading printer driver");
        // Reached for any other kind, a missing argument included.
        throw std::logic_error("bad thing");
    });
    // Queued after the throwing callback so that it finds the message already recorded.
    QTimer::singleShot(0, [&] {
        std::printf("NAME:%s\n", qPrintable(QCoreApplication::applicationName()));
        for (const seams::Message& m : messages.shown) {
            QString text = m.text;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
            std::printf("TITLE:%s\nTEXT:%s\n", qPrintable(m.title), qPrintable(text));
        }
        std::printf("ENDED:%d\n", ending.ended() ? 1 : 0);
        // Output to a pipe is buffered; flushing here hands the report to the parent even if
        // shutdown goes wrong.
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
