// Every screen, opened in its usual state, is usable from the keyboard and by
// a screen reader: entry controls and lists carry a name (a buddy label or an
// explicit one), buttons a caption or a name, Tab reaches every control that
// takes the focus, a toggle changed through the accessibility interface acts
// as a click does, and Esc closes the screen or asks a question.
#include "app/screens.h"
#include "kinds/invoicing/kinds.h"
#include "menus/kinds.h"
#include "kinds/reference/kinds.h"
#include "registry/kinds.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/domain/invoicing.h"
#include "store/maintenance/maketables.h"
#include "store/domain/nextcode.h"
#include "store/domain/project.h"
#include "store/domain/reference.h"
#include "store/engine/tables.h"
#include "store/domain/timerec.h"
#include "ui/store/kinds.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/fixture.h"
#include "kinds/timerec/kinds.h"
#include "tests/support/folder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QHeaderView>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <functional>
#include <ostream>

namespace {

using seams::Button;

// One message box that Esc is expected to raise, matched by part of its text, and the button that
// closes it. The entries are handed to the message script in list order.
struct Answer {
    QString part; // the message must contain this
    Button button;
};

// One row of the screen table. The screen name is the key looked up among the registered screens
// and also the suffix of the test's name, so GoogleTest needs it to be unique and made of letters,
// digits and underscores only.
struct Case {
    const char* screen;
    // Prepares the globals and files the screen expects; gives its argument.
    std::function<std::any(testsupport::Fixture&)> prepare;
    // An empty list means that Esc is expected to close the screen without a question. Button::No
    // leaves the screen open, and the test then closes it itself.
    QList<Answer> onEscape; // the question Esc asks, if any, and its answer
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.screen;
}

// Names a widget in the failure texts by class and object name, such as QPushButton "ok". A widget
// without an object name shows empty quotes. The snapshot lines start with the same text.
QString describe(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Parts of a compound control (the line edit of a spin box, the scroll
// buttons of a tab bar, the corner button of a table) are named and reached
// through the control itself.
bool insideCompound(const QWidget* w, const QWidget* screen) {
    // The walk starts at the parent, so a spin box or table is not inside itself and is still
    // checked; only what lies within it is left out. It ends at the screen, whose own ancestors do
    // not count.
    for (const QWidget* p = w->parentWidget(); p && p != screen; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p))
            return true;
    return false;
}

bool isEntry(const QWidget* w) {
    // QPlainTextEdit does not derive from QTextEdit, so both are tested. The item view test covers
    // lists, trees and tables alike.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

QString accessibleName(QWidget* w) {
    // Asking the accessibility interface, not the widget's own property, lets the name of a buddy
    // label count. A widget without an interface gives an empty name and is therefore reported
    // like an unnamed one.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// Controls a user can meet on the screen: shown now, or enabled on a page or
// in a state not shown at the moment.
QList<QWidget*> controls(QDialog& screen) {
    QList<QWidget*> out;
    // isVisibleTo tells whether the widget would show if the screen did. A control on a tab page
    // that is not in front fails that test but is usually enabled, so it is kept; only what is
    // both hidden and disabled drops out.
    for (QWidget* w : screen.findChildren<QWidget*>())
        if ((w->isVisibleTo(&screen) || w->isEnabled()) && !insideCompound(w, &screen))
            out.append(w);
    return out;
}

QStringList unnamed(QDialog& screen) {
    QStringList problems;
    for (QWidget* w : controls(screen)) {
        if (isEntry(w) && accessibleName(w).isEmpty())
            problems << describe(w) + QStringLiteral(" has no accessible name");
        // A button is judged by its caption or a name set on it, not by what the interface
        // reports, so a picture button without text needs an explicit accessible name.
        if (auto* b = qobject_cast<QAbstractButton*>(w);
            b && b->text().trimmed().isEmpty() && b->accessibleName().trimmed().isEmpty())
            problems << describe(w) + QStringLiteral(" has neither caption nor accessible name");
    }
    return problems;
}

// What Tab can reach now: shown, enabled, taking the focus by Tab.
QList<QWidget*> tabStops(QDialog& screen) {
    QList<QWidget*> out;
    // The focus policy is a set of bits: StrongFocus contains TabFocus and passes, ClickFocus
    // alone does not. A widget with a focus proxy hands the focus on, so the proxy is listed in
    // its place if it qualifies itself.
    for (QWidget* w : screen.findChildren<QWidget*>())
        if (w->isVisibleTo(&screen) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy() && !insideCompound(w, &screen))
            out.append(w);
    return out;
}

// Presses Tab as a user would, from the control that has the focus, and
// lists the controls Tab never reached.
QStringList unreachedByTab(QDialog& screen) {
    // The list is taken before the first key, so the result is measured against the screen as it
    // opened, even if moving the focus enables or hides something.
    const QList<QWidget*> stops = tabStops(screen);
    // QApplication::focusWidget reports a widget only while one of the application's windows is
    // active; without this the loop below could end before its first key.
    QApplication::setActiveWindow(&screen);
    // A screen that has already placed its focus keeps it, so the walk starts where a user would
    // start. Only a screen without a focus widget is given its first stop.
    if (!screen.focusWidget() && !stops.isEmpty())
        stops.first()->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> reached;
    // The bound ends the walk even when a control keeps Tab for itself. Five stops give 12
    // presses, enough to go round twice from any starting control. The visibility test ends it if
    // a key closes the screen.
    for (qsizetype i = 0; i < 2 * stops.size() + 2 && screen.isVisible(); ++i) {
        QWidget* now = QApplication::focusWidget();
        if (!now)
            break;
        // The proxy is recorded instead of the widget that points to it, because the list of stops
        // leaves out widgets with a proxy and the two could not be compared otherwise.
        reached.insert(now->focusProxy() ? now->focusProxy() : now);
        QTest::keyClick(now, Qt::Key_Tab);
    }
    // Tab stops at one option of a group; the arrow keys choose among them.
    const auto sameGroup = [](const QWidget* a, const QWidget* b) {
        const auto* ra = qobject_cast<const QRadioButton*>(a);
        const auto* rb = qobject_cast<const QRadioButton*>(b);
        if (!ra || !rb)
            return false;
        // An explicit button group decides before the parent does. If only one of the two has a
        // group, the pointers differ and the second test is not evaluated; if they are equal,
        // neither is null here.
        if (ra->group() || rb->group())
            return ra->group() == rb->group() && ra->group()->exclusive();
        // Without groups, Qt makes auto-exclusive buttons exclude each other only among children
        // of the same parent, so options in two different frames are not taken as one choice.
        return ra->autoExclusive() && rb->autoExclusive() &&
               ra->parentWidget() == rb->parentWidget();
    };
    // With options A, B and C in one group, Tab landing on B also accepts A and C. This applies to
    // radio buttons only; any other control must have had the focus itself.
    const auto wasReached = [&](QWidget* w) {
        return reached.contains(w) || std::any_of(reached.begin(), reached.end(),
                                                  [&](QWidget* r) { return sameGroup(w, r); });
    };
    QStringList problems;
    for (QWidget* w : stops)
        if (!wasReached(w))
            problems << describe(w) + QStringLiteral(" is never reached by Tab");
    return problems;
}

// What the user can see of a screen: each control's text, tick, colour and
// whether it is shown and enabled.
QStringList snapshot(QDialog& screen) {
    QStringList out;
    // The lines follow the order of the widget tree, so two snapshots can be compared as lists,
    // and a widget added or removed in between counts as a difference. Parts of compound controls
    // are kept here: a spin box's value is compared through its inner line edit.
    for (QWidget* w : screen.findChildren<QWidget*>()) {
        QString s =
            describe(w) + (w->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off")) +
            (w->isVisibleTo(&screen) ? QStringLiteral(" shown ") : QStringLiteral(" hidden ")) +
            w->palette().color(w->foregroundRole()).name();
        // Other kinds of widget, such as grids, memos and combo boxes without a line edit, give
        // only the common part above. A change of their contents alone does not show in the
        // comparison.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            s += u' ' + e->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            s += u' ' + l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            s += u' ' + b->text() +
                 (b->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
        out << s;
    }
    return out;
}

void toggleAccessibly(QAbstractButton* b) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    // ASSERT_TRUE leaves only this function, which must return void for it. The caller goes on and
    // compares snapshots of a button that was not toggled.
    ASSERT_TRUE(a && a->actionInterface()) << describe(b).toStdString();
    // Qt's toggle action changes the checked state and emits toggled, but not clicked. A screen
    // that does its work in a slot on clicked therefore ends up looking different from one that
    // was clicked.
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

// The option of `b`'s group that is chosen now.
QAbstractButton* chosenBeside(QAbstractButton* b) {
    // checkedButton is null when the group has no choice yet, and the caller then skips the
    // button, having nothing to go back to.
    if (b->group())
        return b->group()->checkedButton();
    // Only direct children of the same parent are searched, because auto-exclusive buttons without
    // a group exclude each other just there.
    for (auto* other :
         b->parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (other->autoExclusive() && other->isChecked())
            return other;
    return nullptr;
}

// Each tick box, toggle and option changed through the accessibility
// interface (a screen reader's toggle action, no click) leaves the screen as a
// click does; problems found, one line each.
QStringList togglesUnlikeClicks(QDialog& screen) {
    QStringList problems;
    for (QWidget* w : controls(screen)) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        // The state is asked when the button's turn comes, not when the list was made, since an
        // earlier toggle may have enabled or disabled it.
        if (!b || !b->isCheckable() || !b->isEnabled())
            continue;
        const bool option = b->autoExclusive() || (b->group() && b->group()->exclusive());
        if (option && b->isChecked())
            continue; // an option is left by choosing another
        // What restores the screen must be found before the click. For a tick box it is the box
        // itself; with option A chosen and B under test it is A, because a checked option of an
        // exclusive group does not go off when clicked again.
        QAbstractButton* back = option ? chosenBeside(b) : b;
        if (!back)
            continue;
        const QStringList before = snapshot(screen);
        b->click();
        const QStringList clicked = snapshot(screen);
        back->click();
        // The second half starts from the state recorded in before. If clicking back does not
        // restore it, the toggles could not be compared with the click, so the button is reported
        // once and left.
        if (snapshot(screen) != before) {
            problems << describe(b) + QStringLiteral(" cannot be clicked back");
            continue;
        }
        // From here the same two moves are made through the interface: toggling b must give the
        // clicked snapshot, and toggling back must give the first one again.
        toggleAccessibly(b);
        if (snapshot(screen) != clicked)
            problems << describe(b) +
                            QStringLiteral(" toggled without a click differs from a click");
        toggleAccessibly(back);
        if (snapshot(screen) != before)
            problems << describe(b) + QStringLiteral(" toggled back without a click differs");
    }
    return problems;
}

// The text as the user reads it, with the tags of rich text taken out. A label left to detect its
// format is judged by mightBeRichText, so plain text comes back unchanged.
QString shownText(const QLabel* l) {
    if (l->textFormat() == Qt::PlainText || !Qt::mightBeRichText(l->text()))
        return l->text();
    return QTextDocumentFragment::fromHtml(l->text()).toPlainText();
}

// A label that shows a value is heard with it: an accessible name of its
// own must not hide what it shows ("Day" for "12").
QStringList labelsHidingTheirText(QDialog& screen) {
    QStringList problems;
    for (QLabel* l : screen.findChildren<QLabel*>()) {
        // The mnemonic mark is dropped, and simplified turns line breaks and runs of blanks into
        // single blanks on both sides, so that only the words are compared.
        const QString shown = shownText(l).remove(u'&').simplified();
        const QString name = l->accessibleName().simplified();
        // A label without an explicit name is passed over, since nothing then stands in place of
        // its text.
        if (!l->isVisibleTo(&screen) || shown.isEmpty() || name.isEmpty())
            continue;
        // The name may say more than the label shows: "Day 12" passes for a label showing "12".
        if (!name.contains(shown))
            problems << describe(l) + QStringLiteral(" is heard as \"%1\" but shows \"%2\"")
                                          .arg(name, shown);
    }
    return problems;
}

// A screen reader's press of a picture button returns at once: the click,
// and any screen it opens, follow on the next turn of the event loop.
QStringList picturePressesHeldUp(QDialog& screen) {
    QStringList problems;
    for (QToolButton* b : screen.findChildren<QToolButton*>()) {
        if (!b->isVisibleTo(&screen) || !b->isEnabled() || insideCompound(b, &screen))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        if (!a || !a->actionInterface())
            continue;
        bool clicked = false;
        // The slot writes to a local variable of this turn of the loop, so the connection is cut
        // straight after the action, before the variable goes out of scope.
        const auto seen = QObject::connect(b, &QToolButton::clicked, [&] { clicked = true; });
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QObject::disconnect(seen);
        // The flag can be set only by a click emitted before doAction returned; a click put off to
        // the event loop arrives after the slot is disconnected.
        if (clicked)
            problems << describe(b) + QStringLiteral(" is clicked inside the reader's call");
        // The click waiting in the event loop is let go without effect.
        b->setEnabled(false);
        // A click on a disabled button does nothing in Qt, so the button is disabled before the
        // events run and enabled only afterwards. In another order the waiting click could open a
        // screen in the middle of the check.
        QApplication::processEvents();
        b->setEnabled(true);
    }
    return problems;
}

// The widest line of a text.
int textWidth(const QWidget* w, const QString& text) {
    int widest = 0;
    // horizontalAdvance measures one line, so a text such as "Save\nand close" is split and needs
    // only the width of "and close".
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// What a user cannot read at the screen's default size: a caption cut
// short, a tab without room for its caption, a grid column narrower than
// its heading or than the widest value of its first rows, or lying outside
// the view (the columns a user changes among them).
QStringList unreadable(QDialog& screen) {
    QStringList problems;
    for (QWidget* w : screen.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&screen) || insideCompound(w, &screen))
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            // A push button's hint has a least width of the style's; its
            // caption needs its text, icon and margins.
            int needs = b->sizeHint().width();
            // The pattern removes each & that has no other & after it: "&Save" becomes "Save" and
            // "A && B" becomes "A & B", which is what is drawn. A 16 pixel wide icon adds 20
            // pixels. Buttons of other kinds keep the full size hint as their need.
            if (qobject_cast<QPushButton*>(b))
                needs = textWidth(b, QString(b->text()).remove(QRegularExpression(
                                         QStringLiteral("&(?!&)")))) +
                        (b->icon().isNull() ? 0 : b->iconSize().width() + 4) +
                        2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            if (b->width() < needs)
                problems << describe(b) + QStringLiteral(" cuts its caption: %1 of %2 pixels")
                                              .arg(b->width())
                                              .arg(needs);
        } else if (auto* l = qobject_cast<QLabel*>(w);
                   l && !l->wordWrap() && !shownText(l).isEmpty() && l->pixmap().isNull()) {
            // Labels that wrap are left out by the condition above, since they may be narrower
            // than their hint and still show all their words.
            if (l->width() < l->sizeHint().width())
                problems << describe(l) + QStringLiteral(" cuts its text: %1 of %2 pixels")
                                              .arg(l->width())
                                              .arg(l->sizeHint().width());
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            // A tab fails in two ways: its rectangle is narrower than its caption, or it lies
            // partly outside the bar, as when the bar has more tabs than fit and must be scrolled.
            for (int i = 0; i < t->count(); ++i)
                if (t->tabRect(i).width() <
                        textWidth(t, QString(t->tabText(i)).remove(QRegularExpression(
                                         QStringLiteral("&(?!&)")))) ||
                    !t->rect().contains(t->tabRect(i)))
                    problems << describe(t) +
                                    QStringLiteral(" cuts the caption of tab %1").arg(i + 1);
        } else if (auto* v = qobject_cast<QTableView*>(w); v && v->model()) {
            const QAbstractItemModel* m = v->model();
            // At most 20 rows are measured, so a long value further down is not seen, and a grid
            // without rows is judged by its headings alone.
            const int rows = std::min(m->rowCount(), 20);
            // The style's focus margin on either side of a cell's text, plus two pixels. With a
            // margin of 2 that makes 6, so a text of 50 pixels needs a column of 56.
            const int margin = 2 * v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
            for (int c = 0; c < m->columnCount(); ++c) {
                if (v->isColumnHidden(c))
                    continue;
                const QString heading = m->headerData(c, Qt::Horizontal).toString();
                // The heading sets the starting need, with whatever room the header adds around
                // it. A cell replaces it only when it needs more, so the message names the text
                // that really asks for the width.
                int want = v->horizontalHeader()->sectionSizeHint(c);
                QString widest = heading;
                for (int r = 0; r < rows; ++r) {
                    const QString cell = m->index(r, c).data().toString();
                    if (textWidth(v, cell) + margin > want) {
                        want = textWidth(v, cell) + margin;
                        widest = cell;
                    }
                }
                if (v->columnWidth(c) < want)
                    problems << describe(v) +
                                    QStringLiteral(" column \"%1\" is %2 pixels, \"%3\" needs %4")
                                        .arg(heading)
                                        .arg(v->columnWidth(c))
                                        .arg(widest)
                                        .arg(want);
                // The position is counted from the left edge of the viewport. A column at 180 that
                // is 60 wide ends at 240 and is reported in a viewport of 200, even if part of it
                // can be seen.
                if (v->columnViewportPosition(c) + v->columnWidth(c) > v->viewport()->width())
                    problems << describe(v) +
                                    QStringLiteral(" column \"%1\" is outside the view").arg(heading);
            }
        }
    }
    return problems;
}

// A screen with a grid or a memo grows by its edges: the grids and memos
// take the room, every button keeps its size.
QStringList notGrowing(QDialog& screen) {
    QList<QWidget*> growing;
    QList<QAbstractButton*> buttons;
    for (QWidget* w : screen.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&screen) || insideCompound(w, &screen))
            continue;
        // Tab order and enabled state play no part here: any visible grid or memo counts as able
        // to grow. Of the buttons, only push and tool buttons are held to their size.
        if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QTextEdit*>(w))
            growing << w;
        else if (auto* b = qobject_cast<QAbstractButton*>(w);
                 b && (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b)))
            buttons << b; // a tick box or option looks the same however wide
    }
    // A screen without a grid or memo may have a fixed size, so nothing is asked of it.
    if (growing.isEmpty())
        return {};
    QStringList problems;
    // Equal minimum and maximum sizes are what setFixedSize leaves. Enlarging such a window would
    // have no effect, so this one problem stands for the rest.
    if (screen.minimumSize() == screen.maximumSize())
        return {describe(&screen) + QStringLiteral(" cannot be resized")};
    QList<QSize> before;
    // The sizes are kept in the order of the widgets, and the loops after the resize pair them by
    // index.
    for (QWidget* w : growing)
        before << w->size();
    QList<QSize> buttonSizes;
    for (QAbstractButton* b : buttons)
        buttonSizes << b->size();
    const QRect room = screen.screen()->availableGeometry();
    screen.setGeometry(room.adjusted(0, 0, -1, -1));
    // The layouts place their widgets while events are handled, so the new sizes may be read only
    // after this.
    QApplication::processEvents();
    bool grew = false;
    // One grid or memo that gains in one direction is enough; the others may keep their size or
    // even lose some.
    for (qsizetype i = 0; i < growing.size(); ++i)
        grew = grew || growing.at(i)->width() > before.at(i).width() ||
               growing.at(i)->height() > before.at(i).height();
    if (!grew)
        problems << describe(&screen) + QStringLiteral(" gives its grid or memo none of the room");
    // The buttons are compared exactly, so one that shrinks is reported as well as one that
    // stretches.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i)->size() != buttonSizes.at(i))
            problems << describe(buttons.at(i)) + QStringLiteral(" changes size with the window");
    return problems;
}

QString makeDataSet(testsupport::Fixture& fx) {
    // Makes the data set and selects it as the current one, so that later steps can find it in the
    // globals. The members of the settings not given here keep their defaults.
    const QString data = fx.folder(QStringLiteral("Data/ACME01"));
    // EXPECT_EQ is used because ASSERT_EQ cannot stand in a function that returns a value. On
    // failure the case goes on, and its later failures follow from this one.
    EXPECT_EQ(store::makeTables({data, fx.g.whereami, fx.clock.today()}, {}),
              store::MakeOutcome::Done);
    fx.dataset.select(data);
    return data;
}

// A data set and the empty W.I.P. snapshot its views show.
void wipSnapshot(testsupport::Fixture& fx) {
    // The data set is made before the connection is opened, as making tables needs exclusive use
    // of it. The connection is local and is gone before the screen opens.
    store::Database db = testsupport::openDataSet(makeDataSet(fx), fx.g.systemname);
    store::emptyWeekList(db, fx.g.tempdir);
}

void addProject(testsupport::Fixture& fx, const QString& data) {
    store::Database db = testsupport::openDataSet(data, fx.g.systemname);
    // The number is padded with blanks to the stored width, and the same padded text goes into the
    // globals, so screens that are given fx.g.project receive it as the project was created.
    const QString number = QStringLiteral("ACME01").leftJustified(store::kProjectNoWidth);
    store::createProject(db, number, QStringLiteral("ACME TRADING"),
                         store::defaultsContainerPath(fx.g.whereami, fx.g.systemname), false);
    fx.g.project = number;
    fx.g.projtitle = QStringLiteral("ACME TRADING");
}

qint64 listWithEntries(testsupport::Fixture& fx) {
    const store::DataSetList list(fx.g.doclocation, fx.g.dtafile);
    EXPECT_TRUE(list.create());
    qint64 recno = 0;
    // The record number of this first entry is returned, and FINDDATA is opened with it. It stays
    // 0 if add does not set it.
    list.add(QStringLiteral("ACME 01"), fx.folder(QStringLiteral("Data/ACME_01")), &recno);
    list.add(QStringLiteral("BETA 02"), fx.folder(QStringLiteral("Data/BETA_02")));
    fx.g.lastproject = QStringLiteral("ACME 01");
    return recno;
}

// A data set whose lists each hold a record.
void withReferenceData(testsupport::Fixture& fx) {
    const QString data = makeDataSet(fx);
    // A new data set starts with the tables of version 1.00. The upgrade comes before any record
    // is added, so that later fields, such as STOPPED in POPCLNT, are there.
    testsupport::upgradeDataSet(data, {});
    store::Database db = testsupport::openDataSet(data, fx.g.systemname);
    store::addEmployee(db, QStringLiteral("ANN"), QStringLiteral("Ann"), {});
    store::addClient(db, QStringLiteral("ACME"), QStringLiteral("Acme"));
    store::addActivity(db, QStringLiteral("ADMIN"), QStringLiteral("Admin"), true);
}

// A client with time entries, an invoice without lines and one with, and
// the snapshots the invoicing screens open, as their openers leave them.
void invoicingData(testsupport::Fixture& fx) {
    addProject(fx, makeDataSet(fx));
    // As the data-set loop leaves it before any invoice screen opens.
    EXPECT_EQ(testsupport::upgradeDataSet(fx.g.datalocation, {}, fx.g.systemname),
              store::UpgradeOutcome::Done);
    store::Database db = testsupport::openDataSet(fx.g.datalocation, fx.g.systemname);
    store::Table(db, store::dataSetTable(QStringLiteral("POPCLNT")))
        .append({{QStringLiteral("CODE"), QStringLiteral("ACME")},
                 {QStringLiteral("DESC"), QStringLiteral("Acme Trading")}});
    store::Table wip(db, store::dataSetTable(QStringLiteral("POPWIP")));
    // Three entries of 1000 each for one client, with codes 1 to 3. No invoice is set on them, so
    // all three are unbilled until the wizard is accepted below.
    for (int code = 1; code <= 3; ++code)
        wip.append({{QStringLiteral("CODE"), store::codeText(code)},
                    {QStringLiteral("CLIENT"), QStringLiteral("ACME")},
                    {QStringLiteral("CHGTOTAL"), qint64(1000)}});
    for (int n = 1; n <= 2; ++n)
        store::addInvoice(
            db, {QString::number(n), fx.clock.today(), QStringLiteral("ACME"), shell::Money(), {}});
    // Writes the snapshot TMPWIP that the block below opens. Its row count and total are not used,
    // because accepting the wizard changes them.
    store::unbilledSnapshot(db, fx.g.tempdir, QStringLiteral("ACME"));
    {
        // The block closes this snapshot before the next unbilledSnapshot call writes to the same
        // folder again.
        store::Database snap = store::openSnapshot(fx.g.tempdir, QStringLiteral("TMPWIP"));
        // The first entry is unpicked before the wizard is accepted, so invoice 2 does not take
        // everything and something is left to offer afterwards. Invoice 1 gets no lines at all.
        store::setPicked(snap, store::wizardEntries(snap).at(0).recno, false);
        store::acceptWizard(db, snap, store::codeText(2), shell::Money(), true);
    }
    // Taken again after the wizard, so that the count and total put into the globals agree with
    // the entries still unbilled when a screen opens.
    const store::Snapshot offered =
        store::unbilledSnapshot(db, fx.g.tempdir, QStringLiteral("ACME"));
    store::invoiceLinesSnapshot(db, fx.g.tempdir, store::codeText(2));
    // The client list's Invoices button (store/domain/reference.h, whose names meet
    // the data-set list's in this file).
    store::makeSnapshot(db, QStringLiteral("POPINV"), QStringLiteral("POPINV2"),
                        {QStringLiteral("ACME")}, fx.g.tempdir, QStringLiteral("TMPINV"),
                        QStringLiteral("CHGACTUAL"));
    fx.g.invoice = store::codeText(2);
    // The client code is padded with blanks to eight characters, unlike the plain "ACME" given to
    // the screens that take a code.
    fx.g.client = QStringLiteral("ACME    ");
    fx.g.picked = int(offered.rows);
    fx.g.chgtotal = offered.total;
}

// The table is built on the first call and shared by the parameterised tests and the check that no
// registered screen is left out. Each row prepares its own fixture, so the rows do not depend on
// each other and their order has no meaning.
const QList<Case>& cases() {
    using Fx = testsupport::Fixture;
    static const QList<Case> all = {
        {"PICKDATA",
         [](Fx& fx) {
             listWithEntries(fx);
             return std::any();
         },
         {{QStringLiteral("Exit Quillon"), Button::Yes}}},
        {"FINDDATA",
         [](Fx& fx) { return std::any(registry::screen::FindData::Args{listWithEntries(fx)}); },
         {}},
        {"NEWPROJ",
         [](Fx& fx) {
             listWithEntries(fx);
             return std::any();
         },
         {}},
        {"DATAMAKE",
         [](Fx& fx) {
             // Only the folder is selected; no tables are made in it, so the screen meets a
             // location without a data set.
             fx.dataset.select(fx.folder(QStringLiteral("Data/NEW")));
             return std::any(registry::screen::DataMake::Args{fx.g.datalocation});
         },
         {}},
        {"MAKETABL",
         [](Fx& fx) {
             // The comma operator runs the preparation, drops its result and yields the argument.
             // The shorter rows below do the same, most of them with an empty std::any for a
             // screen that takes no argument.
             return (makeDataSet(fx), std::any(store::ui::screen::MakeTabl::Args{false}));
         },
         {}},
        {"STRUCTUR", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"MENUMAIN",
         [](Fx& fx) {
             addProject(fx, makeDataSet(fx));
             return std::any();
         },
         {{QStringLiteral("Quit System"), Button::Yes}}},
        // A data set without a project: the creating state of a first run.
        {"MENUPROJ",
         [](Fx& fx) {
             makeDataSet(fx);
             fx.g.projtitle = QStringLiteral("ACME 01");
             return std::any();
         },
         {{QStringLiteral("You May Have Modified The Database Details."), Button::No}}},
        {"EDITPROJ",
         [](Fx& fx) {
             addProject(fx, makeDataSet(fx));
             return std::any(menus::screen::EditProj::Args{fx.g.project});
         },
         {}},
        {"WARNBACK", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"ZIPLOC", [](Fx&) { return std::any(); }, {}},
        {"BACKUP", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"RESTORE", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"OTHUTILS",
         [](Fx& fx) {
             addProject(fx, makeDataSet(fx));
             return std::any();
         },
         {}},
        {"IMPORTSHEET", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"CHANPROJ",
         [](Fx& fx) {
             addProject(fx, makeDataSet(fx));
             return std::any();
         },
         {}},
        {"CALENDAR", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"WORKERS", [](Fx& fx) { return (withReferenceData(fx), std::any()); }, {}},
        {"CLIENTS", [](Fx& fx) { return (withReferenceData(fx), std::any()); }, {}},
        {"COMPANIES",
         [](Fx& fx) {
             withReferenceData(fx);
             return std::any(reference::screen::Companies::Args{QStringLiteral("ACME")});
         },
         {}},
        {"CLIENTDETAILS",
         [](Fx& fx) {
             withReferenceData(fx);
             return std::any(reference::screen::ClientDetails::Args{QStringLiteral("ACME")});
         },
         {}},
        {"FIRMDETAILS", [](Fx& fx) { return (invoicingData(fx), std::any()); }, {}},
        {"REPRICE", [](Fx& fx) { return (invoicingData(fx), std::any()); }, {}},
        {"EINVOICE",
         [](Fx& fx) {
             invoicingData(fx);
             return std::any(invoicing::screen::EInvoice::Args{store::codeText(2)});
         },
         {}},
        {"VATREADING",
         [](Fx&) {
             using K = invoicing::screen::VatReading;
             // The figures are cents, and in each group of three the first two add up to the
             // third. For an amount of 1000.00 they are 1000.00 + 200.00 = 1200.00 with 20 percent
             // added, 833.33 + 166.67 = 1000.00 with it contained, and 1000.00 + 0 without it.
             const auto m = [](qint64 c) { return shell::Money::fromCents(c); };
             return std::any(K::Args{store::codeText(2), QStringLiteral("GBP"), m(100000),
                                     {m(100000), m(20000), m(120000)},
                                     {m(83333), m(16667), m(100000)},
                                     {m(100000), m(0), m(100000)}});
         },
         {}},
        {"PAYMENTS",
         [](Fx& fx) {
             invoicingData(fx);
             return std::any(invoicing::screen::Payments::Args{store::codeText(2)});
         },
         {}},
        {"CREDITNOTE",
         [](Fx& fx) {
             invoicingData(fx);
             return std::any(invoicing::screen::CreditNote::Args{store::codeText(2)});
         },
         {}},
        {"ACTTYPES", [](Fx& fx) { return (withReferenceData(fx), std::any()); }, {}},
        {"ADDWORKER", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"ADDCLIENT", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"ADDACTIVITY", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"INVOICES", [](Fx& fx) { return (invoicingData(fx), std::any()); }, {}},
        {"ADDINVOICE",
         [](Fx& fx) {
             invoicingData(fx);
             return std::any(invoicing::screen::AddInvoice::Args{QStringLiteral("ACME")});
         },
         {}},
        {"EDITINVOICE",
         [](Fx& fx) {
             invoicingData(fx);
             // Invoice 1 is the one without lines; the other invoice screens are given invoice 2,
             // which has them.
             return std::any(invoicing::screen::EditInvoice::Args{store::codeText(1)});
         },
         {}},
        {"INVOICEWIZARD",
         [](Fx& fx) {
             invoicingData(fx);
             return std::any(invoicing::screen::InvoiceWizard::Args{fx.g.invoice, fx.g.picked,
                                                                    fx.g.chgtotal, false});
         },
         {}},
        {"INVOICEDETLS",
         [](Fx& fx) {
             invoicingData(fx);
             return std::any(invoicing::screen::InvoiceDetls::Args{fx.g.invoice, fx.g.client});
         },
         {}},
        {"CLNTINV",
         [](Fx& fx) {
             invoicingData(fx);
             return std::any(invoicing::screen::ClntInv::Args{fx.g.client, fx.g.chgtotal});
         },
         {}},
        {"CLNTINVD",
         [](Fx& fx) {
             invoicingData(fx);
             return std::any(
                 invoicing::screen::ClntInvD::Args{fx.g.invoice, fx.g.client, fx.g.chgtotal});
         },
         {}},
        {"WORKINPROGRESS", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"CONFIRM", [](Fx&) { return std::any(); }, {}},
        {"ADDWORKINPROGRESS",
         [](Fx& fx) {
             return (makeDataSet(fx), std::any(timerec::screen::AddWorkInProgress::Args{}));
         },
         {}},
        {"PRNWIP", [](Fx& fx) { return (makeDataSet(fx), std::any()); }, {}},
        {"CLNTWIP", [](Fx& fx) { return (wipSnapshot(fx), std::any()); }, {}},
        {"WORKERWIP", [](Fx& fx) { return (wipSnapshot(fx), std::any()); }, {}},
    };
    return all;
}

class AccessibilityTest : public testsupport::ScreenTest,
                          public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override { app::registerScreens(screens, ctx); }
    // The working directory belongs to the whole process, so it is put back after each case;
    // otherwise a screen that changes it would affect the cases that follow.
    void TearDown() override { QDir::setCurrent(startFolder); }
    // Read when the fixture is constructed, before the preparation or a screen can change it.
    QString startFolder = QDir::currentPath();
};

TEST_P(AccessibilityTest, NamedReachableByTabAndLeftByEsc) {
    const Case& c = GetParam();
    const QString name = QString::fromLatin1(c.screen);
    ASSERT_TRUE(screens.has(name));
    // The test object is itself the fixture, so what the preparation puts into the globals is what
    // the screen sees.
    const std::any arg = c.prepare(*this);

    bool inspected = false;
    // The script must be in place before the screen is opened further down, since it runs while
    // the screen is shown. Its ASSERT leaves only the lambda, not the test.
    screens.scriptNext(name, [&](QDialog& screen) {
        inspected = true;
        // The names are read first, while the screen is untouched. The Tab walk then moves the
        // focus, and the toggles come after it because they change the state of the screen.
        for (const QString& p : unnamed(screen))
            ADD_FAILURE() << p.toStdString();
        for (const QString& p : unreachedByTab(screen))
            ADD_FAILURE() << p.toStdString();
        for (const QString& p : togglesUnlikeClicks(screen))
            ADD_FAILURE() << p.toStdString();
        ASSERT_TRUE(screen.isVisible()) << "Tab closed the screen";

        // The answers are set up only now, so a question raised by the Tab walk or the toggles
        // cannot use up one meant for Esc.
        for (const Answer& a : c.onEscape)
            messages.expectContaining(a.part, a.button);
        // Counted just before the key, so that only a message raised by Esc itself satisfies the
        // check below.
        const qsizetype before = messages.shown.size();
        // The key goes to the control with the focus, as a user's would, so a control that
        // swallows Esc makes the test fail. Without a focus the screen receives it directly.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &screen;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(!screen.isVisible() || messages.shown.size() > before)
            << "Esc neither closes the screen nor asks";
        if (screen.isVisible())
            screen.reject(); // the question was answered No
    });
    screens.open(name, arg);
    // If the script never ran, none of its checks did either, and the test would pass without
    // having looked at anything.
    EXPECT_TRUE(inspected) << "the screen was not shown";
    EXPECT_ALL_ANSWERED(*this);
}

TEST_P(AccessibilityTest, ReadableAtItsDefaultSizeAndHeardAsShown) {
    const Case& c = GetParam();
    const QString name = QString::fromLatin1(c.screen);
    const std::any arg = c.prepare(*this);
    bool inspected = false;
    screens.scriptNext(name, [&](QDialog& screen) {
        inspected = true;
        // Lets the layouts settle, so that the widths measured below are those of the screen as
        // shown.
        QApplication::processEvents();
        for (const QString& p : labelsHidingTheirText(screen))
            ADD_FAILURE() << p.toStdString();
        for (const QString& p : unreadable(screen))
            ADD_FAILURE() << p.toStdString();
        for (const QString& p : picturePressesHeldUp(screen))
            ADD_FAILURE() << p.toStdString();
        // This check comes last because it enlarges the window; the readability check before it
        // has to see the default size.
        for (const QString& p : notGrowing(screen))
            ADD_FAILURE() << p.toStdString();
        screen.reject();
    });
    screens.open(name, arg);
    EXPECT_TRUE(inspected) << "the screen was not shown";
}

// A screen registered without a case above would go unchecked.
TEST(AccessibilityCases, EveryRegisteredScreenHasACase) {
    // A plain TEST has no fixture of its own, so one is made here just to obtain the registered
    // names.
    testsupport::Fixture fx;
    app::registerScreens(fx.screens, fx.ctx);
    QStringList registered = fx.screens.names();
    QStringList covered;
    for (const Case& c : cases())
        covered << QString::fromLatin1(c.screen);
    registered.sort();
    covered.sort();
    // Compared as sorted, joined text, so a missing, a surplus and a doubled name all fail, and
    // the message shows both lists whole.
    EXPECT_EQ(registered.join(u' ').toStdString(), covered.join(u' ').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Screens, AccessibilityTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& screen) {
                             // The screen's name becomes the end of the test name, as in
                             // Screens/AccessibilityTest.ReadableAtItsDefaultSizeAndHeardAsShown/PICKDATA,
                             // so a single screen can be picked with a filter.
                             return std::string(screen.param.screen);
                         });

} // namespace
