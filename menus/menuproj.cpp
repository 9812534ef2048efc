/*
 * Lets the user choose, create or edit the project of the open data set and loads the outcome into
 * the globals. Activation looks up the row for g.project and puts the form into one of two states:
 * choosing, with both boxes locked, or creating, with a proposed number to complete. A successful
 * save moves it from creating to choosing, and Select or Quit then finishes with g.project as the
 * result. current_ carries the shown row's number between these steps.
 */
#include "menus/menuproj.h"

#include "backup/kinds.h"
#include "backup/warning.h"
#include "calendar/dates/dates.h"
#include "menus/kinds.h"
#include "seams/widgets/screens.h"
#include "store/datasets/handle.h"
#include "store/domain/project.h"
#include "store/datasets/server.h"
#include "store/domain/settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace menus {

namespace {

// The settings of the data set that take effect when a project is loaded.
void applyDataSetSettings(shell::Context& ctx, const store::DataSetSettings& s) {
    // Shared by reloadProject and closeClicked, so choosing a project and confirming on Quit put
    // the same settings in force. The project globals are left to the caller.
    shell::Globals& g = ctx.g;
    g.inhibitdays =
        calendar::resolveInhibitDays(g.fixdays, s.nonWorkingDays, calendar::kDefaultDaysReload);
    g.backupwarning = s.backupWarning;
    g.dateOrder = s.dateOrder;
}

// A blank number falls back to the first project, but a number that is not found gives nullopt
// with no fallback.
std::optional<store::Project> projectRow(const store::Database& db, const QString& number) {
    return number.trimmed().isEmpty() ? store::firstProject(db) : store::findProject(db, number);
}

} // namespace

// For example "A&B CO. " loses its last blank, becomes "A_B_CO_" and is filled up with three
// blanks. An empty entry comes back as ten blanks, so test the result trimmed.
QString cleanProjectNumber(const QString& typed) {
    QString s = typed;
    // Must run before the replacement below, which would turn trailing blanks into underscores.
    while (s.endsWith(u' '))
        s.chop(1);
    for (QChar& c : s)
        if (QStringView(u" &/\\+.").contains(c))
            c = u'_';
    return s.left(store::kProjectNoWidth).leftJustified(store::kProjectNoWidth, u' ');
}

QString proposedProjectNumber(const QString& datalocation, platform::PathStyle style) {
    // On a server the database's name stands where the folder's would.
    if (store::server::isEntry(datalocation)) {
        // An entry that fails to parse ends as an empty proposal, and the user types a number
        // instead.
        try {
            return store::server::parse(datalocation).database;
        } catch (const store::Error&) {
            return {};
        }
    }
    QString s = datalocation;
    if (!s.isEmpty() && platform::isFolderEnd(s.back(), style))
        s.chop(1);
    // Walks back to the separator before the last name: "/data/acme" stops at index 5 and yields
    // "acme". With no separator i ends at -1 and the whole string is returned.
    qsizetype i = s.size() - 1;
    while (i >= 0 && !platform::isFolderEnd(s.at(i), style))
        --i;
    return s.mid(i + 1);
}

bool reloadProject(shell::Context& ctx, const QString& number) {
    shell::Globals& g = ctx.g;
    QString lastBackup;
    {
        const store::Database db = ctx.dataset->open();
        // Look the row up before assigning g.project: number may be a reference to that very
        // global, as when OthUtils passes it.
        const auto row = projectRow(db, number);
        // A number without a row clears both globals; the settings below are still read and
        // applied.
        g.project = row ? row->number : QString();
        g.projtitle = row ? row->title : QString();
        const store::DataSetSettings settings = store::readSettings(db);
        applyDataSetSettings(ctx, settings);
        lastBackup = settings.lastBackup;
    }
    // Runs after the block above has closed the database, so the warning screen does not open over
    // a held handle. lastBackup is copied out for that reason.
    if (backup::backupWarningApplies(*ctx.dataset) &&
        backup::backupWarningDue(g.backupwarning, lastBackup, g.dateOrder, ctx.clock.today()) &&
        ctx.screens)
        ctx.screens->open<backup::screen::WarnBack>();
    return true;
}

MenuProj::MenuProj(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("MENUPROJ"), QStringLiteral("Select Database"), parent) {
    // With these hints the title bar carries no close button of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    heading_ = heading(QStringLiteral("Database Selection Menu"));

    projectNo_ = field(QStringLiteral("ProjectNo"), store::kProjectNoWidth,
                       shell::ui::Field::Case::Upper, true);
    projTitle_ = field(QStringLiteral("ProjTitle"), store::kProjTitleWidth,
                       shell::ui::Field::Case::Upper, true);
    connect(projectNo_, &QLineEdit::editingFinished, this, &MenuProj::numberLeft);

    add_ = button(QStringLiteral("Add"), QStringLiteral("&Save Database Details"));
    edit_ = button(QStringLiteral("Edit"), QStringLiteral("&Edit Database Details"));
    select_ = button(QStringLiteral("SelectBtn"), QStringLiteral("&Select Database"));
    quit_ = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));
    connect(add_, &QPushButton::clicked, this, &MenuProj::addClicked);
    connect(edit_, &QPushButton::clicked, this, &MenuProj::editClicked);
    connect(select_, &QPushButton::clicked, this, &MenuProj::selectClicked);

    message_ = messageLine();

    auto* grid = new QGridLayout;
    grid->addWidget(labelFor(QStringLiteral("Database"), projectNo_), 0, 0);
    grid->addWidget(projectNo_, 0, 1);
    grid->addWidget(labelFor(QStringLiteral("Title"), projTitle_), 1, 0);
    grid->addWidget(projTitle_, 1, 1);
    projTitle_->setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_, 0, Qt::AlignHCenter);
    layout->addLayout(grid);
    layout->addWidget(message_);
    layout->addLayout(buttonRow({add_, edit_, select_}, quit_));

    setTabOrder(projectNo_, projTitle_);
    setTabOrder(projTitle_, add_);
    setTabOrder(add_, edit_);
    setTabOrder(edit_, select_);
    setTabOrder(select_, quit_);
}

void MenuProj::activated() {
    std::optional<store::Project> row;
    {
        const store::Database db = ctx.dataset->open();
        row = projectRow(db, ctx.g.project);
    }
    // showCreating may have widened the box on an earlier activation.
    projectNo_->setMaxLength(store::kProjectNoWidth);
    projectNo_->setText(row ? row->number : QString());
    projTitle_->setText(row ? row->title : QString());
    // A row whose number is blank is treated like no row, although its title stays in the box for
    // showCreating to keep.
    if (row && !row->number.trimmed().isEmpty()) {
        current_ = row->number;
        showChoosing(QStringLiteral(
            "Click 'Select Project' to continue, or 'Edit Project' to set Defaults "));
    } else {
        current_.clear();
        showCreating();
    }
}

void MenuProj::showChoosing(const QString& prompt) {
    message_->setText(prompt);
    projectNo_->setEnabled(false);
    projTitle_->setEnabled(false);
    add_->setVisible(false);
    edit_->setVisible(true);
    select_->setVisible(true);
    // User "U" may select a project but not edit it.
    edit_->setEnabled(ctx.g.userid != QStringLiteral("U"));
    select_->setEnabled(true);
    select_->setDefault(true);
    select_->setFocus();
}

void MenuProj::showCreating() {
    message_->setText(QStringLiteral(
        "Complete Project No. & Title - Then Click on 'Save Project Details' to Save."));
    // The whole folder name is proposed; the clean-up on leaving cuts it to 10.
    const QString proposed = proposedProjectNumber(ctx.dataset->chosen()).toUpper();
    // The limit has to be raised before setText, since a line edit cuts text to its maximum
    // length.
    projectNo_->setMaxLength(std::max<int>(store::kProjectNoWidth, int(proposed.size())));
    projectNo_->setText(proposed);
    // Fills an empty title box from the globals and leaves a title that is already there.
    if (projTitle_->text().isEmpty() && !ctx.g.projtitle.isEmpty())
        projTitle_->setText(ctx.g.projtitle);
    projectNo_->setEnabled(true);
    projTitle_->setEnabled(true);
    add_->setVisible(true);
    add_->setEnabled(true);
    add_->setDefault(true);
    edit_->setVisible(false);
    select_->setVisible(false);
    projectNo_->setFocus();
}

void MenuProj::numberLeft() {
    // Read the text before lowering the limit, which truncates it. "ABCDEFGHI XYZ" cleans to
    // "ABCDEFGHI_"; truncated first, its tenth character would be a trailing blank and be dropped.
    const QString cleaned = cleanProjectNumber(projectNo_->text());
    projectNo_->setMaxLength(store::kProjectNoWidth);
    if (projectNo_->text() != cleaned)
        projectNo_->setText(cleaned);
}

void MenuProj::addClicked() {
    // Saving by its access key does not leave the number box: clean it up here too.
    numberLeft();
    const QString number = projectNo_->text();
    if (number.trimmed().isEmpty()) {
        ctx.messages.ok(QStringLiteral("Database Must Be Entered"), QStringLiteral("Error"),
                        seams::Icon::Exclamation);
        return;
    }
    store::CreateOutcome outcome;
    {
        store::Database db = ctx.dataset->open();
        outcome = store::createProject(
            db, number, projTitle_->text(),
            store::defaultsContainerPath(ctx.g.whereami, ctx.g.systemname), ctx.g.backupwarning);
    }
    // The form stays in the creating state with the typed values, and neither current_ nor
    // g.project has changed, so another number can be tried.
    if (outcome != store::CreateOutcome::Created) {
        ctx.messages.ok(QStringLiteral("Database Already Exists"), QStringLiteral("Error"),
                        seams::Icon::Exclamation);
        return;
    }
    ctx.g.project = number;
    current_ = number;
    showChoosing(
        QStringLiteral("Click 'Select Database' to continue, or 'Edit Database' to set Defaults "));
    modified_ = true;
}

// g.project names the shown row just for the edit and is then put back, so editing does not choose
// a project. modified_ is set whether or not anything was saved there.
void MenuProj::editClicked() {
    const QString previous = ctx.g.project;
    ctx.g.project = current_;
    openScreen<screen::EditProj>({current_});
    ctx.g.project = previous;
    modified_ = true;
}

void MenuProj::selectClicked() {
    if (current_.trimmed().isEmpty()) {
        ctx.messages.ok(QStringLiteral("Sorry, You Must have a Database to go further"),
                        QStringLiteral("Select a Database"), seams::Icon::Exclamation);
        return;
    }
    // Must precede finish: the result is taken from g.project, which reloadProject fills from the
    // row it finds.
    reloadProject(ctx, current_);
    finish(screen::MenuProj::Result{ctx.g.project});
}

void MenuProj::closeClicked() {
    shell::Globals& g = ctx.g;
    if ((modified_ || g.project.trimmed().isEmpty()) &&
        ctx.messages.yes(QStringLiteral("You May Have Modified The Database Details.") + shell::crlf +
                             QStringLiteral("Do you want to apply them from Now"),
                         QStringLiteral("Modified Details"))) {
        const store::Database db = ctx.dataset->open();
        // Unlike projectRow, a blank number does not fall back to the first project here:
        // confirming with no row shown leaves the project empty.
        const auto row =
            current_.trimmed().isEmpty() ? std::nullopt : store::findProject(db, current_);
        g.project = row ? row->number : QString();
        g.projtitle = row ? row->title : QString();
        applyDataSetSettings(ctx, store::readSettings(db));
    }
    // The project current now, whichever way: one saved here and not declined
    // stays chosen.
    finish(screen::MenuProj::Result{g.project});
}

} // namespace menus
