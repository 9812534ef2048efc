// The invoice register: raising an invoice through its header and the
// wizard, deleting, the lines and their calculated charge, printing; and the
// client's invoice history.
#include "invoicing_support.h"
#include "store/domain/reference.h"

#include <QLabel>

namespace {

using namespace invoicingtest;
using invoicing::screen::Invoices;
using shell::Money;

// Drives the invoice register through scripted dialogs, then checks the grid, the store and the
// recorded reports. Each test stores its invoice headers, and any work entries it needs, before
// the screen opens, so the list already has rows to show. The open() helper queues a script and
// then opens the register, and the script has to close the screen itself. Dialogs and messages
// that a click brings up are queued before that click, because the code after it already relies on
// their outcome. The last test opens the client's invoice list directly, with arguments taken from
// a snapshot, instead of going through the register.
class RegisterTest : public InvoicingTest {
protected:
    void SetUp() override {
        InvoicingTest::SetUp();
        client("ACME", "Acme Trading", "1 High Street\r\nLeeds\r\nLS1 1AA");
        client("BETA", "Beta Ltd");
    }
    // The script is queued first because opening the screen is what runs it. Checks on stored data
    // belong after this call, once the inside function has closed the register with Quit or
    // Escape.
    void open(const std::function<void(QDialog&)>& inside) {
        script(screens, "INVOICES", inside);
        screens.open<Invoices>();
    }
    // Column 0 holds the invoice number. It is trimmed so that a test can compare it with a plain
    // number such as 60.
    static QString current(QDialog& s) { return cell(s, grid(s)->currentRow(), 0).trimmed(); }
    // Puts the text pieces of all pages into one list in page order. Page limits are lost, so a
    // test about paging has to look at run.text itself.
    static QStringList printed(const seams::testing::RecordingReports::Run& run) {
        QStringList out;
        for (const QStringList& page : run.text)
            out << page;
        return out;
    }
};

TEST_F(RegisterTest, TheInvoiceActedOnIsShownAndHighlightedFromTheStart) {
    for (int n = 1; n <= 60; ++n)
        header(n, "ACME");
    open([&](QDialog& s) {
        shell::ui::Grid* view = grid(s);
        // Pending layout and scrolling are handled before the geometry is measured, as visualRect
        // and the viewport are compared below.
        QApplication::processEvents();
        const QModelIndex at = view->currentIndex();
        // An assertion rather than an expectation, because the row of this index is used in the
        // checks that follow.
        ASSERT_TRUE(at.isValid());
        EXPECT_EQ(current(s), S("60"));
        EXPECT_TRUE(view->selectionModel()->isRowSelected(at.row(), {}));
        EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(at)))
            << "more invoices than fit: the last one is scrolled into view";
        click(s, "Quit");
    });
}

TEST_F(RegisterTest, AddingOpensTheWizardAtOnceAndThenTheLines) {
    // Two customers are stored so that the choice of invoice matters: 30 is the higher number and
    // belongs to ACME, and that is the client passed to Add.
    header(7, "BETA");
    header(30, "ACME", 0, "note");
    entry(1, "ACME", 1500);
    entry(2, "ACME", 2500);
    g.carrychg = false;
    open([&](QDialog& s) {
        EXPECT_EQ(current(s), S("30")) << "the last invoice by number";
        EXPECT_EQ(child<QPlainTextEdit>(s, "COMMENTS")->toPlainText().trimmed(), S("note"));
        // Quit on Add opens no wizard.
        screens.stubNext<invoicing::screen::AddInvoice>([](const auto& args) {
            EXPECT_EQ(args.client, S("ACME")) << "the current invoice's client";
            return std::nullopt;
        });
        click(s, "AddInvoice");

        // The stub above served the first click only. From here the real chain runs, so its four
        // steps are queued in advance: the Add dialog, the question, the wizard and the lines.
        script(screens, "ADDINVOICE", [&](QDialog& a) {
            type(a, "Code", S("31"));
            accessKey(a, Qt::Key_S);
        });
        messages.expectContaining(S("ready to Add"), seams::Button::Yes);
        script(screens, "INVOICEWIZARD", [&](QDialog& w) {
            // Both of ACME's unbilled entries are already picked when the wizard opens, so
            // accepting it straight away bills 1 and 2.
            EXPECT_EQ(text(w, "Picked"), S("2"));
            accessKey(w, Qt::Key_A);
        });
        script(screens, "INVOICEDETLS", [&](QDialog& d) {
            EXPECT_EQ(text(d, "MESSAGE"), S("Invoice Details for: 31"));
            EXPECT_EQ(grid(d)->rowCount(), 2);
            // The lines open on the last row: with two entries that is row 1.
            EXPECT_EQ(grid(d)->currentRow(), 1);
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        click(s, "AddInvoice");
        EXPECT_EQ(current(s), S("31"));
        // The register's row is brought up to date after the nested screens close: 15.00 + 25.00 =
        // 40.00.
        EXPECT_EQ(cell(s, grid(s)->currentRow(), 3), S("40.00")) << "Total WIP from the lines";
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_EQ(lineCodes(31), (QStringList{S("1"), S("2")}));
    // The calculated charge and the amount billed both become the sum of the lines, 1500 + 2500 =
    // 4000 cents, without an amount being typed.
    EXPECT_EQ(invoice(31)->calculated, Money::fromCents(4000));
    EXPECT_EQ(invoice(31)->actual, Money::fromCents(4000));
}

TEST_F(RegisterTest, TheWizardFollowsTheNumberAddInvoiceGivesNotTheGlobal) {
    header(30, "ACME");
    entry(1, "ACME", 1500);
    using AddInvoice = invoicing::screen::AddInvoice;
    using Wizard = invoicing::screen::InvoiceWizard;
    open([&](QDialog& s) {
        // Left unsaved, with the global still naming an invoice: no wizard.
        screens.stubNext<AddInvoice>([&](const auto&) -> std::optional<AddInvoice::Result> {
            g.invoice = num(30);
            return std::nullopt;
        });
        click(s, "AddInvoice");
        EXPECT_EQ(current(s), S("30"));

        // Saved, with the global cleared: the wizard opens on the number given.
        screens.stubNext<AddInvoice>([&](const auto&) -> std::optional<AddInvoice::Result> {
            // The stub has to store the header itself, since it stands in for the dialog that
            // would have saved it.
            header(31, "ACME");
            g.invoice.clear();
            // The number travels in the result. With the global cleared, a register that read the
            // global would have no number to pass to the wizard.
            return AddInvoice::Result{num(31)};
        });
        screens.stubNext<Wizard>([&](const Wizard::Args& a) -> std::optional<Wizard::Result> {
            EXPECT_EQ(a.invoice, num(31));
            // ACME has one unbilled entry, so one is counted as picked.
            EXPECT_EQ(a.picked, 1);
            return std::nullopt;
        });
        click(s, "AddInvoice");
        // The wizard returned nothing, yet the register still moves to 31, because the header was
        // saved before the wizard opened.
        EXPECT_EQ(current(s), S("31"));
        click(s, "Quit");
    });
}

TEST_F(RegisterTest, AnInvoiceWithLinesCannotBeDeletedOneWithoutCan) {
    header(1, "ACME");
    header(2, "ACME");
    header(3, "BETA");
    // The order matters here: entry 1 exists when invoice 2 is billed and becomes its line, while
    // entry 5 is added afterwards and stays unbilled.
    entry(1, "ACME", 100);
    bill(2, "ACME");
    entry(5, "ACME", 100);
    open([&](QDialog& s) {
        // Rows count from 0 in number order, so row 1 is invoice 2, the one with a line. It is
        // refused before any confirmation is asked.
        grid(s)->setCurrentCell(1);
        messages.expect(S("Cannot delete invoice - W.I.P records are linked to it."),
                        seams::Button::Ok);
        click(s, "Delete");
        grid(s)->setCurrentCell(2);
        // Answering No leaves invoice 3 in place and current, which is why the next Delete can act
        // on it without selecting the row again.
        messages.expect(S("Are You Sure"), seams::Button::No);
        click(s, "Delete");
        messages.expect(S("Are You Sure"), seams::Button::Yes);
        messages.expect(S("Invoice Deleted"), seams::Button::Ok);
        click(s, "Delete");
        EXPECT_EQ(current(s), S("2")) << "the previous invoice";
        // Invoices 1 and 2 remain. Deleting row 0 leaves nothing before it, so the selection falls
        // to the invoice that is now first.
        grid(s)->setCurrentCell(0);
        messages.expect(S("Are You Sure"), seams::Button::Yes);
        messages.expect(S("Invoice Deleted"), seams::Button::Ok);
        click(s, "Delete");
        EXPECT_EQ(current(s), S("2")) << "the first when none was before";
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_FALSE(invoice(1));
    EXPECT_FALSE(invoice(3));
    // Neither the refused deletion nor the two that went through touched the work: entry 1 is
    // still on invoice 2 and entry 5 is still unbilled.
    EXPECT_EQ(lineCodes(2), QStringList{S("1")});
    EXPECT_EQ(wipCodes(), QStringList{S("5")});
}

TEST_F(RegisterTest, ThePrintedInvoiceShowsItsLinesTotalsAndDifference) {
    header(12, "ACME", 5000);
    // The last argument is the time in minutes: 90 prints as 1:30 and 45 as 0:45, giving the total
    // of 2:15. The charges add up to 10.50 + 20.25 = 30.75.
    entry(1, "ACME", 1050, "LEGAL", "", 90);
    entry(2, "ACME", 2025, "TEA", "", 45);
    bill(12, "ACME");
    {
        store::Database d = db(); // billed 50.00 against 30.75 of lines
        // The amount is set after billing, so the difference printed is known: 50.00 - 30.75 =
        // 19.25.
        store::editInvoice(d, {num(12), QDate(2024, 3, 11), S("ACME"), Money::fromCents(5000), {}});
    }
    open([&](QDialog& s) {
        click(s, "PrintBtn");
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    ASSERT_EQ(reports.runs.size(), 1);
    EXPECT_EQ(reports.runs[0].name, S("INVOICEDETLS"));
    // QStringList::contains compares whole strings, so each wanted text below must be a complete
    // printed piece and not just part of a longer one.
    const QStringList text = printed(reports.runs[0]);
    for (const char* wanted : {"Acme Accountants",
                               "Invoice",
                               "Invoice No. 12        Date: 11/03/2024",
                               "Acme Trading",
                               "1 High Street",
                               "Leeds",
                               "LS1 1AA",
                               "Client Ref.: ACME",
                               "04/03/2024",
                               "ANN",
                               "LEG",
                               "TEA",
                               "1:30",
                               "0:45",
                               "60.00",
                               "10.50",
                               "20.25",
                               "Calculated Total",
                               "2:15",
                               "30.75",
                               "Amount Billed: 50.00",
                               "Difference (billed less calculated): 19.25",
                               "Invoice 12 - Page 1 of 1"})
        EXPECT_TRUE(text.contains(S(wanted))) << wanted << "\n"
                                              << text.join(S(" | ")).toStdString();
    EXPECT_EQ(invoice(12)->calculated, Money()) << "printing from the register stores nothing";

    // Billed as calculated: no difference line.
    {
        store::Database d = db();
        // 3075 cents equals the sum of the two lines, which makes the difference zero.
        store::editInvoice(d, {num(12), QDate(2024, 3, 11), S("ACME"), Money::fromCents(3075), {}});
    }
    open([&](QDialog& s) {
        click(s, "PrintBtn");
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    // The second print is run 1, because the recorder keeps the first. The pieces are joined so
    // that the word is found even inside a longer text.
    EXPECT_FALSE(printed(reports.runs[1]).join(u'|').contains(S("Difference")));
}

TEST_F(RegisterTest, ALongInvoiceRunsOverPagesNumberedOfTheirCount) {
    header(1, "ACME");
    // 120 entries of 1.00 are enough to need more than one page, and they give an easily checked
    // total of 120.00.
    for (int code = 1; code <= 120; ++code)
        entry(code, "ACME", 100);
    bill(1, "ACME");
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(0);
        script(screens, "INVOICEDETLS", [&](QDialog& d) {
            click(d, "PrintBtn"); // also stores the calculated charge
            // Checked while the lines are still open: printing from here sets the global total as
            // well as the stored charge, unlike printing from the register.
            EXPECT_EQ(g.chgtotal, Money::fromCents(12000));
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        click(s, "InvoiceDetails");
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    ASSERT_EQ(reports.runs.size(), 1);
    const auto& run = reports.runs[0];
    ASSERT_GT(run.text.size(), 1);
    const QString pages = QString::number(run.text.size());
    // QString::arg replaces both places marked %1, so with three pages the last one would have to
    // read "Page 3 of 3".
    EXPECT_TRUE(run.text.back().contains(S("Invoice 1 - Page %1 of %1").arg(pages)));
    EXPECT_TRUE(run.text.back().contains(S("120.00")));
    EXPECT_EQ(invoice(1)->calculated, Money::fromCents(12000));
}

TEST_F(RegisterTest, PrintingAnInvoiceWithoutLinesSaysSo) {
    header(1, "ACME");
    open([&](QDialog& s) {
        messages.expect(S("No Invoice Details to report"), seams::Button::Ok);
        click(s, "PrintBtn");
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    // The message replaces the report: no empty run is recorded.
    EXPECT_TRUE(reports.runs.isEmpty());
}

TEST_F(RegisterTest, TheCommentBoxIsStoredWhenLeft) {
    header(1, "ACME");
    open([&](QDialog& s) {
        auto* box = child<QPlainTextEdit>(s, "COMMENTS");
        box->setFocus();
        box->setPlainText(S("Sent \"by post\"\n\n"));
        // Moving the focus to the grid is what stores the text; there is no save button to press.
        grid(s)->setFocus();
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    // Line breaks are stored as CR LF, the two at the end are reduced to one, and the quotation
    // marks are kept as typed.
    EXPECT_EQ(invoice(1)->comments, S("Sent \"by post\"\r\n"));
}

// Coming back to an invoice shows the comment stored on leaving it, and
// leaving the box again stores that, not what the list first read.
TEST_F(RegisterTest, AStoredCommentIsWhatTheBoxShowsOnComingBack) {
    header(1, "ACME", 0, "first");
    header(2, "ACME", 0, "old");
    open([&](QDialog& s) {
        auto* box = child<QPlainTextEdit>(s, "COMMENTS");
        EXPECT_EQ(box->toPlainText().trimmed(), S("old"));
        box->setFocus();
        box->setPlainText(S("new"));
        grid(s)->setFocus();
        grid(s)->setCurrentCell(0);
        EXPECT_EQ(box->toPlainText().trimmed(), S("first"));
        grid(s)->setCurrentCell(1);
        EXPECT_EQ(box->toPlainText().trimmed(), S("new"));
        // The box is entered and left without typing. If it still held the text first read, this
        // would write "old" over "new".
        box->setFocus();
        grid(s)->setFocus();
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_EQ(invoice(2)->comments.trimmed(), S("new"));
    EXPECT_EQ(invoice(1)->comments.trimmed(), S("first"));
}

TEST_F(RegisterTest, TheClientHistoryRecomputesTheCalculatedChargeOnLeavingTheLines) {
    header(1, "ACME");
    header(2, "ACME");
    entry(1, "ACME", 1234, "LEGAL", "\r\nafter a break");
    bill(1, "ACME");
    invoicing::screen::ClntInv::Args args;
    {
        store::Database d = db();
        store::Table t(d, store::dataSetTable(S("POPINV")));
        // A stale charge is planted on invoice 2, which has no lines. Only a recalculation can
        // bring it back to zero.
        t.replace(invoice(2)->recno, {{S("CHGCALC"), qint64(999)}});
        // Taken after the stale charge is written, so the list starts from that state. Its total
        // is handed to the screen as an argument.
        const store::Snapshot s = store::clientInvoiceSnapshot(d, g.tempdir, S("ACME"));
        args = {S("ACME    "), s.total};
    }
    // What the list shows and prints comes from its arguments, not these.
    g.client = S("BETA    ");
    g.chgtotal = Money::fromCents(98765);
    script(screens, "CLNTINV", [&](QDialog& s) {
        EXPECT_EQ(text(s, "MESSAGE"), S("Invoices for : ACME"));
        EXPECT_EQ(cell(s, grid(s)->currentRow(), 0).trimmed(), S("2"));
        script(screens, "CLNTINVD", [&](QDialog& d) {
            EXPECT_EQ(grid(d)->rowCount(), 0);
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        click(s, "ReviewDetails");
        // The list row changes as soon as the lines are closed, without the list being opened
        // again.
        EXPECT_EQ(cell(s, grid(s)->currentRow(), 2), S("0.00")) << "shown at once";

        grid(s)->setCurrentCell(0);
        script(screens, "CLNTINVD", [&](QDialog& d) {
            EXPECT_EQ(text(d, "MESSAGE"), S("WIP History for Invoice : 1"));
            // The entry's comment begins with a line break, so its first line, which is what the
            // grid shows, is empty. The box below shows the whole text, with the break as a plain
            // newline.
            EXPECT_EQ(cell(d, 0, 3), S("")) << "the first line is empty";
            EXPECT_EQ(child<QPlainTextEdit>(d, "COMMENTS")->toPlainText(), S("\nafter a break"));
            click(d, "PrintBtn");
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        click(s, "ReviewDetails");
        EXPECT_EQ(cell(s, 0, 2), S("12.34"));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    screens.open<invoicing::screen::ClntInv>(args);
    EXPECT_EQ(invoice(2)->calculated, Money());
    EXPECT_EQ(invoice(1)->calculated, Money::fromCents(1234));
    ASSERT_EQ(reports.runs.size(), 1);
    EXPECT_EQ(reports.runs[0].name, S("CLNTINVD"));
    // The total is the one passed in args. The global set above would have printed 987.65, and its
    // client would have been BETA.
    EXPECT_TRUE(printed(reports.runs[0]).contains(S("Billed to the client on all invoices: 0.00")));
    EXPECT_FALSE(printed(reports.runs[0]).filter(S("Client: ACME")).isEmpty());
}

} // namespace
