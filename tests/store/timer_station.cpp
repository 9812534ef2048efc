// timer_station FOLDER start WHEN | stop RECNO WHEN | running -: one workstation's timer.
// start: starts ANN's timer on ACME's LEGAL work at WHEN (ISO, UTC), prints
// "started RECNO" and waits to be killed; stop: stops timer RECNO at WHEN and
// prints "stopped MINUTES", or "gone" when it was stopped already; running:
// prints the number of running timers.
#include "store/datasets/dataset.h"
#include "store/domain/timers.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

#include <QDateTime>

using namespace testsupport::helper;

int main(int argc, char** argv) {
    return run(argc, argv, 3, [](const QStringList& args) {
        store::Database db = testsupport::openDataSet(args.at(1));
        const QString what = args.at(2);
        if (what == QLatin1String("running")) {
            say(QString::number(store::runningTimers(db).size()));
            return 0;
        }
        const QDateTime when = QDateTime::fromString(args.value(4, args.at(3)), Qt::ISODate);
        if (what == QLatin1String("start")) {
            const auto s = store::startTimer(db, QStringLiteral("ANN"), QStringLiteral("ACME"),
                                             QStringLiteral("LEGAL"), when);
            say(QStringLiteral("started %1").arg(s.recno));
            waitForLine();
            return 0;
        }
        const auto s = store::stopTimer(db, args.at(3).toLongLong(), when);
        say(s ? QStringLiteral("stopped %1").arg(s->minutes) : QStringLiteral("gone"));
        return 0;
    });
}
