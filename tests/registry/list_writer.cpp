// registry_list_writer MODE FOLDER [ARGS]: another workstation on a shared
// data-set list. It holds the list open as a picker does while it works.
//   hold FOLDER                 opens the list, prints "open", waits for a line
//   write FOLDER NAME COUNT     waits for a line, then row by row: adds
//                               "NAME i" and "COMMON i" (both workstations try
//                               the common ones), moves every third own row to
//                               a new path and deletes every fifth; prints "done"
#include "store/datasets/datasetlist.h"
#include "tests/support/helper.h"

using testsupport::helper::say;
using testsupport::helper::waitForLine;

int main(int argc, char** argv) {
    return testsupport::helper::run(argc, argv, 2, [](const QStringList& args) {
        const QString mode = args.at(1);
        store::DataSetList list(args.at(2));
        std::optional<store::ListUse> use;
        if (store::ListUse::open(list, use) != store::ListUse::Outcome::Open) {
            say("unavailable");
            return 1;
        }
        if (mode == QLatin1String("hold")) {
            say("open");
            waitForLine();
            return 0;
        }
        if (mode != QLatin1String("write") || args.size() < 5)
            return 2;
        const QString name = args.at(3);
        const int count = args.at(4).toInt();
        say("ready");
        waitForLine();
        for (int i = 0; i < count; ++i) {
            qint64 recno = 0;
            const QString desc = QStringLiteral("%1 %2").arg(name).arg(i);
            if (list.add(desc, QStringLiteral("/data/%1/%2/").arg(name).arg(i), &recno) !=
                store::AddOutcome::Added)
                return 3;
            list.add(QStringLiteral("COMMON %1").arg(i), QStringLiteral("/common/%1/").arg(i));
            if (i % 3 == 0)
                list.update(recno, desc, QStringLiteral("/moved/%1/%2/").arg(name).arg(i));
            if (i % 5 == 0)
                list.remove(recno);
        }
        say("done");
        return 0;
    });
}
