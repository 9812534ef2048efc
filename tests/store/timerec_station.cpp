// timerec_station FOLDER COUNT: one workstation saving time entries through
// the save of the time-entry screen. Prints "ready", waits for a line, then
// saves COUNT entries as fast as it can, printing "CODE RECNO" for each.
#include "store/datasets/dataset.h"
#include "store/domain/timerec.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

#include <QDate>

using namespace testsupport::helper;

int main(int argc, char** argv) {
    return run(argc, argv, 2, [](const QStringList& args) {
        store::Database db = testsupport::openDataSet(args.at(1));
        const int count = args.at(2).toInt();
        say(QStringLiteral("ready"));
        waitForLine();
        for (int i = 0; i < count; ++i) {
            const auto s = store::saveTimeEntry(
                db, {QDate(2024, 3, 11), QStringLiteral("ACME"), QStringLiteral("ANN"),
                     QStringLiteral("LEGAL"), 60,
                     QStringLiteral("pid %1").arg(QCoreApplication::applicationPid())});
            say(QStringLiteral("%1 %2").arg(s.code.trimmed()).arg(s.recno));
        }
        return 0;
    });
}
