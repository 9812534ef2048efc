// Firm Details from Other Utilities: the checks at Save, what is stored, and
// the rate as typed.
#include "menus/firmdetails.h"
#include "menus/kinds.h"
#include "store/domain/billing.h"
#include "tests/menus/menus_support.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

using menustest::padded;

// The tests share one pattern: a script is queued with details(), a screen is opened, and the
// script then fills in and saves the dialog while it is shown. What was stored is read back from
// the data set once the screen has closed.
class FirmDetailsTest : public menustest::DataSetTest {
protected:
    // The base set-up goes first, because it registers the menu screens and the project is then
    // added to its data set. The project number is held at its full width of 10, so ACME01 is
    // followed by four blanks.
    void SetUp() override {
        DataSetTest::SetUp();
        addProject(QStringLiteral("ACME01"), QStringLiteral("Acme Trading"));
        g.project = padded(QStringLiteral("ACME01"), 10);
    }
    // This only queues the script; the test still has to open a screen that leads to the dialog.
    // The callable is moved into the closure because it runs after this function has returned. The
    // dialog is made the active window so that QApplication::focusWidget() can report its fields.
    void details(std::function<void(QDialog&)> inside) {
        screens.scriptNext(QStringLiteral("FIRMDETAILS"), [inside = std::move(inside)](QDialog& s) {
            QApplication::setActiveWindow(&s);
            inside(s);
        });
    }
    // The text arrives as key presses, so it passes through the field's own input handling as a
    // user's typing would. An empty text leaves the field cleared.
    static void set(QDialog& s, const char* name, const QString& text) {
        auto* e = child<QLineEdit>(s, QString::fromLatin1(name));
        e->setFocus();
        e->clear(); // typing overwrites, it does not replace a selection
        QTest::keyClicks(e, text);
    }
    // These details pass all the checks at Save, so a test that spoils one field can put the
    // refusal down to that field. VatReg is ticked, which is what makes an empty VAT Identifier or
    // rate an error.
    static void fillSound(QDialog& s) {
        set(s, "FirmName", QStringLiteral("Acme & Partner"));
        set(s, "Address1", QStringLiteral("1 Bank Street"));
        set(s, "Town", QStringLiteral("Leeds"));
        set(s, "Country", QStringLiteral("GB"));
        set(s, "VatId", QStringLiteral("GB 123 4567 89"));
        // The printed form of the longest IBANs is longer than the stored one.
        set(s, "Iban", QStringLiteral("MT84 MALT 0110 0001 2345 MTLC AST0 01S"));
        set(s, "Currency", QStringLiteral("GBP"));
        set(s, "VatRate", QStringLiteral("17,5"));
        set(s, "Contact", QStringLiteral("Eleanor Finch"));
        set(s, "EAddress", QStringLiteral("0088:5060012340001"));
        child<QCheckBox>(s, QStringLiteral("VatReg"))->setChecked(true);
    }
    static void save(QDialog& s) {
        QTest::mouseClick(child<QPushButton>(s, QStringLiteral("Save")), Qt::LeftButton);
    }
};

TEST_F(FirmDetailsTest, ReachedFromOtherUtilitiesAndStoredAtSave) {
    details([&](QDialog& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Firm Details"));
        fillSound(s);
        save(s);
        EXPECT_FALSE(s.isVisible());
    });
    // Both scripts are queued before the first screen opens. The click on FirmDetails runs the
    // inner script to its end, and only then is the outer dialog rejected.
    screens.scriptNext(QStringLiteral("OTHUTILS"), [&](QDialog& s) {
        QTest::mouseClick(child<QPushButton>(s, QStringLiteral("FirmDetails")), Qt::LeftButton);
        s.reject();
    });
    screens.open<menus::screen::OthUtils>();
    const store::FirmDetails f = store::firmDetails(db());
    EXPECT_EQ(f.name, QStringLiteral("Acme & Partner"));
    EXPECT_EQ(f.iban, QStringLiteral("MT84MALT011000012345MTLCAST001S")) << "kept without blanks";
    EXPECT_EQ(f.vatId, QStringLiteral("GB123456789"));
    // Rates are whole hundredths of a percent: 17,5 typed with a comma is 17.50 percent, stored as
    // 1750.
    EXPECT_EQ(f.vatRate, 1750);
    EXPECT_TRUE(f.vatRegistered);
    EXPECT_EQ(f.currency, QStringLiteral("GBP"));
    EXPECT_EQ(f.contact, QStringLiteral("Eleanor Finch"));
    EXPECT_EQ(f.electronicAddress, QStringLiteral("0088:5060012340001"));
}

TEST_F(FirmDetailsTest, SaveRefusesWhatAnInvoiceCouldNotCarry) {
    struct Refusal {
        const char* field;
        QString typed;
        QString message;
    };
    // Each row replaces one field of the sound details. The last one changes only the final digit
    // of the GLN: the first twelve digits, weighted 1 and 3 in turn, add up to 29, so the check
    // digit has to be 1 and not 2.
    const QList<Refusal> table{
        {"Country", QStringLiteral("UK"),
         QStringLiteral("UK is not a country code of ISO 3166-1 (such as GB, DE or FR)")},
        {"VatId", QString(), QStringLiteral("A firm registered for VAT needs its VAT Identifier")},
        {"VatId", QStringLiteral("GB12345"),
         QStringLiteral("The VAT Identifier GB12345 does not have the form of a VAT identifier of GB")},
        {"Iban", QStringLiteral("GB29NWBK60161331926818"),
         QStringLiteral("GB29NWBK60161331926818 is not a valid IBAN: it has check digits that do "
                        "not match (a character mistyped?)")},
        {"Currency", QStringLiteral("EU"),
         QStringLiteral("EU is not a currency code of ISO 4217 (such as EUR or GBP)")},
        {"VatRate", QStringLiteral("120"),
         QStringLiteral("A VAT rate is a percentage from 0 to 100, such as 20 or 5.5")},
        {"VatRate", QString(), QStringLiteral("A firm registered for VAT needs its standard VAT rate")},
        {"EAddress", QStringLiteral("0088:5060012340002"),
         QStringLiteral("The electronic address 0088:5060012340002 is no GLN: its check digit is "
                        "wrong")},
    };
    for (const Refusal& r : table) {
        details([&](QDialog& s) {
            fillSound(s);
            set(s, r.field, r.typed);
            // The answer has to be queued before Save is pressed, since the message comes up
            // during the click.
            messages.expect(r.message);
            save(s);
            EXPECT_TRUE(s.isVisible()) << r.message.toStdString();
            // A refusal leaves the cursor in the field at fault. Escape then closes the dialog so
            // that open() can return.
            EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(s, QString::fromLatin1(r.field)));
            QTest::keyClick(&s, Qt::Key_Escape);
        });
        screens.open<menus::screen::FirmDetails>();
        // A firm name was typed in each round, so an empty one here shows that the refusal stopped
        // the whole record and not just the bad field.
        EXPECT_EQ(store::firmDetails(db()).name, QString()) << "nothing saved";
    }
}

// No data set is needed here, as the function only turns text into a number. Comma and point both
// work, and blanks and a percent sign are accepted. 5.555 is refused because it does not fit whole
// hundredths, and 100.01 because it passes the upper limit.
TEST(FirmRate, TypedRatesInHundredthsOfAPercent) {
    const std::pair<const char*, std::optional<qint64>> table[] = {
        {"20", 2000}, {"5.5", 550}, {"7,25", 725}, {" 0 ", 0}, {"100", 10000}, {"19 %", 1900},
        {"100.01", std::nullopt}, {"5.555", std::nullopt}, {"-1", std::nullopt}, {"x", std::nullopt},
    };
    for (const auto& [text, rate] : table)
        EXPECT_EQ(menus::rateFromText(QLatin1String(text)), rate) << text;
}

} // namespace
