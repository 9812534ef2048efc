/*
 * Edits one record, the firm's own details, through a shared RecordForm that is given the checks
 * and the save step as callbacks. The constructor builds the entries and binds each to the form by
 * name, registers the checks, fills the form from the data set and then starts it. Those names
 * ("Country", "VatReg" and so on) are what ties layout, checks, loading and saving together, so a
 * renamed entry must be renamed in all four. The VAT rate is typed as a percentage but stored as
 * whole hundredths of a percent, with rateFromText converting it for both the checks and the save.
 */
#include "menus/firmdetails.h"

#include "einvoice/codes.h"
#include "einvoice/invoice.h"
#include "menus/kinds.h"
#include "store/domain/billing.h"
#include "store/datasets/handle.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace menus {

using shell::ui::Field;
using shell::ui::RecordForm;
using shell::ui::Refusal;

namespace {

const QString kTitle = QStringLiteral("Firm Details");

// What the entries take: an IBAN in its printed groups, a VAT identifier with
// spaces, an e-mail address longer than the field (refused at Save rather
// than cut while typing). What is stored is compacted and checked to fit.
constexpr int kIbanEntry = 42;
constexpr int kVatIdEntry = 30;
constexpr int kEmailEntry = 254;
// Passed to emailRefusal by the check, not to the entry, which takes kEmailEntry characters: an
// address of 81 to 254 characters can be typed whole and is judged afterwards.
constexpr int kEmailWidth = 80;

// The field is the bound name of the entry the refusal is about; save passes an empty one, since
// its refusal concerns no single entry.
Refusal refusal(const QString& text, const QString& field) {
    return Refusal(text, field, kTitle);
}

} // namespace

// Works in whole numbers, so no rounding creeps in. For "5.5" the captures are "5" and "5"; the
// second is padded on the right to "50", giving 5 * 100 + 50 = 550. Without decimals the second
// capture is empty and pads to "00", so "20%" gives 2000.
std::optional<qint64> rateFromText(const QString& text) {
    // At least one digit is required and no sign is accepted, so blank text gives nullopt just as
    // bad text does. A caller that allows a blank rate must test for it first.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,3})(?:[.,](\\d{1,2}))?\\s*%?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 r = m.captured(1).toLongLong() * 100 +
                     m.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    // Three digits let "999" through the pattern, so the range is enforced here: "100" gives 10000
    // and passes, "100.01" gives 10001 and does not.
    if (r > 10000)
        return std::nullopt;
    return r;
}

// The order matters: makeFields binds entries to form_, so the form must exist first, and load
// fills entries by name, so they must be bound before it runs. begin comes last, once values,
// checks and callbacks are in place.
FirmDetails::FirmDetails(shell::Context& context, QWidget* parent)
    : Screen(context, screen::FirmDetails::name(), kTitle, parent) {
    form_ = new RecordForm(*this, ctx, RecordForm::Use::WholeScreen);
    form_->setButtons(layOutDetails(kTitle, makeFields()));
    addChecks();
    form_->onSave([this](const RecordForm& f) { return save(f); });
    form_->onSaved([this] { finish(seams::Done{}); });
    form_->onAbandoned([this] { reject(); });
    load();
    form_->begin();
}

// The fields, each bound to the form by its name.
QLayout* FirmDetails::makeFields() {
    struct Spec {
        const char* name;
        const char* label;
        int width;
        Field::Case c;
    };
    // A new entry needs a row here and a line in both load and save; without those it would be
    // shown but neither filled nor stored. The ampersand marks the shortcut letter, which should
    // stay unique on the screen, the VatReg tick box included.
    const Spec specs[] = {
        {"FirmName", "&Name", 80, Field::Case::AsTyped},
        {"Address1", "&Address", 60, Field::Case::AsTyped},
        {"Address2", "Address (second line)", 60, Field::Case::AsTyped},
        {"Postcode", "&Postcode", 10, Field::Case::Upper},
        {"Town", "&Town", 40, Field::Case::AsTyped},
        {"Country", "C&ountry (two letters)", 2, Field::Case::Upper},
        {"VatId", "&VAT Identifier", kVatIdEntry, Field::Case::Upper},
        {"CompanyNo", "Company &Registration No.", 30, Field::Case::AsTyped},
        {"TelNo", "Te&lephone", 20, Field::Case::AsTyped},
        {"Email", "&E-mail", kEmailEntry, Field::Case::AsTyped},
        {"Contact", "&Contact Name", 40, Field::Case::AsTyped},
        {"EAddress", "Electronic Address (&scheme:identifier)", 90, Field::Case::AsTyped},
        {"Iban", "&IBAN", kIbanEntry, Field::Case::Upper},
        {"Bic", "&BIC", 11, Field::Case::Upper},
        {"AcctName", "Account Na&me", 60, Field::Case::AsTyped},
        {"Terms", "Payment Terms (&days)", 3, Field::Case::AsTyped},
        {"Currency", "C&urrency (ISO 4217)", 3, Field::Case::Upper},
        {"VatRate", "Standard VAT Rate (%)", 6, Field::Case::AsTyped},
    };
    auto* fields = new QFormLayout;
    for (const Spec& s : specs) {
        Field* f = field(QLatin1String(s.name), s.width, s.c, true);
        // Two characters of slack, capped at 48 so that long entries do not stretch the screen:
        // Country (2) gets 4 characters, FirmName (80) gets 48.
        f->setMinimumWidth(fontMetrics().averageCharWidth() * std::min(s.width + 2, 48));
        fields->addRow(labelFor(QLatin1String(s.label), f), f);
        // Terms is bound as a number because load gives it a day count and save reads it with
        // number(). VatRate stays text, since it may hold a comma or a percent sign that
        // rateFromText has to interpret.
        form_->bind(QLatin1String(s.name), f,
                    QLatin1String(s.name) == QLatin1String("Terms") ? RecordForm::Kind::Number
                                                                    : RecordForm::Kind::Text);
        // The tick box is no Field and so has no row in the table; adding it here puts it between
        // Country and VatId, next to the entries it is checked with.
        if (QLatin1String(s.name) == QLatin1String("Country")) {
            auto* reg = new QCheckBox(QStringLiteral("Re&gistered for VAT"), this);
            reg->setObjectName(QStringLiteral("VatReg"));
            reg->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            fields->addRow(reg);
            form_->bind(QStringLiteral("VatReg"), reg);
        }
    }
    return fields;
}

// The checks, in the order of the fields.
void FirmDetails::addChecks() {
    form_->require([](const RecordForm& f) { return !f.text(QStringLiteral("FirmName")).trimmed().isEmpty(); },
                   refusal(QStringLiteral("You Must Complete the Firm's Name"), QStringLiteral("FirmName")));
    form_->check(shell::ui::checkWith(QStringLiteral("Country"), kTitle, [](const RecordForm& f) {
        return einvoice::countryRefusal(f.text(QStringLiteral("Country")).trimmed());
    }));
    // Covers three entries together: a registered firm must have an identifier, and an identifier
    // needs a country because vatIdRefusal judges it against one. An unregistered firm may leave
    // it blank. The identifier is compacted as in save, so the form judged is the form stored.
    form_->check([](const RecordForm& f) -> std::optional<Refusal> {
        const QString id = einvoice::compact(f.text(QStringLiteral("VatId")));
        const QString c = f.text(QStringLiteral("Country")).trimmed();
        if (id.isEmpty()) {
            if (f.flag(QStringLiteral("VatReg")))
                return refusal(QStringLiteral("A firm registered for VAT needs its VAT Identifier"),
                               QStringLiteral("VatId"));
            return std::nullopt;
        }
        if (c.isEmpty())
            return refusal(QStringLiteral("A VAT Identifier needs the firm's country"), QStringLiteral("Country"));
        if (const QString why = einvoice::vatIdRefusal(id, c); !why.isEmpty())
            return refusal(why, QStringLiteral("VatId"));
        return std::nullopt;
    });
    form_->check(shell::ui::checkWith(QStringLiteral("Email"), kTitle, [](const RecordForm& f) {
        return einvoice::emailRefusal(f.text(QStringLiteral("Email")).trimmed(), kEmailWidth);
    }));
    form_->check(shell::ui::checkWith(QStringLiteral("EAddress"), kTitle, [](const RecordForm& f) {
        return einvoice::electronicAddressRefusal(f.text(QStringLiteral("EAddress")));
    }));
    form_->check([](const RecordForm& f) -> std::optional<Refusal> {
        if (const QString why = einvoice::ibanRefusal(einvoice::compact(f.text(QStringLiteral("Iban"))));
            !why.isEmpty())
            return refusal(why, QStringLiteral("Iban"));
        // The outer group is optional, so a blank BIC passes. Otherwise six letters and two
        // letters or digits make 8, and three more make 11; lengths between, such as 9, do not
        // match. Only capitals match, in keeping with the entry's Case::Upper.
        static const QRegularExpression bic(QStringLiteral("^([A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?)?$"));
        if (!bic.match(f.text(QStringLiteral("Bic")).trimmed()).hasMatch())
            return refusal(QStringLiteral("A BIC has 8 or 11 letters and digits"), QStringLiteral("Bic"));
        return std::nullopt;
    });
    form_->check([](const RecordForm& f) -> std::optional<Refusal> {
        const qint64 days = f.number(QStringLiteral("Terms"));
        if (days < 0 || days > 365)
            return refusal(QStringLiteral("Payment terms are from 0 to 365 days"), QStringLiteral("Terms"));
        if (!einvoice::isCurrency(f.text(QStringLiteral("Currency")).trimmed()))
            return refusal(QStringLiteral("%1 is not a currency code of ISO 4217 (such as EUR or GBP)")
                               .arg(f.text(QStringLiteral("Currency")).trimmed()),
                           QStringLiteral("Currency"));
        const QString rate = f.text(QStringLiteral("VatRate"));
        // Blank is tested first because rateFromText gives nullopt for it too; a firm not
        // registered for VAT may leave the rate out.
        if (!rate.trimmed().isEmpty() && !rateFromText(rate))
            return refusal(QStringLiteral("A VAT rate is a percentage from 0 to 100, such as 20 or 5.5"),
                           QStringLiteral("VatRate"));
        // For a registered firm a blank rate and a typed 0 both come to 0 here, and both are
        // refused.
        if (f.flag(QStringLiteral("VatReg")) && rateFromText(rate).value_or(0) == 0)
            return refusal(QStringLiteral("A firm registered for VAT needs its standard VAT rate"),
                           QStringLiteral("VatRate"));
        return std::nullopt;
    });
}

// The lambda confines the database handle to the read, so it is released before the form is
// filled. A stored rate of 0 is shown as blank, the counterpart of save, which stores a blank rate
// as 0.
void FirmDetails::load() {
    const store::FirmDetails firm = [&] {
        store::Database db = ctx.dataset->open();
        return store::firmDetails(db);
    }();
    form_->load(
        {{QStringLiteral("FirmName"), firm.name},
         {QStringLiteral("Address1"), firm.address1},
         {QStringLiteral("Address2"), firm.address2},
         {QStringLiteral("Postcode"), firm.postcode},
         {QStringLiteral("Town"), firm.town},
         {QStringLiteral("Country"), firm.country},
         {QStringLiteral("VatReg"), firm.vatRegistered},
         {QStringLiteral("VatId"), firm.vatId},
         {QStringLiteral("CompanyNo"), firm.companyNo},
         {QStringLiteral("TelNo"), firm.telephone},
         {QStringLiteral("Email"), firm.email},
         {QStringLiteral("Contact"), firm.contact},
         {QStringLiteral("EAddress"), firm.electronicAddress},
         {QStringLiteral("Iban"), firm.iban},
         {QStringLiteral("Bic"), firm.bic},
         {QStringLiteral("AcctName"), firm.accountName},
         {QStringLiteral("Terms"), firm.termsDays},
         {QStringLiteral("Currency"), firm.currency},
         {QStringLiteral("VatRate"), firm.vatRate ? einvoice::rateText(firm.vatRate) : QString()}});
}

// Turns the entries back into a store record, relying on the checks for their validity. The VAT
// identifier and IBAN are stored without the spacing they may be typed with. Returns nullopt once
// stored, otherwise the refusal to show.
std::optional<Refusal> FirmDetails::save(const RecordForm& f) {
    auto t = [&](const char* name) { return f.text(QLatin1String(name)).trimmed(); };
    store::FirmDetails firm;
    firm.name = t("FirmName");
    firm.address1 = t("Address1");
    firm.address2 = t("Address2");
    firm.postcode = t("Postcode");
    firm.town = t("Town");
    firm.country = t("Country");
    firm.vatRegistered = f.flag(QStringLiteral("VatReg"));
    firm.vatId = einvoice::compact(t("VatId"));
    firm.companyNo = t("CompanyNo");
    firm.telephone = t("TelNo");
    firm.email = t("Email");
    firm.contact = t("Contact");
    firm.electronicAddress = t("EAddress");
    firm.iban = einvoice::compact(t("Iban"));
    firm.bic = t("Bic");
    firm.accountName = t("AcctName");
    firm.termsDays = f.number(QStringLiteral("Terms"));
    firm.currency = t("Currency");
    // The checks refuse text that is no rate, so value_or(0) stands for a blank entry.
    firm.vatRate = rateFromText(t("VatRate")).value_or(0);
    store::Database db = ctx.dataset->open();
    if (!store::saveFirmDetails(db, firm))
        return refusal(QStringLiteral("The data set has no project yet: create it first"), {});
    return std::nullopt;
}

} // namespace menus
