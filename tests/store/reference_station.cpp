// reference_station FOLDER LIST CODE...: one workstation adding records to a
// reference list (employees, clients or activities) of a data folder. Prints
// "ready", waits for a line, then adds each code in turn and prints
// "CODE added" or "CODE exists", so that two of them race for the same codes.
#include "store/dataset.h"
#include "store/reference.h"

#include <QCoreApplication>
#include <QStringList>
#include <iostream>
#include <string>

using namespace store;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    try {
        Database db = openDataSet(args.at(1));
        const QString list = args.at(2);
        std::cout << "ready" << std::endl;
        std::string line;
        for (const QString& code : args.mid(3)) {
            if (!std::getline(std::cin, line))
                return 4;
            AddResult r;
            if (list == QLatin1String("employees"))
                r = addEmployee(db, code, QStringLiteral("pid %1").arg(app.applicationPid()),
                                shell::Money::fromCents(100));
            else if (list == QLatin1String("clients"))
                r = addClient(db, code, QStringLiteral("pid %1").arg(app.applicationPid()));
            else
                r = addActivity(db, code, QStringLiteral("pid %1").arg(app.applicationPid()), true);
            std::cout << code.toStdString()
                      << (r.outcome == CodeOutcome::Added ? " added" : " exists") << std::endl;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 3;
    }
}
