/*
 * Builds a two-tab dialog for one project's stored settings and writes them back. The constructor
 * creates the controls, fills them from the database and only then hands them to a RecordForm,
 * which takes the values on show as its starting row. A day button's toggle leads to a recount of
 * the working days, and that count decides whether a save may go ahead. Saving runs from the
 * form's bindings through saveSettings to the store, then updates the shared globals and closes
 * the dialog. The logo takes its own path: it is stored as soon as a usable picture is chosen,
 * independently of Save.
 */
#include "menus/editproj.h"

#include "calendar/dates/dates.h"
#include "shell/core/numval.h"
#include "store/datasets/handle.h"
#include "store/domain/project.h"
#include "store/domain/settings.h"
#include "store/engine/names.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace menus {

namespace {

// Sunday first, as the stored list is written.
const std::array<QString, 7> kDayNames = {
    QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
    QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};

// The form's fields.
constexpr QLatin1StringView kTitle = store::fields::kProjTitle;
// These names tie bindForm to saveSettings: a value is read back under the same name its control
// was bound to, so both must use the same constant.
constexpr QLatin1StringView kBackUpWarning{"BACKUPWARNING"};
constexpr QLatin1StringView kNonWorking{"NONWORKING"};
constexpr QLatin1StringView kDateFormat{"DATEFORMAT"};
constexpr QLatin1StringView kHours{"HRS"};

} // namespace

// The comma follows each name and stays at the end of the list: with only Sunday and Saturday off,
// the result is "SUN,SAT,".
QString nonWorkingList(const std::array<bool, 7>& working) {
    QString list;
    for (int d = 0; d < 7; ++d)
        if (!working[d])
            list += kDayNames[d].toUpper() + u',';
    // "NONE" holds none of the seven upper-case day names, so it cannot be mistaken for a day when
    // names are looked up in the list.
    return list.isEmpty() ? QStringLiteral("NONE") : list;
}

// Pads with spaces on the left, so 40 becomes three spaces and "40". A number longer than five
// digits would not be cut; the three-digit limit on the hours box keeps typed values within the
// width.
QString maxHoursText(int hours) {
    return QString::number(hours).rightJustified(5, u' ');
}

// The order of the calls matters: layOut places and chains controls from both pages and both
// buttons, load writes to nearly all of them, and bindForm must find them already filled.
EditProj::EditProj(shell::Context& context, const QString& project, QWidget* parent)
    : Screen(context, QStringLiteral("EDITPROJ"), QStringLiteral("Edit Database Details"), parent) {
    // CustomizeWindowHint drops the default window decorations and only the title is asked for
    // again, so the title bar has no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* heading = Screen::heading(QStringLiteral("Edit Database Details"));

    projectNo_ = field(QStringLiteral("ProjectNo"), store::kProjectNoWidth);
    projectNo_->setEnabled(false);
    projTitle_ = field(QStringLiteral("ProjTitle"), store::kProjTitleWidth);
    projTitle_->setMinimumWidth(420);

    pf1_ = new QTabWidget(this);
    pf1_->setObjectName(QStringLiteral("PF1"));
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    // The doubled ampersand shows as a single one; alone it would mark a shortcut key.
    pf1_->addTab(page1, QStringLiteral("Logo && Working Days"));
    pf1_->addTab(page2, QStringLiteral("Labels && Dates"));
    makeLogoPage(page1);
    makeSettingsPage(page2);

    save_ = button(QStringLiteral("Save"), QStringLiteral("&Save Database Details"));
    quit_ = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));

    layOut(heading);
    load(project);
    projTitle_->setFocus();
    bindForm();
}

// Page 1: logo and working days.
void EditProj::makeLogoPage(QWidget* page1) {
    changeLogo_ = button(QStringLiteral("changeLogo"), QStringLiteral("&Change Report Logo"));
    changeLogo_->setParent(page1);
    connect(changeLogo_, &QPushButton::clicked, this, &EditProj::changeLogoClicked);
    logo_ = new QLabel(page1);
    logo_->setObjectName(QStringLiteral("LogoPicture"));
    logo_->setAccessibleName(QStringLiteral("Report logo"));
    logo_->setFixedSize(200, 120);
    logo_->setFrameShape(QFrame::Box);
    logo_->setAlignment(Qt::AlignCenter);

    auto* dayGrid = new QGridLayout;
    for (int d = 0; d < 7; ++d) {
        days_[d] = button(kDayNames[d], kDayNames[d]);
        days_[d]->setParent(page1);
        days_[d]->setCheckable(true);
        dayLabels_[d] = new QLabel(page1);
        dayLabels_[d]->setObjectName(kDayNames[d] + QStringLiteral("Lbl"));
        dayLabels_[d]->setAlignment(Qt::AlignCenter);
        dayGrid->addWidget(days_[d], 0, d);
        dayGrid->addWidget(dayLabels_[d], 1, d);
        // The state, not the click, drives the count: a key press or a screen
        // reader's toggle action changes it without a click.
        connect(days_[d], &QPushButton::toggled, this, [this, d] { dayToggled(d); });
    }
    // dayToggled writes to this box, so it must exist before a day button first changes state.
    // That holds because load, which sets the buttons, runs after both pages are built.
    noDaysBox_ = field(QStringLiteral("NoDays"), 1);
    noDaysBox_->setParent(page1);
    noDaysBox_->setEnabled(false);
    noDaysBox_->setMaximumWidth(40);

    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(changeLogo_, 0, Qt::AlignTop);
    logoRow->addWidget(logo_);
    logoRow->addStretch();
    auto* noDaysRow = new QHBoxLayout;
    noDaysRow->addWidget(labelFor(QStringLiteral("Normal Working Days :"), noDaysBox_));
    noDaysRow->addWidget(noDaysBox_);
    noDaysRow->addStretch();
    auto* page1Layout = new QVBoxLayout(page1);
    page1Layout->addLayout(logoRow);
    page1Layout->addLayout(dayGrid);
    page1Layout->addLayout(noDaysRow);
}

// Page 2: back-up warning, date format, hours limit.
void EditProj::makeSettingsPage(QWidget* page2) {
    backUpWarning_ =
        new QCheckBox(QStringLiteral("Display warning if not backed up after 7 Days"), page2);
    backUpWarning_->setObjectName(QStringLiteral("BackUpWarning"));
    dateFormat_ = new QGroupBox(QStringLiteral("Date Format"), page2);
    dateFormat_->setObjectName(QStringLiteral("DateFormat"));
    european_ = new QRadioButton(QStringLiteral("European Format (dd/mm/yyyy)"), dateFormat_);
    european_->setObjectName(QStringLiteral("Option1"));
    us_ = new QRadioButton(QStringLiteral("US Format (mm/dd/yyyy)"), dateFormat_);
    us_->setObjectName(QStringLiteral("Option2"));
    dateOptions_ = new QButtonGroup(this);
    dateOptions_->addButton(european_, 1);
    dateOptions_->addButton(us_, 2);
    auto* optionsLayout = new QVBoxLayout(dateFormat_);
    optionsLayout->addWidget(european_);
    optionsLayout->addWidget(us_);
    for (QWidget* w : {static_cast<QWidget*>(backUpWarning_), static_cast<QWidget*>(european_),
                       static_cast<QWidget*>(us_)})
        shell::ui::setLeaveColour(w, shell::ui::kScreenGrey);

    hrs_ = field(QStringLiteral("HRS"), 3, shell::ui::Field::Case::AsTyped, true);
    hrs_->setParent(page2);
    // Up to three digits.
    hrs_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), hrs_));
    hrs_->setMaximumWidth(60);
    auto* hrsRow = new QHBoxLayout;
    hrsRow->addWidget(labelFor(QStringLiteral("Normal Max. Working Hours Per Week"), hrs_));
    hrsRow->addWidget(hrs_);
    hrsRow->addStretch();
    auto* page2Layout = new QVBoxLayout(page2);
    page2Layout->addWidget(backUpWarning_);
    page2Layout->addWidget(dateFormat_);
    page2Layout->addLayout(hrsRow);
    page2Layout->addStretch();
}

void EditProj::layOut(QLabel* heading) {
    auto* top = new QGridLayout;
    top->addWidget(labelFor(QStringLiteral("Database"), projectNo_), 0, 0);
    top->addWidget(projectNo_, 0, 1);
    top->addWidget(labelFor(QStringLiteral("Title"), projTitle_), 1, 0);
    top->addWidget(projTitle_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addLayout(top);
    layout->addWidget(pf1_);
    layout->addLayout(buttonRow({save_}, quit_));

    // Each call places its second widget straight after its first, so the calls have to follow the
    // chain from start to end.
    setTabOrder(projTitle_, pf1_);
    setTabOrder(pf1_, changeLogo_);
    setTabOrder(changeLogo_, days_[0]);
    // Seven buttons need six links: d stops at 5, so d + 1 reaches the last button and no further.
    for (int d = 0; d < 6; ++d)
        setTabOrder(days_[d], days_[d + 1]);
    setTabOrder(days_[6], backUpWarning_);
    setTabOrder(backUpWarning_, european_);
    setTabOrder(european_, us_);
    setTabOrder(us_, hrs_);
    setTabOrder(hrs_, save_);
    setTabOrder(save_, quit_);
}

void EditProj::load(const QString& project) {
    shell::Globals& g = ctx.g;
    const store::Database db = ctx.dataset->open();
    const auto row = store::findProject(db, project);
    // When the project has no row, the screen still opens, with the number it was asked for, an
    // empty title and no logo.
    number_ = row ? row->number : project;
    projectNo_->setText(number_);
    projTitle_->setText(row ? row->title : QString());
    showLogo(row ? row->logo : QByteArray());

    const store::DataSetSettings settings = store::readSettings(db);
    // The resolved list is put in the shared global as well as driving the day buttons below, so
    // the global changes on opening, not on saving.
    g.inhibitdays = calendar::resolveInhibitDays(g.fixdays, settings.nonWorkingDays,
                                                 calendar::kDefaultDaysMenu);
    backUpWarning_->setChecked(settings.backupWarning);
    hrs_->setText(QString::number(settings.maxHours));
    (settings.dateOrder == shell::DateOrder::MonthFirst ? us_ : european_)->setChecked(true);

    for (int d = 0; d < 7; ++d) {
        // A day is working when its name is absent from the list: with SUN and SAT listed, Mon to
        // Fri are checked and the count ends at 5. The buttons start unchecked and toggled is sent
        // only on a change, so a non-working day would get no label without the direct call that
        // follows.
        days_[d]->setChecked(!g.inhibitdays.contains(kDayNames[d].toUpper()));
        dayToggled(d); // also where the state stayed as it was
    }
}

void EditProj::showDay(int day) {
    const bool working = days_[day]->isChecked();
    shell::ui::setTextColour(days_[day], working ? QColor(0, 0, 0) : shell::ui::kMessageRed);
    // The leading line break gives both texts two lines, so the label keeps its height and
    // "Working" stays in place when the day changes.
    dayLabels_[day]->setText(working ? QStringLiteral("\nWorking")
                                     : QStringLiteral("Not\nWorking"));
    // Gives the state in words to assistive tools, which cannot pass on the button's colour.
    days_[day]->setAccessibleDescription(working ? QStringLiteral("Working")
                                                 : QStringLiteral("Not Working"));
}

// Counts all seven buttons afresh instead of adding or taking one, so calling it twice for the
// same state, as load can, does no harm.
void EditProj::dayToggled(int day) {
    noDays_ = int(std::count_if(days_.begin(), days_.end(),
                                [](const QPushButton* b) { return b->isChecked(); }));
    noDaysBox_->setText(QString::number(noDays_));
    showDay(day);
}

// An empty or unreadable picture clears the label. Otherwise the picture is fitted inside the
// label with its proportions kept: 400 by 120 is shown as 200 by 60. Only the display is scaled,
// not the stored bytes.
void EditProj::showLogo(const QByteArray& picture) {
    QPixmap pixmap;
    if (!picture.isEmpty() && pixmap.loadFromData(picture))
        logo_->setPixmap(
            pixmap.scaled(logo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        logo_->clear();
}

void EditProj::changeLogoClicked() {
    seams::FileChoice choice;
    choice.title = QStringLiteral("Change Report Logo");
    choice.startFolder = ctx.dataset->chosen();
    choice.extensions = {QStringLiteral("BMP")};
    choice.fileLabel = QStringLiteral("Select Logo file");
    choice.acceptLabel = QStringLiteral("OK");
    const QString file = ctx.choosers.chooseFile(choice);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray picture = in.readAll();
    // The test is on the contents, not the file's extension: the bytes must decode as an image
    // before they are stored, and they are stored exactly as read.
    if (QImage::fromData(picture).isNull()) {
        ctx.messages.ok(QStringLiteral("%1 is not a picture that can be used as the logo.")
                            .arg(QFileInfo(file).fileName()),
                        QStringLiteral("Change Report Logo"), seams::Icon::Exclamation);
        return;
    }
    store::Database db = ctx.dataset->open();
    // The new logo appears only once the store has accepted it; otherwise the previous one stays
    // on show. Leaving with Quit afterwards does not undo the change.
    if (store::setProjectLogo(db, number_, picture))
        showLogo(picture);
}

// The shown settings, as opened, are the row the form edits.
void EditProj::bindForm() {
    using shell::ui::FieldValue;
    using shell::ui::RecordForm;
    form_ = new RecordForm(*this, ctx, RecordForm::Use::WholeScreen);
    form_->bind(kTitle, projTitle_);
    form_->bind(kBackUpWarning, backUpWarning_);
    form_->bind(kHours, hrs_, RecordForm::Kind::Number);
    // The toggles and the option group keep their own state; the form reads
    // them as the stored texts.
    RecordForm::Binding week;
    week.focus = days_[0];
    week.read = [this] {
        std::array<bool, 7> working{};
        for (int d = 0; d < 7; ++d)
            working[d] = days_[d]->isChecked();
        return FieldValue(nonWorkingList(working));
    };
    // The form cannot alter the day buttons through this binding, as both write and setEditable do
    // nothing; their state comes from load and the user.
    week.write = [](const FieldValue&) {};
    week.setEditable = [](bool) {};
    form_->bind(kNonWorking, week);
    RecordForm::Binding format;
    format.focus = european_;
    format.read = [this] {
        // load always checks one of the two options, so "not US" can be read as "UK".
        return FieldValue(us_->isChecked() ? QStringLiteral("US") : QStringLiteral("UK"));
    };
    // Any text other than "US" selects the European option.
    format.write = [this](const FieldValue& v) {
        (std::get<QString>(v) == QStringLiteral("US") ? us_ : european_)->setChecked(true);
    };
    format.setEditable = [](bool) {};
    form_->bind(kDateFormat, format);

    // Tests the count kept by dayToggled rather than the list text, which for a week with no
    // working days would simply name all seven.
    form_->require([this](const RecordForm&) { return noDays_ != 0; },
                   shell::ui::Refusal(QStringLiteral(
                       "You will need to set some days of the week as being 'Working Days'.")));
    form_->onSave([this](const RecordForm& f) { return saveSettings(f); });
    form_->onSaved([this] {
        // The globals follow only after a successful save. The title is cut or padded with spaces
        // to exactly kProjTitleWidth characters.
        ctx.g.project = number_;
        ctx.g.projtitle =
            form_->text(kTitle).left(store::kProjTitleWidth).leftJustified(store::kProjTitleWidth);
        accept();
    });
    form_->setButtons(save_);
    // Comes last, once the bindings, the working-days rule, the save handlers and the button are
    // all in place.
    form_->begin();
}

// Returns nothing on success and a refusal when the store reports failure. The database is asked
// for again here, as in load and changeLogoClicked, because the screen keeps no handle of its own.
std::optional<shell::ui::Refusal> EditProj::saveSettings(const shell::ui::RecordForm& f) {
    store::ProjectSettings s;
    s.title = f.text(kTitle);
    s.nonWorkingDays = f.text(kNonWorking);
    s.backupWarning = f.flag(kBackUpWarning);
    s.dateFormat = f.text(kDateFormat);
    s.maxHours = maxHoursText(int(f.number(kHours)));
    store::Database db = ctx.dataset->open();
    if (!store::saveProjectSettings(db, number_, s))
        return shell::ui::Refusal(QStringLiteral("Database Has Vanished"));
    return std::nullopt;
}

} // namespace menus
