// The record form driven through a small list-and-edit screen: edit mode,
// leaving rules, checks in order, the save and abandoning.
#include "seams/interfaces/failure.h"
#include "ui/shell/form.h"
#include "ui/shell/recordform.h"
#include "tests/support/fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using shell::Money;
using shell::ui::FieldValue;
using shell::ui::RecordForm;
using shell::ui::RecordValues;
using shell::ui::Refusal;

namespace {

// A row edited in place, as the list screens do: Edit begins, Save and
// Abandon end; a "store" that can refuse.
class Editor : public shell::ui::Screen {
public:
    explicit Editor(shell::Context& c)
        : Screen(c, QStringLiteral("EDITOR"), QStringLiteral("Editor")) {
        code = field(QStringLiteral("Code"), 8, shell::ui::Field::Case::Upper);
        desc = field(QStringLiteral("Desc"), 30);
        rate = field(QStringLiteral("Rate"), 12);
        hours = field(QStringLiteral("Hours"), 3);
        from = field(QStringLiteral("From"), 10);
        since = new QDateEdit(this);
        active = new QCheckBox(QStringLiteral("&Active"), this);
        edit = button(QStringLiteral("Edit"), QStringLiteral("&Edit"));
        save = button(QStringLiteral("Save"), QStringLiteral("&Save"));
        abandon = button(QStringLiteral("Abort"), QStringLiteral("A&bandon Changes"));
        remove = button(QStringLiteral("Delete"), QStringLiteral("&Delete"));
        closeButton();
        auto* lay = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{code, desc, rate, hours, from, since,
                                                          active, edit, save, abandon, remove})
            lay->addWidget(w);

        // Bind the form only once the controls exist, since each bind takes the control's pointer
        // as it is then. The names given to bind are the keys that set(), text(), loaded(), the
        // refusals and kRow use, so a name changed here has to change in all of them.
        form = new RecordForm(*this, ctx, RecordForm::Use::InPlace);
        form->bind(QStringLiteral("CODE"), code);
        form->bind(QStringLiteral("DESC"), desc);
        // The kind decides what a plain text field reads back as: Money here, a whole number for
        // HOURS, a date for FROM, and text where no kind is given. The date edit and the tick box
        // are bound without one and still give a QDate and a bool, as kRow expects.
        form->bind(QStringLiteral("RATE"), rate, RecordForm::Kind::Money);
        form->bind(QStringLiteral("HOURS"), hours, RecordForm::Kind::Number);
        form->bind(QStringLiteral("FROM"), from, RecordForm::Kind::Date);
        form->bind(QStringLiteral("SINCE"), since);
        form->bind(QStringLiteral("ACTIVE"), active);
        form->setFirstField(QStringLiteral("DESC"));
        form->setButtons(save, abandon);
        form->enableWhileBrowsing({edit, remove});
        form->setBrowseDefault(edit);
        // The rule counts its runs, so that a test can tell "ran once" from "ran twice with the
        // same text", and writes the trimmed text back through the form. The trimmed text shows
        // whether the rule ran before the values were taken for a save.
        form->onLeaving(QStringLiteral("DESC"), [this](RecordForm& f) {
            ++leavings;
            f.set(QStringLiteral("DESC"), f.text(QStringLiteral("DESC")).trimmed());
        });
        // Checks run in the order they are added here. An empty code is therefore reported before
        // a negative rate, and the second refusal in the argument names the field that gets the
        // focus.
        form->require([](const RecordForm& f) { return !f.text(QStringLiteral("CODE")).isEmpty(); },
                      Refusal(QStringLiteral("Code Must Be Entered"), QStringLiteral("CODE")));
        // Zero passes, since the test is "not below zero". The third argument of the refusal is
        // the title of its message; without it the title is "Error", as with the code check above.
        form->require(
            [](const RecordForm& f) { return f.money(QStringLiteral("RATE")) >= Money(); },
            Refusal(QStringLiteral("No Negative Rates"), QStringLiteral("RATE"),
                    QStringLiteral("Rate")));
        // Both halves must hold: the row was loaded as NEW and the field still says NEW. Once the
        // user types OTHER the second half fails, nullopt is returned and the abandon goes
        // through; a row loaded as ACME is never held back.
        form->checkOnAbandon([](const RecordForm& f) -> std::optional<Refusal> {
            if (f.loaded().value(QStringLiteral("CODE")) == FieldValue(QStringLiteral("NEW")) &&
                f.text(QStringLiteral("CODE")) == QStringLiteral("NEW"))
                return Refusal(QStringLiteral("Rename The New Row"), QStringLiteral("CODE"));
            return std::nullopt;
        });
        // The refusal is returned before anything is appended, so a refused save leaves the list
        // as it was. Returning nullopt tells the form that the row was written, which ends the
        // edit and leads to onSaved.
        form->onSave([this](const RecordForm& f) -> std::optional<Refusal> {
            if (takenDesc && f.text(QStringLiteral("DESC")) == *takenDesc)
                return Refusal(QStringLiteral("Already Exists"), QStringLiteral("DESC"));
            stored.append(f.values());
            return std::nullopt;
        });
        form->onSaved([this] { ++saves; });
        form->onAbandoned([this] { ++abandons; });
        // Called without values, begin() edits the row already loaded; a test that needs another
        // row calls begin() with that row instead.
        connect(edit, &QPushButton::clicked, this, [this] { form->begin(); });
    }

    shell::ui::Field* code;
    shell::ui::Field* desc;
    shell::ui::Field* rate;
    shell::ui::Field* hours;
    shell::ui::Field* from;
    // Made with the screen as parent, so Qt deletes the date edit and the tick box together with
    // the screen; the tests must not use these pointers after the screen is reset.
    QDateEdit* since;
    QCheckBox* active;
    QPushButton* edit;
    QPushButton* save;
    QPushButton* abandon;
    QPushButton* remove;
    RecordForm* form;
    // While this is unset the store accepts any description; set, it refuses just the one equal to
    // it, compared exactly and after the leaving rule has trimmed the text.
    std::optional<QString> takenDesc;
    // One entry for each accepted save, in order, holding the complete set of bound values. An
    // empty list proves that nothing was written.
    QList<RecordValues> stored;
    int leavings = 0;
    int saves = 0;
    int abandons = 0;
};

// The values carry the types that the bindings give back, because tests compare the whole map with
// values(). 123450 cents shows as 1234.50. The date 9 March has a day below 13, so a mix-up of day
// and month would give another valid date and be noticed.
const RecordValues kRow = {
    {QStringLiteral("CODE"), QStringLiteral("ACME")},
    {QStringLiteral("DESC"), QStringLiteral("Acme Trading")},
    {QStringLiteral("RATE"), Money::fromCents(123450)},
    {QStringLiteral("HOURS"), qint64(37)},
    {QStringLiteral("FROM"), QDate(2024, 3, 9)},
    {QStringLiteral("SINCE"), QDate(2020, 1, 31)},
    {QStringLiteral("ACTIVE"), true},
};

class RecordFormTest : public testsupport::ScreenTest {
protected:
    // The behaviours go onto the application before the screen exists, and the row is loaded
    // before it shows. Waiting for an active window matters because focus moves and hasFocus()
    // depend on it; if the wait fails, the fatal assertion keeps the test body from running.
    void SetUp() override {
        shell::ui::installFormBehaviours(*qApp, g);
        screen = std::make_unique<Editor>(ctx);
        screen->form->load(kRow);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }
    // The screen is destroyed first, while the behaviours are still installed, which is the
    // reverse of the order in SetUp.
    void TearDown() override {
        screen.reset();
        shell::ui::removeFormBehaviours(*qApp);
        EXPECT_ALL_ANSWERED(*this);
    }
    // Goes through the Edit button, so its wiring to begin() is exercised too. It needs the form
    // to be browsing, since the button is disabled during an edit.
    void beginEdit() {
        QTest::mouseClick(screen->edit, Qt::LeftButton);
        ASSERT_TRUE(screen->form->editing());
    }
    // Selecting all first makes the keys replace the old text instead of adding to it. The focus
    // stays in the field afterwards, so its leaving rule has not run yet when this returns.
    void type(QLineEdit* e, const QString& text) {
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    std::unique_ptr<Editor> screen;
};

TEST_F(RecordFormTest, ValuesOfEveryKindShowAndReadBackExactly) {
    Editor& s = *screen;
    EXPECT_EQ(s.rate->text(), QStringLiteral("1234.50"));
    EXPECT_EQ(s.from->text(), QStringLiteral("09/03/2024"));
    EXPECT_EQ(s.hours->text(), QStringLiteral("37"));
    EXPECT_EQ(s.form->values(), kRow);

    // Typed text is read the house way: exact money, dates in the order in force.
    g.dateOrder = shell::DateOrder::MonthFirst;
    // 0.29 times 100 in binary floating point falls just below 29 and would be cut to 28, so this
    // amount shows that money is read exactly. The leading blank must be ignored as well.
    s.rate->setText(QStringLiteral(" 0.29"));
    // A number is taken from the start of the text and the words after it are dropped: "12 hours"
    // gives 12.
    s.hours->setText(QStringLiteral("12 hours"));
    // With the month first, 03/09/24 is 9 March 2024; read day first it would be 3 September. The
    // two-digit year 24 becomes 2024.
    s.from->setText(QStringLiteral("03/09/24"));
    EXPECT_EQ(s.form->money(QStringLiteral("RATE")), Money::fromCents(29));
    EXPECT_EQ(s.form->number(QStringLiteral("HOURS")), 12);
    EXPECT_EQ(s.form->date(QStringLiteral("FROM")), QDate(2024, 3, 9));
    EXPECT_TRUE(s.form->changed(QStringLiteral("RATE")));
    EXPECT_FALSE(s.form->changed(QStringLiteral("DESC")));
    // Reading a field as another kind than it was bound with throws instead of converting quietly.
    EXPECT_THROW(s.form->text(QStringLiteral("RATE")), seams::Failure)
        << "a money field is no text";
}

TEST_F(RecordFormTest, EditModeSwitchesTheControlsAndEscAbandons) {
    Editor& s = *screen;
    EXPECT_TRUE(s.desc->isReadOnly());
    EXPECT_TRUE(s.since->isReadOnly());
    // A tick box has no read-only state in Qt, so it is disabled while browsing, where the text
    // and date fields are made read-only.
    EXPECT_FALSE(s.active->isEnabled());
    EXPECT_FALSE(s.save->isVisible());
    EXPECT_FALSE(s.abandon->isVisible());
    EXPECT_TRUE(s.edit->isEnabled() && s.edit->isDefault());

    beginEdit();
    EXPECT_FALSE(s.desc->isReadOnly());
    EXPECT_FALSE(s.since->isReadOnly());
    EXPECT_TRUE(s.active->isEnabled());
    EXPECT_TRUE(s.save->isVisible());
    EXPECT_TRUE(s.save->isDefault());
    EXPECT_TRUE(s.abandon->isVisible());
    EXPECT_FALSE(s.edit->isEnabled());
    EXPECT_FALSE(s.remove->isEnabled());
    // The focus goes to DESC although CODE was bound first, because setFirstField names it.
    EXPECT_TRUE(s.desc->hasFocus());

    type(s.desc, QStringLiteral("Changed"));
    s.active->setChecked(false);
    // A dialog normally closes on Esc. During an edit the key must abandon the edit instead,
    // undoing both the typed text and the tick changed just before.
    QTest::keyClick(s.desc, Qt::Key_Escape);
    EXPECT_TRUE(s.isVisible()) << "Esc leaves the edit, not the screen";
    EXPECT_FALSE(s.form->editing());
    EXPECT_EQ(s.abandons, 1);
    EXPECT_EQ(s.form->values(), kRow) << "the loaded row is shown again";
    EXPECT_TRUE(s.stored.isEmpty());
    EXPECT_TRUE(s.desc->isReadOnly());
}

TEST_F(RecordFormTest, ChecksRunInOrderAndTheFirstRefusalStopsTheSave) {
    Editor& s = *screen;
    beginEdit();
    // Two checks are broken at once, an empty code and a rate of -1, so that a single message
    // proves that checking stops at the first refusal.
    s.code->clear();
    s.rate->setText(QStringLiteral("-1"));
    messages.expect(QStringLiteral("Code Must Be Entered"));
    QTest::mouseClick(s.save, Qt::LeftButton);
    EXPECT_EQ(messages.shown.size(), 1) << "only the first refusal is shown";
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Error"));
    EXPECT_EQ(messages.shown.last().icon, seams::Icon::Exclamation);
    EXPECT_TRUE(s.code->hasFocus());

    s.code->setText(QStringLiteral("ACME"));
    messages.expect(QStringLiteral("No Negative Rates"));
    QTest::mouseClick(s.save, Qt::LeftButton);
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Rate"));
    EXPECT_TRUE(s.rate->hasFocus());

    // The store itself may refuse; the edit goes on with nothing written.
    s.rate->setText(QStringLiteral("10"));
    // The rate of 10 now satisfies both checks, so the refusal comes from the save step itself.
    // The form treats it like a failed check: message, focus on the named field, edit still open,
    // and onSaved not called.
    s.takenDesc = QStringLiteral("Acme Trading");
    messages.expect(QStringLiteral("Already Exists"));
    QTest::mouseClick(s.save, Qt::LeftButton);
    EXPECT_TRUE(s.desc->hasFocus());
    EXPECT_TRUE(s.form->editing());
    EXPECT_TRUE(s.stored.isEmpty());
    EXPECT_EQ(s.saves, 0);

    s.takenDesc.reset();
    QTest::mouseClick(s.save, Qt::LeftButton);
    EXPECT_FALSE(s.form->editing());
    EXPECT_EQ(s.saves, 1);
    ASSERT_EQ(s.stored.size(), 1);
    // The typed "10" is stored as 1000 cents, so it is whole units and not cents that the user
    // enters.
    EXPECT_EQ(s.stored[0].value(QStringLiteral("RATE")), FieldValue(Money::fromCents(1000)));
    EXPECT_EQ(s.form->loaded(), s.stored[0]) << "what was saved is the row now";
}

TEST_F(RecordFormTest, LeavingRulesRunOnLeavingAndAtSaveForAFieldNotLeft) {
    Editor& s = *screen;
    beginEdit();
    type(s.desc, QStringLiteral("  Padded  "));
    s.hours->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(s.leavings, 1);
    EXPECT_EQ(s.desc->text(), QStringLiteral("Padded"));

    // A message box taking the focus for a moment is no leaving.
    s.desc->setFocus(Qt::TabFocusReason);
    // The event is sent by hand with the reason that Qt gives when another window becomes active.
    // The count must stay at 1, or each message box would run the rule on a half-typed field.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(s.desc, &out);
    EXPECT_EQ(s.leavings, 1);

    // Save pressed by its access key leaves no field: the rule runs first,
    // once, and only for a field that changed since.
    s.desc->setText(QStringLiteral(" By Key "));
    // Alt+S is the access key in "&Save". Qt may finish such a click a little later than the key
    // press, hence the QTRY_VERIFY, which keeps the event loop running until the edit has ended.
    QTest::keyClick(&s, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!s.form->editing());
    EXPECT_EQ(s.leavings, 2);
    ASSERT_EQ(s.stored.size(), 1);
    EXPECT_EQ(s.stored[0].value(QStringLiteral("DESC")), FieldValue(QStringLiteral("By Key")));

    // While browsing nothing runs.
    s.desc->setFocus(Qt::TabFocusReason);
    s.hours->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(s.leavings, 2);
}

TEST_F(RecordFormTest, AbandonChecksKeepTheEditOpen) {
    Editor& s = *screen;
    // kRow is shared and constant, so the test changes a copy. begin() with values both loads them
    // and opens the edit, which makes NEW the loaded code that the abandon check looks at.
    RecordValues fresh = kRow;
    fresh[QStringLiteral("CODE")] = QStringLiteral("NEW");
    s.form->begin(fresh);
    messages.expect(QStringLiteral("Rename The New Row"));
    QTest::mouseClick(s.abandon, Qt::LeftButton);
    EXPECT_TRUE(s.form->editing());
    EXPECT_TRUE(s.code->hasFocus());

    s.code->setText(QStringLiteral("OTHER"));
    QTest::mouseClick(s.abandon, Qt::LeftButton);
    EXPECT_FALSE(s.form->editing());
    // The field returns to NEW, the code given to begin(), and not to the ACME loaded in SetUp:
    // begin() replaced the loaded row.
    EXPECT_EQ(s.code->text(), QStringLiteral("NEW")) << "abandoning stores and keeps nothing";
}

TEST_F(RecordFormTest, ATickToggledThroughAccessibilityIsWhatIsSaved) {
    Editor& s = *screen;
    beginEdit();
    QAccessibleInterface* tick = QAccessible::queryAccessibleInterface(s.active);
    ASSERT_NE(tick, nullptr);
    ASSERT_NE(tick->actionInterface(), nullptr);
    // Toggling this way sends no mouse or key event and moves no focus, as with assistive
    // software. The save must therefore read the box's own state; the row starts ticked, so one
    // toggle has to store false.
    tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(s.active->isChecked());
    QTest::mouseClick(s.save, Qt::LeftButton);
    ASSERT_EQ(s.stored.size(), 1);
    EXPECT_EQ(s.stored[0].value(QStringLiteral("ACTIVE")), FieldValue(false));
}

} // namespace
