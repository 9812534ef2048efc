// The invoice wizard: what it offers, how the totals follow the ticks, and
// what Accept moves onto the invoice.
#include "invoicing_support.h"

namespace {

using namespace invoicingtest;
using shell::Money;

// Column of the grid that holds the tick; Space pressed on it flips the entry.
constexpr int kPick = 7;

class WizardTest : public InvoicingTest {
protected:
    // As the register prepares it for an invoice without lines; the wizard
    // works from what it is handed (`carrychg` as the header left it).
    void open(int invoice, const char* client, const std::function<void(QDialog&)>& inside) {
        // The client code is padded to eight characters, the width in which the screens pass it
        // (compare "BETA    " for Invoice Details).
        const store::Snapshot s =
            store::unbilledSnapshot(db(), g.tempdir, S(client).leftJustified(8));
        script(screens, "INVOICEWIZARD", inside);
        screens.open<invoicing::screen::InvoiceWizard>(
            {num(invoice), int(s.rows), s.total, g.carrychg});
    }
    // Flips the tick rather than setting it, so a second call on the same row puts the entry back.
    // `row` is the position in the grid, not the entry's number.
    static void tick(QDialog& s, int row) {
        grid(s)->setCurrentCell(row, kPick);
        QTest::keyClick(grid(s), Qt::Key_Space);
    }
    static bool acceptEnabled(QDialog& s) { return child(s, "Accept")->isEnabled(); }
};

TEST_F(WizardTest, OffersTheClientsEntriesAllTickedAndTheTotalsFollowTheTicks) {
    header(1, "ACME");
    entry(3, "ACME", 4000);
    entry(1, "ACME", 2550, "TEA", "first\r\nsecond", 90);
    entry(2, "BETA", 999);
    entry(4, "ACME", 0, "TEA"); // not chargeable
    g.carrychg = false;
    open(1, "ACME", [&](QDialog& s) {
        EXPECT_EQ(text(s, "MESSAGE"), S("Available W.I.P. for Invoice: 1"));
        // Entry 2 belongs to BETA and is left out. The rows run by entry number, not by order of
        // creation: row 0 is entry 1, row 1 is entry 3 and row 2 is entry 4.
        EXPECT_EQ(grid(s)->rowCount(), 3);
        EXPECT_EQ(cell(s, 0, 0).trimmed(), S("1"));
        // The entry was given 90 minutes, shown as hours and minutes.
        EXPECT_EQ(cell(s, 0, 4), S("1:30"));
        EXPECT_EQ(grid(s)->currentRow(), 2) << "the last entry is current";
        EXPECT_EQ(text(s, "Picked"), S("3"));
        // 25.50 + 40.00 + 0.00 = 65.50. With no amount carried from the header, the actual charge
        // starts equal to the calculated one.
        EXPECT_EQ(text(s, "ChgCalc"), S("65.50"));
        EXPECT_EQ(text(s, "ChgActual"), S("65.50"));
        grid(s)->setCurrentCell(0);
        EXPECT_EQ(child<QPlainTextEdit>(s, "COMMENTS")->toPlainText(), S("first\nsecond"));

        // 100.00 typed, then the 40.00 entry unticked: 60.00 stays to bill.
        type(s, "ChgActual", S("100"));
        tick(s, 1);
        // A tick moves the typed amount by the entry's value instead of working it out afresh, so
        // the 34.50 added by hand survives: 100.00 - 40.00 = 60.00, while the calculated charge
        // falls from 65.50 to 25.50.
        EXPECT_EQ(text(s, "ChgActual"), S("60.00"));
        EXPECT_EQ(text(s, "ChgCalc"), S("25.50"));
        EXPECT_EQ(text(s, "Picked"), S("2"));
        tick(s, 2); // nothing to charge: only the count moves
        tick(s, 0);
        EXPECT_EQ(text(s, "Picked"), S("0"));
        EXPECT_EQ(text(s, "ChgCalc"), S("0.00"));
        // With nothing ticked Accept is disabled, although 60.00 - 25.50 = 34.50 is still left in
        // the actual charge.
        EXPECT_FALSE(acceptEnabled(s));
        tick(s, 1);
        EXPECT_TRUE(acceptEnabled(s));
        // Ticking the 40.00 entry again adds to what was left: 34.50 + 40.00 = 74.50.
        EXPECT_EQ(text(s, "ChgActual"), S("74.50"));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_EQ(wipCodes(), (QStringList{S("1"), S("2"), S("3"), S("4")})) << "Quit writes nothing";
    EXPECT_TRUE(lineCodes(1).isEmpty());
}

TEST_F(WizardTest, AnAmountTypedOnTheInvoiceStaysWhateverIsTicked) {
    header(1, "ACME", 12345);
    entry(1, "ACME", 4000);
    // With this flag set, the header's 123.45 is taken as the charge and the ticks change the
    // calculated figure alone.
    g.carrychg = true;
    open(1, "ACME", [&](QDialog& s) {
        EXPECT_EQ(text(s, "ChgActual"), S("123.45"));
        tick(s, 0);
        EXPECT_EQ(text(s, "ChgActual"), S("123.45"));
        EXPECT_EQ(text(s, "ChgCalc"), S("0.00"));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
}

TEST_F(WizardTest, AClientWithNothingUnbilledOffersNothing) {
    header(1, "ACME");
    open(1, "ACME", [&](QDialog& s) {
        EXPECT_EQ(grid(s)->rowCount(), 0);
        EXPECT_EQ(text(s, "Picked"), S("0"));
        EXPECT_FALSE(acceptEnabled(s));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_FALSE(store::invoiceHasLines(db(), num(1)));
}

TEST_F(WizardTest, AcceptMovesTheTickedEntriesWithTheirEditedComments) {
    header(1, "ACME");
    entry(1, "ACME", 1000, "LEGAL", "old");
    entry(2, "ACME", 2000);
    entry(3, "ACME", 3000);
    g.carrychg = false;
    // The same question is queued twice because the answers are used up in order: the first Accept
    // gets No, the second Yes.
    messages.expect(S("Are you happy with the Total Charge, and ready to Add the selected items "
                      "to the Invoice?"),
                    seams::Button::No);
    messages.expect(S("Are you happy with the Total Charge, and ready to Add the selected items "
                      "to the Invoice?"),
                    seams::Button::Yes);
    open(1, "ACME", [&](QDialog& s) {
        tick(s, 1); // entry 2 stays
        grid(s)->setCurrentCell(0);
        auto* comments = child<QPlainTextEdit>(s, "COMMENTS");
        // The edit is made with the focus in the comments box and Accept follows by access key,
        // with no move to another row first. The new text must still reach the stored line.
        comments->setFocus();
        comments->setPlainText(S("new text"));
        accessKey(s, Qt::Key_A);
        EXPECT_TRUE(hasFocus(s, "ChgActual")) << "No: the amount can be corrected";
        // Answering No must leave the invoice without lines, so that the second Accept starts from
        // an unchanged state.
        EXPECT_TRUE(lineCodes(1).isEmpty());
        type(s, "ChgActual", S("35"));
        accessKey(s, Qt::Key_A);
    });
    EXPECT_EQ(lineCodes(1), (QStringList{S("1"), S("3")}));
    EXPECT_EQ(wipCodes(), QStringList{S("2")});
    // The typed 35.00 is billed, not the 40.00 that entries 1 and 3 add up to.
    EXPECT_EQ(invoice(1)->actual, Money::fromCents(3500));
    store::Database d = db();
    // The key is the invoice number alone, so the seek lands on the first line of invoice 1, which
    // came from entry 1.
    const auto line =
        store::Table(d, store::dataSetTable(S("POPINVD"))).seek(S("POPINVD1"), {num(1)});
    EXPECT_EQ(line->text(S("COMMENTS")), S("new text%/C%%/N%"));
    // The activity was entered as LEGAL; the line holds its first three letters.
    EXPECT_EQ(line->text(S("ACTTYPE")), S("LEG"));
}

TEST_F(WizardTest, EntriesBilledElsewhereMeanwhileAreLeftOutAndNamed) {
    header(1, "ACME");
    header(2, "ACME");
    entry(1, "ACME", 1000);
    entry(2, "ACME", 2000);
    g.carrychg = false;
    // Two messages are expected in this order: the usual question, then the list of entries that
    // could not be added.
    messages.expectContaining(S("ready to Add"), seams::Button::Yes);
    messages.expect(S("These W.I.P. items were invoiced or deleted at another workstation while "
                      "this list was open, and have not been added to the Invoice:\r\n2"),
                    seams::Button::Ok);
    open(1, "ACME", [&](QDialog& s) {
        // Another workstation bills entry 2 on invoice 2 meanwhile.
        store::Database d = db();
        // The second workstation needs a temporary folder of its own. In g.tempdir its TMPWIP
        // would collide with the snapshot the open wizard is working from.
        const QString tempdir = folder(S("OTHER"));
        store::unbilledSnapshot(d, tempdir, S("ACME"));
        store::Database snap = store::openSnapshot(tempdir, S("TMPWIP"));
        // Position 0 is entry 1. Unticking it leaves entry 2 as the one billed on invoice 2, while
        // the wizard still shows both as ticked.
        store::setPicked(snap, store::wizardEntries(snap).at(0).recno, false);
        store::acceptWizard(d, snap, num(2), Money::fromCents(2000), true);
        accessKey(s, Qt::Key_A);
    });
    EXPECT_EQ(lineCodes(1), QStringList{S("1")});
    EXPECT_EQ(lineCodes(2), QStringList{S("2")});
    // The wizard opened with 10.00 + 20.00 = 30.00; the 20.00 of entry 2 is taken off again, so
    // that amount is not billed on two invoices.
    EXPECT_EQ(invoice(1)->actual, Money::fromCents(1000)) << "the one left out is not billed";
}

} // namespace
