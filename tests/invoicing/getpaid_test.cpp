// Getting paid from the invoice register: each invoice's status as of the
// clock's day, the unpaid ones alone, payments recorded (an overpayment only
// when confirmed) and taken back, and a credit note made from the register.
#include "calendar/dates/dates.h"
#include "invoicing_support.h"
#include "calendar/dates/dates.h"
#include "store/domain/payments.h"

#include <QCheckBox>
#include <QLabel>

namespace {

using namespace invoicingtest;
using invoicing::screen::Invoices;
using shell::Money;

// Works on three billed invoices of one client, so each test starts with known amounts owed and
// the register as its way in. Only the register is opened directly; the payments and credit note
// screens are reached through its buttons.
class GetPaidTest : public InvoicingTest {
protected:
    void SetUp() override {
        InvoicingTest::SetUp();
        client("ACME", "Acme Trading");
        // Three invoices of 100.00, 50.00 and 30.00 dated 2024-03-11, due on
        // 2024-04-10 (the firm's 30 days); the firm charges no VAT.
        for (int n : {1, 2, 3}) {
            const qint64 cents = n == 1 ? 10000 : n == 2 ? 5000 : 3000;
            // The header is saved with an amount of zero; acceptWizard below gives the invoice its
            // 100.00, 50.00 or 30.00.
            header(n, "ACME");
            entry(n, "ACME", cents);
            store::Database d = db();
            // The snapshot takes the client's unbilled entries. The entries of earlier rounds have
            // already moved onto their invoices, so each round finds just entry n, and invoice n
            // carries the one time entry with its own number.
            store::unbilledSnapshot(d, g.tempdir, S("ACME"));
            const store::Database snap = store::openSnapshot(g.tempdir, S("TMPWIP"));
            store::acceptWizard(d, snap, num(n), Money::fromCents(cents), false);
        }
    }
    // Queues the steps before opening the register, because they run while the screen is up. The
    // steps must end by closing the screen, which is why each caller finishes with a click on
    // Quit.
    void open(const std::function<void(QDialog&)>& inside) {
        script(screens, "INVOICES", inside);
        screens.open<Invoices>();
    }
    // The invoice number in the selected row, without its padding, so it compares with a plain
    // "2".
    static QString current(QDialog& s) { return cell(s, grid(s)->currentRow(), 0).trimmed(); }
    // Joins the number in column 0 and the status in column 5 for each row shown, such as "2 Part
    // paid". Comparing the whole list checks the row order and any hidden rows along with the
    // statuses.
    static QStringList statuses(QDialog& s) {
        QStringList out;
        for (int r = 0; r < grid(s)->rowCount(); ++r)
            out << cell(s, r, 0).trimmed() + S(" ") + cell(s, r, 5);
        return out;
    }
    // Records a payment straight in the store, dated the same day as the invoices so that no date
    // rule comes into play. A failed ASSERT leaves this helper only, not the test that called it.
    void pay(int invoice, qint64 cents) {
        store::Database d = db();
        ASSERT_EQ(store::recordPayment(
                      d, {num(invoice), QDate(2024, 3, 11), Money::fromCents(cents), {}, false})
                      .outcome,
                  store::PaymentOutcome::Recorded);
    }
};

TEST_F(GetPaidTest, StatusColumnFollowsTheClockAndTheUnpaidTickHidesThePaid) {
    // Invoice 1 is paid in full, invoice 2 has 20.00 of its 50.00, and invoice 3 has nothing,
    // which gives one row for each status.
    pay(1, 10000);
    pay(2, 2000);
    open([&](QDialog& s) {
        EXPECT_EQ(statuses(s), (QStringList{"1 Paid", "2 Part paid", "3 Unpaid"}));
        child<QCheckBox>(s, "UnpaidOnly")->click();
        EXPECT_EQ(statuses(s), (QStringList{"2 Part paid", "3 Unpaid"}));
        click(s, "Quit");
    });
    // An invoice is still on time on its due day, so the statuses are the same as on 2024-03-11.
    // The full list also shows that the unpaid tick is not kept from the previous opening.
    clock.set(QDate(2024, 4, 10)); // the due date itself
    open([&](QDialog& s) {
        EXPECT_EQ(statuses(s), (QStringList{"1 Paid", "2 Part paid", "3 Unpaid"}));
        click(s, "Quit");
    });
    // Overdue now replaces both Part paid and Unpaid, while the paid invoice is untouched by the
    // date.
    clock.set(QDate(2024, 4, 11)); // a day past it
    open([&](QDialog& s) {
        EXPECT_EQ(statuses(s), (QStringList{"1 Paid", "2 Overdue", "3 Overdue"}));
        click(s, "Quit");
    });
}

TEST_F(GetPaidTest, PaymentsScreenRecordsConfirmsOverpaymentsAndTakesBack) {
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(1); // invoice 2: 50.00
        // The steps for the inner screen are queued here but run only at the click on Payments
        // below, which opens it.
        script(screens, "PAYMENTS", [&](QDialog& p) {
            EXPECT_EQ(child<QLabel>(p, "Outstanding")->text(), S("50.00"));
            EXPECT_EQ(text(p, "Amount"), S("50.00")) << "what is owed, offered";
            // One decimal is enough: 20.5 is read as 20.50, and 50.00 less 20.50 leaves 29.50.
            type(p, "Amount", S("20.5"));
            type(p, "Reference", S("BANK 1"));
            click(p, "Record");
            EXPECT_EQ(child<QLabel>(p, "Outstanding")->text(), S("29.50"));
            EXPECT_EQ(child<QLabel>(p, "Status")->text(), S("Part paid"));
            EXPECT_EQ(grid(p)->rowCount(), 1);

            // More than is owed: refused unless confirmed.
            type(p, "Amount", S("30.00"));
            // Answering No must leave the 29.50 as it was; the same amount is then typed again and
            // confirmed.
            messages.expectContaining(S("more than the 29.50 outstanding"), seams::Button::No);
            click(p, "Record");
            EXPECT_EQ(child<QLabel>(p, "Outstanding")->text(), S("29.50"));
            type(p, "Amount", S("30.00"));
            messages.expectContaining(S("more than the 29.50 outstanding"), seams::Button::Yes);
            click(p, "Record");
            // 29.50 less 30.00 gives -0.50. The outstanding figure goes below zero rather than
            // stopping there, and that is what turns the status to Credit due.
            EXPECT_EQ(child<QLabel>(p, "Outstanding")->text(), S("-0.50"));
            EXPECT_EQ(child<QLabel>(p, "Status")->text(), S("Credit due"));

            // A bad date or amount changes nothing.
            type(p, "PayDate", S("31/02/2024"));
            messages.expect(S("Enter the date the payment was received"));
            click(p, "Record");
            EXPECT_EQ(grid(p)->rowCount(), 2);

            // Row 1 is the 30.00 payment. Taking it back leaves only the 20.50, so the outstanding
            // figure returns to 29.50.
            grid(p)->setCurrentCell(1);
            messages.expect(S("Are You Sure"), seams::Button::Yes);
            click(p, "Delete");
            EXPECT_EQ(grid(p)->rowCount(), 1);
            EXPECT_EQ(child<QLabel>(p, "Outstanding")->text(), S("29.50"));
            click(p, "Quit");
        });
        click(s, "Payments");
        // The register keeps its place on invoice 2 after the payments screen closes.
        EXPECT_EQ(current(s), S("2"));
        click(s, "Quit");
    });
    // Read from the store, not from the screen: just the 20.50 is left as paid.
    EXPECT_EQ(store::owedOn(db(), num(2))->paid, Money::fromCents(2050));
}

TEST_F(GetPaidTest, CreditNoteFromTheRegisterIsMadePrintedAndShownAsSuch) {
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(0); // invoice 1
        script(screens, "CREDITNOTE", [&](QDialog& c) {
            // With this ticked the credited time goes back to be billed again, which the last
            // check of the test looks for.
            child<QCheckBox>(c, "ReturnToWip")->click();
            // Credit notes share the invoices' numbering: 1 to 3 are taken, so this one is 4.
            messages.expectContaining(S("Credit note 4 made"));
            click(c, "Make");
        });
        click(s, "CreditNote");
        ASSERT_EQ(reports.runs.size(), 1);
        EXPECT_EQ(reports.runs[0].name, S("CREDITNOTE"));
        // The register moves to the new credit note, so the two refusals further down act on row 4
        // without selecting it.
        EXPECT_EQ(current(s), S("4"));
        EXPECT_EQ(statuses(s).last(), S("4 Credit note"));
        // No money was received. The credit of 100.00 cancels the 100.00 billed, and an invoice
        // with nothing left to pay reads as Paid.
        EXPECT_EQ(statuses(s).first(), S("1 Paid")) << "nothing left owed";

        messages.expect(S("A credit note cannot be credited"));
        click(s, "CreditNote");
        messages.expect(S("A credit note is not paid"));
        click(s, "Payments");
        click(s, "Quit");
    });
    // Billing had emptied the work in progress of all three entries; only the entry of the
    // credited invoice returns.
    EXPECT_EQ(wipCodes(), QStringList{S("1")}) << "the credited time back in the work in progress";
}

// Today is 2024-04-30 and the invoices are of 2024-03-11: a date after today
// or before 1900 is refused, one before the invoice asked about.
TEST_F(GetPaidTest, PaymentAndCreditNoteDatesAreRefusedOrAsked) {
    clock.set(QDate(2024, 4, 30));
    // Writes dates in the order the program is set to, so the typed text and the dates quoted in
    // messages agree with the screen.
    const auto day = [&](int y, int m, int d) {
        return calendar::formatDate(QDate(y, m, d), g.dateOrder);
    };
    const QString early = S("before the invoice's date %1").arg(day(2024, 3, 11));
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(1); // invoice 2: 50.00
        script(screens, "PAYMENTS", [&](QDialog& p) {
            // The cases run in one open screen and build on each other, so their order matters.
            struct Case {
                QString date;
                QString amount;
                QStringList says; // the messages in order; questions answered Yes
                // Rows in the payments grid after the click, counted over all cases so far: the
                // two refusals leave 0, then each accepted payment adds one.
                int rows;
            } cases[] = {
                {day(2024, 5, 1), S("10"), {S("A payment cannot be dated after today")}, 0},
                {day(1899, 12, 31), S("10"), {S("Enter a date from 1900 on")}, 0},
                {day(2024, 3, 10), S("10"), {early}, 1},
                // Before the invoice and more than is owed: both asked, in turn.
                {day(2024, 3, 10), S("45"), {early, S("more than the 40.00 outstanding")}, 2},
            };
            for (const Case& c : cases) {
                type(p, "PayDate", c.date);
                type(p, "Amount", c.amount);
                // The date question always comes first when there is one, so the first message
                // tells whether a case is made of questions (Yes) or of a refusal (Ok). In the
                // last case 45 is more than 40.00, which is the 50.00 less the 10 of the case
                // before.
                const bool asked = c.says.first() == early;
                for (const QString& m : c.says)
                    messages.expectContaining(m, asked ? seams::Button::Yes : seams::Button::Ok);
                click(p, "Record");
                EXPECT_EQ(grid(p)->rowCount(), c.rows) << c.date.toStdString();
            }
            // Answered No: nothing recorded, the date to change.
            type(p, "PayDate", day(2024, 3, 1));
            type(p, "Amount", S("1"));
            messages.expectContaining(S("before the invoice's date"), seams::Button::No);
            click(p, "Record");
            EXPECT_EQ(grid(p)->rowCount(), 2);
            // The focus goes back to the date so it can be corrected at once.
            EXPECT_TRUE(hasFocus(p, "PayDate"));
            click(p, "Quit");
        });
        click(s, "Payments");

        grid(s)->setCurrentCell(2); // invoice 3
        // Three presses of Make in one screen: a date after today is refused outright, an early
        // date answered No makes nothing, and the same date answered Yes makes the note.
        script(screens, "CREDITNOTE", [&](QDialog& c) {
            type(c, "RefDate", day(2024, 5, 1));
            messages.expect(S("A credit note cannot be dated after today"));
            click(c, "Make");
            type(c, "RefDate", day(2024, 3, 10));
            messages.expectContaining(early, seams::Button::No);
            click(c, "Make");
            EXPECT_TRUE(hasFocus(c, "RefDate"));
            messages.expectContaining(early, seams::Button::Yes);
            messages.expectContaining(S("Credit note 4 made"));
            click(c, "Make");
        });
        click(s, "CreditNote");
        EXPECT_EQ(current(s), S("4"));
        click(s, "Quit");
    });
    // Messages that were expected but never shown would still be pending here, and their texts are
    // printed on failure.
    EXPECT_TRUE(messages.allAnswered()) << messages.pending().join(u'|').toStdString();
    store::Database d = db();
    // 10.00 and 45.00 were accepted, 5.00 more than the invoice.
    EXPECT_EQ(store::owedOn(d, num(2))->paid, Money::fromCents(5500));
    EXPECT_EQ(store::owedOn(d, num(3))->credited, Money::fromCents(3000));
    EXPECT_EQ(store::paymentsOf(d, num(2)).first().date, QDate(2024, 3, 10));
}

// A credit on a paid invoice leaves the client owed money back: asked first,
// and then shown as such.
TEST_F(GetPaidTest, CreditAfterPaymentIsAskedAndShownAsCreditDue) {
    pay(1, 10000);
    pay(2, 2000);
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(0); // invoice 1, paid in full
        // Paid in full, the invoice has 0.00 outstanding, so the whole credit of 100.00 would be
        // owed back and both figures appear in the question.
        const QString asked = S("The credit of 100.00 is more than the 0.00 outstanding on this "
                                "invoice, which has been paid.\nMake the credit note, so that "
                                "100.00 is owed back to the client?");
        script(screens, "CREDITNOTE", [&](QDialog& c) {
            messages.expect(asked, seams::Button::No);
            click(c, "Make");
            EXPECT_TRUE(c.isVisible()) << "nothing made: the screen stays open";
            messages.expect(asked, seams::Button::Yes);
            messages.expectContaining(S("Credit note 4 made"));
            click(c, "Make");
        });
        click(s, "CreditNote");
        EXPECT_EQ(statuses(s), (QStringList{"1 Credit due", "2 Part paid", "3 Unpaid", "4 Credit note"}));
        click(s, "Quit");
    });
    // 100.00 billed, less 100.00 paid and 100.00 credited, leaves -100.00.
    EXPECT_EQ(store::owedOn(db(), num(1))->outstanding(), Money::fromCents(-10000));
}

// Payments stay on a live invoice: one they were received against is not
// deleted, and the message names them.
TEST_F(GetPaidTest, AnInvoiceWithPaymentsIsNotDeleted) {
    // The highest number, and the row the register opens on, so Delete below needs no selection.
    header(4, "ACME", 2000); // a header alone, 20.00 typed
    {
        store::Database d = db();
        ASSERT_EQ(store::recordPayment(
                      d, {num(4), QDate(2024, 3, 12), Money::fromCents(1500), S("BANK 7"), false})
                      .outcome,
                  store::PaymentOutcome::Recorded);
    }
    open([&](QDialog& s) {
        ASSERT_EQ(current(s), S("4"));
        messages.expect(S("Cannot delete invoice - payments are recorded against it:\n%1 "
                          "received 15.00 (BANK 7)")
                            .arg(calendar::formatDate(QDate(2024, 3, 12), g.dateOrder)),
                        seams::Button::Ok);
        click(s, "Delete");
        click(s, "Quit");
    });
    EXPECT_TRUE(invoice(4));
    store::Database d = db();
    // Called without the screen, to show that the rule is kept by the store itself and does not
    // depend on the register's message.
    EXPECT_EQ(store::deleteInvoice(d, num(4)), store::InvoiceDeleteOutcome::HasPayments)
        << "the store refuses it too";
}

} // namespace
