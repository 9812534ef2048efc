/*
 * Shows the main menu and keeps the program's shared state in step with the chosen project. The
 * constructor builds the buttons from a table; exec makes sure there is a project before the menu
 * is shown, or ends the program. activated then refreshes the window title, date, working folder
 * and non-working days in the shared globals, and fills the version and project labels. Switching
 * to another data set accepts the dialog, while the other work areas are opened by screen name on
 * top of it.
 */
#include "menus/menumain.h"

#include "calendar/dates/dates.h"
#include "menus/kinds.h"
#include "platform/os/files.h"
#include "seams/widgets/screens.h"
#include "shell/core/usual.h"
#include "store/datasets/handle.h"
#include "store/maintenance/doclogged.h"
#include "store/domain/settings.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace menus {

// Joins its parts without further punctuation: project 12 named Mill gives the system name
// followed by " Project:12 Name:Mill".
QString mainWindowTitle(const shell::Globals& g) {
    return g.systemname + QStringLiteral(" Project:") + g.project + QStringLiteral(" Name:") +
           g.projtitle;
}

// Finds the window by type among the top-level widgets, so callers need no pointer to it; every
// QMainWindow open at the time gets the title.
void setMainWindowTitle(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w))
            main->setWindowTitle(title);
}

MenuMain::MenuMain(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("MENUMAIN"), QStringLiteral("Main Menu"), parent) {
    // CustomizeWindowHint drops the default window decorations and WindowTitleHint restores the
    // title alone, so the title bar offers no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // One row of the menu. The name becomes the button's object name and, with "Text" added, that
    // of the explanation beside it.
    struct Line {
        const char* name;
        QString caption;
        QString screen; // empty: not a work area
        QString text;
    };
    const QList<Line> lines = {
        {"PickProject",
         QStringLiteral("Switch to an Alternative Database"),
         {},
         QStringLiteral("If you want to go back to the list of Databases, click on the 'Switch "
                        "to an Alternative Database' button.")},
        {"WorkinProgress", QStringLiteral("&Work In Progress"), QStringLiteral("WORKINPROGRESS"),
         QStringLiteral("If you are entering or reviewing Work In Progress details. You can click "
                        "on the 'Work In Progress' button.")},
        {"Clients", QStringLiteral("Review List of Clients"), QStringLiteral("CLIENTS"),
         QStringLiteral("If you need a to enter a new client, change a telephone number, or "
                        "review invoices / W.I.P. for a specific client. You can click on the "
                        "'Review List of Clients' button.")},
        {"Employees", QStringLiteral("Review List of Employees"), QStringLiteral("WORKERS"),
         QStringLiteral("If you need a to enter a new Employee or change a telephone number. You "
                        "can click on the 'Review List of Employees' button.")},
        {"Invoices", QStringLiteral("Review Invoices"), QStringLiteral("INVOICES"),
         QStringLiteral("If you need to review existing invoices, or raise new ones (based on "
                        "W.I.P.). You can click on the 'Review Invoices' button.")},
        {"OtherUtil", QStringLiteral("Other Utilities"), QStringLiteral("OTHUTILS"),
         QStringLiteral("If you need to make a back-up, or change any other details, click on "
                        "the 'Other Utilities' button.")},
    };

    auto* grid = new QGridLayout;
    QWidget* previous = nullptr;
    int row = 0;
    for (const Line& line : lines) {
        const QString name = QString::fromLatin1(line.name);
        QPushButton* b = button(name, line.caption);
        b->setMinimumWidth(240);
        auto* explain = new QLabel(line.text, this);
        explain->setObjectName(name + QStringLiteral("Text"));
        explain->setWordWrap(true);
        explain->setMinimumWidth(380);
        b->setAccessibleDescription(line.text);
        grid->addWidget(b, row, 0);
        grid->addWidget(explain, row, 1);
        ++row;
        // The row without a screen is the one that switches data sets: its button accepts the
        // dialog, the result by which the caller knows to offer another.
        if (line.screen.isEmpty()) {
            pickProject_ = b;
            connect(b, &QPushButton::clicked, this, [this] { accept(); });
        } else {
            // The screen name is captured by value because the table is local to the constructor
            // and is gone by the time a button is clicked.
            connect(b, &QPushButton::clicked, this,
                    [this, screen = line.screen] { openWorkArea(screen); });
        }
        if (previous)
            setTabOrder(previous, b);
        previous = b;
    }

    quit_ = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit System"));
    quit_->setIconSize(QSize(32, 32));
    // previous now holds the last button of the table, so Quit comes last in the tab order; row
    // likewise has moved on to the line below the table.
    setTabOrder(previous, quit_);
    grid->addWidget(quit_, row, 0, Qt::AlignRight);
    grid->addWidget(labelFor(QStringLiteral("Quit System"), quit_), row, 1);

    message_ = messageLine();
    QFont boldItalic = message_->font();
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    message_->setFont(boldItalic);

    systemLabel_ = heading(QString(), QStringLiteral("SystemLabel"), 6);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("Version"));
    project_ = new QLabel(this);
    project_->setObjectName(QStringLiteral("Project"));
    shell::ui::setTextColour(project_, QColor(0, 0, 255));

    auto* facts = new QHBoxLayout;
    facts->addWidget(systemLabel_);
    facts->addStretch();
    facts->addWidget(new QLabel(QStringLiteral("Version"), this));
    facts->addWidget(version_);
    facts->addSpacing(16);
    facts->addWidget(new QLabel(QStringLiteral("Project"), this));
    facts->addWidget(project_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(facts);
    layout->addLayout(grid);
    layout->addWidget(message_);
    // Ties the dialog to the size its contents ask for, so the user cannot resize it and it
    // follows changes in the labels.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Takes the project already in the globals if there is one, without opening the project selection;
// otherwise MenuProj supplies it. Without a project the menu is never shown and the result is
// Rejected.
int MenuMain::exec() {
    // Opening, once, before the menu is first shown.
    systemLabel_->setText(ctx.g.systemname);
    setMainWindowTitle(ctx.g.systemname);
    std::optional<screen::MenuProj::Result> chosen;
    if (!ctx.g.project.isEmpty())
        chosen = screen::MenuProj::Result{ctx.g.project};
    else if (ctx.screens)
        chosen = ctx.screens->open<screen::MenuProj>();
    // The program may have been ended while the project selection was open, so ended() is tested
    // again before endProgram, which is thereby not called a second time.
    if (!chosen || chosen->project.isEmpty() || ctx.app.ended()) {
        if (!ctx.app.ended())
            ctx.app.endProgram();
        return QDialog::Rejected;
    }
    return Screen::exec();
}

// repaint draws the text at once; the work that follows a message holds up the event loop, and an
// ordinary update would appear only when that work was over.
void MenuMain::say(const QString& text) {
    message_->setText(text);
    message_->repaint();
}

// Brings everything that depends on the current project up to date, with progress told in the
// message line. It reads g.project afresh, because a screen opened from the menu may have changed
// it.
void MenuMain::activated() {
    shell::Globals& g = ctx.g;
    // Each screen opens the tables it needs and closes them again, so there is
    // nothing to close here beyond what a screen left behind (nothing is kept).
    say(QStringLiteral("Closing Tables ..."));
    setMainWindowTitle(mainWindowTitle(g));
    g.date = ctx.clock.today();

    say(QStringLiteral("Opening Tables ..."));
    // A server data set has no folder of its own to work in.
    if (ctx.dataset->hasFolder()) {
        const QString folder = ctx.dataset->entry();
        // The working folder belongs to the whole process: from here on relative paths are
        // resolved in the data set's folder.
        shell::tolerate([&] { return QDir::setCurrent(folder); });
        shell::tolerate(
            [&] { return platform::makeFolders(folder + QStringLiteral("/QuillonDatabase")); });
    }

    say(QStringLiteral("Opening Tables POPPM"));
    {
        const store::Database db = ctx.dataset->open();
        g.inhibitdays = calendar::resolveInhibitDays(
            g.fixdays, store::readSettings(db).nonWorkingDays, calendar::kDefaultDaysMenu);
    }
    say(QString());

    // Without a project there is nothing for the menu to work on, so the program ends and the
    // labels keep what they showed.
    if (g.project.isEmpty()) {
        ctx.app.endProgram();
        return;
    }
    version_->setText(g.version + u' ' + g.subver);
    project_->setText(g.project);
    // Heard with the values they show.
    version_->setAccessibleName(QStringLiteral("Version ") + version_->text());
    project_->setAccessibleName(QStringLiteral("Project ") + project_->text());
}

void MenuMain::openWorkArea(const QString& screen) {
    openScreen(screen);
}

// Asks first, and a No leaves everything as it is. On Yes the log-on for this network
// identification is blanked while the database is open; the block then releases the database
// before the program is ended.
void MenuMain::closeClicked() {
    if (!ctx.messages.yes(QStringLiteral("Quit System"), QStringLiteral("Exit Now")))
        return;
    {
        store::Database db = ctx.dataset->open();
        store::blankLogOn(db, store::networkIdentification());
    }
    ctx.app.endProgram();
}

} // namespace menus
