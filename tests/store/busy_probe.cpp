// store_busy_probe FOLDER: under the real application object, an event handler
// reads the data set in FOLDER while neighbours keep it busy past a wait limit
// of one second; prints what the user was shown, whether the program was
// asked to end, and whether the next event still ran.
#include "seams/testing/scripted.h"
#include "ui/shell/application.h"
#include "store/datasets/dataset.h"
#include "store/engine/tables.h"
#include "tests/support/folder.h"

#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    shell::ui::Application app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    store::Database::setWaitLimit(1000);

    shell::Globals g;
    seams::testing::ScriptedMessages messages;
    seams::testing::FixedClock clock;
    seams::testing::ScriptedChoosers choosers;
    seams::testing::RecordingProcesses processes;
    seams::testing::RecordingApp ending;
    shell::Context ctx{g, messages, clock, choosers, processes, ending, nullptr};
    app.setContext(&ctx);
    messages.expectContaining(QStringLiteral("busy"));

    QTimer::singleShot(0, [&] {
        const store::Database db = testsupport::openDataSet(folder);
        std::printf("OPENED\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(0, [&] {
        for (const seams::Message& m : messages.shown) {
            QString text = m.text;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
            std::printf("TITLE:%s\nTEXT:%s\n", qPrintable(m.title), qPrintable(text));
        }
        std::printf("ENDED:%d\nWENT ON\n", ending.ended() ? 1 : 0);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
