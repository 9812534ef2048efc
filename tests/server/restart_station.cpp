// restart_station ENTRY AFTER: one workstation saving through the store while
// its server is stopped and started again under it. Each save is a batch of
// five time entries in one transaction, like an invoice and its lines. Prints
// "saved BATCH MS" for each batch; at the first failure "lost MS CLASS
// MESSAGE" (MS: how long the failing save took); then opens the data set again
// every tenth of a second until it can ("reconnected") and saves AFTER more
// batches. Ends with 4 when no failure came within a minute.
#include "store/datasets/dataset.h"
#include "store/domain/timerec.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

#include <QDate>
#include <QElapsedTimer>
#include <QThread>

using namespace testsupport::helper;

namespace {

constexpr int kLines = 5;

void saveBatch(store::Database& db, int batch) {
    db.immediate([&] {
        for (int i = 0; i < kLines; ++i)
            store::saveTimeEntry(db, {QDate(2024, 3, 11), QStringLiteral("ACME"),
                                      QStringLiteral("ANN"), QStringLiteral("LEGAL"), 60,
                                      QStringLiteral("batch %1").arg(batch)});
    });
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv, 2, [](const QStringList& args) {
        const QString entry = args.at(1);
        const int after = args.at(2).toInt();
        store::Database::setWaitLimit(5000);
        std::optional<store::Database> db = testsupport::openDataSet(entry);
        say(QStringLiteral("ready"));
        int batch = 0;
        QElapsedTimer running;
        running.start();
        for (;;) {
            if (running.elapsed() > 60000)
                return 4;
            QElapsedTimer took;
            took.start();
            try {
                saveBatch(*db, ++batch);
                say(QStringLiteral("saved %1 %2").arg(batch).arg(took.elapsed()));
            } catch (const seams::Failure& e) {
                const char* kind = dynamic_cast<const store::ServerError*>(&e) ? "ServerError"
                                   : dynamic_cast<const seams::Busy*>(&e)      ? "Busy"
                                                                               : "Failure";
                say(QStringLiteral("lost %1 %2 %3")
                        .arg(took.elapsed())
                        .arg(QLatin1String(kind), e.message()));
                break;
            }
        }
        db.reset();
        for (;;) {
            if (running.elapsed() > 120000)
                return 4;
            try {
                db = testsupport::openDataSet(entry);
                break;
            } catch (const seams::Failure&) {
                QThread::msleep(100);
            }
        }
        say(QStringLiteral("reconnected"));
        for (int i = 0; i < after; ++i) {
            saveBatch(*db, ++batch);
            say(QStringLiteral("saved %1 0").arg(batch));
        }
        return 0;
    });
}
