/*
 * Shows one client's details in a form and writes them back to the data set. The constructor reads
 * the record, builds the controls and binds them to a record form under fixed names; loading,
 * checking and saving then go through those names and not through the controls. The checks compare
 * fields with each other as well as one by one, and the save builds a new record from the form's
 * values. The database is opened once to read and again to save, so no handle is kept while the
 * user types.
 */
#include "reference/clientdetails.h"

#include "einvoice/codes.h"
#include "einvoice/write.h"
#include "kinds/reference/kinds.h"
#include "store/datasets/handle.h"
#include "store/domain/billing.h"
#include "store/engine/schema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace reference {

using einvoice::Treatment;
using shell::ui::Field;
using shell::ui::RecordForm;
using shell::ui::Refusal;

namespace {

const QString kTitle = QStringLiteral("Client Details");

// A VAT identifier may be typed with spaces and an e-mail address longer than
// the field (refused at Save rather than cut while typing); what is stored is
// compacted and checked to fit.
constexpr int kVatIdEntry = 30;
constexpr int kEmailEntry = 254;

// The entry width comes from the POSTCODE column of the clients table, so the field follows the
// schema. The column must exist there, because the lookup's result is used directly.
int postcodeWidth() {
    return store::dataSetTable(store::tables::kClients).field(QStringLiteral("POSTCODE"))->width;
}
// The limit passed to the e-mail check, below the entry width: an address of 100 characters can be
// typed in full and is then measured against 80.
constexpr int kEmailWidth = 80;

// The choices of the VAT treatment, in the order the list offers them.
const QList<std::pair<Treatment, QString>>& treatments() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<std::pair<Treatment, QString>> all = [] {
        QList<std::pair<Treatment, QString>> choices;
        // Standard must stay first: the combo box falls back to index 0 when it is given a
        // treatment code it does not know.
        for (const Treatment t : {Treatment::Standard, Treatment::Zero, Treatment::Exempt,
                                  Treatment::ReverseCharge, Treatment::OutsideScope})
            choices.append({t, einvoice::treatmentChoice(t)});
        return choices;
    }();
    return all;
}

// The second argument is the name a control is bound under; an empty one ties the refusal to no
// single field.
Refusal refusal(const QString& text, const QString& field) {
    return Refusal(text, field, kTitle);
}

} // namespace

ClientDetails::ClientDetails(shell::Context& context, const QString& code, QWidget* parent)
    : Screen(context, screen::ClientDetails::name(), kTitle, parent), code_(code) {
    // The handle lives only inside this lambda, so it is gone before editing starts. The result is
    // empty when the store has no details for the code.
    const std::optional<store::ClientDetails> client = [&] {
        store::Database db = ctx.dataset->open();
        return store::clientDetails(db, code);
    }();

    // The form must exist before makeFields runs, since that binds each control to it as it goes.
    form_ = new RecordForm(*this, ctx, RecordForm::Use::WholeScreen);
    form_->setButtons(layOutDetails(kTitle, makeFields(client), 1));
    addChecks();
    form_->onSave([this](const RecordForm& f) { return save(f); });
    form_->onSaved([this] { finish(seams::Done{}); });
    form_->onAbandoned([this] { reject(); });
    // Loading comes after the binding, because values reach the controls through their bound
    // names, and before begin, so that editing starts from the stored record.
    load(client);
    form_->begin();
    resize(520, 620);
}

// The client named at the top, then the fields, each bound to the form by its name.
QLayout* ClientDetails::makeFields(const std::optional<store::ClientDetails>& client) {
    auto* fields = new QFormLayout;
    // Without a record the label falls back to the bare code, trimmed of its padding.
    auto* who = new QLabel(
        client ? QStringLiteral("%1  %2").arg(client->code, client->name) : code_.trimmed(), this);
    who->setObjectName(QStringLiteral("Client"));
    who->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // A label takes no focus by default; with it, the keyboard can reach the text to select and
    // copy it.
    who->setFocusPolicy(Qt::StrongFocus);
    who->setAccessibleName(QStringLiteral("Client %1").arg(who->text()));
    fields->addRow(labelFor(QStringLiteral("Client"), who), who);

    // One name serves as the field's name and its binding, so load, checks and save must spell it
    // alike. The minimum width is two characters over the entry width, capped at 48: Country with
    // 2 gets room for 4, EAddress with 90 gets 48.
    auto text = [&](const char* name, const char* label, int width, Field::Case c) {
        Field* f = field(QLatin1String(name), width, c, true);
        f->setMinimumWidth(fontMetrics().averageCharWidth() * std::min(width + 2, 48));
        fields->addRow(labelFor(QLatin1String(label), f), f);
        form_->bind(QLatin1String(name), f);
        return f;
    };
    text("Contact", "C&ontact", 30, Field::Case::AsTyped);
    text("TelNo", "Te&lephone", 15, Field::Case::AsTyped);
    auto* address = new QPlainTextEdit(this);
    address->setObjectName(QStringLiteral("Address"));
    // Tab moves on to the next control instead of being typed into the address.
    address->setTabChangesFocus(true);
    address->setMinimumHeight(fontMetrics().lineSpacing() * 4);
    fields->addRow(labelFor(QStringLiteral("&Address"), address), address);
    form_->bind(QStringLiteral("Address"), address);
    text("Postcode", "&Postcode", postcodeWidth(), Field::Case::Upper);
    text("Town", "&Town", 40, Field::Case::AsTyped);
    text("Country", "Cou&ntry (two letters)", 2, Field::Case::Upper);
    text("Email", "&E-mail", kEmailEntry, Field::Case::AsTyped);
    text("VatId", "&VAT Identifier", kVatIdEntry, Field::Case::Upper);
    text("BuyerRef", "&Buyer Reference", 40, Field::Case::AsTyped);
    text("EAddress", "Electronic Address (&scheme:identifier)", 90, Field::Case::AsTyped);
    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("EFormat"));
    // The first entry carries an empty string as its data, so leaving the format unchosen reads
    // back as empty text.
    format_->addItem(QStringLiteral("(none chosen)"), QString());
    for (einvoice::Format fmt : einvoice::kFormats)
        format_->addItem(einvoice::formatChoice(fmt), einvoice::formatName(fmt));
    fields->addRow(labelFor(QStringLiteral("Usual E-Invoice &Format"), format_), format_);
    RecordForm::Binding usual;
    usual.focus = format_;
    usual.read = [this] { return shell::ui::FieldValue(format_->currentData().toString()); };
    // findData gives -1 for a name not in the list; the max turns that into 0, which shows "(none
    // chosen)".
    usual.write = [this](const shell::ui::FieldValue& v) {
        format_->setCurrentIndex(std::max(0, format_->findData(std::get<QString>(v))));
    };
    form_->bind(QStringLiteral("EFormat"), usual);
    auto* ownTerms = new QCheckBox(QStringLiteral("Own payment te&rms"), this);
    ownTerms->setObjectName(QStringLiteral("OwnTerms"));
    ownTerms->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fields->addRow(ownTerms);
    form_->bind(QStringLiteral("OwnTerms"), ownTerms);
    Field* terms = field(QStringLiteral("Terms"), 3, Field::Case::AsTyped, true);
    fields->addRow(labelFor(QStringLiteral("Payment Terms (&days)"), terms), terms);
    form_->bind(QStringLiteral("Terms"), terms, RecordForm::Kind::Number);

    treatment_ = new QComboBox(this);
    treatment_->setObjectName(QStringLiteral("VatTreat"));
    // The words are for the user; the code kept as item data is what the form reads, compares and
    // saves.
    for (const auto& [t, words] : treatments())
        treatment_->addItem(words, einvoice::treatmentCode(t));
    fields->addRow(labelFor(QStringLiteral("VAT Treat&ment"), treatment_), treatment_);
    RecordForm::Binding vat;
    vat.focus = treatment_;
    vat.read = [this] { return shell::ui::FieldValue(treatment_->currentData().toString()); };
    vat.write = [this](const shell::ui::FieldValue& v) {
        const int i = treatment_->findData(std::get<QString>(v));
        // An unknown code gives -1 and so selects index 0, the Standard treatment, matching the
        // fallback in save.
        treatment_->setCurrentIndex(std::max(0, i));
    };
    form_->bind(QStringLiteral("VatTreat"), vat);
    text("VatReason", "E&xemption Reason", 80, Field::Case::AsTyped);
    return fields;
}

// The checks read values from the form they are handed, by bound name, and capture nothing from
// the screen. A refusal names the field it concerns.
void ClientDetails::addChecks() {
    form_->check(shell::ui::checkWith(QStringLiteral("Country"), kTitle, [](const RecordForm& f) {
        return einvoice::countryRefusal(f.text(QStringLiteral("Country")).trimmed());
    }));
    form_->check(shell::ui::checkWith(QStringLiteral("Email"), kTitle, [](const RecordForm& f) {
        return einvoice::emailRefusal(f.text(QStringLiteral("Email")).trimmed(), kEmailWidth);
    }));
    form_->check(shell::ui::checkWith(QStringLiteral("EAddress"), kTitle, [](const RecordForm& f) {
        return einvoice::electronicAddressRefusal(f.text(QStringLiteral("EAddress")));
    }));
    // The chosen format is passed along with the reference, so changing EFormat can change whether
    // the same BuyerRef is accepted.
    form_->check(shell::ui::checkWith(QStringLiteral("BuyerRef"), kTitle, [](const RecordForm& f) {
        return einvoice::leitwegIdRefusal(f.text(QStringLiteral("BuyerRef")),
                                          f.text(QStringLiteral("EFormat")));
    }));
    // VatId, Country and VatTreat are judged together. With a blank identifier only the reverse
    // charge is refused; with one filled in, a country is required first, because the identifier
    // is then checked against that country.
    form_->check([](const RecordForm& f) -> std::optional<Refusal> {
        const QString id = einvoice::compact(f.text(QStringLiteral("VatId")));
        const QString c = f.text(QStringLiteral("Country")).trimmed();
        const bool reverse = f.text(QStringLiteral("VatTreat")) ==
                             einvoice::treatmentCode(Treatment::ReverseCharge);
        if (id.isEmpty())
            return reverse ? std::optional(refusal(
                                 QStringLiteral("The reverse charge needs the client's VAT Identifier"),
                                 QStringLiteral("VatId")))
                           : std::nullopt;
        if (c.isEmpty())
            return refusal(QStringLiteral("A VAT Identifier needs the client's country"),
                           QStringLiteral("Country"));
        if (const QString why = einvoice::vatIdRefusal(id, c); !why.isEmpty())
            return refusal(why, QStringLiteral("VatId"));
        return std::nullopt;
    });
    form_->check([](const RecordForm& f) -> std::optional<Refusal> {
        const qint64 days = f.number(QStringLiteral("Terms"));
        // The range counts only while the box is ticked: 0 and 365 pass, 366 is refused, and with
        // the box clear the number is not looked at.
        if (f.flag(QStringLiteral("OwnTerms")) && (days < 0 || days > 365))
            return refusal(QStringLiteral("Payment terms are from 0 to 365 days"), QStringLiteral("Terms"));
        // The reason is trimmed before the test, so one made only of spaces counts as missing.
        if (f.text(QStringLiteral("VatTreat")) == einvoice::treatmentCode(Treatment::Exempt) &&
            f.text(QStringLiteral("VatReason")).trimmed().isEmpty())
            return refusal(QStringLiteral("An exempt client needs the exemption reason printed on its invoices"),
                           QStringLiteral("VatReason"));
        return std::nullopt;
    });
}

// A client without details yet starts from blank ones.
void ClientDetails::load(const std::optional<store::ClientDetails>& client) {
    // The default record also supplies the starting treatment and terms, so a new client passes
    // through the same load as an existing one.
    const store::ClientDetails c = client.value_or(store::ClientDetails{});
    form_->load({{QStringLiteral("Contact"), c.contact},
                 {QStringLiteral("TelNo"), c.telephone},
                 {QStringLiteral("Address"), c.address},
                 {QStringLiteral("Postcode"), c.postcode},
                 {QStringLiteral("Town"), c.town},
                 {QStringLiteral("Country"), c.country},
                 {QStringLiteral("Email"), c.email},
                 {QStringLiteral("VatId"), c.vatId},
                 {QStringLiteral("BuyerRef"), c.buyerRef},
                 {QStringLiteral("EAddress"), c.electronicAddress},
                 {QStringLiteral("EFormat"), c.einvoiceFormat},
                 {QStringLiteral("OwnTerms"), c.ownTerms},
                 {QStringLiteral("Terms"), c.termsDays},
                 {QStringLiteral("VatTreat"), einvoice::treatmentCode(c.treatment)},
                 {QStringLiteral("VatReason"), c.exemptionReason}});
}

// Returns nothing when the record is stored, or a refusal to show. The record is built afresh, so
// a stored detail that is not set here would not be carried over from the one read at the start.
std::optional<Refusal> ClientDetails::save(const RecordForm& f) {
    auto t = [&](const char* name) { return f.text(QLatin1String(name)).trimmed(); };
    store::ClientDetails c;
    // The code comes from the constructor and not from the form: this screen cannot rename a
    // client.
    c.code = code_;
    c.contact = t("Contact");
    c.telephone = t("TelNo");
    // Taken as typed, without the trimming the other texts get, so its line layout is kept.
    c.address = f.text(QStringLiteral("Address"));
    c.postcode = t("Postcode");
    c.town = t("Town");
    c.country = t("Country");
    c.email = t("Email");
    // Compacted as in the check, so the stored identifier has the form that was checked.
    c.vatId = einvoice::compact(t("VatId"));
    c.buyerRef = t("BuyerRef");
    c.electronicAddress = t("EAddress");
    c.einvoiceFormat = t("EFormat");
    c.ownTerms = f.flag(QStringLiteral("OwnTerms"));
    // Stored even when OwnTerms is clear; the flag beside it tells whether the days are the
    // client's own.
    c.termsDays = f.number(QStringLiteral("Terms"));
    if (!einvoice::treatmentFromCode(t("VatTreat"), &c.treatment))
        c.treatment = Treatment::Standard;
    // The reason is kept for an exempt client only: changing the treatment from Exempt to Zero
    // clears it on saving, even if the field still shows text.
    c.exemptionReason = c.treatment == Treatment::Exempt ? t("VatReason") : QString();
    store::Database db = ctx.dataset->open();
    // A false result is reported as a client deleted since the screen opened; the refusal names no
    // field, as no entry could cure it.
    if (!store::saveClientDetails(db, c))
        return refusal(QStringLiteral("Sorry - the client has been deleted meanwhile"), {});
    return std::nullopt;
}

} // namespace reference
