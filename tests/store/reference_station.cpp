// reference_station FOLDER LIST CODE...: one workstation adding records to a
// reference list (employees, clients or activities) of a data folder. Prints
// "ready", then for each code waits for a line, adds it and prints "CODE
// added" or "CODE exists": a test releases two of them at once, code by code.
#include "store/datasets/dataset.h"
#include "store/domain/reference.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

using namespace store;
using testsupport::helper::say;

int main(int argc, char** argv) {
    return testsupport::helper::run(argc, argv, 3, [](const QStringList& args) {
        Database db = testsupport::openDataSet(args.at(1));
        const QString list = args.at(2);
        const QString name = QStringLiteral("pid %1").arg(QCoreApplication::applicationPid());
        say(QStringLiteral("ready"));
        for (const QString& code : args.mid(3)) {
            testsupport::helper::waitForLine();
            AddResult r;
            if (list == QLatin1String("employees"))
                r = addEmployee(db, code, name, shell::Money::fromCents(100));
            else if (list == QLatin1String("clients"))
                r = addClient(db, code, name);
            else
                r = addActivity(db, code, name, true);
            say(code + (r.outcome == CodeOutcome::Added ? QStringLiteral(" added")
                                                        : QStringLiteral(" exists")));
        }
        return 0;
    });
}
