// Client Details: opened from the client list by its button, F2 and Enter,
// the checks at Save (each refusal keeps everything as it was) and what is
// stored.
#include "tests/reference/reference_support.h"

#include "store/domain/billing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using referencetest::ReferenceTest;
using einvoice::Treatment;

// Each test works on ABLE or BETA, with no billing details to begin with. The helpers fill in and
// save the dialog as a user would, and the tests read the client back from the data set
// afterwards.
class ClientDetailsTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        client("ABLE", "Able Ltd");
        client("BETA", "Beta Ltd");
    }
    // The dialog is scripted and opened in one go, so the call returns only after it has closed.
    // What follows a call can therefore check what was stored.
    void details(const QString& code, std::function<void(QDialog&)> inside) {
        script(QStringLiteral("CLIENTDETAILS"), std::move(inside));
        screens.open<reference::screen::ClientDetails>({code});
    }
    // The keys go through the field's own handling, which matters where typing is limited or
    // changed, as with the postcode. An empty text just clears the field.
    static void set(QDialog& s, const char* name, const QString& text) {
        auto* e = child<QLineEdit>(s, QString::fromLatin1(name));
        e->setFocus();
        e->clear(); // typing overwrites, it does not replace a selection
        QTest::keyClicks(e, text);
    }
    // The entry is found by the code it carries as data, so neither the order nor the wording of
    // the list matters. If the code were missing, findData() would give -1 and the box would be
    // left with no choice.
    static void treatment(QDialog& s, Treatment t) {
        auto* box = child<QComboBox>(s, QStringLiteral("VatTreat"));
        box->setCurrentIndex(box->findData(einvoice::treatmentCode(t)));
    }
    static void save(QDialog& s) {
        QTest::mouseClick(child<QPushButton>(s, QStringLiteral("Save")), Qt::LeftButton);
    }
};

TEST_F(ClientDetailsTest, OpenedFromTheListByItsButtonF2AndEnterOnTheCode) {
    // Three stubs are queued for the three openings expected. Each notes the code it was given,
    // trimmed because codes may carry trailing blanks, and returns at once without a dialog.
    QStringList asked;
    for (int i = 0; i < 3; ++i)
        screens.stubNext<reference::screen::ClientDetails>([&](const auto& args) {
            asked << args.code.trimmed();
            return seams::Done{};
        });
    script(QStringLiteral("CLIENTS"), [&](QDialog& s) {
        shell::ui::Grid* list = grid(s);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::mouseClick(child<QPushButton>(s, QStringLiteral("ClientDetails")), Qt::LeftButton);
        // The click moved the focus to the button, so the list needs it back before it can receive
        // F2. The current row is still BETA.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);
        // Enter on the name edits it in place, as before.
        list->setCurrentIndex(list->model()->index(0, 1));
        QTest::keyClick(list, Qt::Key_Return);
        // Enter in the name column must not have asked for the details a fourth time.
        EXPECT_EQ(asked.size(), 3);
        // The first Escape goes to the editor opened in the name cell and ends the editing. The
        // second one reaches the list itself and closes it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    screens.open<reference::screen::Clients>();
    EXPECT_EQ(asked, (QStringList{"BETA", "BETA", "ABLE"}));
}

TEST_F(ClientDetailsTest, SaveRefusesMalformedDetailsAndStoresSoundOnes) {
    struct Refusal {
        const char* field;
        QString typed;
        std::optional<Treatment> treatment;
        QString message;
    };
    // The country is set to DE before each row's field is typed, so the VAT identifiers are judged
    // as German ones: the first has the wrong prefix, the second the right prefix but too few
    // digits. In the Norwegian number the weights 3, 2, 7, 6, 5, 4, 3, 2 give 173, which leaves 8
    // when divided by 11, so the check digit would have to be 3 and not 4.
    const QList<Refusal> table{
        {"Country", QStringLiteral("XX"), {},
         QStringLiteral("XX is not a country code of ISO 3166-1 (such as GB, DE or FR)")},
        {"Email", QStringLiteral("accounts@able"), {},
         QStringLiteral("accounts@able is not an e-mail address: it needs a domain such as "
                        "firm.com after the @")},
        {"VatId", QStringLiteral("FR40303265045"), {},
         QStringLiteral("The VAT Identifier FR40303265045 does not start with DE")},
        {"VatId", QStringLiteral("DE1234"), {},
         QStringLiteral("The VAT Identifier DE1234 has 6 characters, not the length of a VAT "
                        "identifier of DE")},
        {"VatId", QString(), Treatment::ReverseCharge,
         QStringLiteral("The reverse charge needs the client's VAT Identifier")},
        {"VatReason", QString(), Treatment::Exempt,
         QStringLiteral("An exempt client needs the exemption reason printed on its invoices")},
        {"EAddress", QStringLiteral("0192:974760674"), {},
         QStringLiteral("The electronic address 0192:974760674 is no Norwegian organisation "
                        "number: its check digit is wrong")},
        {"EAddress", QStringLiteral("9930:DE12345678"), {},
         QStringLiteral("The electronic address 9930:DE12345678 is no German VAT number: it is "
                        "DE and 9 digits")},
    };
    for (const Refusal& r : table) {
        details(QStringLiteral("ABLE"), [&](QDialog& s) {
            set(s, "Country", QStringLiteral("DE"));
            set(s, r.field, r.typed);
            // Two rows are wrong only together with a treatment: an empty identifier under the
            // reverse charge, and an empty reason for an exempt client.
            if (r.treatment)
                treatment(s, *r.treatment);
            messages.expect(r.message);
            save(s);
            EXPECT_TRUE(s.isVisible()) << r.message.toStdString();
            EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(s, QString::fromLatin1(r.field)))
                << r.message.toStdString();
            QTest::keyClick(&s, Qt::Key_Escape);
        });
        // A country was typed in each round, so an empty one shows that nothing of the refused
        // dialog was stored.
        EXPECT_EQ(store::clientDetails(db(), QStringLiteral("ABLE"))->country, QString())
            << "nothing saved: " << r.message.toStdString();
    }

    // For XRechnung the buyer reference is the Leitweg-ID, checked.
    details(QStringLiteral("ABLE"), [&](QDialog& s) {
        set(s, "BuyerRef", QStringLiteral("04011000-12345-04"));
        auto* format = child<QComboBox>(s, QStringLiteral("EFormat"));
        // The format is picked by its stored code. The reference typed above differs in its last
        // digit from the one accepted further down.
        format->setCurrentIndex(format->findData(QStringLiteral("xrechnung-cii")));
        messages.expect(QStringLiteral("The buyer reference 04011000-12345-04 is not a Leitweg-ID: "
                                       "its check digits are wrong"));
        save(s);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(s, QStringLiteral("BuyerRef")));
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    EXPECT_EQ(store::clientDetails(db(), QStringLiteral("ABLE"))->buyerRef, QString());

    details(QStringLiteral("ABLE"), [&](QDialog& s) {
        set(s, "Contact", QStringLiteral("Ann Able"));
        // The address is a field of several lines and is filled in directly, line break included.
        child<QPlainTextEdit>(s, QStringLiteral("Address"))->setPlainText(QStringLiteral("Hauptstr. 1\nHof"));
        // The town is set directly because QTest::keyClicks() is meant for plain ASCII characters
        // and the name has an umlaut.
        child<QLineEdit>(s, QStringLiteral("Town"))->setText(QStringLiteral("Köln"));
        set(s, "Country", QStringLiteral("DE"));
        set(s, "Postcode", QStringLiteral("ec1a 1bb"));
        // The limit of 10 leaves room for the 8 characters of ec1a 1bb, blank included, so the
        // code is not cut off while typing.
        EXPECT_EQ(child<QLineEdit>(s, QStringLiteral("Postcode"))->maxLength(), 10);
        set(s, "Email", QStringLiteral("ann@able.example"));
        set(s, "VatId", QStringLiteral("DE123456789"));
        set(s, "BuyerRef", QStringLiteral("04011000-12345-03"));
        set(s, "EAddress", QStringLiteral("9930:DE123456789"));
        auto* format = child<QComboBox>(s, QStringLiteral("EFormat"));
        EXPECT_EQ(format->currentData().toString(), QString()) << "none chosen at first";
        format->setCurrentIndex(format->findData(QStringLiteral("xrechnung-ubl")));
        child<QCheckBox>(s, QStringLiteral("OwnTerms"))->setChecked(true);
        set(s, "Terms", QStringLiteral("14"));
        // The reverse charge is accepted this time, because the VAT identifier it needs has been
        // typed above.
        treatment(s, Treatment::ReverseCharge);
        save(s);
        EXPECT_FALSE(s.isVisible());
    });
    // The client is read afresh from the data set, so the checks below see what was written and
    // not what the dialog held.
    const auto c = store::clientDetails(db(), QStringLiteral("ABLE"));
    EXPECT_EQ(c->contact, QStringLiteral("Ann Able"));
    EXPECT_EQ(c->address, QStringLiteral("Hauptstr. 1\nHof"));
    EXPECT_EQ(c->town, QStringLiteral("Köln"));
    EXPECT_EQ(c->postcode, QStringLiteral("EC1A 1BB")) << "whole, in capitals";
    EXPECT_EQ(c->vatId, QStringLiteral("DE123456789"));
    EXPECT_EQ(c->buyerRef, QStringLiteral("04011000-12345-03"));
    EXPECT_EQ(c->electronicAddress, QStringLiteral("9930:DE123456789"));
    EXPECT_EQ(c->einvoiceFormat, QStringLiteral("xrechnung-ubl"));
    EXPECT_TRUE(c->ownTerms);
    EXPECT_EQ(c->termsDays, 14);
    EXPECT_EQ(c->treatment, Treatment::ReverseCharge);
    // The dialog was never given a name, so saving the details must leave the one from the client
    // list as it was.
    EXPECT_EQ(c->name, QStringLiteral("Able Ltd")) << "the name is the list's";
}

} // namespace
