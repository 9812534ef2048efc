/*
 * Makes or packs the tables of a data set from one dialog that has a box for each table. In
 * start-up mode activated() hides the buttons and queues doIt(); in maintenance mode doIt() waits
 * for the button. doIt() gives store::makeTables a callback to display(), which sends progress to
 * the message line or to a table's box and lets highlight() move the yellow mark. The outcome then
 * decides whether the user may retry, the program ends or "Continue" is offered. startup_ and
 * continue_ carry the mode from one press to the next.
 */
#include "ui/store/maketabl.h"

#include "platform/os/paths.h"
#include "shell/core/usual.h"
#include "store/datasets/entry.h"
#include "store/datasets/handle.h"
#include "store/engine/names.h"
#include "store/maintenance/maketables.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace store::ui {

namespace {

namespace tables = store::tables;

// Ties a table to its box: `table` is the key display() looks up in boxes_, `control` becomes the
// widget's object name and `label` its caption.
struct BoxDef {
    QLatin1StringView table;
    const char* control;
    const char* label;
};

// In the order the tables are worked on.
constexpr BoxDef kBoxes[] = {
    {tables::kProjects, "POPPJ", "Project General Details"},
    {tables::kParams, "POPPM", "System Codes"},
    {tables::kActivities, "PopAct", "Activity Types"},
    {tables::kInvoices, "POPINV", "Invoices"},
    {tables::kHolidays, "POPHOL", "Calendar"},
    {tables::kClients, "POPCLNT", "Clients"},
    {tables::kEmployees, "POPEMP", "Employees"},
    {tables::kWip, "POPWIP", "Work In Progress"},
    {tables::kInvoiceLines, "POPINVD", "Invoice Details"},
};

const QString kUnableToLock = QStringLiteral("Unable to Lock System");

// palette() gives read-only access, so the colour is changed in a copy that is then set on the
// box.
void setBase(QLineEdit* box, const QColor& colour) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, colour);
    box->setPalette(pal);
}

} // namespace

MakeTablScreen::MakeTablScreen(shell::Context& c, bool startupMode, QWidget* parent)
    : Screen(c, QStringLiteral("MAKETABL"), QStringLiteral("Make Tables"), parent),
      startup_(startupMode) {
    // No close box: the screen is left through its buttons only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* heading = Screen::heading(QStringLiteral("Make/Index Tables"));
    heading->setAlignment(Qt::AlignCenter);

    message_ = new QLineEdit(this);
    message_->setObjectName(QStringLiteral("Message"));
    message_->setReadOnly(true);
    message_->setAccessibleName(QStringLiteral("Message"));
    message_->setMinimumWidth(420);

    auto* grid = new QGridLayout;
    int row = 0;
    // One row for each entry of kBoxes, in its order; boxes_ is filled here so that display() can
    // find a box by its table name.
    for (const BoxDef& b : kBoxes) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QLatin1String(b.control));
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
        grid->addWidget(labelFor(QLatin1String(b.label), box), row, 0);
        grid->addWidget(box, row, 1);
        boxes_.insert(b.table, box);
        ++row;
    }

    doit_ = button(QStringLiteral("DOIT"), QStringLiteral("&Do It!"));
    doit_->setDefault(true);
    connect(doit_, &QPushButton::clicked, this, [this] { doIt(); });
    quit_ = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(doit_);
    buttons->addWidget(quit_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(message_);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(doit_, quit_);
}

void MakeTablScreen::activated() {
    message_->setText(QStringLiteral("Database in: ") +
                      store::shownEntry(ctx.dataset->chosen().trimmed()));
    doit_->setFocus();
    if (!startup_)
        return;
    doit_->hide();
    quit_->hide();
    // Once the screen is on view, so that the user sees every step.
    QTimer::singleShot(0, this, [this] { doIt(); });
}

// Stops a close that comes from the window system while "Quit" is hidden. A close made by the
// program is not spontaneous and goes on to the base class.
void MakeTablScreen::closeEvent(QCloseEvent* e) {
    // While working in start-up mode nothing leaves the screen but the work.
    if (e->spontaneous() && quit_->isHidden()) {
        e->ignore();
        return;
    }
    Screen::closeEvent(e);
}

void MakeTablScreen::display(const QString& box, const QString& text) {
    if (box == store::kMessageBox) {
        message_->setText(text);
        message_->repaint();
        return;
    }
    // value() gives nullptr for a name that has no box, so progress on such a table is dropped
    // without a message.
    QLineEdit* target = boxes_.value(box);
    if (!target)
        return;
    // An empty text is the signal that work on this table begins: the box is marked and keeps its
    // old text until a later call brings a new one.
    if (text.isEmpty()) {
        highlight(target);
        return;
    }
    // repaint() draws at once; update() would leave the drawing to the event loop, which doIt() is
    // still holding up.
    target->setText(text);
    target->repaint();
}

// Moves the yellow mark. The box marked before turns white first, so at most one is yellow;
// nullptr just clears the mark, as doIt() asks once the work has ended.
void MakeTablScreen::highlight(QLineEdit* box) {
    if (inWork_) {
        setBase(inWork_, Qt::white);
        inWork_->repaint();
    }
    inWork_ = box;
    if (!box)
        return;
    box->setFocus(Qt::OtherFocusReason);
    setBase(box, shell::ui::kFocusYellow);
    box->repaint();
}

void MakeTablScreen::doIt() {
    if (continue_) {
        accept();
        return;
    }
    const QString folder = ctx.dataset->entry();
    // The last value of the request is true in maintenance mode and false in start-up mode. It is
    // taken from startup_ at each press, so a retry after startup_ was cleared runs with true.
    const store::MakeOutcome outcome =
        store::makeTables({folder, ctx.g.whereami, ctx.clock.today(), ctx.g.systemname, !startup_},
                          [this](const QString& box, const QString& text) { display(box, text); });
    highlight(nullptr);

    switch (outcome) {
    case store::MakeOutcome::MarkerPresent:
        // Another workstation got there first; the user may try again or leave.
        startup_ = false;
        // Start-up mode hid both buttons, so they must come back before the user can retry. With
        // startup_ now false, a later run that succeeds ends the program instead of offering
        // "Continue".
        doit_->show();
        quit_->show();
        doit_->setFocus();
        ctx.messages.ok(kUnableToLock, QStringLiteral("Error"));
        return;
    case store::MakeOutcome::MarkerNotCreatable:
        ctx.messages.ok(kUnableToLock, QStringLiteral("Error"));
        ctx.app.endProgram();
        return;
    case store::MakeOutcome::InUse:
        shell::usual(ctx, store::Error(5,
                                       QStringLiteral("Another workstation has the data set in "
                                                      "%1 open: it cannot be used exclusively")
                                           .arg(folder),
                                       QStringLiteral("exclusive use of %1").arg(folder)));
        return;
    case store::MakeOutcome::NoSpace:
        // Nothing was touched; the user may make room and try again.
        startup_ = false;
        doit_->show();
        quit_->show();
        doit_->setFocus();
        // The outcome carries no figures, so packSpace() is asked here for those the text shows.
        ctx.messages.ok(store::noSpaceText(folder, store::packSpace(ctx.dataset->location())),
                        QStringLiteral("Problem"), seams::Icon::Exclamation);
        return;
    case store::MakeOutcome::Done:
        break;
    }

    if (!startup_) {
        ctx.messages.ok(QStringLiteral("Sorry - You Now Have To Exit and ReLoad %1 System")
                            .arg(ctx.g.systemname),
                        QStringLiteral("Quit"));
        ctx.app.endProgram();
        return;
    }
    startup_ = false;
    // Set before the key events are queued: the press they cause enters doIt() a second time, and
    // this flag makes that call accept the screen instead of making the tables again.
    continue_ = true;
    doit_->setText(QStringLiteral("&Continue"));
    doit_->show();
    doit_->setFocus();
    // One queued press of Enter, as if typed: it presses "Continue".
    QCoreApplication::postEvent(doit_,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    // postEvent() takes ownership, so the event must be on the heap; it is delivered once control
    // is back in the event loop, after this doIt() has returned.
    QCoreApplication::postEvent(doit_,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
}

} // namespace store::ui
