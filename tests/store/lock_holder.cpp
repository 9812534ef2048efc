// store_lock_holder MODE PATH [ARGS]: takes a lock as a second workstation
// would, prints "locked" or "failed", then holds it until stdin closes or a
// line arrives.
//   exclusive FILE | shared FILE      a lock on FILE (created when missing)
//   marker FOLDER                     the lock marker of a data folder
//   use-shared FOLDER | use-exclusive FOLDER   the data set's use lock
//   turn FOLDER                       the writers' turn of the folder's data set
//   use-grab FOLDER                   tries the use lock exclusively, again
//                                     and again, until a line arrives; then
//                                     prints "got" if it ever had it, else
//                                     "never"
//   setdesc FOLDER DESIGNATOR CODE TEXT   writes the parameter inside a write
//                                     transaction, prints "locked", and on a
//                                     line commits 300 ms later
#include "platform/os/filelock.h"
#include "platform/os/turnlock.h"
#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store/domain/params.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

#include <QThread>
#include <poll.h>
#include <unistd.h>

using testsupport::helper::say;
using testsupport::helper::waitForLine;

int main(int argc, char** argv) {
    return testsupport::helper::run(argc, argv, 2, [](const QStringList& args) {
        const QString mode = args.at(1);
        const QString path = args.at(2);
        if (mode == QLatin1String("setdesc") && args.size() >= 6) {
            store::Database db = testsupport::openDataSet(path);
            db.immediate([&] {
                store::setDescByRef(db, args.at(3), args.at(4), args.at(5));
                say("locked");
                waitForLine();
                QThread::msleep(300);
            });
            return 0;
        }
        if (mode == QLatin1String("use-grab")) {
            say("ready");
            bool got = false;
            pollfd in{STDIN_FILENO, POLLIN, 0};
            while (::poll(&in, 1, 0) == 0)
                got = store::DataSetUse::tryExclusive(path).has_value() || got;
            say(got ? "got" : "never");
            return 0;
        }
        bool held = false;
        std::optional<platform::FileLock> lock;
        std::optional<store::LockMarker> marker;
        std::optional<store::DataSetUse> use;
        std::optional<platform::TurnLock> turn;
        if (mode == QLatin1String("exclusive"))
            held = (lock = platform::FileLock::tryExclusive(path, true)).has_value();
        else if (mode == QLatin1String("shared"))
            held = (lock = platform::FileLock::tryShared(path, true)).has_value();
        else if (mode == QLatin1String("marker"))
            held = (marker = store::LockMarker::create(path)).has_value();
        else if (mode == QLatin1String("use-shared"))
            held = (use = store::DataSetUse::tryShared(path)).has_value();
        else if (mode == QLatin1String("use-exclusive"))
            held = (use = store::DataSetUse::tryExclusive(path)).has_value();
        else if (mode == QLatin1String("turn"))
            held = (turn = platform::TurnLock::wait(
                        store::DataSetLocation::resolve(path).writersFile(), 10000))
                       ->isHeld();
        else
            return 2;
        say(held ? "locked" : "failed");
        waitForLine();
        return held ? 0 : 1;
    });
}
