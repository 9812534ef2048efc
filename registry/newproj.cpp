/*
 * Registers a new data set under the base folder, or returns the choice to enter one by hand. With
 * the first option, leaveSubDir() derives the folder path from the abbreviation, and select()
 * starts the form's save, which runs the require test and add() and then finishes with the new
 * record number. With the second option select() finishes at once without touching the list.
 * ctx.g.option follows the outcome: 1 for a new entry, 2 for by hand, 0 when the screen is left
 * through reject().
 */
#include "registry/newproj.h"

#include "registry/kinds.h"
#include "registry/pickdata.h"
#include "shell/core/procedures.h"
#include "shell/core/usual.h"
#include "store/datasets/datasetlist.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace registry {

using seams::Icon;

QString cleanAbbreviation(const QString& typed) {
    return shell::dosFile(shell::withoutTrailingBlanks(typed));
}

QString newDataPath(const QString& basePath, const QString& cleaned, platform::PathStyle style) {
    const QString abbreviation = shell::withoutTrailingBlanks(cleaned);
    if (abbreviation.isEmpty())
        return basePath;
    return basePath + abbreviation + platform::separator(style);
}

namespace {

const QString kExplainNew = QStringLiteral(
    "Use this option to create new databases in new folders based on THE CURRENT BASE FOLDER "
    "AND THE DATABASE NUMBER - WHICH YOU CAN ENTER BELOW.\nIf you are TRYING TO ACCESS AN "
    "EXISTING DATABASE FROM THIS WORKSTATION SELECT OPTION 2.");
const QString kExplainExisting = QStringLiteral(
    "Use this option to gain access to existing databases from this WORKSTATION - YOU WILL BE "
    "TAKEN BACK TO THE LIST OF DATABASES AND WILL HAVE TO COMPLETE THE PATH AND DESCRIPTION "
    "MANUALLY.");

} // namespace

NewProj::NewProj(shell::Context& context)
    : Screen(context, QStringLiteral("NEWPROJ"), QStringLiteral("New Database")) {
    auto* heading = Screen::heading(QStringLiteral("Add New Database"));

    auto* options = new QGroupBox;
    options->setObjectName(QStringLiteral("Option"));
    options->setAccessibleName(QStringLiteral("Option"));
    option1_ = new QRadioButton(
        QStringLiteral("&1. Specify Details Below (normally for Completely New Databases)"));
    option1_->setObjectName(QStringLiteral("Option1"));
    option2_ = new QRadioButton(
        QStringLiteral("&2. Specify Details On Project List (normally for Existing Databases)"));
    option2_->setObjectName(QStringLiteral("Option2"));
    auto* group = new QButtonGroup(options);
    group->addButton(option1_, 1);
    group->addButton(option2_, 2);
    auto* optionLayout = new QVBoxLayout(options);
    optionLayout->addWidget(option1_);
    optionLayout->addWidget(option2_);
    option1_->setChecked(true);

    explain_ = new QLabel;
    explain_->setObjectName(QStringLiteral("Explain1"));
    explain_->setWordWrap(true);

    subDir_ = field(QStringLiteral("SubDir"), 10, shell::ui::Field::Case::Upper);
    desc_ = field(QStringLiteral("Desc"), 60, shell::ui::Field::Case::Upper, true);
    dataPath_ = field(QStringLiteral("DataPath"), 250);
    // Room for a typical folder path at any font: the path is the point of the screen.
    const int wide = fontMetrics().averageCharWidth() * 60;
    desc_->setMinimumWidth(wide);
    dataPath_->setMinimumWidth(wide);

    select_ = button(QStringLiteral("Select"), QString());
    select_->setDefault(true);
    QToolButton* quit = closeButton(QStringLiteral("Quit"));

    auto* form = new QFormLayout;
    form->addRow(labelFor(QStringLiteral("Database Number or Abbreviation"), subDir_), subDir_);
    form->addRow(labelFor(QStringLiteral("Database Title or Description"), desc_), desc_);
    form->addRow(labelFor(QStringLiteral("Data Path"), dataPath_), dataPath_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(options);
    layout->addWidget(explain_);
    layout->addLayout(form);
    layout->addLayout(buttonRow({select_}, quit));

    QWidget* order[] = {option1_, option2_, subDir_, desc_, dataPath_, select_, quit};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A switch toggles two buttons, one off and one on; reacting to the one going on updates the
    // screen once.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            optionChanged();
    });
    connect(select_, &QPushButton::clicked, this, [this] { select(); });

    using shell::ui::RecordForm;
    using shell::ui::Refusal;
    form_ = new RecordForm(*this, ctx, RecordForm::Use::WholeScreen);
    form_->bind(QStringLiteral("SubDir"), subDir_);
    form_->bind(QStringLiteral("Desc"), desc_);
    form_->bind(QStringLiteral("DataPath"), dataPath_);
    // The path changes through leaveSubDir() and not by typing, which keeps it in step with the
    // abbreviation.
    form_->setReadOnly(QStringLiteral("DataPath"));
    form_->onLeaving(QStringLiteral("SubDir"), [this](RecordForm&) { leaveSubDir(); });
    // While the abbreviation is blank, newDataPath() gives the bare base folder, so a path equal
    // to base_path means that no folder of its own has been named yet.
    form_->require(
        [this](const RecordForm& f) {
            return f.text(QStringLiteral("DataPath")) != ctx.g.base_path;
        },
        Refusal{QStringLiteral("You Must Specify a Unique Database Abbreviation")});
    // add() fills added_ on success, and the saved handler below reads it, so the result carries
    // the record number of the entry just written.
    form_->onSave([this](const RecordForm&) { return add(); });
    form_->onSaved([this] {
        finish(screen::NewProj::Result{screen::NewProj::Way::Added, added_});
    });

    ctx.g.option = 1;
    form_->begin(shell::ui::RecordValues{{QStringLiteral("SubDir"), QString()},
                                         {QStringLiteral("Desc"), store::kPlaceholderDesc},
                                         {QStringLiteral("DataPath"), ctx.g.base_path}});
    // Option 1 was checked before the toggle signal was connected, so this call is what first
    // fills the explanation and the button's caption.
    optionChanged();
}

void NewProj::optionChanged() {
    const bool makeNew = option1_->isChecked();
    explain_->setText(makeNew ? kExplainNew : kExplainExisting);
    select_->setText(makeNew ? QStringLiteral("&Ok Create Me a New Database")
                             : QStringLiteral("&Take Me Back and Let Me Look for The Database"));
    subDir_->setEnabled(makeNew);
    desc_->setEnabled(makeNew);
}

void NewProj::leaveSubDir() {
    const QString typed = shell::withoutTrailingBlanks(subDir_->text());
    // The description takes the text as typed, before cleaning, and only while it still starts
    // with the placeholder. After that a changed abbreviation alters the path but leaves the
    // description alone.
    if (desc_->text().startsWith(store::kPlaceholderDesc))
        desc_->setText(typed);
    const QString cleaned = cleanAbbreviation(typed);
    subDir_->setText(cleaned);
    dataPath_->setText(newDataPath(ctx.g.base_path, cleaned));
}

void NewProj::select() {
    shell::Globals& g = ctx.g;
    // The by-hand way skips the form's checks, so an empty abbreviation does not hold the user
    // here.
    if (!option1_->isChecked()) {
        g.option = 2;
        finish(screen::NewProj::Result{screen::NewProj::Way::ByHand, std::nullopt});
        return;
    }
    g.option = 1;
    form_->save();
}

// The list's own check-then-add: both uniqueness tests and the append in one
// immediate transaction.
std::optional<shell::ui::Refusal> NewProj::add() {
    const shell::Globals& g = ctx.g;
    const store::DataSetList list(g.doclocation, g.dtafile);
    store::AddOutcome outcome{};
    // A failure while checking or adding leaves the screen open, unreported.
    if (!shell::tolerate([&] {
            outcome = list.add(form_->text(QStringLiteral("Desc")),
                               form_->text(QStringLiteral("DataPath")), &added_);
        }))
        return shell::ui::Refusal{};
    if (outcome == store::AddOutcome::DescriptionTaken)
        return shell::ui::Refusal{
            QStringLiteral("A Database with this Description Already Exists")};
    if (outcome == store::AddOutcome::PathTaken)
        return shell::ui::Refusal{QStringLiteral("An Entry For This Database Already Exists")};
    // No refusal means saved, and the form goes on to the handler that finishes the screen.
    return std::nullopt;
}

// The globals are reset before the base class closes the screen, so a caller reading them
// afterwards finds no data location and option 0 instead of the 1 set at the start.
void NewProj::reject() {
    ctx.g.datalocation.clear();
    ctx.g.option = 0;
    Screen::reject();
}

} // namespace registry
