// payment_station COMMAND FOLDER ...: one workstation getting paid on a data
// folder, for the races between workstations and a crash in the middle.
//   pay FOLDER INVOICE CENTS COUNT
//                             waits for a line, then records COUNT payments
//                             of CENTS each ("paid N" for those recorded)
//   credit FOLDER INVOICE [inside]
//                             credits every line of the invoice, the entries
//                             back in the work in progress ("crediting" just
//                             before); with inside, waits ("inside") before
//                             the credit note commits; then "made NUMBER"
//   mix FOLDER INVOICE SEED   at random, until killed: pays 0.01 to 50.00 (now
//                             and then confirmed as an overpayment), takes a
//                             payment back, or credits one line (owed back
//                             if need be); "going" once the first is done
#include "store/datasets/dataset.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/support/helper.h"
#include "tests/support/folder.h"

#include <random>

using namespace store;
using testsupport::helper::say;
using testsupport::helper::waitForLine;

namespace {

int run(const QStringList& args) {
    const QString command = args.value(1);
    Database db = testsupport::openDataSet(args.value(2));
    const QString invoice = args.value(3);
    if (command == QLatin1String("pay")) {
        const qint64 cents = args.value(4).toLongLong();
        const int count = args.value(5).toInt();
        waitForLine();
        int paid = 0;
        for (int i = 0; i < count; ++i)
            if (recordPayment(db, {invoice, QDate(2024, 5, 1), shell::Money::fromCents(cents),
                                   QStringLiteral("BANK %1").arg(i), false})
                    .outcome == PaymentOutcome::Recorded)
                ++paid;
        say(QStringLiteral("paid %1").arg(paid));
        return 0;
    }
    if (command == QLatin1String("mix")) {
        std::mt19937 draw(args.value(4).toUInt());
        const QDate day(2024, 5, 1);
        for (bool told = false;; told = true) {
            if (!told)
                say(QStringLiteral("going"));
            const unsigned what = draw() % 8;
            if (what < 4) {
                recordPayment(db, {invoice, day, shell::Money::fromCents(1 + draw() % 5000),
                                   QStringLiteral("MIX"), what == 0});
            } else if (what == 4) {
                const QList<Payment> made = paymentsOf(db, invoice);
                if (!made.isEmpty())
                    deletePayment(db, made.at(qsizetype(draw() % made.size())).recno);
            } else {
                const QList<Row> lines = Table(db, dataSetTable(QStringLiteral("POPINVD")))
                                             .matching(QStringLiteral("POPINVD4"),
                                                       {invoiceNumber(invoice)});
                const QString code =
                    lines.at(qsizetype(draw() % lines.size())).text(QStringLiteral("CODE"));
                makeCreditNote(db, {invoice, {}, day, {code}, false, true});
            }
        }
    }
    if (command != QLatin1String("credit"))
        return 2;
    say(QStringLiteral("crediting"));
    CreditResult r;
    // The outer transaction makes the credit's own a part of it, so the test
    // can stop it after every write and before the commit.
    db.immediate([&] {
        r = makeCreditNote(db, {invoice, {}, QDate(2024, 5, 2), {}, true});
        if (args.value(4) == QLatin1String("inside")) {
            say(QStringLiteral("inside"));
            waitForLine();
        }
    });
    say(QStringLiteral("made ") + r.number.trimmed());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return testsupport::helper::run(argc, argv, 3, run);
}
