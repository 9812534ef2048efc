// Saves the project of a data set as a workstation would: prints "ready",
// waits for a line on stdin, saves, and prints the outcome
// ("created", "exists" or "other").
// Usage: menus_project_saver <data folder> <number> <title>

#include "store/datasets/dataset.h"
#include "store/domain/project.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

using testsupport::helper::say;

int main(int argc, char** argv) {
    return testsupport::helper::run(argc, argv, 3, [](const QStringList& args) {
        store::Database db = testsupport::openDataSet(args.at(1));
        say(QStringLiteral("ready"));
        testsupport::helper::waitForLine();
        const auto outcome = store::createProject(db, args.at(2), args.at(3), QString(), true);
        say(outcome == store::CreateOutcome::Created         ? QStringLiteral("created")
            : outcome == store::CreateOutcome::AlreadyExists ? QStringLiteral("exists")
                                                             : QStringLiteral("other"));
        return 0;
    });
}
