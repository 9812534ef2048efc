/*
 * Supplies what the program's dialogs have in common: focus colours, overwriting entry, shortcut
 * keys, layout helpers and remembered window places. Two event filters on the application object
 * serve the controls of all screens; one is installed by installFormBehaviours(), the other by the
 * first Screen constructed. A Screen is named in its constructor, filled through the helper
 * methods, placed just before it is first shown, and told through activated() when it first
 * appears and again after a nested screen. done() stores its geometry while it is still visible.
 * Esc and the window's close box both go through the close button, so closeClicked() decides what
 * happens.
 */
#include "ui/shell/form.h"

#include "platform/os/files.h"
#include "shell/core/inifile.h"
#include "shell/core/pagedmodel.h"
#include "ui/shell/grid.h"
#include "ui/shell/mainwindow.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

namespace shell::ui {

namespace {

// Upper-case forcing that also covers pasted text and setText().
class UpperCase final : public QValidator {
public:
    using QValidator::QValidator;
    // The text is rewritten in place and the line edit takes it back, so nothing is ever refused;
    // "ab1" simply becomes "AB1".
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
    void fixup(QString& input) const override { input = input.toUpper(); }
};

// Enter, Tab and Backspace can carry a text too, but not a printable one. Shift is not among the
// modifiers tested, since capitals need it.
bool isTyping(const QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

// Overwrite mode: what is typed takes the place of the characters after the
// cursor. An input mask already overwrites by itself.
void selectForOverwrite(QLineEdit* le, qsizetype typed) {
    // A selection already there is what the insertion will replace, so it must not be changed.
    if (le->isReadOnly() || !le->inputMask().isEmpty() || le->hasSelectedText())
        return;
    const int pos = le->cursorPosition();
    const int left = static_cast<int>(le->text().size()) - pos;
    // With "ABCDE", the cursor after the A and two characters typed, "BC" is selected and then
    // replaced. At the end of the text nothing is left to select, so the text grows.
    if (left > 0)
        le->setSelection(pos, static_cast<int>(qMin<qsizetype>(typed, left)));
}

// How a control takes part in focus colouring: an Entry always does, a Tick when it has a leave
// colour, and Other not at all.
enum class Kind { Other, Entry, Tick };

// Derived classes count as their base: a Field is an Entry, and so is a date edit, being a spin
// box. A null object gives Other.
Kind kindOf(const QObject* o) {
    if (qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o) ||
        qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QComboBox*>(o) ||
        qobject_cast<const QAbstractSpinBox*>(o))
        return Kind::Entry;
    if (qobject_cast<const QCheckBox*>(o) || qobject_cast<const QRadioButton*>(o))
        return Kind::Tick;
    return Kind::Other;
}

void paint(QWidget* w, Kind kind, const QColor& c) {
    QPalette pal = w->palette();
    if (kind == Kind::Tick) {
        // A tick box paints no background of its own, so the Window colour shows only once the
        // automatic fill is on.
        w->setAutoFillBackground(true);
        pal.setColor(QPalette::Window, c);
    } else {
        pal.setColor(QPalette::Base, c);
        if (qobject_cast<QComboBox*>(w))
            pal.setColor(QPalette::Button, c); // a list without typing paints as a button
    }
    w->setPalette(pal);
}

QColor leaveColour(const QWidget* w) {
    const QVariant v = w->property(kLeaveColourProperty);
    // An invalid colour means that none was set; callers test for it and choose their own default.
    return v.isValid() ? v.value<QColor>() : QColor();
}

// Acts like typing: a selection or the characters after the cursor are replaced, and a read-only
// field is left alone.
void typeInto(QLineEdit* le, const QString& text) {
    if (le->isReadOnly())
        return;
    selectForOverwrite(le, text.size());
    le->insert(text);
}

// The behaviours every focusable control shares, applied from one filter on
// the application so that no screen needs code of its own for them.
class FormBehaviours final : public QObject {
public:
    // Keeps a reference to the globals, not a copy, so F8 uses the start date in force when it is
    // pressed; the globals must outlive the filter.
    FormBehaviours(QObject* parent, const Globals& g) : QObject(parent), g_(g) {
        setObjectName(QStringLiteral("FormBehaviours"));
    }

    // Focus events are watched but passed on, since the controls still need them. An F8 is
    // swallowed when a control that can take the date has the focus.
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            focusChanged(o, static_cast<QFocusEvent*>(e));
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_F8 && key->modifiers() == Qt::NoModifier)
                return typeStartDate(o);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void focusChanged(QObject* o, const QFocusEvent* e) {
        auto* w = qobject_cast<QWidget*>(o);
        const Kind kind = kindOf(o);
        if (!w || kind == Kind::Other)
            return;
        // Tick boxes without a leave colour are skipped on entry as well, as there would be no
        // colour to put back afterwards.
        const QColor leave = leaveColour(w);
        if (kind == Kind::Tick && !leave.isValid())
            return;
        if (e->gotFocus()) {
            paint(w, kind, kFocusYellow);
            return;
        }
        // A drop-down opening or another window coming to the front leaves the
        // control the focus of its screen.
        if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
            return;
        // Entry controls without a colour of their own return to white, the colour Screen::field()
        // gives them at the start.
        paint(w, kind, leave.isValid() ? leave : QColor(Qt::white));
    }

    bool typeStartDate(QObject* o) {
        // A date edit takes the date as a value, while the other controls get it as text through
        // typeInto().
        if (auto* date = qobject_cast<QDateEdit*>(o)) {
            date->setDate(g_.startDate);
            return true;
        }
        QLineEdit* le = qobject_cast<QLineEdit*>(o);
        // The key may arrive at an editable combo box itself, so its inner line edit is used. A
        // combo box without typing leaves le null, and the key goes on to it.
        if (auto* combo = qobject_cast<QComboBox*>(o); combo && combo->isEditable())
            le = combo->lineEdit();
        if (!le)
            return false;
        typeInto(le, f8Text(g_));
        // The key counts as handled even when the field is read-only and typeInto() changed
        // nothing.
        return true;
    }

    const Globals& g_;
};

// Alt+E on any control of a screen pops up the main window's Edit menu, whose
// menu bar the modal screen keeps out of reach. Seen on the application so that
// no control (a line edit would type the "e") takes the key first; a screen's
// own Alt+E access key is a shortcut and so still wins.
class EditMenuKey final : public QObject {
public:
    explicit EditMenuKey(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("EditMenuKey"));
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(e);
        if (key->key() != Qt::Key_E || key->modifiers() != Qt::AltModifier)
            return false;
        // The application filter also sees events for objects that are not widgets, and for
        // windows that are not Screens; these pass through untouched.
        auto* w = qobject_cast<QWidget*>(o);
        auto* screen = w ? qobject_cast<Screen*>(w->window()) : nullptr;
        if (!screen)
            return false;
        QMenu* edit = mainEditMenu(screen);
        // With no menu to show, or with the menu already open, the key takes its normal course.
        if (!edit || edit->isVisible())
            return false;
        // Where a menu bar of the screen would be; its items act on the focused
        // control, which keeps its focus behind the pop-up.
        edit->popup(screen->mapToGlobal(screen->rect().topLeft()));
        return true;
    }
};

// Called by each Screen's constructor; looking for the named child of the application keeps it to
// one filter however many screens are made.
void installEditMenuKey() {
    if (qApp &&
        !qApp->findChild<QObject*>(QStringLiteral("EditMenuKey"), Qt::FindDirectChildrenOnly))
        qApp->installEventFilter(new EditMenuKey(qApp));
}

QString plainCaption(QString text);

// A picture button's "press" from a screen reader clicks it on the next turn
// of the event loop, as a push button's does: the screen such a button opens
// would otherwise keep the reader's call from returning until it closed.
class PictureButtonAccess final : public QAccessibleWidget {
public:
    explicit PictureButtonAccess(QToolButton* b) : QAccessibleWidget(b, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        // A button without an accessible name is announced by its caption, cleaned of access-key
        // marks.
        if (t == QAccessible::Name && s.isEmpty())
            s = plainCaption(button()->text());
        return s;
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.pressed = button()->isDown();
        return st;
    }
    QStringList actionNames() const override {
        QStringList names;
        // A disabled button does not offer the press action, in line with doAction(), which
        // ignores a press on it.
        if (widget()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!widget()->isEnabled())
            return;
        // The click happens later, when the button may have been destroyed or disabled; the
        // guarded pointer and the second enabled test cover both cases.
        QPointer<QToolButton> b = button();
        QMetaObject::invokeMethod(
            b,
            [b] {
                if (b && b->isEnabled())
                    b->click();
            },
            Qt::QueuedConnection);
    }

private:
    // The cast holds because the constructor accepts nothing but a QToolButton.
    QToolButton* button() const { return static_cast<QToolButton*>(object()); }
};

// A null return tells Qt that this factory has no interface for the object, so that it looks
// further.
QAccessibleInterface* pictureButtonAccess(const QString& key, QObject* o) {
    if (key != QLatin1String("QToolButton"))
        return nullptr;
    auto* b = qobject_cast<QToolButton*>(o);
    // A checkable or menu button keeps the toolkit's own interface.
    if (!b || b->isCheckable() || b->menu() || b->popupMode() != QToolButton::DelayedPopup)
        return nullptr;
    return new PictureButtonAccess(b);
}

void installPictureButtonAccess() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(pictureButtonAccess);
    }
}

QString plainCaption(QString text) {
    // Removes each & not followed by another. Of a doubled && the second goes and the first stays,
    // so "&Save && Close:" ends as "Save & Close" once the colon is cut as well.
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

} // namespace

void setTextColour(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    // Labels, entry fields and buttons each draw their text with a different palette role, so all
    // three are set and the caller need not know the kind of widget.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, c);
    w->setPalette(pal);
}

// The format is fixed, whatever the locale: the 5th of March 2024 gives "05/03/2024". An invalid
// date gives an empty text.
QString f8Text(const Globals& g) {
    return g.startDate.toString(QStringLiteral("dd/MM/yyyy"));
}

void setLeaveColour(QWidget* w, const QColor& c) {
    w->setProperty(kLeaveColourProperty, c);
    // Entry controls are not painted here; they take on the colour the first time they lose the
    // focus.
    if (kindOf(w) == Kind::Tick) {
        // Start in the colour it returns to.
        paint(w, Kind::Tick, c);
    }
}

void installFormBehaviours(QApplication& app, const Globals& g) {
    // Any earlier filter goes first, so a second call switches to the new globals instead of
    // leaving two filters at work, one of them holding the old reference.
    removeFormBehaviours(app);
    app.installEventFilter(new FormBehaviours(&app, g));
}

void removeFormBehaviours(QApplication& app) {
    const auto old =
        app.findChildren<QObject*>(QStringLiteral("FormBehaviours"), Qt::FindDirectChildrenOnly);
    for (QObject* o : old) {
        app.removeEventFilter(o);
        delete o;
    }
}

// ---- Field

Field::Field(QWidget* parent) : QLineEdit(parent) {}

// Turning the forcing off removes the validator only if it is this file's own; one set by a screen
// for another purpose stays in place.
void Field::setCase(Case c) {
    case_ = c;
    if (c == Case::Upper) {
        setValidator(new UpperCase(this));
        // Sets the text to itself so that what is already in the field passes through the new
        // validator.
        setText(text());
    } else if (dynamic_cast<const UpperCase*>(validator())) {
        setValidator(nullptr);
    }
}

void Field::setLeaveColour(const QColor& c) {
    shell::ui::setLeaveColour(this, c);
}

void Field::keyPressEvent(QKeyEvent* e) {
    // The selection has to be made before the base class handles the key, because its insertion is
    // what replaces the selected characters.
    if (isTyping(e))
        selectForOverwrite(this, e->text().size());
    QLineEdit::keyPressEvent(e);
}

void Field::focusInEvent(QFocusEvent* e) {
    // The base class runs first because it may select the text itself when the focus comes by Tab;
    // the choices below must have the last word.
    QLineEdit::focusInEvent(e);
    if (selectAll_) {
        selectAll();
        // A click places the cursor after the focus arrives.
        enteredByClick_ = e->reason() == Qt::MouseFocusReason;
    } else if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
               e->reason() == Qt::ShortcutFocusReason || e->reason() == Qt::OtherFocusReason) {
        // Entry without selection starts at the first character, ready to overwrite.
        deselect();
        setCursorPosition(0);
    }
}

void Field::focusOutEvent(QFocusEvent* e) {
    // A mouse release that comes after the focus has gone must not select the text.
    enteredByClick_ = false;
    QLineEdit::focusOutEvent(e);
}

void Field::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    // The first click into the field selects all of it; the flag is then cleared, so the next
    // click places the cursor as usual.
    if (enteredByClick_) {
        enteredByClick_ = false;
        selectAll();
    }
}

// ---- Screen

Screen::Screen(Context& c, const QString& name, const QString& title, QWidget* parent)
    : QDialog(parent), ctx(c) {
    // The object name is also the key under which the screen's place is stored, so renaming a
    // screen loses the place kept for it.
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kScreenGrey);
    setPalette(pal);
    setAutoFillBackground(true);
    installEditMenuKey();
    installPictureButtonAccess();
}

// Returns false when there is no Screens service or the service reports failure. The screen is
// activated again in either case.
bool Screen::openScreen(const QString& name) {
    const bool result = ctx.screens && ctx.screens->open(name);
    afterNested();
    return result;
}

void Screen::afterNested() {
    // Once the run has ended the screen is not brought up to date again, as it is about to go.
    if (!ctx.app.ended())
        activated();
}

Field* Screen::field(const QString& name, int maxLength, Field::Case c, bool selectAllOnEntry) {
    auto* f = new Field(this);
    f->setObjectName(name);
    f->setMaxLength(maxLength);
    f->setCase(c);
    f->setSelectAllOnEntry(selectAllOnEntry);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Base, Qt::white);
    f->setPalette(pal);
    return f;
}

QPushButton* Screen::button(const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    if (b->accessibleName().isEmpty())
        b->setAccessibleName(plainCaption(caption));
    return b;
}

QLabel* Screen::heading(const QString& text, const QString& name, int larger) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + larger);
    l->setFont(f);
    return l;
}

QLineEdit* Screen::messageLine(const QString& name, const QString& accessibleName) {
    auto* m = new QLineEdit(this);
    m->setObjectName(name);
    m->setReadOnly(true);
    // Being out of reach of the focus, the line is also left out of the tab chain by
    // setTabChain().
    m->setFocusPolicy(Qt::NoFocus);
    m->setAccessibleName(accessibleName);
    setTextColour(m, kMessageRed);
    return m;
}

// Besides making the button, this registers it as the one that Esc and the window's close box
// press. A second call would move that role to the newer button.
QToolButton* Screen::closeButton(const QString& name, const QString& accessibleName) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    b->setAccessibleName(accessibleName);
    b->setToolTip(accessibleName);
    b->setFocusPolicy(Qt::StrongFocus);
    connect(b, &QToolButton::clicked, this, [this] { closeClicked(); });
    escButton_ = b;
    return b;
}

// The Save button is returned unconnected, for the caller to attach its action. As the default
// button it also answers to Enter.
QPushButton* Screen::layOutDetails(const QString& title, QLayout* fields, int stretch) {
    QPushButton* save = button(QStringLiteral("Save"), QStringLiteral("&Save"));
    save->setDefault(true);
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(title));
    layout->addLayout(fields, stretch);
    layout->addLayout(buttonRow({save}, quit));
    return save;
}

// Stacks the parts from top to bottom and chains the tab order to match, with the close button
// last. Returns the comments box, or null when the parts have none.
QPlainTextEdit* Screen::layOutList(const ListParts& parts) {
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : parts.above)
        layout->addWidget(w);
    layout->addWidget(parts.grid, 1);
    QList<QWidget*> order = parts.above + QList<QWidget*>{parts.grid};
    listGrid_ = parts.grid;
    listComments_ = nullptr;
    if (parts.comments) {
        auto* box = new QPlainTextEdit(this);
        box->setObjectName(QStringLiteral("COMMENTS"));
        box->setTabChangesFocus(true);
        // The presence of a store function decides whether the box can be edited; without one it
        // is a display that is also kept out of the tab chain.
        const bool editable = bool(parts.comments->store);
        box->setReadOnly(!editable);
        box->setEnabled(editable);
        layout->addWidget(labelFor(parts.comments->label, box));
        layout->addWidget(box);
        listStore_ = parts.comments->store;
        if (editable) {
            order << box;
            box->installEventFilter(this);
        }
        listComments_ = box;
        // Listens to the selection model in place now. A grid given another model later would get
        // a new selection model, and the box would no longer follow its rows.
        connect(parts.grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { showComment(); });
    }
    if (parts.fields)
        layout->addLayout(parts.fields);
    layout->addLayout(buttonRow(parts.buttons, parts.quit));
    setTabChain(order + parts.belowOrder + parts.buttons + QList<QWidget*>{parts.quit});
    return listComments_;
}

// A screen being destroyed is past this override: its store may be gone.
bool Screen::eventFilter(QObject* watched, QEvent* event) {
    // Every loss of focus hands over the text, whether it was changed or not. The test of
    // listStore_ keeps display boxes out.
    if (watched == listComments_ && event->type() == QEvent::FocusOut && listStore_) {
        listStore_(listComments_->toPlainText());
        if (auto* grid = qobject_cast<Grid*>(listGrid_)) {
            // Refreshing could report a change of the current row, which would run showComment()
            // and replace the text in the box; the signals are held back until the block ends.
            const QSignalBlocker quiet(grid->selectionModel());
            grid->refresh();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// With no current row the box is emptied, so the comment of a row no longer there does not linger.
void Screen::showComment() {
    if (!listComments_)
        return;
    const QModelIndex current = listGrid_->currentIndex();
    listComments_->setPlainText(current.isValid()
                                    ? current.data(shell::CommentRole).toString()
                                    : QString());
}

QHBoxLayout* Screen::buttonRow(const QList<QWidget*>& buttons, QWidget* quit) {
    auto* row = new QHBoxLayout;
    for (QWidget* b : buttons)
        row->addWidget(b);
    // The stretch keeps the action buttons at the left and pushes the close button to the right
    // edge.
    row->addStretch(1);
    row->addWidget(quit);
    return row;
}

void Screen::setTabChain(const QList<QWidget*>& order) {
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        // A widget without focus is bridged, not a break in the chain: with a grid, a message line
        // and a button, the grid leads straight to the button.
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

// The buddy should have its object name before this call, as the label's is made from it:
// "ActType" gives "lblActType". An accessible name already set is kept, and a null buddy just
// gives a plain label.
QLabel* Screen::labelFor(const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    if (buddy) {
        if (!buddy->objectName().isEmpty())
            l->setObjectName(QStringLiteral("lbl") + buddy->objectName());
        if (buddy->accessibleName().isEmpty())
            buddy->setAccessibleName(plainCaption(text));
    }
    return l;
}

void Screen::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // they are no first appearance and do not call activated().
    if (!shownOnce_ && !e->spontaneous()) {
        shownOnce_ = true;
        activated();
    }
}

void Screen::setVisible(bool visible) {
    // Placed once, before the window appears, so that it does not jump on the screen; hiding and
    // showing it again leaves it where the user moved it.
    if (visible && !placed_ && !isVisible()) {
        placed_ = true;
        place();
    }
    QDialog::setVisible(visible);
}

void Screen::place() {
    // The layout has to be worked out first, or the size hints used below would not yet reflect
    // the controls.
    if (layout())
        layout()->activate();
    if (const std::optional<QRect> kept = keptPlace(ctx.g, objectName())) {
        // Checked as it would be shown, at least as large as the screen needs.
        const QRect at(kept->topLeft(), kept->size().expandedTo(minimumSizeHint()));
        if (onAMonitor(at)) {
            setGeometry(at);
            return;
        }
    }
    QSize want = sizeHint();
    if (!want.isValid())
        return; // nothing laid out: the toolkit's own default
    // Set when a size was given in code; the screen then opens at least that large, though still
    // no larger than the monitor allows.
    if (testAttribute(Qt::WA_Resized))
        want = want.expandedTo(size());
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    // Measured against the monitor the parent window is on, or the primary one when there is no
    // parent.
    if (QScreen* monitor = over ? over->screen() : QGuiApplication::primaryScreen())
        want = want.boundedTo(monitor->availableGeometry().size());
    resize(want);
}

void Screen::done(int result) {
    // Has to come before the base class hides the window. A screen that was never shown has no
    // place worth keeping.
    if (placed_ && isVisible())
        keepPlace(ctx.g, objectName(), geometry());
    QDialog::done(result);
}

QString placesFile(const Globals& g) {
    // The file name is appended directly, so whereami must end with a separator. An empty whereami
    // switches the keeping of places off.
    return g.whereami.isEmpty() ? QString() : g.whereami + QStringLiteral("Screens.INI");
}

namespace {

// Far more than the places of every screen take; the rest of a larger file is
// never looked at.
constexpr qint64 kPlacesLimit = 64 * 1024;
const QString kPlacesSection = QStringLiteral("[Screens]");

// Screen name and "x y width height", in the file's order.
using Places = QList<std::pair<QString, QString>>;

Places::iterator placeOf(Places& places, const QString& screen) {
    return std::find_if(places.begin(), places.end(),
                        [&](const auto& p) { return p.first == screen; });
}

// A name already present is changed where it stands, so in a file that lists a screen twice the
// later line gives the value and the earlier one the position.
void setPlace(Places& places, const QString& screen, const QString& value) {
    if (const auto it = placeOf(places, screen); it != places.end())
        it->second = value;
    else
        places.append({screen, value});
}

// The places kept; false when the file is there but is no regular file one
// may read (a FIFO, a device), which is then neither read nor written.
bool readPlaces(const QString& file, Places& places) {
    QByteArray bytes;
    const platform::SmallFile read = platform::readSmallFile(file, kPlacesLimit, bytes);
    // A missing file counts as an empty list, which lets keepPlace() create it on first use.
    if (read != platform::SmallFile::Read && read != platform::SmallFile::Missing)
        return false;
    bool inSection = false;
    for (const QString& raw : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Entries count from the [Screens] line, in any letter case, up to the next line that
            // starts with a bracket.
            inSection = line.compare(kPlacesSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines without an equals sign, or with nothing before it, are skipped.
        if (!inSection || eq <= 0)
            continue;
        setPlace(places, line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return true;
}

} // namespace

// Returns nothing whenever the entry is absent or malformed, so that place() falls back on the
// screen's own size.
std::optional<QRect> keptPlace(const Globals& g, const QString& screen) {
    const QString file = placesFile(g);
    Places places;
    if (file.isEmpty() || screen.isEmpty() || !readPlaces(file, places))
        return std::nullopt;
    const auto it = placeOf(places, screen);
    if (it == places.end())
        return std::nullopt;
    const QStringList parts = it->second.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    // Read as 64-bit numbers, so that a value too large for an int still arrives whole and can be
    // clamped below.
    qint64 v[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts.at(i).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Tested before the clamping, which would otherwise raise a zero or negative size to 1 and
    // make it look valid.
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    // Clamped to what the monitors span, so that no value can overflow a
    // rectangle's arithmetic; whether one monitor shows it is asked after.
    QRect span;
    for (const QScreen* m : QGuiApplication::screens())
        span = span.united(m->geometry());
    if (span.isEmpty())
        return std::nullopt;
    const auto clamp = [](qint64 x, qint64 lo, qint64 hi) { return int(std::clamp(x, lo, hi)); };
    // With one monitor of 1920 by 1080 at the origin, "5000 100 800 600" gives x = 1919. The
    // rectangle then hangs over the edge, onAMonitor() refuses it, and the screen opens at its
    // default size.
    return QRect(clamp(v[0], span.left(), span.right()), clamp(v[1], span.top(), span.bottom()),
                 clamp(v[2], 1, span.width()), clamp(v[3], 1, span.height()));
}

void keepPlace(const Globals& g, const QString& screen, const QRect& place) {
    const QString file = placesFile(g);
    Places places;
    // Nothing is written when the folder does not exist or the present file could not be read, so
    // an unreadable file is not replaced by a list with one entry.
    if (file.isEmpty() || screen.isEmpty() || !QFileInfo(g.whereami).isDir() ||
        !readPlaces(file, places))
        return;
    setPlace(places, screen,
             QStringLiteral("%1 %2 %3 %4")
                 .arg(place.x())
                 .arg(place.y())
                 .arg(place.width())
                 .arg(place.height()));
    // The file is written anew from the list: the places of other screens are carried over,
    // anything outside the section is not.
    QByteArray content = kPlacesSection.toUtf8() + '\n';
    for (const auto& [name, at] : places)
        content += (name + u'=' + at).toUtf8() + '\n';
    // Where the file cannot be written the screens open at their default place.
    (void)writeIniFile(file, content);
}

// The whole rectangle must lie within the usable area of a single monitor; a window straddling
// two, or reaching under a task bar, is refused.
bool onAMonitor(const QRect& place) {
    const QList<QScreen*> monitors = QGuiApplication::screens();
    return std::any_of(monitors.begin(), monitors.end(), [&](const QScreen* m) {
        return m->availableGeometry().contains(place);
    });
}

void Screen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // With a close button the key ends here even when that button is disabled or hidden;
        // passed on, it would make QDialog close the screen without closeClicked(). A screen
        // without one keeps QDialog's own handling.
        if (escButton_) {
            if (escButton_->isEnabled() && escButton_->isVisible())
                escButton_->click();
            e->accept();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

void Screen::closeEvent(QCloseEvent* e) {
    // A close coming from the window system is refused and turned into a press of the close
    // button, so the screen's own questions are asked. A close() called by the program is let
    // through, or a screen could not close itself this way.
    if (e->spontaneous() && escButton_) {
        e->ignore();
        if (escButton_->isEnabled())
            escButton_->click();
        return;
    }
    QDialog::closeEvent(e);
}

} // namespace shell::ui
