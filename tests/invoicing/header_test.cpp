// Adding and editing invoice headers: the number typed, the date questions,
// the checks of Save in their order, and what the add hands to the wizard.
#include "calendar/dates/dates.h"
#include "invoicing/common.h"
#include "invoicing_support.h"
#include "store/domain/payments.h"

#include <QLabel>

namespace {

using namespace invoicingtest;
using invoicing::screen::AddInvoice;
using invoicing::screen::EditInvoice;
using shell::Money;

// Starts with two clients and no invoices. BETA is there so that an edit can move an invoice to
// another client.
class HeaderTest : public InvoicingTest {
protected:
    void SetUp() override {
        InvoicingTest::SetUp();
        client("ACME", "Acme Trading");
        client("BETA", "Beta Ltd");
    }
    // Opens the add screen with the steps queued first, and returns its result: a value after a
    // successful Save, nothing when the screen is left by Escape. The client is the one the
    // register would hand over; an empty string starts the screen without one.
    std::optional<AddInvoice::Result> add(const std::function<void(QDialog&)>& inside,
                                          const char* client = "ACME") {
        script(screens, "ADDINVOICE", inside);
        return screens.open<AddInvoice>({S(client)});
    }
};

TEST_F(HeaderTest, TheNumberTypedIsHeldAsAWholeNumberAndSaved) {
    const auto made = add([](QDialog& s) {
        EXPECT_EQ(QApplication::focusWidget(), child(s, "Code"));
        EXPECT_EQ(text(s, "RefDate"), S("11/03/2024")) << "today";
        EXPECT_EQ(text(s, "ClientEdit"), S("ACME")) << "the register's client";
        // The number is put in its stored form when the field is left, not while typing: 0057
        // becomes 57, and 12.6 is rounded to 13.
        type(s, "Code", S("0057"));
        leave(s);
        EXPECT_EQ(text(s, "Code"), num(57));
        type(s, "Code", S("12.6"));
        leave(s);
        EXPECT_EQ(text(s, "Code"), num(13));
        type(s, "ChgActual", S("0"));
        child<QPlainTextEdit>(s, "COMMENTS")->setPlainText(S("Quarter's work"));
        accessKey(s, Qt::Key_S);
    });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->invoice, num(13));
    // The saved number is also left in the shared state, together with carrychg, which stays false
    // for a charge of 0.
    EXPECT_EQ(g.invoice, num(13));
    EXPECT_FALSE(g.carrychg);
    const auto saved = invoice(13);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->date, QDate(2024, 3, 11));
    // Client codes are stored padded with spaces to eight characters.
    EXPECT_EQ(saved->client, S("ACME    "));
    // The stored comment ends with a line break that was not typed.
    EXPECT_EQ(saved->comments, S("Quarter's work\r\n"));
    EXPECT_EQ(saved->calculated, Money());
}

TEST_F(HeaderTest, SaveChecksInTheirOrder) {
    header(5, "ACME");
    // One attempt to save: what is typed, the messages in the order they must come, and the field
    // that has the focus afterwards.
    struct Case {
        const char* number;
        const char* date;
        const char* client;
        QStringList messages;
        const char* focus;
    };
    // The table shows where Save stops. A number already in use ends it at once. A missing number
    // and a missing date are both told in one go, with the focus on the later of the two. The
    // missing client is told only when number and date are in order, although it is empty in each
    // case. Text that is not a number counts as no number.
    const Case cases[] = {
        {"5", "", "", {S("Sorry - Invoice Already exists")}, "Code"},
        {"text",
         "",
         "",
         {S("You Must Complete the Invoice No."), S("You Must Complete the Ref. Date")},
         "RefDate"},
        {"", "11/03/2024", "", {S("You Must Complete the Invoice No.")}, "Code"},
        {"6", "11/03/2024", "", {S("You Must Complete the Client Ref.")}, "Client"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // An empty date counts as one too far back, so the date question comes first and is
        // answered Yes to let Save reach its own checks.
        if (QString(S(c.date)).isEmpty())
            messages.expectContaining(S("Six Weeks ago"), seams::Button::Yes);
        for (const QString& m : c.messages)
            messages.expect(m, seams::Button::Ok);
        const auto made = add(
            [&](QDialog& s) {
                type(s, "Code", S(c.number));
                type(s, "RefDate", S(c.date));
                // Leaving the field runs the date's rule before Save does.
                leave(s);
                child<QLineEdit>(s, "ClientEdit")->clear();
                accessKey(s, Qt::Key_S);
                EXPECT_ALL_ANSWERED(*this);
                EXPECT_TRUE(hasFocus(s, c.focus));
                QTest::keyClick(&s, Qt::Key_Escape);
            },
            "");
        EXPECT_FALSE(made);
        EXPECT_TRUE(g.invoice.isEmpty());
    }
    store::Database d = db();
    // Only invoice 5, made at the start, is in the table; none of the attempts added a row.
    EXPECT_EQ(store::Table(d, store::dataSetTable(S("POPINV"))).count(), 1);
}

// Counted from the clock's 2024-03-11: 28 days ahead is 8 April and 42 days back is 29 January.
// Both limits still pass without a question.
TEST_F(HeaderTest, DatesFourWeeksAheadOrSixWeeksBackPassOneDayFurtherIsQuestioned) {
    struct Case {
        const char* date;
        const char* question; // nullptr: none
        seams::Button answer;
        bool saved;
    };
    const Case cases[] = {
        {"08/04/2024", nullptr, seams::Button::None, true}, // +28
        {"29/01/2024", nullptr, seams::Button::None, true}, // -42
        {"09/04/2024", "more than Four Weeks in the Future", seams::Button::Yes, true},
        {"28/01/2024", "more than Six Weeks ago", seams::Button::No, false},
    };
    int n = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        if (c.question)
            messages.expectContaining(S(c.question), c.answer);
        // Each case gets a number of its own, 101 to 104, so that none is refused as already
        // existing.
        ++n;
        const auto made = add([&](QDialog& s) {
            type(s, "Code", QString::number(n));
            type(s, "RefDate", S(c.date));
            accessKey(s, Qt::Key_S); // runs the date's rule
            // Answering No stops the save and returns to the date, and the screen must then be
            // closed by Escape for the test to go on.
            if (!c.saved) {
                EXPECT_EQ(QApplication::focusWidget(), child(s, "RefDate"));
                QTest::keyClick(&s, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(made.has_value(), c.saved);
        EXPECT_EQ(invoice(n).has_value(), c.saved);
        if (c.saved) {
            EXPECT_EQ(calendar::formatDate(invoice(n)->date, shell::DateOrder::DayFirst),
                      S(c.date));
        }
    }
}

// A No is not remembered: each Save asks again about the same date, and the third answer, Yes,
// lets it through.
TEST_F(HeaderTest, ADeclinedDateIsAskedAboutAgainAtEverySave) {
    messages.expectContaining(S("more than Six Weeks ago"), seams::Button::No);
    messages.expectContaining(S("more than Six Weeks ago"), seams::Button::No);
    messages.expectContaining(S("more than Six Weeks ago"), seams::Button::Yes);
    const auto made = add([&](QDialog& s) {
        type(s, "Code", S("7"));
        type(s, "RefDate", S("28/01/2024"));
        for (int press = 0; press < 3; ++press)
            if (s.isVisible())
                accessKey(s, Qt::Key_S);
    });
    ASSERT_TRUE(made);
    EXPECT_TRUE(invoice(7).has_value());
}

// Tests the reading of amounts by itself, with no screen or data set. An empty text is zero, not
// an error. 1,5 and 12,34 lack three digits after the comma, 1234,567 has four before it, and ,500
// has none. 1,500,000 is refused although its groups are right, while 999999.99 is accepted.
TEST(AmountPicture, ACommaStandsOnlyBetweenGroupsOfThreeDigits) {
    const struct {
        const char* typed;
        std::optional<qint64> cents;
    } cases[] = {{"", 0},           {"15", 1500},          {"1,500", 150000},
                 {"123,456.78", 12345678}, {"999999.99", 99999999}, {"1,5", std::nullopt},
                 {"12,34", std::nullopt}, {"1234,567", std::nullopt}, {",500", std::nullopt},
                 {"1,500,000", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto read = invoicing::amountOf(S(c.typed));
        // Must be fatal: the values below are read only when both sides hold one.
        ASSERT_EQ(read.has_value(), c.cents.has_value());
        if (read) {
            EXPECT_EQ(read->cents(), *c.cents);
        }
    }
}

TEST_F(HeaderTest, ATotalChargeThePictureRefusesIsToldAndNothingSaved) {
    messages.expect(invoicing::amountRefusedText());
    const auto made = add([&](QDialog& s) {
        type(s, "Code", S("8"));
        type(s, "ChgActual", S("1,5"));
        accessKey(s, Qt::Key_S);
        EXPECT_TRUE(hasFocus(s, "ChgActual"));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_FALSE(made);
    EXPECT_FALSE(invoice(8).has_value());
}

TEST_F(HeaderTest, AnAmountTypedIsCarriedAndQuitClearsTheInvoice) {
    // Leftovers from an earlier invoice, to show that the screen clears them.
    g.invoice = num(99);
    g.carrychg = true;
    add([&](QDialog& s) {
        EXPECT_FALSE(g.carrychg) << "cleared when the screen opens";
        type(s, "ChgActual", S("100"));
        // The flag follows the field as it is typed into: set for an amount other than zero,
        // cleared again by 0, with no need to leave the field or save.
        EXPECT_TRUE(g.carrychg);
        type(s, "ChgActual", S("0"));
        EXPECT_FALSE(g.carrychg);
        type(s, "ChgActual", S("250.5"));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    // Escape empties the invoice number but leaves the flag as 250.5 had set it.
    EXPECT_TRUE(g.invoice.isEmpty());
    EXPECT_TRUE(g.carrychg) << "the last value stays for the wizard";

    const auto made = add([&](QDialog& s) {
        type(s, "Code", S("7"));
        type(s, "ChgActual", S("1,250.50"));
        accessKey(s, Qt::Key_S);
    });
    ASSERT_TRUE(made);
    // The comma is dropped in reading: 1,250.50 is stored as 125050 cents.
    EXPECT_EQ(invoice(7)->actual, Money::fromCents(125050));
    EXPECT_TRUE(g.carrychg);
}

TEST_F(HeaderTest, EditTakesAnyDateKeepsTheNumberAndFindsAVanishedInvoice) {
    header(8, "ACME", 5000, "first");
    script(screens, "EDITINVOICE", [&](QDialog& s) {
        EXPECT_FALSE(child(s, "Code")->isEnabled());
        EXPECT_FALSE(child(s, "ChgCalc")->isEnabled());
        EXPECT_EQ(text(s, "ChgActual"), S("50.00"));
        EXPECT_EQ(child<QPlainTextEdit>(s, "COMMENTS")->toPlainText().trimmed(), S("first"));
        // Far more than six weeks back, yet no message is expected: the date questions belong to
        // adding only.
        type(s, "RefDate", S("01/01/1990"));
        leave(s);
        child<QLineEdit>(s, "ClientEdit")->setText(S("BETA"));
        accessKey(s, Qt::Key_S);
    });
    const auto edited = screens.open<EditInvoice>({num(8)});
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->invoice, num(8));
    EXPECT_EQ(invoice(8)->date, QDate(1990, 1, 1));
    EXPECT_EQ(invoice(8)->client, S("BETA    "));

    messages.expect(S("Sorry - Invoice has vanished"), seams::Button::Ok);
    script(screens, "EDITINVOICE", [&](QDialog& s) {
        // Deletes the invoice while its edit screen is open, as another user could, so that Save
        // finds nothing to update.
        store::Database d = db();
        ASSERT_EQ(store::deleteInvoice(d, num(8)), store::InvoiceDeleteOutcome::Deleted);
        accessKey(s, Qt::Key_S);
        EXPECT_TRUE(s.isVisible()) << "the screen stays open";
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_FALSE(screens.open<EditInvoice>({num(8)}));
    // Escape after the failed save leaves no invoice number behind.
    EXPECT_TRUE(g.invoice.isEmpty());
}

// Once paid, an invoice's amount billed, client and date stay: the screen
// says why and leaves the comments alone editable; a payment that lands while
// the screen is open is found again at Save.
TEST_F(HeaderTest, APaidInvoiceKeepsItsAmountClientAndDate) {
    header(8, "ACME", 5000, "first");
    // Pays 10.00 of the 50.00, enough to lock the invoice: it need not be paid in full.
    auto pay = [&] {
        store::Database d = db();
        ASSERT_EQ(store::recordPayment(d, {num(8), QDate(2024, 3, 11), Money::fromCents(1000), {}})
                      .outcome,
                  store::PaymentOutcome::Recorded);
    };
    const QString why = S("Payments have been received against this invoice: its Total Charge, "
                          "client and date stay as they are. Only its comments can be changed.");
    script(screens, "EDITINVOICE", [&](QDialog& s) {
        // The screen opened on an unpaid invoice, so its fields are still enabled and a new charge
        // can be typed. The refusal therefore has to come from a fresh look at the payments during
        // Save.
        pay(); // at another workstation, after the screen opened
        type(s, "ChgActual", S("60.00"));
        messages.expect(why, seams::Button::Ok);
        accessKey(s, Qt::Key_S);
        EXPECT_TRUE(s.isVisible()) << "refused: the screen stays open";
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_FALSE(screens.open<EditInvoice>({num(8)}));
    // The 60.00 typed was not written.
    EXPECT_EQ(invoice(8)->actual, Money::fromCents(5000));

    // On this opening the payment is already there, so the fields are disabled from the start and
    // the reason is shown on the screen instead of in a message.
    script(screens, "EDITINVOICE", [&](QDialog& s) {
        auto* locked = child<QLabel>(s, "Locked");
        EXPECT_TRUE(locked->isVisible());
        EXPECT_EQ(locked->text(), why);
        for (const char* name : {"RefDate", "Client", "ChgActual"})
            EXPECT_FALSE(child(s, name)->isEnabled()) << name;
        // The comments are what can still be edited, so the focus starts there.
        EXPECT_TRUE(hasFocus(s, "COMMENTS"));
        child<QPlainTextEdit>(s, "COMMENTS")->setPlainText(S("paid in part"));
        accessKey(s, Qt::Key_S);
    });
    EXPECT_TRUE(screens.open<EditInvoice>({num(8)}));
    EXPECT_EQ(invoice(8)->comments.trimmed(), S("paid in part"));
    EXPECT_EQ(invoice(8)->actual, Money::fromCents(5000));
    EXPECT_EQ(invoice(8)->client, S("ACME    "));
}

} // namespace
