// reprice_station FOLDER: one workstation re-pricing all unbilled time.
// Prints "ready", waits for a line, previews and applies every row, and
// prints "APPLIED SKIPPED".
#include "store/datasets/dataset.h"
#include "store/domain/reprice.h"
#include "tests/support/helper.h"

using namespace testsupport::helper;

int main(int argc, char** argv) {
    return run(argc, argv, 1, [](const QStringList& args) {
        store::Database db = store::openDataSet(args.at(1));
        say(QStringLiteral("ready"));
        waitForLine();
        const store::RepriceOutcome o = store::applyRepricing(db, store::repricePreview(db));
        say(QStringLiteral("%1 %2").arg(o.applied).arg(o.skipped));
        return 0;
    });
}
