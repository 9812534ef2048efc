// quillon-admin: maintenance of Quillon data sets from the command line.
#include "admin/commands.h"
#include "platform/os/paths.h"
#include "platform/os/terminal.h"
#include "seams/system/system.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

namespace {

// Qt's own warnings (no runtime folder under cron, a missing font) are not
// this command's output: shown only when QUILLON_QT_MESSAGES is set.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QUILLON_QT_MESSAGES"))
        qInstallMessageHandler(quietQt);
    // Reports and the demo's logo are painted, which needs Qt's graphics;
    // never a display.
    const bool painting =
        argc > 1 && (qstrcmp(argv[1], "report") == 0 || qstrcmp(argv[1], "demo") == 0);
    std::unique_ptr<QCoreApplication> app;
    if (painting) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("quillon-admin"));
    auto print = [](FILE* to) {
        return [to](const QString& line) {
            std::fputs(line.toLocal8Bit().constData(), to);
            std::fputc('\n', to);
            std::fflush(to);
        };
    };
    admin::Environment env;
    env.whereami = platform::programFolder();
    env.today = seams::SystemClock().today();
    env.out = print(stdout);
    env.err = print(stderr);
    env.write = [](QByteArrayView bytes) {
        return std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
               std::fflush(stdout) == 0;
    };
    env.errIsTerminal = platform::isTerminal(platform::Channel::Error);
    return admin::run(QCoreApplication::arguments().mid(1), env);
}
