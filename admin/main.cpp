// quillon-admin: maintenance of Quillon data sets from the command line.
#include "admin/commands.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-admin"));
    auto print = [](FILE* to) {
        return [to](const QString& line) {
            std::fputs(line.toLocal8Bit().constData(), to);
            std::fputc('\n', to);
            std::fflush(to);
        };
    };
    const admin::Environment env{platform::programFolder(), QDate::currentDate(), print(stdout),
                                 print(stderr)};
    return admin::run(app.arguments().mid(1), env);
}
