#pragma once
// The house behaviours every screen shares, built once: yellow focus
// background, upper-case code fields, select-all on entry, overwrite typing,
// F8 types the start date, a caption-less close button that answers Esc, Alt+E
// pops up the main window's Edit menu, and "becoming active" again after a
// nested screen closes.

#include "seams/widgets/screens.h"
#include "shell/core/context.h"

#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QAbstractItemView;
class QPlainTextEdit;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QApplication;

namespace shell::ui {

inline const QColor kFocusYellow{255, 255, 0};
inline const QColor kScreenGrey{216, 208, 200};
inline const QColor kMessageRed{255, 0, 0};

// A line edit in overwrite mode (typing replaces the character after the
// cursor), optionally forcing upper case and selecting everything on entry.
class Field : public QLineEdit {
    Q_OBJECT
public:
    enum class Case { AsTyped, Upper };
    explicit Field(QWidget* parent = nullptr);
    void setCase(Case c);
    void setSelectAllOnEntry(bool on) { selectAll_ = on; }
    // On leaving, return to this background instead of white.
    void setLeaveColour(const QColor& c);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Case case_ = Case::AsTyped;
    bool selectAll_ = false;
    bool enteredByClick_ = false; // select all once the entering click is done
};

class Screen : public QDialog, public seams::Giving {
    Q_OBJECT
public:
    // `name` is the screen's name (objectName), `title` its window title.
    Screen(Context& ctx, const QString& name, const QString& title, QWidget* parent = nullptr);

    // Opens a nested screen and, when it closes, lets this screen become
    // active again. By kind it returns the nested screen's result; by name,
    // whether it closed with one.
    template <class Kind>
    std::optional<typename Kind::Result> openScreen(const typename Kind::Args& args = {}) {
        std::optional<typename Kind::Result> result;
        if (ctx.screens)
            result = ctx.screens->open<Kind>(args);
        afterNested();
        return result;
    }
    bool openScreen(const QString& name);

protected:
    // Closes the screen, accepted, with the result of its kind.
    template <class Result> void finish(Result result) {
        given_ = std::move(result);
        accept();
    }

    // Runs when the screen is first shown and again after every nested screen
    // opened through openScreen closes.
    virtual void activated() {}

    // Builders that apply the house behaviours; every control gets its object name.
    Field* field(const QString& name, int maxLength, Field::Case c = Field::Case::AsTyped,
                 bool selectAllOnEntry = false);
    QPushButton* button(const QString& name, const QString& caption);
    // A heading in the screen's font, bold and `larger` points bigger.
    QLabel* heading(const QString& text, const QString& name = QStringLiteral("Heading"),
                    int larger = 4);
    // The line a screen tells the user what to do next on: red, read-only,
    // passed over by Tab.
    QLineEdit* messageLine(const QString& name = QStringLiteral("Message"),
                           const QString& accessibleName = QStringLiteral("Message"));
    // The picture button without caption that closes the screen; Esc presses it.
    // Clicking it calls closeClicked().
    QToolButton* closeButton(const QString& name = QStringLiteral("Quit"),
                             const QString& accessibleName = QStringLiteral("Close"));
    // A details screen's layout: its heading, the fields (given `stretch`),
    // then Save (the default button) on the left and the close button on the
    // right. Gives the Save button.
    QPushButton* layOutDetails(const QString& title, QLayout* fields, int stretch = 0);
    // A list screen's layout, top to bottom: what stands above the grid (a
    // heading, the message line, a filter), the grid (it grows with the
    // window), the comment box under its label, the fields laid out by the
    // screen, and the button row. Tab runs through the focusable ones among
    // `above`, the grid, the comment box, `belowOrder`, the buttons and the
    // close button, in that order.
    //
    // The comment box ("COMMENTS") shows the current row's comment (the
    // model's CommentRole) whenever the grid's current row changes. With
    // `store` it is editable: each time it is left, changed or not, its text
    // goes to `store` (for the row the screen knows it shows) and the grid's
    // rows are read again, so that coming back shows what was stored. Without,
    // it is read-only and disabled.
    struct ListComments {
        QString label;
        std::function<void(const QString& text)> store = {};
    };
    struct ListParts {
        QList<QWidget*> above = {};
        QAbstractItemView* grid = nullptr;
        std::optional<ListComments> comments = {};
        QLayout* fields = nullptr;
        QList<QWidget*> belowOrder = {};
        QList<QWidget*> buttons = {};
        QWidget* quit = nullptr;
    };
    // Gives the comment box (null without one).
    QPlainTextEdit* layOutList(const ListParts& parts);
    // Shows the current row's comment again, for a screen that moved the row
    // with the selection's signals blocked.
    void showComment();
    // The button row: `buttons` from the left, the close button at the right end.
    static QHBoxLayout* buttonRow(const QList<QWidget*>& buttons, QWidget* quit);
    // Puts the focusable ones of `order` in that tab order.
    static void setTabChain(const QList<QWidget*>& order);
    // What the close button (and so Esc) does: rejects the screen unless a
    // screen overrides it with its own leaving logic.
    virtual void closeClicked() { reject(); }
    // A label that names `buddy` for the keyboard and for screen readers.
    QLabel* labelFor(const QString& text, QWidget* buddy);

    // Stores the list's editable comment box on leaving (screens that filter
    // events of their own pass the rest on here).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The screen opens where and as large as it was left on this workstation,
    // when a monitor can show it there; else at its default size: room for
    // every control and every column of its grids, within the monitor.
    void setVisible(bool visible) override;
    // Remembers where and how large the screen was left.
    void done(int result) override;
    // The window frame's close request goes the way of the close button.
    void closeEvent(QCloseEvent* e) override;

    Context& ctx;

private:
    void afterNested();
    void place();

    QToolButton* escButton_ = nullptr;
    QAbstractItemView* listGrid_ = nullptr;
    QPlainTextEdit* listComments_ = nullptr;
    std::function<void(const QString&)> listStore_;
    bool shownOnce_ = false;
    bool placed_ = false;
};

// Where each screen was left, per workstation: the file `Screens.INI` in the
// program folder (never in a data set, which other workstations share), a
// rectangle "x y width height" per screen name under "[Screens]". It is read
// only as a regular file, its first 64 KB (a FIFO or device of its name is
// neither read nor written), its values clamped to what the monitors span;
// it is written as the configuration file is (shell::writeIniFile).
QString placesFile(const Globals& g);
std::optional<QRect> keptPlace(const Globals& g, const QString& screen);
void keepPlace(const Globals& g, const QString& screen, const QRect& place);
// Whether one monitor shows the whole rectangle.
bool onAMonitor(const QRect& place);

// Installs what applies to every focusable control (the yellow focus
// background and F8) on the application. Installing again replaces the
// behaviours installed before (each run, or each test, has its own globals).
void installFormBehaviours(QApplication& app, const Globals& g);
void removeFormBehaviours(QApplication& app);

// Line edits, text edits, combo boxes and spin boxes return to white on
// leaving unless given another colour; check boxes and option buttons turn
// yellow on entry only when given the colour they return to (the screen's grey).
inline constexpr const char* kLeaveColourProperty = "leaveColour";
void setLeaveColour(QWidget* w, const QColor& c);

// The colour a control's text is drawn in, whichever palette role its kind
// draws text with (labels, entry controls, buttons).
void setTextColour(QWidget* w, const QColor& c);

// The date F8 types: the day the program started, always dd/mm/yyyy.
QString f8Text(const Globals& g);

} // namespace shell::ui
