// export_station FOLDER: another workstation recording time while an export
// reads. Prints "ready"; on a line appends one time entry in its own
// transaction (its commit waits for readers) and prints "committed".
#include "store/datasets/dataset.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

using namespace testsupport::helper;

int main(int argc, char** argv) {
    return run(argc, argv, 1, [](const QStringList& args) {
        store::Database db = testsupport::openDataSet(args.at(1));
        say(QStringLiteral("ready"));
        waitForLine();
        db.immediate([&] {
            store::Table(db, store::dataSetTable(QStringLiteral("POPWIP")))
                .append({{QStringLiteral("CODE"), QStringLiteral("       999")},
                         {QStringLiteral("CLIENT"), QStringLiteral("ACME")}});
        });
        say(QStringLiteral("committed"));
        waitForLine();
        return 0;
    });
}
