// holiday_writer COMMAND FOLDER DATE...: another workstation marking holidays
// (dates as yyyy-MM-dd), for the tests between workstations.
//   hold FOLDER DATE      marks the day inside a write transaction, prints
//                         "locked", and on a line commits 300 ms later
//   race FOLDER DATE...   prints "ready", and on a line marks every day
#include "store/datasets/dataset.h"
#include "store/domain/holidays.h"
#include "tests/support/folder.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <QThread>
#include <iostream>
#include <string>

namespace {

void say(const char* text) {
    std::cout << text << std::endl;
}

void waitForLine() {
    std::string line;
    std::getline(std::cin, line);
}

QDate dateOf(const QString& text) {
    return QDate::fromString(text, Qt::ISODate);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    try {
        store::Database db = testsupport::openDataSet(args.at(2));
        if (args.at(1) == QLatin1String("hold")) {
            db.immediate([&] {
                store::setHoliday(db, dateOf(args.at(3)));
                say("locked");
                waitForLine();
                QThread::msleep(300);
            });
            return 0;
        }
        if (args.at(1) == QLatin1String("race")) {
            say("ready");
            waitForLine();
            for (const QString& d : args.mid(3))
                store::setHoliday(db, dateOf(d));
            return 0;
        }
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 3;
    }
}
