// Getting paid in the store: payments and what is still owed, statuses at the
// due date, credit notes; and the same across workstations, each a process of
// its own.
#include "store/domain/billing.h"
#include "store/domain/invoicing.h"
#include "store/maintenance/maketables.h"
#include "store/domain/nextcode.h"
#include "store/domain/payments.h"
#include "store/engine/tables.h"
#include "store_support.h"
#include "tests/support/child.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace store;
using shell::Money;
using storetest::makeDataSet;
using storetest::S;

namespace {

// Numbers in the form codeText gives them, so they compare equal to the ones the store hands out.
QString num(int n) {
    return codeText(n);
}

Money cents(qint64 c) {
    return Money::fromCents(c);
}

// A firm charging VAT at 20 % with 30 days to pay, and invoices raised from
// time entries through the wizard as the screens raise them.
struct PaymentsTest : ::testing::Test {
    // Order matters here: the paths come from tmp, db is made in folder, and the three tables are
    // built on db.
    QTemporaryDir tmp;
    QString folder = tmp.filePath(S("DATA/"));
    QString tempdir = tmp.filePath(S("TEMP/"));
    Database db = makeDataSet(folder);
    Table wip{db, dataSetTable(S("POPWIP"))};
    Table lines{db, dataSetTable(S("POPINVD"))};
    Table invoices{db, dataSetTable(S("POPINV"))};
    // Runs on across calls of raise, so entry codes stay unique within a test: after an invoice of
    // three entries the next one starts at 4.
    int nextEntry = 1;

    void SetUp() override {
        QDir().mkpath(tempdir);
        Table(db, dataSetTable(S("POPPJ")))
            .append({{"PROJECTNO", S("P1")}, {"PROJTITLE", S("Firm")}});
        FirmDetails firm = firmDetails(db);
        firm.vatRegistered = true;
        // The rate is in hundredths of a percent: 2000 is 20 %, so a net of 100.00 carries 20.00
        // of VAT.
        firm.vatRate = 2000;
        firm.termsDays = 30;
        ASSERT_TRUE(saveFirmDetails(db, firm));
        Table(db, dataSetTable(S("POPCLNT"))).append({{"CODE", S("ACME")}, {"DESC", S("Acme")}});
    }

    // An invoice dated 2024-03-11 (due 2024-04-10) of entries with these charges.
    void raise(int invoice, const QList<qint64>& charges, std::optional<qint64> billed = {}) {
        // The invoice is saved first without an amount; accepting the wizard at the end gives it
        // its lines and the billed amount.
        ASSERT_EQ(addInvoice(db, {num(invoice), QDate(2024, 3, 11), S("ACME"), Money(), {}}),
                  InvoiceSaveOutcome::Saved);
        qint64 sum = 0;
        // One transaction holds all the entries, so even the 2000 of the last test are a single
        // commit.
        db.immediate([&] {
            for (qint64 c : charges) {
                wip.append({{"CODE", num(nextEntry)},
                            {"CLIENT", S("ACME")},
                            {"WORKER", S("ANN")},
                            {"ACTTYPE", S("LEGAL")},
                            {"REFDATE", QDate(2024, 3, 1)},
                            {"REFTIME", qint64(6000)},
                            {"CHGRATE", qint64(6000)},
                            {"CHGTOTAL", c},
                            {"COMMENTS", S("entry %1").arg(nextEntry)}});
                // Moves on only after the row has used the number twice, in its code and its
                // comment, so entry 3 is also the one that says "entry 3".
                ++nextEntry;
                sum += c;
            }
        });
        // The snapshot has to be written after the entries are committed and before it is opened,
        // as the wizard is handed this copy to work from.
        unbilledSnapshot(db, tempdir, S("ACME"));
        Database snap = openSnapshot(tempdir, S("TMPWIP"));
        // Without a billed amount the sum of the charges is billed; a test that passes one gets an
        // invoice whose net differs from its lines.
        acceptWizard(db, snap, num(invoice), cents(billed.value_or(sum)), false);
    }
    // The default date lies before the due date of 2024-04-10, and a payment that would overpay is
    // refused unless confirmed is set.
    PaymentOutcome pay(int invoice, qint64 amount, bool confirmed = false,
                       QDate date = QDate(2024, 4, 1)) {
        return recordPayment(db, {num(invoice), date, cents(amount), S("REF"), confirmed}).outcome;
    }
    // Reads the store anew at each call, so it also sees what other processes have committed. The
    // invoice must exist, because the optional is not checked.
    Money outstanding(int invoice) { return owedOn(db, num(invoice))->outstanding(); }
};

TEST_F(PaymentsTest, PaymentsComeOffTheGrossAmountToTheCent) {
    raise(1, {10001, 2333}); // net 123.34, VAT 24.67 (24.668 rounded), gross 148.01
    ASSERT_EQ(owedOn(db, num(1))->total, cents(14801));
    // The steps run in order on the same invoice, and left is the running balance: 14801 - 5000 =
    // 9801, less 9800 is 1, less 1 is 0.
    struct Step {
        qint64 amount;
        bool confirmed;
        PaymentOutcome outcome;
        qint64 left;
    } steps[] = {
        {5000, false, PaymentOutcome::Recorded, 9801}, // part payment
        {0, false, PaymentOutcome::NotPositive, 9801},
        {-100, true, PaymentOutcome::NotPositive, 9801},
        {9802, false, PaymentOutcome::Overpays, 9801}, // a cent too much, refused
        {9800, false, PaymentOutcome::Recorded, 1},
        {1, false, PaymentOutcome::Recorded, 0},       // exactly what is left
        {1, false, PaymentOutcome::Overpays, 0},       // nothing is owed any more
        {2500, true, PaymentOutcome::Recorded, -2500}, // confirmed overpayment
    };
    for (const Step& s : steps) {
        EXPECT_EQ(pay(1, s.amount, s.confirmed), s.outcome) << s.amount;
        // Checked after refusals too, which must leave the balance as it was.
        EXPECT_EQ(outstanding(1), cents(s.left)) << s.amount;
    }
    const QList<Payment> made = paymentsOf(db, num(1));
    // Four of the eight steps are recorded: 5000, 9800, 1 and 2500, together 17301, which is the
    // gross 14801 and the 2500 overpaid.
    ASSERT_EQ(made.size(), 4);
    qint64 sum = 0;
    for (const Payment& p : made)
        sum += p.amount.cents();
    EXPECT_EQ(sum, 14801 + 2500);
    EXPECT_EQ(pay(99, 100), PaymentOutcome::Gone);

    // A payment taken back is owed again.
    ASSERT_TRUE(deletePayment(db, made.last().recno));
    // The last payment was the 2500 overpaid, so without it the balance goes from -2500 back to 0.
    EXPECT_EQ(outstanding(1), cents(0));
    EXPECT_FALSE(deletePayment(db, made.last().recno));
}

TEST_F(PaymentsTest, StatusFollowsPaymentsAndTheDueDate) {
    raise(1, {10000}); // gross 120.00, due 2024-04-10
    const QDate due(2024, 4, 10);
    ASSERT_EQ(owedOn(db, num(1))->due, due);
    // The status is worked out from the day passed in, so one stored invoice can be looked at on
    // several days without changing it.
    auto status = [&](QDate today) { return statusOf(*owedOn(db, num(1)), today); };
    EXPECT_EQ(status(due), PaymentStatus::Unpaid);
    // The due date itself is still in time; an invoice is late from the day after.
    EXPECT_EQ(status(due.addDays(1)), PaymentStatus::Overdue);
    pay(1, 2000);
    EXPECT_EQ(status(due), PaymentStatus::PartPaid);
    EXPECT_EQ(status(due.addDays(1)), PaymentStatus::Overdue) << "part paid and late";
    // With the 2000 before it this makes 12000, the whole gross, and a paid invoice is not overdue
    // however late the day.
    pay(1, 10000);
    EXPECT_EQ(status(due.addDays(400)), PaymentStatus::Paid);
    EXPECT_EQ(statusText(PaymentStatus::PartPaid), S("Part paid"));

    // An invoice raised before due dates were kept is due on its date.
    invoices.append({{"CODE", num(2)},
                     {"REFDATE", QDate(2024, 1, 5)},
                     {"CLIENT", S("ACME")},
                     {"CHGACTUAL", qint64(700)}});
    const Owed old = *owedOn(db, num(2));
    EXPECT_EQ(old.total, cents(700)) << "no VAT stored: the amount billed";
    EXPECT_EQ(statusOf(old, QDate(2024, 1, 5)), PaymentStatus::Unpaid);
    EXPECT_EQ(statusOf(old, QDate(2024, 1, 6)), PaymentStatus::Overdue);
}

TEST_F(PaymentsTest, OpenInvoicesAreThoseWithSomethingOwed) {
    raise(1, {10000});
    raise(2, {5000});
    raise(3, {3333});
    pay(1, 12000); // paid in full
    pay(2, 1000);  // part paid
    const QList<Owed> open = openInvoices(db);
    // Invoice 1 has a gross of 120.00 and is paid to the cent, so it drops out; the part-paid one
    // stays.
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].invoice, num(2));
    EXPECT_EQ(open[0].outstanding(), cents(6000 - 1000));
    EXPECT_EQ(open[1].outstanding(), cents(4000)); // 33.33 + 6.67 (6.666 rounded)
    EXPECT_TRUE(openInvoices(db, S("OTHER")).isEmpty());
}

TEST_F(PaymentsTest, CreditNoteOfChosenLinesThenTheRest) {
    raise(1, {1001, 1001, 1001}); // net 30.03, VAT 6.01 (6.006), gross 36.04
    pay(1, 1000);
    const QStringList codes{S("1"), S("2"), S("3")};

    CreditResult first = makeCreditNote(db, {num(1), {}, QDate(2024, 4, 2), {S("2")}, false});
    ASSERT_EQ(first.outcome, CreditOutcome::Made);
    EXPECT_EQ(first.number, num(2)) << "the next number in the invoice numbering";
    EXPECT_EQ(first.net, cents(1001));
    EXPECT_EQ(first.vat, cents(200)) << "20 % of 10.01, rounded once";
    EXPECT_EQ(outstanding(1), cents(3604 - 1000 - 1201));
    EXPECT_EQ(owedOn(db, num(2))->creditOf, S("1"));
    EXPECT_EQ(statusOf(*owedOn(db, num(2)), QDate(2024, 4, 2)), PaymentStatus::CreditNote);
    EXPECT_TRUE(wip.rows().isEmpty()) << "not asked to go back";

    // Refusals change nothing.
    EXPECT_EQ(makeCreditNote(db, {num(1), {}, QDate(2024, 4, 2), {S("2")}, false}).outcome,
              CreditOutcome::AlreadyCredited);
    const CreditResult stray = makeCreditNote(db, {num(1), {}, QDate(2024, 4, 2), {S("9")}, false});
    EXPECT_EQ(stray.outcome, CreditOutcome::NotOnInvoice);
    EXPECT_EQ(stray.lines, QStringList{S("9")});
    EXPECT_EQ(makeCreditNote(db, {num(1), S("1"), QDate(2024, 4, 2), {}, false}).outcome,
              CreditOutcome::NumberTaken);
    EXPECT_EQ(makeCreditNote(db, {num(2), {}, QDate(2024, 4, 2), {}, false}).outcome,
              CreditOutcome::IsCreditNote);
    EXPECT_EQ(pay(2, 100), PaymentOutcome::CreditNote);
    EXPECT_EQ(invoices.count(), 2);

    // The rest, with the entries back in the work in progress as they were:
    // the invoice's VAT is taken whole, so nothing is left owed but what was
    // paid, which is owed back only once that is confirmed.
    const CreditResult asked = makeCreditNote(db, {num(1), S("50"), QDate(2024, 4, 3), {}, true});
    EXPECT_EQ(asked.outcome, CreditOutcome::Overcredits);
    EXPECT_EQ(asked.gross, cents(3604 - 1201));
    EXPECT_EQ(asked.outstanding, cents(3604 - 1000 - 1201));
    EXPECT_TRUE(wip.rows().isEmpty());
    CreditResult rest = makeCreditNote(db, {num(1), S("50"), QDate(2024, 4, 3), {}, true, true});
    ASSERT_EQ(rest.outcome, CreditOutcome::Made);
    EXPECT_EQ(rest.number, num(50));
    EXPECT_EQ(rest.lines, (QStringList{S("1"), S("3")}));
    EXPECT_EQ(rest.net + first.net, cents(3003));
    EXPECT_EQ(rest.vat + first.vat, cents(601));
    EXPECT_EQ(outstanding(1), cents(-1000)) << "the payment is now owed back";
    EXPECT_EQ(lines.matching(S("POPINVD4"), {num(50)}).size(), 2);
    EXPECT_EQ(lines.matching(S("POPINVD4"), {num(1)}).size(), 3) << "the invoice is untouched";
    const QList<Row> back = wip.rows(S("POPWIP1"));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].text(S("ACTTYPE")).trimmed(), S("LEGAL")) << "as before it was billed";
    EXPECT_EQ(back[0].text(S("INVOICENO")).trimmed(), QString());
    EXPECT_EQ(back[1].text(S("COMMENTS")), S("entry 3"));
    EXPECT_EQ(makeCreditNote(db, {num(1), {}, QDate(2024, 4, 3), {}, false}).outcome,
              CreditOutcome::AlreadyCredited);
    EXPECT_EQ(integrityProblems(db), QStringList{});
}

TEST_F(PaymentsTest, CreditNoteOfAnAmountBilledOffTheLinesTakesItWhole) {
    raise(1, {5000, 5000}, 9000); // billed 90.00 against lines of 100.00
    // Crediting the lines at their own 100.00 would take off 120.00 and leave -12.00 owed; the
    // note has to follow the 90.00 billed, with VAT of 18.00.
    const CreditResult all = makeCreditNote(db, {num(1), {}, QDate(2024, 4, 2), {}, false});
    ASSERT_EQ(all.outcome, CreditOutcome::Made);
    EXPECT_EQ(all.net, cents(9000));
    EXPECT_EQ(all.gross, cents(10800));
    EXPECT_EQ(outstanding(1), cents(0));
}

// A payment or credit note dated after today or before 1900 is refused; one
// before its invoice (2024-03-11) only with the user's word. A refusal
// writes nothing and uses up no number.
TEST_F(PaymentsTest, DatesThatCannotBeRightAreRefusedOrConfirmed) {
    raise(1, {10000, 10000}); // gross 240.00
    const QDate today(2024, 6, 30);
    struct Case {
        QDate date;
        bool early;
        PaymentOutcome payment;
        CreditOutcome credit;
    } refused[] = {
        {QDate(2024, 7, 1), true, PaymentOutcome::AfterToday, CreditOutcome::AfterToday},
        {QDate(2999, 1, 1), true, PaymentOutcome::AfterToday, CreditOutcome::AfterToday},
        {QDate(1899, 12, 31), true, PaymentOutcome::BeforeFirstYear,
         CreditOutcome::BeforeFirstYear},
        {QDate(2024, 3, 10), false, PaymentOutcome::BeforeInvoice, CreditOutcome::BeforeInvoice},
        {QDate(2020, 1, 1), false, PaymentOutcome::BeforeInvoice, CreditOutcome::BeforeInvoice},
    };
    auto payOn = [&](QDate date, bool early) {
        PaymentEntry e{num(1), date, cents(100), S("REF")};
        e.today = today;
        e.earlyAllowed = early;
        return recordPayment(db, e);
    };
    auto creditOn = [&](QDate date, bool early) {
        CreditNoteRequest r;
        r.invoice = num(1);
        r.date = date;
        r.today = today;
        r.lines = QStringList{S("1")};
        r.earlyAllowed = early;
        return makeCreditNote(db, r);
    };
    for (const Case& c : refused) {
        const PaymentResult p = payOn(c.date, c.early);
        EXPECT_EQ(p.outcome, c.payment) << c.date.toString().toStdString();
        EXPECT_EQ(p.invoiceDate, QDate(2024, 3, 11));
        const CreditResult n = creditOn(c.date, c.early);
        EXPECT_EQ(n.outcome, c.credit) << c.date.toString().toStdString();
        EXPECT_EQ(n.invoiceDate, QDate(2024, 3, 11));
    }
    EXPECT_TRUE(paymentsOf(db, num(1)).isEmpty());
    EXPECT_EQ(invoices.count(), 1) << "no credit note, no number used";
    EXPECT_EQ(outstanding(1), cents(24000));

    // The edges are taken: today itself, the invoice's own date, and a date
    // before it once confirmed.
    EXPECT_EQ(payOn(today, false).outcome, PaymentOutcome::Recorded);
    EXPECT_EQ(payOn(QDate(2024, 3, 11), false).outcome, PaymentOutcome::Recorded);
    EXPECT_EQ(payOn(QDate(2024, 3, 10), true).outcome, PaymentOutcome::Recorded);
    EXPECT_EQ(creditOn(QDate(2024, 3, 10), true).outcome, CreditOutcome::Made);
    EXPECT_EQ(paymentsOf(db, num(1)).size(), 3);
}

// Every amount fits its NUMERIC(12,2) field, on SQLite as on the server: a
// payment that would take what the invoice has received beyond
// 9,999,999,999.99 is refused whole, even when an overpayment is confirmed.
TEST_F(PaymentsTest, ReceivedAmountsNeverOutgrowTheirField) {
    raise(1, {10000});
    const qint64 largest = 999999999999;
    EXPECT_EQ(pay(1, largest, true), PaymentOutcome::Recorded);
    EXPECT_EQ(pay(1, largest, true), PaymentOutcome::TooLarge);
    EXPECT_EQ(pay(1, 1, true), PaymentOutcome::TooLarge);
    EXPECT_EQ(owedOn(db, num(1))->paid, cents(largest));
    EXPECT_EQ(paymentsOf(db, num(1)).size(), 1);
    EXPECT_EQ(recordPayment(db, {num(1), QDate(2024, 4, 1), cents(largest + 1), S("REF"), true})
                  .outcome,
              PaymentOutcome::TooLarge);
    EXPECT_TRUE(valuesBeyondWidth(db).isEmpty());
}

// payment_station running as another workstation.
class Station : public testsupport::Child {
public:
    explicit Station(const QStringList& args) {
        // An EXPECT and not an ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(start(QStringLiteral(PAYMENT_STATION), args));
    }
};

TEST_F(PaymentsTest, TwoWorkstationsPayingOneInvoiceAtOnceLoseNothing) {
    raise(1, {100000}); // gross 1,200.00
    Station a({S("pay"), testsupport::entry(folder), S("1"), S("300"), S("100")});
    Station b({S("pay"), testsupport::entry(folder), S("1"), S("700"), S("100")});
    // Both processes are started before either is told to go, so that their payments overlap.
    a.send();
    b.send();
    EXPECT_EQ(a.line(60000), S("paid 100"));
    EXPECT_EQ(b.line(60000), S("paid 100"));
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    EXPECT_EQ(paymentsOf(db, num(1)).size(), 200);
    // The two pay 300.00 and 700.00, less than the 1,200.00 owed, so no payment is refused and
    // 200.00 must be left. A balance overwritten by the other station would show here.
    EXPECT_EQ(outstanding(1), cents(120000 - 100 * 300 - 100 * 700));
}

TEST_F(PaymentsTest, TheLastCentIsPaidOnceWhenTwoRaceForIt) {
    // The stations try 200 payments between them, so 80 have to be refused.
    raise(1, {100}); // gross 1.20: room for 120 payments of a cent
    Station a({S("pay"), testsupport::entry(folder), S("1"), S("1"), S("100")});
    Station b({S("pay"), testsupport::entry(folder), S("1"), S("1"), S("100")});
    a.send();
    b.send();
    const QString la = a.line(60000), lb = b.line(60000);
    // Skips the five characters of "paid " to get the number. How the 120 are shared out depends
    // on timing, but their sum does not: if a payment were checked against a balance the other
    // station had since changed, it would go above 120.
    EXPECT_EQ(la.mid(5).toInt() + lb.mid(5).toInt(), 120) << qPrintable(la + S(" / ") + lb);
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    EXPECT_EQ(outstanding(1), cents(0)) << "no unconfirmed overpayment";
}

// Four workstations paying, taking payments back and crediting one invoice
// at random, killed at random: what it has received and been credited stays
// the sum of its payments and credit notes, and no credit passes the invoice.
TEST_F(PaymentsTest, FourWorkstationsPayingAndCreditingAtRandomKeepTheBalances) {
    QList<qint64> charges;
    qint64 sum = 0;
    for (int i = 0; i < 40; ++i) {
        charges << 1000 + 37 * i;
        sum += charges.last();
    }
    raise(1, charges, sum * 9 / 10); // billed below its lines
    std::mt19937 draw(30);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<Station>> stations;
        for (int i = 0; i < 4; ++i)
            stations.push_back(std::make_unique<Station>(QStringList{
                S("mix"), testsupport::entry(folder), S("1"), QString::number(round * 4 + i)}));
        for (const auto& s : stations)
            ASSERT_EQ(s->line(60000), S("going"));
        QThread::msleep(std::uniform_int_distribution<int>(0, 300)(draw));
        for (const auto& s : stations)
            s->kill();
        EXPECT_EQ(balanceProblems(db), QStringList{}) << "round " << round;
        EXPECT_EQ(integrityProblems(db), QStringList{});
    }
    const Owed o = *owedOn(db, num(1));
    EXPECT_LE(o.credited, o.total);
    EXPECT_GT(paymentsOf(db, num(1)).size(), 0); // each station said "going" before any was killed
}

// A credit note killed at random moments is there whole, with its entries
// back in the work in progress and the invoice's outstanding amount reduced,
// or not at all.
TEST_F(PaymentsTest, ACreditNoteKilledAtRandomIsWholeOrNotThere) {
    QList<qint64> charges;
    // Many lines make the credit note a long run of writes for a kill to land in. The charges go
    // from 100 to 106 cents.
    for (int i = 0; i < 2000; ++i)
        charges << 100 + i % 7;
    raise(1, charges);
    const Money owed = outstanding(1);
    // Tells whether the credit note was committed, after checking that everything else agrees with
    // that. Only invoice 1 exists, so the note takes number 2 if it is there.
    auto check = [&]() -> bool {
        const qint64 back = wip.count();
        const bool made = owedOn(db, num(2)).has_value();
        EXPECT_EQ(integrityProblems(db), QStringList{});
        if (!made) {
            EXPECT_EQ(back, 0);
            EXPECT_EQ(outstanding(1), owed);
            // Only the invoice's own lines, so no line of a credit note without its header was
            // left behind.
            EXPECT_EQ(lines.count(), 2000);
        } else {
            EXPECT_EQ(back, 2000);
            EXPECT_EQ(outstanding(1), Money());
            EXPECT_EQ(lines.matching(S("POPINVD4"), {num(2)}).size(), 2000);
        }
        return made;
    };
    {
        Station s({S("credit"), testsupport::entry(folder), S("1"), S("inside")});
        ASSERT_EQ(s.line(), S("crediting"));
        // The station says this once the writes are done but their transaction is still open, then
        // waits for a line that is not sent, so this kill is sure to come before the commit.
        ASSERT_EQ(s.line(60000), S("inside"));
        s.kill();
        EXPECT_FALSE(check()) << "every write made, none committed";
    }
    // A fixed seed repeats the same delays from run to run, though where each kill lands still
    // depends on the machine.
    std::mt19937 draw(24);
    // A round killed before its commit leaves the data as it was, so the next can try the same
    // credit note again.
    for (int round = 0; round < 6; ++round) {
        Station s({S("credit"), testsupport::entry(folder), S("1")});
        ASSERT_EQ(s.line(60000), S("crediting"));
        // The delay counts from "crediting", said just before the work starts, so process start-up
        // takes up none of it.
        QThread::msleep(std::uniform_int_distribution<int>(0, 150)(draw));
        s.kill();
        // Once a note is committed all lines are credited and a further round would be refused, so
        // there is nothing left to try.
        if (check())
            return; // it committed before the kill
    }
}

} // namespace
