// invoice_station COMMAND FOLDER ...: one workstation raising invoices on a
// data folder, for the races between workstations and a crash in the middle.
//   add FOLDER CODE...        for each code: waits for a line, saves a new
//                             invoice with it, prints "CODE saved" or "CODE exists"
//   accept FOLDER TEMPDIR INVOICE CLIENT [inside]
//                             takes the client's unbilled entries ("ready"),
//                             waits for a line, accepts every one onto the
//                             invoice ("accepting" just before) and prints
//                             "moved N", then "missing CODE" for each left
//                             out; with inside, waits ("inside") before the
//                             accept commits
#include "store/datasets/dataset.h"
#include "store/domain/invoicing.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

using namespace store;
using testsupport::helper::say;
using testsupport::helper::waitForLine;

namespace {

int run(const QStringList& args) {
    const QString command = args.at(1);
    Database db = testsupport::openDataSet(args.at(2));
    if (command == QLatin1String("add")) {
        for (const QString& code : args.mid(3)) {
            waitForLine();
            const InvoiceSaveOutcome o = addInvoice(
                db, {code, QDate(2024, 3, 11), QStringLiteral("ACME"), shell::Money(), {}});
            say(code + (o == InvoiceSaveOutcome::Saved ? QStringLiteral(" saved")
                                                       : QStringLiteral(" exists")));
        }
        return 0;
    }
    if (command != QLatin1String("accept") || args.size() < 6)
        return 2;
    const QString tempdir = args.at(3);
    const QString invoice = args.at(4);
    const Snapshot s = unbilledSnapshot(db, tempdir, args.at(5));
    say(QStringLiteral("ready"));
    waitForLine();
    Database snapshot = openSnapshot(tempdir, QStringLiteral("TMPWIP"));
    AcceptResult r;
    say(QStringLiteral("accepting"));
    // The outer transaction makes the accept's own a part of it, so the
    // test can stop it after every write and before the commit.
    db.immediate([&] {
        r = acceptWizard(db, snapshot, invoice, s.total, true);
        if (args.value(6) == QLatin1String("inside")) {
            say(QStringLiteral("inside"));
            waitForLine();
        }
    });
    say(QStringLiteral("moved %1").arg(r.moved.size()));
    for (const QString& code : r.missing)
        say(QStringLiteral("missing ") + code.trimmed());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return testsupport::helper::run(argc, argv, 3, run);
}
