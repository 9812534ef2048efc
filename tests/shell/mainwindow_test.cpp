// The main window, its Edit menu and the splash screen.
#include "ui/shell/form.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/splash.h"
#include "tests/support/fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using shell::ui::MainWindow;

class MainWindowTest : public testsupport::ScreenTest {};

// A screen in front of the main window, with one field and, when asked, a
// button of its own on Alt+E.
class EditProbe : public shell::ui::Screen {
public:
    // The button exists only when asked for; otherwise own stays null, so only a test that passes
    // true may use it.
    EditProbe(shell::Context& c, QWidget* parent, bool ownAltE)
        : Screen(c, QStringLiteral("EDITPROBE"), QStringLiteral("Edit probe"), parent) {
        auto* lay = new QVBoxLayout(this);
        text = field(QStringLiteral("txtText"), 20);
        lay->addWidget(text);
        if (ownAltE) {
            // The ampersand gives the button Alt+E, the same key that the "&Edit" pad of the main
            // window answers to.
            own = button(QStringLiteral("cmdEdit"), QStringLiteral("&Edit"));
            lay->addWidget(own);
        }
    }
    shell::ui::Field* text;
    QPushButton* own = nullptr;
};

TEST_F(MainWindowTest, IsBlueMaximisedAndTitledWithTheSystemName) {
    MainWindow w(ctx);
    w.prepare();
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quillon"));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.centralWidget()->palette().color(QPalette::Window), QColor(0, 0, 255));
    // The palette colour alone is not enough: a plain widget paints its own background only when
    // this flag is set.
    EXPECT_TRUE(w.centralWidget()->autoFillBackground());
    // Searched for as a child, because calling statusBar() on a QMainWindow would create the very
    // bar that must be absent.
    EXPECT_EQ(w.findChild<QStatusBar*>(), nullptr);
}

TEST_F(MainWindowTest, ClosingItEndsTheProgramWithoutAQuestion) {
    MainWindow w(ctx);
    w.show();
    // close() returns true only if the window accepted the close event, so a refusal would show
    // here.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(app.ended());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(MainWindowTest, TheEditMenuIsTheOnlyPad) {
    MainWindow w(ctx);
    w.installEditMenu();
    w.installEditMenu(); // replacing, not adding a second pad
    const QList<QAction*> pads = w.menuBar()->actions();
    ASSERT_EQ(pads.size(), 1);
    EXPECT_EQ(pads[0]->text(), QStringLiteral("&Edit"));
    EXPECT_EQ(pads[0]->statusTip(), QStringLiteral("Edits text or current selection"));

    // An empty prompt marks a separator. An empty shortcut means that the item has none, as with
    // Clear and Export.
    struct Item {
        QString prompt;
        QString shortcut;
        QString help;
    } expected[] = {
        {"Cu&t", "Ctrl+X", "Removes the selection and places it onto the Clipboard"},
        {"&Copy", "Ctrl+C", "Copies the selection onto the Clipboard"},
        {"&Paste", "Ctrl+V", "Pastes the contents of the Clipboard"},
        {"Cle&ar", "", "Removes the selection and does not place it onto the Clipboard"},
        {"", "", ""}, // separator
        {"Se&lect All", "Ctrl+A", "Selects all text or items in the current window"},
        {"", "", ""}, // separator
        {"E&xport...", "", "Exports the list to a CSV or XLSX file"},
    };
    const QList<QAction*> items = w.editMenu()->actions();
    // Separators are actions too: six commands and two separators make eight, and the index in the
    // table is the position in the menu.
    ASSERT_EQ(items.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const Item& e = expected[i];
        EXPECT_EQ(items[i]->isSeparator(), e.prompt.isEmpty()) << i;
        EXPECT_EQ(items[i]->text(), e.prompt);
        EXPECT_EQ(items[i]->shortcut().toString(), e.shortcut) << e.prompt.toStdString();
        EXPECT_EQ(items[i]->statusTip(), e.help);
        // Separators are left out because a QAction without a tooltip of its own derives one from
        // its text, which says nothing about help.
        if (!e.help.isEmpty()) {
            EXPECT_EQ(items[i]->toolTip(), e.help) << "the help text shows without a status bar";
        }
    }
}

TEST_F(MainWindowTest, EditItemsActOnTheFocusedControl) {
    MainWindow w(ctx);
    w.installEditMenu();
    QList<QAction*> actions = w.editMenu()->actions();
    // Items are looked up by object name, since their visible text contains access-key marks. A
    // wrong name fails the test but still returns an action, so the trigger that follows has no
    // null pointer to use.
    auto named = [&](const char* name) {
        for (QAction* a : actions)
            if (a->objectName() == QLatin1String(name))
                return a;
        ADD_FAILURE() << name;
        return actions.first();
    };

    QWidget screen;
    auto* lay = new QVBoxLayout(&screen);
    auto* edit = new QLineEdit(QStringLiteral("Hello World"), &screen);
    auto* memo = new QPlainTextEdit(QStringLiteral("one two"), &screen);
    lay->addWidget(edit);
    lay->addWidget(memo);
    screen.show();
    QApplication::setActiveWindow(&screen);
    // The menu items find their target through the focus, and Qt reports a focus widget only while
    // its window is active. Without this wait the triggers could reach no control.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    edit->setFocus();
    QClipboard* clip = QApplication::clipboard();

    // A known text put there first shows whether Clear touches the clipboard, as Cut would.
    clip->setText(QStringLiteral("kept"));
    // Five characters from position 6 are "World", so removing them leaves "Hello " with its
    // blank.
    edit->setSelection(6, 5);
    named("Clear")->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("Hello "));
    EXPECT_EQ(clip->text(), QStringLiteral("kept")) << "Clear leaves the clipboard alone";

    named("SelectAll")->trigger();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Hello "));
    named("Cut")->trigger();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(clip->text(), QStringLiteral("Hello "));
    named("Paste")->trigger();
    // Cut emptied the field and each paste inserts at the cursor, so two pastes give the text
    // twice and not once replaced.
    named("Paste")->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("Hello Hello "));

    // The same actions now work on the other control, so the target has to be chosen at the time
    // of the trigger and not when the menu is built.
    memo->setFocus();
    named("SelectAll")->trigger();
    named("Copy")->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("one two"));
    // Copy leaves the selection standing, so Clear still has the whole text to remove.
    named("Clear")->trigger();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

// Qt's own cut and paste would change a read-only line edit (and so a
// read-only path that a screen acts on later).
TEST_F(MainWindowTest, CutPasteAndClearLeaveReadOnlyControlsAlone) {
    using shell::ui::EditAction;
    using shell::ui::performEditAction;
    QLineEdit edit(QStringLiteral("/kept/path/"));
    QPlainTextEdit memo(QStringLiteral("/kept/path/"));
    QSpinBox spin;
    // The range comes before the value: a spin box starts with a maximum of 99 and would cut 12345
    // down to it.
    spin.setRange(0, 99999);
    spin.setValue(12345);
    edit.setReadOnly(true);
    memo.setReadOnly(true);
    spin.setReadOnly(true);
    // The three controls share no common text function, so each brings its own way of reading the
    // current text.
    const struct {
        QWidget* control;
        std::function<QString()> text;
    } controls[] = {{&edit, [&] { return edit.text(); }},
                    {&memo, [&] { return memo.toPlainText(); }},
                    {&spin, [&] { return spin.text(); }}};
    QClipboard* clip = QApplication::clipboard();
    for (const auto& c : controls) {
        const QString before = c.text();
        SCOPED_TRACE(c.control->metaObject()->className());
        for (EditAction action : {EditAction::Cut, EditAction::Paste, EditAction::Clear}) {
            // Set anew for each action, so that a Cut which copies without removing is caught by
            // the clipboard check.
            clip->setText(QStringLiteral("/pasted/"));
            // Everything is selected first; with no selection, Cut and Clear would change nothing
            // even on a writable control.
            ASSERT_TRUE(performEditAction(c.control, EditAction::SelectAll));
            // The action reports true although the text stays: for a read-only control it counts
            // as handled.
            EXPECT_TRUE(performEditAction(c.control, action));
            EXPECT_EQ(c.text(), before) << int(action);
            EXPECT_EQ(clip->text(), QStringLiteral("/pasted/")) << int(action);
        }
        EXPECT_TRUE(performEditAction(c.control, EditAction::Copy));
        EXPECT_EQ(clip->text(), before) << "Copy still copies";
    }
}

TEST_F(MainWindowTest, ClearWithoutASelectionRemovesNothing) {
    QLineEdit edit(QStringLiteral("Hello"));
    // With the cursor in front of the "H", a Clear that acted like the Delete key would remove
    // that letter.
    edit.setCursorPosition(0);
    EXPECT_TRUE(shell::ui::performEditAction(&edit, shell::ui::EditAction::Clear));
    EXPECT_EQ(edit.text(), QStringLiteral("Hello"));
}

TEST_F(MainWindowTest, AltEOnAScreenPopsUpTheEditMenuForItsFocusedControl) {
    MainWindow w(ctx);
    w.installEditMenu();
    w.show();
    EditProbe screen(ctx, &w, false);
    screen.show(); // modal: the main window's menu bar is out of reach
    QApplication::setActiveWindow(&screen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    screen.text->setFocus();
    screen.text->setText(QStringLiteral("Hello"));
    screen.text->selectAll();
    // A different text beforehand, so the "Hello" found later can only come from the Cut in the
    // menu.
    QApplication::clipboard()->setText(QStringLiteral("before"));

    QTest::keyClick(screen.text, Qt::Key_E, Qt::AltModifier);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr) << "Alt+E pops up a menu";
    EXPECT_EQ(popup, w.editMenu()) << "the main window's own Edit menu";
    // Both positions are in screen coordinates, as the menu and the screen are windows of their
    // own.
    EXPECT_TRUE(screen.frameGeometry().contains(popup->pos())) << "at the screen";
    EXPECT_EQ(screen.text->text(), QStringLiteral("Hello")) << "Alt+E types nothing";

    // The letter reaches the menu while it is open and picks Cut by its access key, so the field
    // does not receive a "t".
    QTest::keyClick(popup, Qt::Key_T); // Cu&t
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(screen.text->text().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Hello"));
    // The focus has to be back in the field once the menu closes, so that typing can go on there.
    EXPECT_EQ(QApplication::focusWidget(), screen.text);
}

TEST_F(MainWindowTest, AScreensOwnAltEAccessKeyComesBeforeTheEditMenu) {
    MainWindow w(ctx);
    // The Edit menu is installed here as well, so both claim Alt+E and the button must win by
    // precedence.
    w.installEditMenu();
    w.show();
    EditProbe screen(ctx, &w, true);
    int clicks = 0;
    QObject::connect(screen.own, &QPushButton::clicked, [&clicks] { ++clicks; });
    screen.show();
    QApplication::setActiveWindow(&screen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    screen.text->setFocus();

    QTest::keyClick(screen.text, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // An access key animates the click.
    EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks == 1; }, 2000));
}

TEST_F(MainWindowTest, SplashShowsThePictureAndThenTheMainWindow) {
    MainWindow w(ctx);
    shell::ui::Splash splash(&w);
    EXPECT_EQ(splash.objectName(), QStringLiteral("Splash"));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash.isModal());
    EXPECT_EQ(splash.timer()->interval(), 2000);
    EXPECT_TRUE(splash.timer()->isSingleShot());
    const QPixmap picture = shell::ui::systemPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(splash.size(), picture.size()) << "the picture covers the whole window";

    // Its own timer closes it...
    splash.timer()->setInterval(10);
    EXPECT_EQ(splash.exec(), QDialog::Accepted);
    // The test has not called show() on the main window, so it is the closing splash that brought
    // it up.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);

    // ...or a click, at once.
    w.hide();
    shell::ui::Splash clicked(&w);
    // show() returns at once where exec() would block, which lets the click be sent. This splash
    // keeps its two-second timer, so it is the click that closes it.
    clicked.show();
    QTest::mouseClick(&clicked, Qt::LeftButton);
    EXPECT_FALSE(clicked.isVisible());
    EXPECT_TRUE(w.isVisible());
}

} // namespace
