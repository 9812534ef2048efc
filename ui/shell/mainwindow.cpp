/*
 * Edit and Export commands are routed from the one Edit menu to the control the user was working
 * in, and every way of closing the window ends in goodbye. The window records the last focused
 * widget that is neither a menu nor a menu bar, and the menu items fall back to it while a menu
 * holds the focus. performEditAction then picks the call by the control's type, and Export climbs
 * from that widget to the enclosing Grid. installEditMenu must have run before editMenu or
 * mainEditMenu can give a menu.
 */
#include "ui/shell/mainwindow.h"

#include "platform/gui/closerequest.h"
#include "ui/shell/grid.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTextEdit>
#include <QWindow>

namespace shell::ui {

void goodbye(Context& ctx) {
    ctx.app.endProgram(0);
}

namespace {

// A drop-down list that is not editable has no line edit, so null comes back and performEditAction
// goes on to the other control types. The line edit of a spin box is not public in Qt and is
// looked up as a direct child; date edits are spin boxes too and take this path.
QLineEdit* lineEditOf(QWidget* w) {
    if (auto* le = qobject_cast<QLineEdit*>(w))
        return le;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->lineEdit();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// Cut, Paste and Clear change the text; Qt's own slots for them do not look at
// a line edit's read-only state, so the rule is kept here for every control.
bool changesText(EditAction action) {
    return action == EditAction::Cut || action == EditAction::Paste || action == EditAction::Clear;
}

// A template because QTextEdit and QPlainTextEdit have these methods but no common base that
// declares them. True means the action was dealt with, also when a read-only control left its text
// alone.
template <class Edit> bool onTextEdit(Edit* t, EditAction action) {
    if (t->isReadOnly() && changesText(action))
        return true;
    switch (action) {
    case EditAction::Cut:
        t->cut();
        break;
    case EditAction::Copy:
        t->copy();
        break;
    case EditAction::Paste:
        t->paste();
        break;
    case EditAction::Clear: {
        // textCursor() gives a copy: removing through it changes the document, but the control's
        // own cursor follows only once the copy is set back. Without a selection nothing is
        // removed.
        QTextCursor c = t->textCursor();
        c.removeSelectedText();
        t->setTextCursor(c);
        break;
    }
    case EditAction::SelectAll:
        t->selectAll();
        break;
    }
    return true;
}

} // namespace

bool performEditAction(QWidget* target, EditAction action) {
    if (!target)
        return false;
    if (QLineEdit* le = lineEditOf(target)) {
        if (le->isReadOnly() && changesText(action))
            return true;
        switch (action) {
        case EditAction::Cut:
            le->cut();
            break;
        case EditAction::Copy:
            le->copy();
            break;
        case EditAction::Paste:
            le->paste();
            break;
        case EditAction::Clear:
            // del() alone would take the character after the cursor.
            if (le->hasSelectedText())
                le->del();
            break;
        case EditAction::SelectAll:
            le->selectAll();
            break;
        }
        return true;
    }
    if (auto* t = qobject_cast<QTextEdit*>(target))
        return onTextEdit(t, action);
    if (auto* t = qobject_cast<QPlainTextEdit*>(target))
        return onTextEdit(t, action);
    // Selecting all is the one action a view offers; the others fall through to false. An open
    // cell editor that is a line edit has the focus itself and was handled above.
    if (auto* view = qobject_cast<QAbstractItemView*>(target);
        view && action == EditAction::SelectAll) {
        view->selectAll();
        return true;
    }
    return false;
}

QMenu* mainEditMenu(const QWidget* from) {
    // Parents are followed across window borders, so a dialog opened with the main window as an
    // ancestor finds its own one first. A null start skips this loop and leaves the choice to the
    // top-level windows.
    for (const QWidget* w = from; w; w = w->parentWidget())
        if (auto* main = qobject_cast<const MainWindow*>(w); main && main->editMenu())
            return main->editMenu();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<MainWindow*>(w); main && main->editMenu())
            return main->editMenu();
    return nullptr;
}

MainWindow::MainWindow(Context& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Screen"));
    auto* desk = new QWidget(this);
    desk->setObjectName(QStringLiteral("Desktop"));
    // A plain child widget does not paint its palette's background unless told to.
    desk->setAutoFillBackground(true);
    QPalette pal = desk->palette();
    pal.setColor(QPalette::Window, kMainBlue);
    desk->setPalette(pal);
    setCentralWidget(desk);
    setWindowTitle(ctx.g.systemname);
    // The menu acts on the control that had the focus before it opened.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Opening a menu moves the focus to it, and leaving the program reports null; neither may
        // overwrite the control the menu should act on. The pointer clears itself when that
        // control is destroyed.
        if (now && !qobject_cast<QMenu*>(now) && !qobject_cast<QMenuBar*>(now))
            lastFocus_ = now;
    });
    // The session ending ends the program as closing the window does.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { goodbye(ctx_); });
}

void MainWindow::prepare() {
    setWindowTitle(ctx_.g.systemname);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // This is the size the window returns to when it is no longer maximised. On a free area of
        // 1920 by 1040 at the origin it becomes 1440 by 780, and the centres 959,519 and 719,389
        // place it at 240,130.
        resize(area.size() * 3 / 4);
        move(area.center() - rect().center());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

QAction* MainWindow::addEditItem(const QString& name, const QString& prompt,
                                 const QKeySequence& key, const QString& help, EditAction action) {
    QAction* a = edit_->addAction(prompt);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    // No status bar: the help text shows as the item's tip.
    a->setStatusTip(help);
    a->setToolTip(help);
    a->setWhatsThis(help);
    connect(a, &QAction::triggered, this, [this, action] {
        // A shortcut leaves the focus in the control, so the present focus is used; after a click
        // in the menu it may be the menu itself or nothing. A null target is harmless, as
        // performEditAction returns false for it.
        QWidget* target = QApplication::focusWidget();
        if (!target || qobject_cast<QMenu*>(target) || qobject_cast<QMenuBar*>(target))
            target = lastFocus_;
        performEditAction(target, action);
    });
    return a;
}

void MainWindow::installEditMenu() {
    QMenuBar* bar = new QMenuBar(this);
    setMenuBar(bar); // replaces (and deletes) any earlier bar
    // The menu belongs to the bar and goes with it. edit_ has to point to the new menu before the
    // items are added, because addEditItem and addExportItem append to it.
    edit_ = bar->addMenu(QStringLiteral("&Edit"));
    edit_->setObjectName(QStringLiteral("Edit"));
    edit_->setToolTipsVisible(true);
    const QString padHelp = QStringLiteral("Edits text or current selection");
    edit_->menuAction()->setStatusTip(padHelp);
    edit_->menuAction()->setToolTip(padHelp);
    edit_->setToolTip(padHelp);
    addEditItem(
        QStringLiteral("Cut"), QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")),
        QStringLiteral("Removes the selection and places it onto the Clipboard"), EditAction::Cut);
    addEditItem(QStringLiteral("Copy"), QStringLiteral("&Copy"),
                QKeySequence(QStringLiteral("Ctrl+C")),
                QStringLiteral("Copies the selection onto the Clipboard"), EditAction::Copy);
    addEditItem(QStringLiteral("Paste"), QStringLiteral("&Paste"),
                QKeySequence(QStringLiteral("Ctrl+V")),
                QStringLiteral("Pastes the contents of the Clipboard"), EditAction::Paste);
    addEditItem(QStringLiteral("Clear"), QStringLiteral("Cle&ar"), QKeySequence(),
                QStringLiteral("Removes the selection and does not place it onto the Clipboard"),
                EditAction::Clear);
    edit_->addSeparator();
    addEditItem(QStringLiteral("SelectAll"), QStringLiteral("Se&lect All"),
                QKeySequence(QStringLiteral("Ctrl+A")),
                QStringLiteral("Selects all text or items in the current window"),
                EditAction::SelectAll);
    addExportItem();
}

// Export of the list that has the focus (or had it before the menu opened).
void MainWindow::addExportItem() {
    edit_->addSeparator();
    QAction* a = edit_->addAction(QStringLiteral("E&xport..."));
    a->setObjectName(QStringLiteral("Export"));
    const QString help = QStringLiteral("Exports the list to a CSV or XLSX file");
    a->setStatusTip(help);
    a->setToolTip(help);
    // The focus may be in a cell editor or another child of the grid, hence the climb. The nearest
    // Grid decides: if it cannot export, no outer one is tried.
    const auto grid = [this]() -> Grid* {
        QWidget* target = QApplication::focusWidget();
        if (!target || qobject_cast<QMenu*>(target) || qobject_cast<QMenuBar*>(target))
            target = lastFocus_;
        for (QWidget* w = target; w; w = w->parentWidget())
            if (auto* g = qobject_cast<Grid*>(w))
                return g->canExport() ? g : nullptr;
        return nullptr;
    };
    connect(edit_, &QMenu::aboutToShow, this, [a, grid] { a->setEnabled(grid() != nullptr); });
    // The grid is looked up again rather than kept from the opening of the menu, so no pointer to
    // a grid destroyed since then is held.
    connect(a, &QAction::triggered, this, [grid] {
        if (Grid* g = grid())
            g->exportList();
    });
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // A screen is nearly always open in front, and Qt drops the window system's
    // close request for a window a modal one blocks: take that request before Qt.
    QWindow* native = windowHandle();
    // Show events repeat, so a native window is hooked once. If Qt has made a new native window
    // the pointers differ and the new one is hooked; a destroyed one reads as null here, so a
    // reused address is not mistaken for it.
    if (native && native != closeWatched_) {
        closeWatched_ = native;
        platform::gui::onWindowCloseRequest(native, [this] { goodbye(ctx_); });
    }
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // GOODBYE: closing the main window (or the system shutting down) ends the
    // program without a question, whatever screen is open.
    e->accept();
    goodbye(ctx_);
}

} // namespace shell::ui
