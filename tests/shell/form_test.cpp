// The house behaviours of every screen, driven through real widgets.
#include "ui/shell/form.h"
#include "platform/os/files.h"
#include "shell/core/pagedmodel.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <sys/stat.h>

using shell::ui::Field;

namespace {

// A screen with one control of each kind that the behaviours treat differently. It counts the
// calls of its two overrides, and its using declarations make the builders of the base class
// callable from the tests.
class Probe : public shell::ui::Screen {
public:
    explicit Probe(shell::Context& c)
        : Screen(c, QStringLiteral("PROBE"), QStringLiteral("Probe")) {
        auto* lay = new QVBoxLayout(this);
        // Eight characters, forced to capitals, and selected whole on entry. The name field below
        // takes ten characters and has neither habit, so the two serve as each other's
        // counterpart.
        code = field(QStringLiteral("txtCode"), 8, Field::Case::Upper, true);
        name = field(QStringLiteral("txtName"), 10);
        combo = new QComboBox(this);
        combo->setEditable(true);
        spin = new QSpinBox(this);
        memo = new QPlainTextEdit(this);
        plainTick = new QCheckBox(QStringLiteral("&Plain"), this);
        greyTick = new QCheckBox(QStringLiteral("&Grey"), this);
        // Only this tick box is given a colour to return to. The plain one goes without, so that
        // the tests can show the difference.
        shell::ui::setLeaveColour(greyTick, shell::ui::kScreenGrey);
        quit = closeButton();
        lay->addWidget(labelFor(QStringLiteral("&Code:"), code));
        // The casts give the list a single element type, without which the loop would not compile.
        for (QWidget* w : {static_cast<QWidget*>(code), static_cast<QWidget*>(name),
                           static_cast<QWidget*>(combo), static_cast<QWidget*>(spin),
                           static_cast<QWidget*>(memo), static_cast<QWidget*>(plainTick),
                           static_cast<QWidget*>(greyTick), static_cast<QWidget*>(quit)})
            lay->addWidget(w);
    }
    Field* code;
    Field* name;
    QComboBox* combo;
    QSpinBox* spin;
    QPlainTextEdit* memo;
    QCheckBox* plainTick;
    QCheckBox* greyTick;
    QToolButton* quit;
    int activations = 0;
    int closeClicks = 0;
    // Opens another screen from this one, the way a button of a real screen would, and returns its
    // answer.
    bool nested(const QString& n) { return openScreen(n); }
    using Screen::heading;
    using Screen::messageLine;

protected:
    void activated() override { ++activations; }
    // Counts the click and then hands it on. Without the call to the base class the screen would
    // stay open and the Esc test would fail.
    void closeClicked() override {
        ++closeClicks;
        Screen::closeClicked();
    }
};

// Each test gets a Probe that is shown and active, with the house behaviours installed on the
// application for as long as the test lasts.
class FormTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        // Installed before the screen is made, so that they are in force for its first show and
        // its first focus.
        shell::ui::installFormBehaviours(*qApp, g);
        screen = std::make_unique<Probe>(ctx);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        // Focus and key presses depend on the active window. A failure here ends SetUp, and the
        // test body is then not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }
    void TearDown() override {
        // The application outlives the test, so what was installed with this test's g is taken off
        // again. The screen goes first, while the behaviours are still in place.
        screen.reset();
        shell::ui::removeFormBehaviours(*qApp);
    }
    // Moves the focus as the Tab key does. The reason matters: a plain QLineEdit selects its whole
    // text when entered by Tab, so a field that must not select has to undo that. Running the
    // events lets anything queued by the change take effect before a test looks.
    void focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    // Entry controls paint their background in Base, tick boxes in Window, so the colour tests
    // need both.
    static QColor base(QWidget* w) { return w->palette().color(QPalette::Base); }
    static QColor window(QWidget* w) { return w->palette().color(QPalette::Window); }
    std::unique_ptr<Probe> screen;
};

// Each typed character takes the place of the one to the right of the cursor until the text ends,
// and from there on characters are appended up to the field's length of ten. In the second case x
// replaces E, then y and z are added. In the last, twelve characters follow AB and only the first
// eight of them fit.
TEST_F(FormTest, TypingOverwritesTheCharacterAfterTheCursor) {
    struct Case {
        QString before;
        int cursor;
        bool selectAll;
        QString typed;
        QString after;
    } cases[] = {
        {"ABCDE", 1, false, "xy", "AxyDE"},             // replaces, does not insert
        {"ABCDE", 4, false, "xyz", "ABCDxyz"},          // past the end it appends
        {"ABCDE", 0, true, "q", "q"},                   // a selection is replaced whole
        {"ABCDEFGHIJ", 10, false, "z", "ABCDEFGHIJ"},   // full: nothing more fits
        {"AB", 2, false, "CDEFGHIJKLMN", "ABCDEFGHIJ"}, // cut at the field's length
    };
    focus(screen->name);
    for (const Case& c : cases) {
        screen->name->setText(c.before);
        // The cursor position of a case is used only when nothing is selected.
        c.selectAll ? screen->name->selectAll() : screen->name->setCursorPosition(c.cursor);
        QTest::keyClicks(screen->name, c.typed);
        EXPECT_EQ(screen->name->text(), c.after)
            << c.before.toStdString() << " + " << c.typed.toStdString();
    }
}

TEST_F(FormTest, CodeFieldsForceUpperCaseForTypingPastingAndSetting) {
    focus(screen->code);
    QTest::keyClicks(screen->code, QStringLiteral("ab1"));
    EXPECT_EQ(screen->code->text(), QStringLiteral("AB1"));
    // Setting the text and inserting into it send no key events, so these steps show that the
    // capitals do not depend on key handling.
    screen->code->setText(QStringLiteral("smith"));
    EXPECT_EQ(screen->code->text(), QStringLiteral("SMITH"));
    screen->code->setCursorPosition(5);
    screen->code->insert(QStringLiteral("xy")); // the way a paste arrives
    EXPECT_EQ(screen->code->text(), QStringLiteral("SMITHXY"));
    // The name field keeps what is typed.
    focus(screen->name);
    QTest::keyClicks(screen->name, QStringLiteral("ab"));
    EXPECT_EQ(screen->name->text(), QStringLiteral("ab"));
}

TEST_F(FormTest, SelectAllOnEntryOnlyWhereAsked) {
    screen->code->setText(QStringLiteral("ABC"));
    screen->name->setText(QStringLiteral("Smith"));
    // The focus is moved away first, so that the next line is a real entry into the code field.
    focus(screen->quit);
    focus(screen->code);
    EXPECT_EQ(screen->code->selectedText(), QStringLiteral("ABC"));
    focus(screen->name);
    EXPECT_FALSE(screen->name->hasSelectedText());
    // With the cursor at the start and nothing selected, the J typed next overwrites the S of
    // Smith.
    EXPECT_EQ(screen->name->cursorPosition(), 0);
    QTest::keyClicks(screen->name, QStringLiteral("J"));
    EXPECT_EQ(screen->name->text(), QStringLiteral("Jmith"));
    // A click selects too.
    focus(screen->name);
    QTest::mouseClick(screen->code, Qt::LeftButton, {}, QPoint(2, 2));
    // The press itself places the cursor in the text. The short wait lets the event loop run
    // before the selection is read.
    QTest::qWait(20);
    EXPECT_EQ(screen->code->selectedText(), QStringLiteral("ABC"));
}

TEST_F(FormTest, FocusedEntryControlsTurnYellowAndReturnToWhite) {
    const QColor yellow(255, 255, 0);
    for (QWidget* w : {static_cast<QWidget*>(screen->code), static_cast<QWidget*>(screen->combo),
                       static_cast<QWidget*>(screen->spin), static_cast<QWidget*>(screen->memo)}) {
        focus(w);
        EXPECT_EQ(base(w), yellow) << w->metaObject()->className();
        // The close button takes the focus only so that the entry control loses it.
        focus(screen->quit);
        EXPECT_EQ(base(w), QColor(Qt::white)) << w->metaObject()->className();
    }
}

TEST_F(FormTest, TickBoxesTurnYellowOnlyWhenTheScreenNamesTheirGrey) {
    const QColor before = window(screen->plainTick);
    focus(screen->plainTick);
    EXPECT_EQ(window(screen->plainTick), before);
    // The grey is there before the box has ever had the focus: naming the colour paints it at
    // once.
    EXPECT_EQ(window(screen->greyTick), shell::ui::kScreenGrey);
    focus(screen->greyTick);
    EXPECT_EQ(window(screen->greyTick), QColor(255, 255, 0));
    focus(screen->name);
    // Written out as numbers, so that a change of the constant is noticed as well.
    EXPECT_EQ(window(screen->greyTick), QColor(216, 208, 200));
}

// When another window becomes active the field loses the keyboard, yet it remains the focus widget
// of its own screen. The colour must follow the latter, or the user could not see behind a message
// which field it is about.
TEST_F(FormTest, MessageBoxInFrontKeepsTheFieldYellow) {
    focus(screen->name);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    EXPECT_EQ(base(screen->name), QColor(255, 255, 0));
}

TEST_F(FormTest, F8TypesTheStartDateIntoTheFocusedField) {
    g.startDate = QDate(2024, 3, 1);
    focus(screen->name);
    // Setting the text cuts it at the field's length, so ten of the twelve x remain. The ten
    // characters of the date then overwrite exactly those.
    screen->name->setText(QStringLiteral("xxxxxxxxxxxx"));
    screen->name->setCursorPosition(0);
    QTest::keyClick(screen->name, Qt::Key_F8);
    EXPECT_EQ(screen->name->text(), QStringLiteral("01/03/2024")); // overwrites, field is 10 long

    focus(screen->combo);
    QTest::keyClick(screen->combo, Qt::Key_F8);
    EXPECT_EQ(screen->combo->currentText(), QStringLiteral("01/03/2024"));

    // The mask supplies the slashes itself, so the slashes of the typed date must not push the
    // digits out of place.
    Field masked(screen.get());
    masked.setInputMask(QStringLiteral("99/99/9999"));
    // A child made after its parent was shown stays hidden until it is shown itself, and a hidden
    // widget cannot take the focus.
    masked.show();
    focus(&masked);
    masked.setCursorPosition(0);
    QTest::keyClick(&masked, Qt::Key_F8);
    EXPECT_EQ(masked.text(), QStringLiteral("01/03/2024"));
}

TEST_F(FormTest, EscPressesTheCloseButtonWhichClosesTheScreen) {
    // The button shows only an icon, so the accessible name is what a screen reader has to go by.
    EXPECT_TRUE(screen->quit->text().isEmpty());
    EXPECT_FALSE(screen->quit->icon().isNull());
    EXPECT_EQ(screen->quit->accessibleName(), QStringLiteral("Close"));
    EXPECT_EQ(screen->quit->objectName(), QStringLiteral("Quit"));

    // A plain QDialog closes on Esc by itself. That the screen stays open here shows that Esc goes
    // through the button and nowhere else.
    screen->quit->setEnabled(false);
    focus(screen->name);
    QTest::keyClick(screen->name, Qt::Key_Escape);
    EXPECT_TRUE(screen->isVisible()) << "a disabled close button does not answer Esc";
    EXPECT_EQ(screen->closeClicks, 0);

    screen->quit->setEnabled(true);
    QTest::keyClick(screen->name, Qt::Key_Escape);
    EXPECT_EQ(screen->closeClicks, 1);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(screen->result(), QDialog::Rejected);
}

// The label takes its object name from the field, with lbl in front. The field gets its accessible
// name from the label text without the ampersand and the colon: "&Code:" gives "Code".
TEST_F(FormTest, LabelsAreBuddiesAndTheirAccessKeyMovesTheFocus) {
    auto* label = screen->findChild<QLabel*>(QStringLiteral("lbltxtCode"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), screen->code);
    EXPECT_EQ(screen->code->accessibleName(), QStringLiteral("Code"));
    focus(screen->name);
    // The key goes to the screen, not to the label or the field, because Alt+C must work from
    // wherever the focus is.
    QTest::keyClick(screen.get(), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(screen->code->hasFocus());
}

TEST_F(FormTest, HeadingsMessageLinesAndTextColoursShareOneStyle) {
    QLabel* heading = screen->heading(QStringLiteral("Title"));
    EXPECT_EQ(heading->objectName(), QStringLiteral("Heading"));
    EXPECT_TRUE(heading->font().bold());
    EXPECT_EQ(heading->font().pointSize(), screen->font().pointSize() + 4);
    QLineEdit* message = screen->messageLine();
    EXPECT_EQ(message->objectName(), QStringLiteral("Message"));
    EXPECT_EQ(message->accessibleName(), QStringLiteral("Message"));
    EXPECT_TRUE(message->isReadOnly());
    // Being read-only would not keep Tab from stopping here; the focus policy does.
    EXPECT_EQ(message->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(message->palette().color(QPalette::Text), shell::ui::kMessageRed);
    // Each kind of control draws its text in a role of its own.
    QLabel label;
    QPushButton push;
    QPlainTextEdit memo;
    const std::pair<QWidget*, QPalette::ColorRole> kinds[] = {
        {&label, QPalette::WindowText}, {&push, QPalette::ButtonText}, {&memo, QPalette::Text}};
    for (const auto& [w, role] : kinds) {
        shell::ui::setTextColour(w, Qt::blue);
        EXPECT_EQ(w->palette().color(role), QColor(Qt::blue)) << w->metaObject()->className();
    }
}

TEST_F(FormTest, ActivatedAtFirstShowAndAfterEveryNestedScreen) {
    EXPECT_EQ(screen->objectName(), QStringLiteral("PROBE"));
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Probe"));
    // The one activation comes from the show in SetUp.
    EXPECT_EQ(screen->activations, 1);
    screen->hide();
    screen->show();
    EXPECT_EQ(screen->activations, 1) << "showing again is not a first show";
    // The stub stands in for the nested screen and returns at once. Coming back from it brings the
    // count from 1 to 2, and the second stub below must leave it there.
    screens.stubNext(QStringLiteral("NESTED"), [] { return true; });
    EXPECT_TRUE(screen->nested(QStringLiteral("NESTED")));
    EXPECT_EQ(screen->activations, 2);
    // A nested screen that ended the program does not reactivate its opener.
    screens.stubNext(QStringLiteral("NESTED"), [this] {
        app.endProgram(0);
        return false;
    });
    screen->nested(QStringLiteral("NESTED"));
    EXPECT_EQ(screen->activations, 2);
}

// A list screen laid out by the shared builder, its controls made in another
// order than Tab is to visit them.
class ListProbe : public shell::ui::Screen {
public:
    explicit ListProbe(shell::Context& c)
        : Screen(c, QStringLiteral("LISTPROBE"), QStringLiteral("List")) {
        // Qt's own Tab order follows the order in which widgets are made. Making Second and the
        // close button before First means that the order tested below can only come from the
        // layout builder.
        second = button(QStringLiteral("Second"), QStringLiteral("&Second"));
        quit = closeButton();
        first = button(QStringLiteral("First"), QStringLiteral("&First"));
        grid = new QTableView(this);
        // Rows 0 and 1 have a comment, row 2 none.
        auto* rows = new QStandardItemModel(3, 1, this);
        rows->setData(rows->index(0, 0), QStringLiteral("first\nof two lines"),
                      shell::CommentRole);
        rows->setData(rows->index(1, 0), QStringLiteral("second"), shell::CommentRole);
        grid->setModel(rows);
        filter = new QCheckBox(QStringLiteral("&Only"), this);
        // The builder receives these controls as a finished layout, so belowOrder tells it
        // separately which of them Tab visits.
        auto* fields = new QHBoxLayout;
        field = new QLineEdit(this);
        fields->addWidget(labelFor(QStringLiteral("&Field"), field));
        fields->addWidget(field);
        // The comment box is made by the builder, which returns it. Its callback receives the text
        // whenever the box is left, and here it only records it. A label stands among the buttons
        // on purpose: it is laid out with them but must not become a Tab stop.
        memo = layOutList({.above = {heading(QStringLiteral("List")), messageLine(), filter},
                           .grid = grid,
                           .comments = {{QStringLiteral("&Notes"),
                                         [this](const QString& text) { stored << text; }}},
                           .fields = fields,
                           .belowOrder = {field},
                           .buttons = {first, labelFor(QStringLiteral("Beside"), first), second},
                           .quit = quit});
    }
    using Screen::showComment;
    QPushButton* first;
    QPushButton* second;
    QToolButton* quit;
    QPlainTextEdit* memo;
    QTableView* grid;
    QCheckBox* filter;
    QLineEdit* field;
    QStringList stored; // what each leaving of the comment box handed on
};

TEST_F(FormTest, ListLayoutTabsInItsOrderPastLabelsAndGrowsTheGridOnly) {
    ListProbe list(ctx);
    list.show();
    QApplication::processEvents();
    QStringList stops;
    // The focus chain is a ring through all widgets of the window, so the walk starts at the
    // filter and ends when it comes round to it again.
    QWidget* w = list.filter;
    do {
        // The chain also holds labels and other widgets that Tab passes over. The message line is
        // one of them, so the only QLineEdit expected below is the field.
        if (w->focusPolicy() & Qt::TabFocus)
            stops << w->metaObject()->className();
        w = w->nextInFocusChain();
    } while (w != list.filter);
    EXPECT_EQ(stops, (QStringList{"QCheckBox", "QTableView", "QPlainTextEdit", "QLineEdit",
                                  "QPushButton", "QPushButton", "QToolButton"}));

    const int gridHeight = list.grid->height();
    const int memoHeight = list.memo->height();
    // All 200 added pixels must go to the grid. The comment box keeps its height.
    list.resize(list.width(), list.height() + 200);
    QApplication::processEvents();
    EXPECT_EQ(list.grid->height(), gridHeight + 200);
    EXPECT_EQ(list.memo->height(), memoHeight);
    EXPECT_LT(list.first->x(), list.second->x());
    // The right edge of a QRect is its last pixel, hence the 1: in a window 400 wide with a margin
    // of 9, the button ends at 400 - 9 - 1 = 390.
    EXPECT_EQ(list.quit->geometry().right(), list.second->parentWidget()->width() -
                                                 list.layout()->contentsMargins().right() - 1);
}

TEST_F(FormTest, TheListsCommentBoxFollowsTheCurrentRowAndIsHandedOnWhenLeft) {
    ListProbe list(ctx);
    EXPECT_EQ(list.memo->objectName(), QStringLiteral("COMMENTS"));
    EXPECT_TRUE(list.memo->isEnabled());
    list.grid->setCurrentIndex(list.grid->model()->index(0, 0));
    EXPECT_EQ(list.memo->toPlainText(), QStringLiteral("first\nof two lines"));
    list.grid->setCurrentIndex(list.grid->model()->index(2, 0));
    EXPECT_EQ(list.memo->toPlainText(), QString()) << "a row without a comment empties the box";
    {
        // With the signals of the selection model blocked, the box does not hear of the new row
        // and stays empty. That leaves showComment as the only thing that can fill it. The blocker
        // ends with the braces.
        const QSignalBlocker quiet(list.grid->selectionModel());
        list.grid->setCurrentIndex(list.grid->model()->index(1, 0));
    }
    EXPECT_EQ(list.memo->toPlainText(), QString());
    list.showComment();
    EXPECT_EQ(list.memo->toPlainText(), QStringLiteral("second"));

    list.show();
    // The box is handed on when it loses the focus, so from here on the window has to be active.
    QApplication::setActiveWindow(&list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.memo->setFocus();
    list.memo->setPlainText(QStringLiteral("typed"));
    // The box is left twice, first with new text and then unchanged, and both times its text must
    // be handed on.
    list.grid->setFocus();
    list.memo->setFocus();
    list.field->setFocus();
    EXPECT_EQ(list.stored, (QStringList{"typed", "typed"})) << "every leaving, changed or not";
}

// The window file is the user's to edit, and anything may stand in its place:
// values past every monitor (and past what a rectangle's arithmetic holds)
// are clamped and then refused as off the monitors, malformed lines are
// ignored, and the screen opens where a monitor shows it; the place it is
// left at is written back whole.
TEST_F(FormTest, AnyValueInTheWindowFileOpensTheScreenOnAMonitor) {
    const QString file = shell::ui::placesFile(g);
    const QStringList values{
        "2147483647 2147483647 1 1",
        "-2147483648 -2147483648 2147483647 2147483647",
        "0 0 2147483647 2147483647",
        "2147483000 10 2147483000 10",
        "99999999999999999999 0 10 10",
        "9223372036854775807 -9223372036854775807 9223372036854775807 1",
        "0 0 0 0",
        "0 0 -5 10",
        "1 2 3",
        "a b c d",
        "",
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        {
            // Written afresh in each round, because closing the screen at the end of the previous
            // round stored a place in the file.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[Screens]\nPROBE=" + value.toUtf8() + "\n");
        }
        // The smallest rectangle around all monitors. It starts out null, and uniting a null
        // rectangle with another gives the other.
        QRect span;
        for (const QScreen* m : QGuiApplication::screens())
            span = span.united(m->geometry());
        // Refusing the value and returning a corrected place are both allowed. A place that is
        // returned must start on the monitors and be no larger than they are.
        if (const auto kept = shell::ui::keptPlace(g, QStringLiteral("PROBE"))) {
            EXPECT_TRUE(span.contains(kept->topLeft()));
            EXPECT_LE(kept->width(), span.width());
            EXPECT_LE(kept->height(), span.height());
        }
        Probe probe(ctx);
        probe.show();
        QApplication::processEvents();
        // Its corner on a monitor, no larger than they are (a window system
        // may still move it by its frame).
        EXPECT_TRUE(span.contains(probe.geometry().topLeft()));
        EXPECT_LE(probe.width(), span.width());
        EXPECT_LE(probe.height(), span.height());
        // Taken before the click, since closing is what stores the place. Reading it back must
        // then give the same four numbers, whatever the file held before.
        const QRect left = probe.geometry();
        probe.quit->click();
        EXPECT_EQ(shell::ui::keptPlace(g, QStringLiteral("PROBE")), left);
    }
}

// A FIFO or a device named as the window file is neither read (which would
// wait for a writer) nor written; a huge file is read only as far as the
// places can reach, and written back small.
TEST_F(FormTest, TheWindowFileIsReadOnlyAsASmallRegularFile) {
    const QString file = shell::ui::placesFile(g);
    // Nothing ever writes into this FIFO, so opening it for reading in the ordinary way would
    // block, and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_EQ(shell::ui::keptPlace(g, QStringLiteral("PROBE")), std::nullopt);
    {
        Probe probe(ctx);
        probe.show();
        QApplication::processEvents();
        // Closing stores the screen's place, and that must not replace the FIFO with a regular
        // file.
        probe.quit->click();
    }
    EXPECT_EQ(platform::nameKind(file), platform::NameKind::Other) << "still the FIFO";
    ASSERT_TRUE(QFile::remove(file));
    // A link to a device that never comes to an end: a reader that went on to the end of the file
    // would not return.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file));
    EXPECT_EQ(shell::ui::keptPlace(g, QStringLiteral("PROBE")), std::nullopt);
    shell::ui::keepPlace(g, QStringLiteral("PROBE"), QRect(0, 0, 100, 100));
    // Had the place been stored by putting a new file under this name, the link would be gone.
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), QStringLiteral("/dev/zero"));
    ASSERT_TRUE(QFile::remove(file));

    // A small place just inside the main monitor, so that it is not refused or corrected and can
    // be compared exactly.
    const QRect monitor = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(monitor.topLeft() + QPoint(5, 5), QSize(120, 80));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Screens]\nPROBE=%1 %2 %3 %4\n")
                    .arg(place.x())
                    .arg(place.y())
                    .arg(place.width())
                    .arg(place.height())
                    .toUtf8());
        // 4000 lines of 1001 bytes put about four megabytes between the two places. PROBE stands
        // before them and is found, LATE stands behind them and is not.
        const QByteArray filler = QByteArray(1000, 'x') + '\n';
        for (int i = 0; i < 4000; ++i)
            f.write(filler);
        f.write("LATE=1 1 50 50\n");
    }
    EXPECT_EQ(shell::ui::keptPlace(g, QStringLiteral("PROBE")), place);
    EXPECT_EQ(shell::ui::keptPlace(g, QStringLiteral("LATE")), std::nullopt) << "past the limit";
    // Storing one place rewrites the file from what was read of it: PROBE is kept and the filler
    // is dropped.
    shell::ui::keepPlace(g, QStringLiteral("OTHER"), place);
    EXPECT_LT(QFileInfo(file).size(), 100 * 1024);
    EXPECT_EQ(shell::ui::keptPlace(g, QStringLiteral("PROBE")), place);
    EXPECT_EQ(shell::ui::keptPlace(g, QStringLiteral("OTHER")), place);
}

} // namespace
