// Sending an invoice from the screens: Print Invoice (the layout INVOICE) from
// the register and from Invoice Details, and the E-Invoice screen, which
// writes the file in the syntax chosen or lists what is missing.
#include "tests/invoicing/invoicing_support.h"

#include "calendar/dates/dates.h"
#include "store/domain/billing.h"
#include "store/domain/payments.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>

namespace {

using invoicingtest::num;
using invoicingtest::S;
using seams::Button;

// Sends one prepared invoice from the screens and checks the printed text, the file written and
// the amounts stored. SetUp leaves invoice 5 for BETA with a single line of 1,234.56 and a firm
// charging 20% VAT, and the tests then remove or change what they need. The details() helper both
// queues a script and opens Invoice Details, while eInvoice() only queues one, so its caller must
// open the E-Invoice screen by a button or directly. Later tests blank the invoice's VAT data, so
// that a further screen asks how its amount is to be read. Expected messages are queued before the
// press that shows them.
class SendTest : public invoicingtest::InvoicingTest {
protected:
    void SetUp() override {
        InvoicingTest::SetUp();
        store::Database d = db();
        store::FirmDetails f;
        f.name = S("Acme Accountants");
        f.address1 = S("1 Bank Street");
        f.town = S("Leeds");
        f.country = S("GB");
        f.vatId = S("GB123456789");
        f.iban = S("GB29NWBK60161331926819");
        f.currency = S("GBP");
        f.vatRegistered = true;
        // The rate is held in hundredths of a percent: 2000 prints as "VAT 20%".
        f.vatRate = 2000;
        store::saveFirmDetails(d, f);
        // The name carries characters that are special in markup. The print must show them as they
        // stand.
        client("BETA", "Beta & <Sons>", "2 Mill Lane");
        // The helper stores only name and address, so the record is read back, completed and
        // saved. Country, town and postcode are all needed before the invoice can be sent.
        auto c = store::clientDetails(d, S("BETA"));
        c->country = S("GB");
        c->town = S("Leeds");
        c->postcode = S("LS1 4AP");
        store::saveClientDetails(d, *c);
        entry(1, "BETA", 123456, "LEGAL", "", 600);
        header(5, "BETA");
        // Taken after the entry is stored, so that the entry is among the work offered and counted
        // in the total passed to acceptWizard.
        const store::Snapshot offered = store::unbilledSnapshot(d, g.tempdir, S("BETA"));
        const store::Database snap = store::openSnapshot(g.tempdir, S("TMPWIP"));
        store::acceptWizard(d, snap, num(5), offered.total, false);
        // Invoice Details is opened directly in these tests, not from the register, so the
        // snapshot of its lines is made here.
        store::invoiceLinesSnapshot(d, g.tempdir, num(5));
    }
    // Opens Invoice Details on invoice 5 and runs the function given inside it. Escape is sent
    // only if the screen is still showing, so the function may close it or leave it open.
    void details(std::function<void(QDialog&)> inside) {
        screens.scriptNext(S("INVOICEDETLS"), [inside = std::move(inside)](QDialog& s) {
            QApplication::setActiveWindow(&s);
            inside(s);
            if (s.isVisible())
                QTest::keyClick(&s, Qt::Key_Escape);
        });
        screens.open<invoicing::screen::InvoiceDetls>({num(5), S("BETA    ")});
    }
    // Only queues the script and does not close the screen. After a successful write the screen
    // closes by itself; after a refusal it stays, and the script has to send Escape.
    void eInvoice(std::function<void(QDialog&)> inside) {
        screens.scriptNext(S("EINVOICE"), [inside = std::move(inside)](QDialog& s) {
            QApplication::setActiveWindow(&s);
            inside(s);
        });
    }
    // A radio button clicked on its circle.
    static void pick(QDialog& s, const char* name) {
        auto* b = s.findChild<QRadioButton*>(S(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
        EXPECT_TRUE(b->isChecked()) << name;
    }
    // Looks the button up as QAbstractButton, so any kind of button with that name will do. As in
    // pick(), a missing one ends only this helper.
    static void press(QDialog& s, const char* name) {
        auto* b = s.findChild<QAbstractButton*>(S(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(SendTest, PrintInvoiceShowsWhatTheClientIsSent) {
    details([&](QDialog& s) { press(s, "PrintInvoice"); });
    ASSERT_EQ(reports.runs.size(), 1);
    EXPECT_EQ(reports.runs[0].name, S("INVOICE"));
    // Joining the pieces with a bar lets a check tie a label to the amount printed next to it. A
    // missing page gives an empty text, so the checks fail instead of reading out of range.
    const QString all = reports.runs[0].text.value(0).join(u'|');
    // The VAT is 20% of 1,234.56, which is 246.912 and is rounded to 246.91; the total due is
    // therefore 1,481.47.
    for (const char* part :
         {"Acme Accountants", "VAT No.: GB123456789", "Invoice to:", "Beta & <Sons>", "2 Mill Lane",
          "1,234.56", "VAT 20%|246.91", "Total due (GBP)|1,481.47", "IBAN GB29NWBK60161331926819"})
        EXPECT_TRUE(all.contains(S(part))) << part << "\n" << all.toStdString();
}

TEST_F(SendTest, EInvoiceWritesTheSyntaxChosen) {
    const QString file = tmp.filePath(S("beta.xml"));
    // Browse takes its answer from this list, so no real file dialog appears.
    choosers.files << file;
    eInvoice([&](QDialog& s) {
        press(s, "Browse");
        EXPECT_EQ(s.findChild<QLineEdit*>(S("File"))->text(), file);
        auto* ubl = s.findChild<QRadioButton*>(S("Ubl"));
        QTest::mouseClick(ubl, Qt::LeftButton, {}, QPoint(8, ubl->height() / 2)); // on its circle
        EXPECT_TRUE(ubl->isChecked());
        messages.expect(S("The e-invoice 5 was written to %1").arg(file));
        press(s, "Write");
    });
    // The E-Invoice script queued above runs inside this press. Once the file is written that
    // screen is gone, and details() closes the one beneath it.
    details([&](QDialog& s) { press(s, "EInvoice"); });
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"));
    // The amount to pay includes the VAT and is written without a thousands separator, unlike the
    // printed 1,481.47.
    EXPECT_TRUE(xml.contains("<cbc:PayableAmount currencyID=\"GBP\">1481.47<"));
}

TEST_F(SendTest, EInvoiceListsWhatIsMissingAndWritesNothing) {
    {
        store::Database d = db();
        auto c = store::clientDetails(d, S("BETA"));
        // Only the country is removed, so the message must list exactly one item.
        c->country.clear();
        store::saveClientDetails(d, *c);
    }
    const QString file = tmp.filePath(S("never.xml"));
    eInvoice([&](QDialog& s) {
        s.findChild<QLineEdit*>(S("File"))->setText(file);
        messages.expect(S("The invoice 5 cannot be sent as an e-invoice:\r\n\r\n"
                          "The client BETA has no country: Client Details"));
        press(s, "Write");
        // A refusal keeps the screen open, so the user can correct the data and try again.
        EXPECT_TRUE(s.isVisible());
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    screens.open<invoicing::screen::EInvoice>({num(5)});
    EXPECT_FALSE(QFile::exists(file));
}

// The client's usual format is offered first and checked; Peppol's refusal
// names what it lacks and writes nothing; given the addresses and an order
// reference typed on the screen, it writes the Peppol invoice.
TEST_F(SendTest, EInvoiceOffersTheClientsFormatAndRefusesWhatItLacks) {
    {
        store::Database d = db();
        auto c = store::clientDetails(d, S("BETA"));
        // The format is set on the client. The screen reads it on opening, and no radio button is
        // clicked in this test.
        c->einvoiceFormat = S("peppol");
        store::saveClientDetails(d, *c);
    }
    const QString file = tmp.filePath(S("peppol.xml"));
    eInvoice([&](QDialog& s) {
        auto* peppol = s.findChild<QRadioButton*>(S("Peppol"));
        ASSERT_NE(peppol, nullptr);
        EXPECT_TRUE(peppol->isChecked());
        const auto buttons = s.findChild<QWidget*>(S("Syntax"))->findChildren<QRadioButton*>();
        // The position is taken from the layout, because the order in which findChildren returns
        // the buttons need not be the order on the screen.
        EXPECT_EQ(peppol->parentWidget()->layout()->indexOf(peppol), 0) << "offered first";
        EXPECT_EQ(buttons.size(), 5);
        s.findChild<QLineEdit*>(S("File"))->setText(file);
        // All three gaps are listed in one message, each with the screen that sets it, instead of
        // stopping at the first.
        messages.expect(S("The invoice 5 cannot be sent as an e-invoice:\r\n\r\n"
                          "The firm has no electronic address, which Peppol BIS Billing 3 (UBL) "
                          "needs: Firm Details\r\n"
                          "The client BETA has no electronic address, which Peppol BIS Billing 3 "
                          "(UBL) needs: Client Details\r\n"
                          "The client BETA has no buyer reference and no order reference was "
                          "given, which Peppol BIS Billing 3 (UBL) needs one of: Client Details"));
        press(s, "Write");
        EXPECT_TRUE(s.isVisible());
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    screens.open<invoicing::screen::EInvoice>({num(5)});
    EXPECT_FALSE(QFile::exists(file));

    {
        store::Database d = db();
        auto f = store::firmDetails(d);
        // The part before the colon is the scheme and the rest is the address; the client's value
        // below is written to the file split in that way.
        f.electronicAddress = S("0088:5060012340001");
        store::saveFirmDetails(d, f);
        auto c = store::clientDetails(d, S("BETA"));
        c->electronicAddress = S("0192:974760673");
        store::saveClientDetails(d, *c);
    }
    eInvoice([&](QDialog& s) {
        s.findChild<QLineEdit*>(S("File"))->setText(file);
        // The client still has no buyer reference. The order reference alone meets the "one of"
        // rule, and it applies to this sending without being saved on the client.
        s.findChild<QLineEdit*>(S("OrderRef"))->setText(S("PO-7731"));
        messages.expect(S("The e-invoice 5 was written to %1").arg(file));
        press(s, "Write");
    });
    screens.open<invoicing::screen::EInvoice>({num(5)});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("urn:fdc:peppol.eu:2017:poacc:billing:3.0"));
    EXPECT_TRUE(xml.contains("<cac:OrderReference><cbc:ID>PO-7731</cbc:ID>"));
    EXPECT_TRUE(xml.contains("<cbc:EndpointID schemeID=\"0192\">974760673<"));
}

// A VAT invoice names the client's address in full: print and e-invoice
// alike refuse without it, listing each item with the screen that sets it.
TEST_F(SendTest, PrintAndEInvoiceRefuseAClientWithoutItsAddress) {
    {
        store::Database d = db();
        auto c = store::clientDetails(d, S("BETA"));
        // The country is left in place, so three items are expected and not four.
        c->address.clear();
        c->town.clear();
        c->postcode.clear();
        store::saveClientDetails(d, *c);
    }
    const QString missing = S("The client BETA has no address: Client Details\r\n"
                              "The client BETA has no town: Client Details\r\n"
                              "The client BETA has no postcode: Client Details");
    // Both refusals share the same list and differ only in their first line, so the list is built
    // once and used for print and e-invoice.
    messages.expect(S("The invoice 5 cannot be printed:\r\n\r\n") + missing);
    details([&](QDialog& s) { press(s, "PrintInvoice"); });
    EXPECT_TRUE(reports.runs.isEmpty());

    const QString file = tmp.filePath(S("never.xml"));
    eInvoice([&](QDialog& s) {
        s.findChild<QLineEdit*>(S("File"))->setText(file);
        messages.expect(S("The invoice 5 cannot be sent as an e-invoice:\r\n\r\n") + missing);
        press(s, "Write");
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    screens.open<invoicing::screen::EInvoice>({num(5)});
    EXPECT_FALSE(QFile::exists(file));
}

// A credit note's Print Invoice, from Invoice Details or the register, prints
// the credit note: what is credited, never a "Total due" to pay.
TEST_F(SendTest, PrintInvoiceOfACreditNotePrintsTheCreditNote) {
    {
        store::Database d = db();
        store::CreditNoteRequest r;
        r.invoice = num(5);
        r.date = QDate(2024, 3, 11);
        r.today = QDate(2024, 3, 11);
        // The note takes the next number after invoice 5, which is why 6 is opened below. The
        // outcome is asserted because the rest depends on the note existing.
        ASSERT_EQ(store::makeCreditNote(d, r).outcome, store::CreditOutcome::Made);
        // Replaces the lines prepared in SetUp for invoice 5 as the ones for Invoice Details to
        // show.
        store::invoiceLinesSnapshot(d, g.tempdir, num(6));
    }
    // The details() helper always opens invoice 5, so the script for number 6 is written out here
    // and closes the screen itself.
    screens.scriptNext(S("INVOICEDETLS"), [](QDialog& s) {
        press(s, "PrintInvoice");
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    screens.open<invoicing::screen::InvoiceDetls>({num(6), S("BETA    ")});
    screens.scriptNext(S("INVOICES"), [](QDialog& s) {
        QApplication::setActiveWindow(&s);
        s.findChild<shell::ui::Grid*>(S("Grid1"))->setCurrentCell(1); // 6, after 5
        press(s, "PrintInvoice");
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    screens.open<invoicing::screen::Invoices>();
    ASSERT_EQ(reports.runs.size(), 2);
    // The two runs come from different screens but must carry the same layout and text.
    for (const auto& run : reports.runs) {
        EXPECT_EQ(run.name, S("CREDITNOTE"));
        const QString all = run.text.value(0).join(u'|');
        // The note credits the whole invoice, VAT included: 1,234.56 + 246.91 = 1,481.47.
        EXPECT_TRUE(all.contains(S("Total credited (GBP)|1,481.47"))) << all.toStdString();
        EXPECT_TRUE(all.contains(S("Corrects invoice 5")));
        for (const char* part : {"Total due", "Payment within"})
            EXPECT_FALSE(all.contains(S(part))) << part << "\n" << all.toStdString();
    }
}

// Invoice 5 as raised before its VAT was recorded: the amount billed alone,
// owed by its date.
void forgetVat(const store::Database& d) {
    store::Table inv(const_cast<store::Database&>(d), store::dataSetTable(S("POPINV")));
    const auto r = inv.seek(S("POPINV1"), {num(5)});
    ASSERT_TRUE(r);
    inv.replace(r->recno, {{"VATTREAT", QString()}, {"DUEDATE", QDate()}});
}

// The first send of an older invoice asks once how its amount billed is read,
// shows what it then owes, and stores the reading only when it is confirmed.
TEST_F(SendTest, AnOlderInvoiceAsksHowItsAmountBilledIsRead) {
    forgetVat(db());
    // Remembered now because the due date was just blanked: the invoice's own date is expected to
    // take its place.
    const QDate date = store::findInvoice(db(), num(5))->date;
    // Cancelled: nothing printed, nothing stored.
    screens.scriptNext(S("VATREADING"), [](QDialog& s) {
        QApplication::setActiveWindow(&s);
        auto* confirm = s.findChild<QPushButton*>(S("Confirm"));
        EXPECT_FALSE(confirm->isEnabled()) << "no reading is taken for granted";
        pick(s, "Gross");
        // Read as gross, the 1,234.56 already includes the VAT: 1,234.56 / 1.2 = 1,028.80 net,
        // leaving 205.76.
        EXPECT_EQ(s.findChild<QLabel*>(S("NetAmount"))->text(), S("GBP 1,028.80"));
        EXPECT_EQ(s.findChild<QLabel*>(S("VatAmount"))->text(), S("GBP 205.76"));
        EXPECT_EQ(s.findChild<QLabel*>(S("GrossAmount"))->text(), S("GBP 1,234.56"));
        pick(s, "Net");
        // Read as net, the VAT comes on top: 1,234.56 + 246.91 = 1,481.47. The labels follow the
        // choice before anything is confirmed.
        EXPECT_EQ(s.findChild<QLabel*>(S("GrossAmount"))->text(), S("GBP 1,481.47"));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    details([&](QDialog& s) { press(s, "PrintInvoice"); });
    EXPECT_TRUE(reports.runs.isEmpty());
    EXPECT_FALSE(store::storedAmounts(db(), num(5)));
    // With no reading stored, the invoice goes on owing just the amount billed.
    EXPECT_EQ(store::owedOn(db(), num(5))->total.cents(), 123456);

    // Confirmed as the gross: printed owing what it billed, due as before.
    screens.scriptNext(S("VATREADING"), [](QDialog& s) {
        pick(s, "Gross");
        press(s, "Confirm");
    });
    // The same press as before, but this time the reading is confirmed, so printing goes ahead.
    details([&](QDialog& s) { press(s, "PrintInvoice"); });
    ASSERT_EQ(reports.runs.size(), 1);
    const QString all = reports.runs[0].text.value(0).join(u'|');
    EXPECT_TRUE(all.contains(S("Total due (GBP)|1,234.56"))) << all.toStdString();
    // The line carries the VAT it includes, taken off under its own name.
    EXPECT_TRUE(all.contains(S("VAT included in the amount billed"))) << all.toStdString();
    // The line stays at 1,234.56 and the VAT is deducted from it to reach the net of 1,028.80.
    // Adding the VAT again brings the total back to what was billed.
    EXPECT_TRUE(all.contains(S("-205.76"))) << all.toStdString();
    EXPECT_FALSE(all.contains(S("Adjustment"))) << all.toStdString();
    // Due on its own date: no "within 0 days".
    const QString due = S("Payment due by %1").arg(calendar::formatDate(date, g.dateOrder));
    EXPECT_TRUE(all.contains(due)) << all.toStdString();
    EXPECT_FALSE(all.contains(S("within"))) << all.toStdString();
    // All parts of the reading are stored together: treatment, net, VAT, gross and due date, with
    // 102880 + 20576 = 123456 cents.
    const auto stored = store::storedAmounts(db(), num(5));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->treatment, einvoice::Treatment::Standard);
    EXPECT_EQ(stored->net.cents(), 102880);
    EXPECT_EQ(stored->vat.cents(), 20576);
    EXPECT_EQ(stored->gross.cents(), 123456);
    EXPECT_EQ(stored->due, date);
    EXPECT_EQ(store::owedOn(db(), num(5))->total.cents(), 123456);

    // Asked once: the e-invoice goes out as printed.
    const QString file = tmp.filePath(S("beta.xml"));
    // No script for the reading screen is queued this time, because the stored reading is used.
    // The syntax is left as the screen offers it.
    eInvoice([&](QDialog& s) {
        s.findChild<QLineEdit*>(S("File"))->setText(file);
        messages.expect(S("The e-invoice 5 was written to %1").arg(file));
        press(s, "Write");
    });
    screens.open<invoicing::screen::EInvoice>({num(5)});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("<ram:GrandTotalAmount>1234.56<"));
    // The file gives the due date in ISO form, while the print uses the date order set in the
    // globals.
    EXPECT_TRUE(xml.contains(("Payment due by " + date.toString(Qt::ISODate)).toUtf8()));
}

// A credit note of an older invoice credits what it owes: its amount billed
// is read first, through the same screen, and the reading is stored with the
// note; cancelled, nothing is.
TEST_F(SendTest, ACreditNoteOfAnOlderInvoiceAsksHowItsAmountBilledIsRead) {
    forgetVat(db());
    screens.scriptNext(S("CREDITNOTE"), [&](QDialog& c) {
        QApplication::setActiveWindow(&c);
        // Queued from inside the credit note's script, since the reading screen opens on top of it
        // when Make is pressed.
        screens.scriptNext(S("VATREADING"), [](QDialog& s) {
            pick(s, "Net");
            EXPECT_EQ(s.findChild<QLabel*>(S("GrossAmount"))->text(), S("GBP 1,481.47"));
            QTest::keyClick(&s, Qt::Key_Escape);
        });
        press(c, "Make");
        // Cancelling the reading returns to the credit note screen, still open, so Make can be
        // pressed again below.
        EXPECT_TRUE(c.isVisible());
        EXPECT_FALSE(store::storedAmounts(db(), num(5)));
        EXPECT_EQ(store::owedOn(db(), num(5))->credited.cents(), 0);

        screens.scriptNext(S("VATREADING"), [](QDialog& s) {
            pick(s, "Gross");
            press(s, "Confirm");
        });
        // The amount credited follows the gross reading: 1234.56, not the 1481.47 shown for the
        // net one that was cancelled.
        messages.expectContaining(S("1234.56 credited"));
        press(c, "Make");
    });
    screens.open<invoicing::screen::CreditNote>({num(5)});
    const auto stored = store::storedAmounts(db(), num(5));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->gross.cents(), 123456);
    EXPECT_EQ(stored->net.cents(), 102880);
    const auto owed = store::owedOn(db(), num(5));
    // The note credits the full 123456 cents, so nothing remains outstanding on invoice 5.
    EXPECT_EQ(owed->credited.cents(), 123456);
    EXPECT_EQ(owed->outstanding().cents(), 0);
    // Making the note also prints it, once; the cancelled attempt printed nothing.
    ASSERT_EQ(reports.runs.size(), 1);
    EXPECT_TRUE(reports.runs[0].text.value(0).join(u'|').contains(S("Total credited (GBP)|1,234.56")));
}

// A refused e-invoice stores nothing, the reading included: once the client
// is corrected, the next send asks again and goes out as the client now is.
TEST_F(SendTest, ARefusedEInvoiceOfAnOlderInvoiceStoresNothing) {
    store::Database d = db();
    forgetVat(d);
    auto c = store::clientDetails(d, S("BETA"));
    c->country = S("DE");
    c->postcode = S("10115");
    // The reverse charge needs the client's VAT identifier, which BETA does not have. The other
    // address items are present, so that is the only gap reported.
    c->treatment = einvoice::Treatment::ReverseCharge;
    store::saveClientDetails(d, *c);
    const QString file = tmp.filePath(S("beta.xml"));
    // Does one complete send: queues the reading and the E-Invoice script, then opens the screen.
    // It serves the refusal and the success alike, as Escape is sent only if the screen is still
    // showing.
    auto send = [&](const char* reading) {
        screens.scriptNext(S("VATREADING"), [reading](QDialog& s) {
            pick(s, reading);
            press(s, "Confirm");
        });
        eInvoice([&](QDialog& s) {
            s.findChild<QLineEdit*>(S("File"))->setText(file);
            press(s, "Write");
            if (s.isVisible())
                QTest::keyClick(&s, Qt::Key_Escape);
        });
        screens.open<invoicing::screen::EInvoice>({num(5)});
    };
    messages.expect(S("The invoice 5 cannot be sent as an e-invoice:\r\n\r\n"
                      "The client BETA has no VAT identifier for the reverse charge: Client Details"));
    send("Net");
    EXPECT_FALSE(QFile::exists(file));
    // The reading was confirmed before the refusal and still must not be kept, or the second send
    // would use it without asking.
    EXPECT_FALSE(store::storedAmounts(d, num(5)));

    // The copy of the client already in hand is completed and saved again, keeping the country,
    // postcode and treatment set above.
    c->vatId = S("DE123456789");
    store::saveClientDetails(d, *c);
    messages.expect(S("The e-invoice 5 was written to %1").arg(file));
    send("Net");
    const auto stored = store::storedAmounts(d, num(5));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->treatment, einvoice::Treatment::ReverseCharge);
    // Under the reverse charge no VAT is added, so even the net reading gives a gross of 123456
    // cents and not 148147.
    EXPECT_EQ(stored->gross.cents(), 123456);
}

} // namespace
