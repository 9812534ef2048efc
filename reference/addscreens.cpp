/*
 * Builds three add screens on one base. The base constructor makes the code and name fields, the
 * Save button and the form; a derived constructor binds any extra control, sets the save action
 * and ends with finishLayout(). That call must come last, because it starts editing with the
 * values passed in. On saving, the store either reports the code as taken, which becomes a
 * refusal, or gives a record number, which travels through added_ to the caller as the screen's
 * result.
 */
#include "reference/addscreens.h"

#include "store/datasets/handle.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace reference {

using shell::ui::Field;
using shell::ui::RecordForm;
using shell::ui::RecordValues;
using shell::ui::Refusal;

namespace {

// These names are the keys of the form's bindings, of the start values and of a refusal's field,
// so all three must use the same one.
const QString kCode = QStringLiteral("Code");
const QString kDescrip = QStringLiteral("Descrip");
const QString kChgRate = QStringLiteral("ChgRate");
const QString kChargeAble = QStringLiteral("ChargeAble");

// Rates are typed as 999.99: up to three whole digits and two decimals.
QValidator* rateValidator(QObject* parent) {
    // Each part may be left out: "7.5", ".25", "125.50" and an empty text match, while "1000" and
    // "1.255" do not.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\s*\\d{0,3}(\\.\\d{0,2})?\\s*$")), parent);
}

} // namespace

AddScreen::AddScreen(shell::Context& context, const QString& name, const QString& title,
                     int codeWidth, const QString& codeLabel, const QString& nameLabel)
    : Screen(context, name, title), codeLabel_(codeLabel), nameLabel_(nameLabel) {
    code_ = field(kCode, codeWidth, Field::Case::Upper, true);
    descrip_ = field(kDescrip, store::kReferenceNameWidth, Field::Case::AsTyped, true);
    // Room for a name of full length and two average characters more.
    descrip_->setMinimumWidth(fontMetrics().averageCharWidth() * (store::kReferenceNameWidth + 2));
    save_ = button(QStringLiteral("Save"), QStringLiteral("&Save"));
    save_->setDefault(true);

    form_ = new RecordForm(*this, ctx, RecordForm::Use::WholeScreen);
    form_->bind(kCode, code_);
    form_->bind(kDescrip, descrip_);
    form_->setButtons(save_);
    // added_ is read when the save has succeeded, not here, so the save action must have set it by
    // then.
    form_->onSaved([this] { finish(screen::Added{added_}); });
}

void AddScreen::finishLayout(const QList<QPair<QString, QWidget*>>& extra,
                             const RecordValues& start) {
    auto* heading = new QLabel(windowTitle(), this);
    heading->setObjectName(QStringLiteral("Heading"));
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    heading->setFont(big);

    auto* fields = new QFormLayout;
    fields->addRow(labelFor(codeLabel_, code_), code_);
    fields->addRow(labelFor(nameLabel_, descrip_), descrip_);
    QList<QWidget*> order{code_, descrip_};
    for (const auto& [label, w] : extra) {
        // A control without a label, such as a check box that carries its own text, takes the
        // whole row.
        if (label.isEmpty())
            fields->addRow(w);
        else
            fields->addRow(labelFor(label, w), w);
        order << w;
    }
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addLayout(buttonRow({save_}, quit));

    // Tab runs through the code, the name, the extras, Save and Quit. Neighbours are linked pair
    // by pair, so a control left out of this list has no set place.
    order << save_ << quit;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    form_->begin(start);
    code_->setFocus();
}

std::optional<Refusal> AddScreen::refusedCode(const QString& text,
                                              const std::function<void()>& refused) {
    // The callback is optional, and calling an empty std::function would throw.
    if (refused)
        refused();
    return Refusal{text, kCode};
}

// ---- ADDWORKER

AddWorker::AddWorker(shell::Context& context, const screen::AddWorker::Args& args)
    : AddScreen(context, screen::AddWorker::name(), QStringLiteral("Add Employee"),
                store::kPersonCodeWidth, QStringLiteral("Employee Code"), QStringLiteral("Name")) {
    // Six characters hold the longest rate, 999.99.
    Field* rate = field(kChgRate, 6, Field::Case::AsTyped, true);
    rate->setValidator(rateValidator(rate));
    form_->bind(kChgRate, rate, RecordForm::Kind::Money);
    // The callback is copied into the save action, because args belongs to the caller and the
    // action runs after this constructor has returned.
    form_->onSave([this, refused = args.refused](const RecordForm& f) -> std::optional<Refusal> {
        // Opened anew for each attempt to save, so this handle is not held while the user types.
        store::Database db = ctx.dataset->open();
        const store::AddResult r =
            store::addEmployee(db, f.text(kCode), f.text(kDescrip), f.money(kChgRate));
        if (r.outcome == store::CodeOutcome::AlreadyExists)
            return refusedCode(QStringLiteral("Sorry - Employee Code Already exists"), refused);
        added_ = r.recno;
        return std::nullopt;
    });
    finishLayout({{QStringLiteral("Charge Rate"), rate}},
                 {{kCode, withoutTrailingBlanks(args.current.code)},
                  {kDescrip, withoutTrailingBlanks(args.current.name)},
                  {kChgRate, args.current.rate}});
}

// ---- ADDCLIENT

AddClient::AddClient(shell::Context& context, const screen::AddClient::Args& args)
    : AddScreen(context, screen::AddClient::name(), QStringLiteral("Add Client"),
                store::kPersonCodeWidth, QStringLiteral("Client Code"), QStringLiteral("Name")) {
    form_->onSave([this, refused = args.refused](const RecordForm& f) -> std::optional<Refusal> {
        store::Database db = ctx.dataset->open();
        const store::AddResult r = store::addClient(db, f.text(kCode), f.text(kDescrip));
        if (r.outcome == store::CodeOutcome::AlreadyExists)
            return refusedCode(QStringLiteral("Sorry - Client Code Already exists"), refused);
        added_ = r.recno;
        return std::nullopt;
    });
    // A client is added with a code and a name alone, so there is no extra control to bind or lay
    // out.
    finishLayout({}, {{kCode, withoutTrailingBlanks(args.current.code)},
                      {kDescrip, withoutTrailingBlanks(args.current.name)}});
}

// ---- ADDACTIVITY

AddActivity::AddActivity(shell::Context& context, const screen::AddActivity::Args& args)
    : AddScreen(context, screen::AddActivity::name(), QStringLiteral("Add Activity Code"),
                store::kActivityCodeWidth, QStringLiteral("Activity Code"),
                QStringLiteral("Description")) {
    auto* chargeable = new QCheckBox(QStringLiteral("Chargeable"), this);
    chargeable->setObjectName(kChargeAble);
    // Tick boxes of this screen return to its grey on leaving.
    shell::ui::setLeaveColour(chargeable, QColor(192, 192, 192));
    form_->bind(kChargeAble, chargeable);
    form_->onSave([this, refused = args.refused](const RecordForm& f) -> std::optional<Refusal> {
        store::Database db = ctx.dataset->open();
        const store::AddResult r =
            store::addActivity(db, f.text(kCode), f.text(kDescrip), f.flag(kChargeAble));
        if (r.outcome == store::CodeOutcome::AlreadyExists)
            return refusedCode(QStringLiteral("Sorry - Activity Type Already exists"), refused);
        added_ = r.recno;
        return std::nullopt;
    });
    // The start values repeat the current activity, its tick included. Saving them unchanged is
    // refused while that code is on file, so the user has to type a new one.
    finishLayout({{QString(), chargeable}},
                 {{kCode, withoutTrailingBlanks(args.current.code)},
                  {kDescrip, withoutTrailingBlanks(args.current.description)},
                  {kChargeAble, args.current.chargeable}});
}

} // namespace reference
