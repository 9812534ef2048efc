// store_workstation COMMAND FOLDER [ARGS]: one workstation's work on a data
// folder, for tests that run several processes on it. Prints a line when it
// reaches each point a test waits for.
//   open FOLDER               holds the data set open until a line arrives
//   append FOLDER N           appends N time entries, each with the next code
//   fill FOLDER N             appends N time entries in one transaction, every
//                             tenth one deleted
//   bigtx FOLDER N            appends N time entries in one transaction and
//                             waits inside it ("inside") until a line arrives
//   pack FOLDER [TABLE]       packs and re-indexes; with TABLE, stops inside
//                             that table's transaction ("blocked")
//   upgrade FOLDER [block [VERSION]]
//                             upgrades; with block, stops when the step's
//                             change (to VERSION, else the first) is made
//                             and its version not yet stored
//   renumber FOLDER NUMBER NEWFOLDER LIST
//                             changes the project number ("started" first),
//                             then moves the folder to NEWFOLDER with the
//                             data-set list in LIST following
//   serve FOLDER              holds the data set open and runs one write on
//                             POPWIP per line, each its own transaction,
//                             answering "done": "add CODE", "delete RECNO",
//                             "set RECNO FIELD TEXT"
// Exit status: 0 done; 10 + outcome when a pack or upgrade was refused.
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/nextcode.h"
#include "store/maintenance/renumber.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

#include <iostream>
#include <unistd.h>

using namespace store;

namespace {

using testsupport::helper::say;
using testsupport::helper::waitForLine;

Values entry(qint64 n) {
    return {{QStringLiteral("CODE"), codeText(n)},
            {QStringLiteral("CLIENT"), QStringLiteral("P%1").arg(getpid())},
            {QStringLiteral("WORKER"), QStringLiteral("ANN")},
            {QStringLiteral("ACTTYPE"), QStringLiteral("ADMIN")},
            {QStringLiteral("REFDATE"), QDate(2024, 3, 11)},
            {QStringLiteral("REFTIME"), qint64(9000)},
            {QStringLiteral("COMMENTS"), QStringLiteral("entry %1").arg(n)}};
}

// Reading the next code and appending the entry are one step across
// workstations. SQLite's busy handler polls and does not queue, so under a
// steady stream of writers one of them can wait out the busy timeout; its
// transaction had not begun, and it simply tries again. Returns the retries.
int appendNext(Database& db, Table& wip) {
    constexpr int kBusy = 5;
    for (int retries = 0;; ++retries) {
        try {
            db.immediate([&] { wip.append(entry(nextTimeEntryCode(db).trimmed().toLongLong())); });
            return retries;
        } catch (const Error& e) {
            if (e.number() != kBusy || db.inTransaction())
                throw;
        }
    }
}

int run(const QStringList& args) {
    const QString command = args.at(1);
    const QString folder = args.at(2);
    const QString extra = args.value(3);

    if (command == QLatin1String("pack")) {
        const MakeOutcome outcome = makeTables(
            {folder, folder, QDate::currentDate()}, [&](const QString& box, const QString& text) {
                if (text.isEmpty())
                    return;
                say(box + QStringLiteral(": ") + text);
                if (box == extra && text == QLatin1String("Packing...")) {
                    say(QStringLiteral("blocked"));
                    waitForLine();
                }
            });
        return outcome == MakeOutcome::Done ? 0 : 10 + static_cast<int>(outcome);
    }
    if (command == QLatin1String("renumber") && args.size() >= 6) {
        say(QStringLiteral("started"));
        const RenumberOutcome outcome =
            changeProjectNumber(DataSetLocation::resolve(folder), extra);
        if (outcome != RenumberOutcome::Done)
            return 10 + static_cast<int>(outcome);
        say(QStringLiteral("renumbered"));
        return moveDataFolder(folder, args.at(4), args.at(5)) == FolderMove::Moved ? 0 : 1;
    }
    if (command == QLatin1String("upgrade")) {
        UpgradeProgress progress;
        progress.step = [](const QString& v) { say(QStringLiteral("step ") + v); };
        const QString at = args.value(4);
        if (extra == QLatin1String("block"))
            progress.changed = [at](const QString& version) {
                if (!at.isEmpty() && version != at)
                    return;
                say(QStringLiteral("blocked"));
                waitForLine();
            };
        const UpgradeOutcome outcome = testsupport::upgradeDataSet(folder, progress);
        return outcome == UpgradeOutcome::Done ? 0 : 10 + static_cast<int>(outcome);
    }

    std::optional<DataSetUse> use = DataSetUse::tryShared(folder);
    if (!use) {
        say(QStringLiteral("failed"));
        return 1;
    }
    Database db = testsupport::openDataSet(folder);
    const qint64 n = extra.toLongLong();
    if (command == QLatin1String("open")) {
        say(QStringLiteral("open"));
        waitForLine();
    } else if (command == QLatin1String("append")) {
        Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
        int retries = 0;
        for (qint64 i = 0; i < n; ++i)
            retries += appendNext(db, wip);
        say(QStringLiteral("appended"));
        std::cerr << "busy retries: " << retries << std::endl;
    } else if (command == QLatin1String("fill") || command == QLatin1String("bigtx")) {
        db.immediate([&] {
            Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
            const qint64 first = highestCode(db, QStringLiteral("POPWIP")) + 1;
            for (qint64 i = 0; i < n; ++i) {
                const qint64 recno = wip.append(entry(first + i));
                if (command == QLatin1String("fill") && i % 10 == 9)
                    wip.markDeleted(recno);
            }
            if (command == QLatin1String("bigtx")) {
                say(QStringLiteral("inside"));
                waitForLine();
            }
        });
        say(QStringLiteral("filled"));
    } else if (command == QLatin1String("serve")) {
        Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
        say(QStringLiteral("open"));
        for (std::string line; std::getline(std::cin, line);) {
            const QStringList words = QString::fromStdString(line).split(u' ');
            const QString op = words.value(0);
            db.immediate([&] {
                if (op == QLatin1String("add"))
                    wip.append(entry(words.value(1).toLongLong()));
                else if (op == QLatin1String("delete"))
                    wip.markDeleted(words.value(1).toLongLong());
                else if (op == QLatin1String("set"))
                    wip.replace(words.value(1).toLongLong(), {{words.value(2), words.value(3)}});
            });
            say(QStringLiteral("done"));
        }
    } else {
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return testsupport::helper::run(argc, argv, 2, run);
}
