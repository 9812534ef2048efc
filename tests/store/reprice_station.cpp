// reprice_station FOLDER: one workstation re-pricing all unbilled time.
// Previews, prints "ready", waits for a line, applies every row of its
// preview, and prints "APPLIED SKIPPED". Both stations preview before either
// applies, so they race on the same rows.
#include "store/datasets/dataset.h"
#include "store/domain/reprice.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

using namespace testsupport::helper;

int main(int argc, char** argv) {
    return run(argc, argv, 1, [](const QStringList& args) {
        store::Database db = testsupport::openDataSet(args.at(1));
        const QList<store::Repricing> preview = store::repricePreview(db);
        say(QStringLiteral("ready"));
        waitForLine();
        const store::RepriceOutcome o = store::applyRepricing(db, preview);
        say(QStringLiteral("%1 %2").arg(o.applied).arg(o.skipped));
        return 0;
    });
}
