// The employee list and the add-employee screen, driven headless.
#include "tests/reference/reference_support.h"

#include "store/engine/snapshot.h"
#include "kinds/timerec/kinds.h"

#include <QPushButton>

namespace {

using referencetest::ReferenceTest;
using seams::Button;
using seams::Icon;
using shell::Money;

// The callbacks run while the list is open, and find() lets them look at the stored record at that
// moment, before the screen closes.
class WorkersTest : public ReferenceTest {
protected:
    void open(std::function<void(QDialog&)> inside) {
        script(QStringLiteral("WORKERS"), std::move(inside));
        screens.open<reference::screen::Workers>();
    }
    // Takes the bare code, such as ANN, without padding, and reads from a newly opened database.
    // Tests that dereference the result rely on the employee being on file.
    std::optional<store::Employee> find(const char* code) const {
        return store::findEmployee(db(), QString::fromLatin1(code));
    }
};

TEST_F(WorkersTest, ListsEmployeesInCodeOrderWithCyanEditableCells) {
    // Stored out of order, so that ANN in row 0 shows the list sorting by code.
    employee("BOB", "Bob", 5000);
    employee("ANN", "Ann Smith", 4550);
    open([&](QDialog& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Employees"));
        shell::ui::Grid* view = grid(s);
        // The grid has the focus from the start, so arrow keys and Return work without a click.
        EXPECT_EQ(QApplication::focusWidget(), view);
        EXPECT_EQ((QStringList{view->headerText(0), view->headerText(1), view->headerText(2)}),
                  (QStringList{"Code", "Name", "Rate"}));
        EXPECT_EQ(column(s), (QStringList{"ANN", "BOB"}));
        // Rates are stored in cents: 4550 is shown as 45.50.
        EXPECT_EQ(view->cellText(0, 2), QStringLiteral("45.50"));
        EXPECT_EQ(view->currentRow(), 0);
        const QAbstractItemModel* m = view->model();
        // The code cannot be edited in the list, while the name and the rate can.
        EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
        for (int c : {1, 2}) {
            EXPECT_TRUE(m->flags(m->index(0, c)) & Qt::ItemIsEditable);
            EXPECT_EQ(m->index(0, c).data(shell::CellKindRole).toInt(),
                      int(shell::CellKind::Editable));
        }
        EXPECT_EQ(m->index(0, 2).data(shell::MaskRole).toString(), QStringLiteral("999.99"));
        // Disabled until the employee's work-in-progress view exists.
        EXPECT_FALSE(child<QPushButton>(s, "WorkInProgress")->isEnabled());
        leave(s);
    });
}

TEST_F(WorkersTest, NameAndRateEditedInPlaceAreWrittenAtOnce) {
    employee("ANN", "Ann", 4550);
    // An entry made before the rate changes. It is given the old rate of 4550 and a charge of one
    // and a half times that, 6825, to be compared at the end.
    const qint64 old = entry("POPWIP", 1, "ACME", "ANN");
    {
        // The block ends the handle's life before the list opens the same data set.
        store::Database d = db();
        store::Table(d, store::dataSetTable(QStringLiteral("POPWIP")))
            .replace(old, {{"CHGRATE", qint64(4550)}, {"CHGTOTAL", qint64(6825)}});
    }
    open([&](QDialog& s) {
        shell::ui::Grid* view = grid(s);
        view->setCurrentCell(0, 1);
        // Return opens the editor in the cell, and the editor takes the focus. That is why the
        // keys that follow go to the focus widget and not to the grid. What is typed replaces the
        // old name.
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann Smith"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents(); // the editor commits once back in the event loop
        // Read while the list is still open, which shows that the edit is stored when the editor
        // closes and not when the screen does.
        EXPECT_EQ(find("ANN")->name.trimmed(), QStringLiteral("Ann Smith"));

        view->setCurrentCell(0, 2);
        QTest::keyClick(view, Qt::Key_Return);
        // The mask lets no more than three whole digits through.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234.567"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        // Of 1234.567 the mask keeps 123 and drops the 4, then keeps .56 and drops the 7. That
        // leaves 123.56, or 12356 cents.
        EXPECT_EQ(find("ANN")->rate, Money::fromCents(12356));
        leave(s);
    });
    store::Database d = db();
    // A new rate must not reach back into time already recorded, so both the rate and the charge
    // are as they were.
    const store::Row wip = *store::Table(d, store::dataSetTable(QStringLiteral("POPWIP"))).get(old);
    EXPECT_EQ(wip.values.value("CHGRATE").toLongLong(), 4550) << "entries keep their rate";
    EXPECT_EQ(wip.values.value("CHGTOTAL").toLongLong(), 6825);
}

// The three lists alike: the editor in place takes what the field stores,
// as the add screens do, so nothing typed is cut off when it is written.
TEST_F(WorkersTest, TheNameEditedInPlaceTakesNoMoreThanTheFieldHolds) {
    // One record for each list, so that row 0 exists whichever list is opened.
    employee("ANN", "Ann");
    client("ACME", "Acme");
    activity("ADMIN", "Admin");
    // Forty characters, of which the editor should keep the first thirty, up to and including the
    // space after "thirty".
    const QString typed = QStringLiteral("A name far longer than thirty characters");
    for (const char* list : {"WORKERS", "CLIENTS", "ACTTYPES"}) {
        SCOPED_TRACE(list);
        script(QString::fromLatin1(list), [&](QDialog& s) {
            shell::ui::Grid* view = grid(s);
            view->setCurrentCell(0, 1);
            QTest::keyClick(view, Qt::Key_Return);
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor, typed);
            EXPECT_EQ(editor->text(), typed.left(30));
            // The first Escape goes to the editor and drops the edit; the one in leave() closes
            // the list.
            QTest::keyClick(editor, Qt::Key_Escape);
            leave(s);
        });
        screens.open(QString::fromLatin1(list));
    }
}

TEST_F(WorkersTest, AddStartsFromTheCurrentEmployeeAndRefusesItsCode) {
    employee("ANN", "Ann", 4550);
    employee("BOB", "Bob", 5000);
    open([&](QDialog& s) {
        // BOB is picked and not the first row, so the values in the form must come from the
        // current row.
        grid(s)->setCurrentCell(1, 0);
        script(QStringLiteral("ADDWORKER"), [&](QDialog& add) {
            EXPECT_EQ(add.windowTitle(), QStringLiteral("Add Employee"));
            EXPECT_EQ(child<QLineEdit>(add, "Code")->text(), QStringLiteral("BOB"));
            EXPECT_EQ(child<QLineEdit>(add, "Descrip")->text(), QStringLiteral("Bob"));
            EXPECT_EQ(child<QLineEdit>(add, "ChgRate")->text(), QStringLiteral("50.00"));
            // The form still holds BOB's own code, so saving it as it stands is refused.
            messages.expect(QStringLiteral("Sorry - Employee Code Already exists"), Button::Ok);
            press(add, "Save");
            EXPECT_TRUE(add.isVisible()) << "stays open with the values typed";
            EXPECT_EQ(messages.shown.last().title, QStringLiteral("Error"));
            EXPECT_EQ(messages.shown.last().icon, Icon::Exclamation);
            // The refusal also moves the list behind the form, from BOB to the first row.
            EXPECT_EQ(currentText(s), QStringLiteral("ANN")) << "the first employee is current";

            QLineEdit* code = child<QLineEdit>(add, "Code");
            // Selecting the text first makes the typed letters replace BOB. They come out as
            // capitals.
            code->selectAll();
            QTest::keyClicks(code, QStringLiteral("cat"));
            EXPECT_EQ(code->text(), QStringLiteral("CAT"));
            press(add, "Save");
            EXPECT_FALSE(add.isVisible());
        });
        press(s, "AddWorker");
        // Saving closes the form, makes the new employee current and gives the focus back to the
        // grid.
        EXPECT_EQ(currentText(s), QStringLiteral("CAT"));
        EXPECT_EQ(s.focusWidget(), grid(s));
        leave(s);
    });
    const store::Employee cat = *find("CAT");
    // Only the code was changed before saving, so CAT is stored with the name and rate copied from
    // BOB.
    EXPECT_EQ(cat.name.trimmed(), QStringLiteral("Bob"));
    EXPECT_EQ(cat.rate, Money::fromCents(5000));
}

TEST_F(WorkersTest, AddOnAnEmptyListStartsBlankAndQuitSavesNothing) {
    open([&](QDialog& s) {
        script(QStringLiteral("ADDWORKER"), [&](QDialog& add) {
            // With no current employee there is nothing to copy, so the code is empty and the rate
            // is zero.
            EXPECT_EQ(child<QLineEdit>(add, "Code")->text(), QString());
            EXPECT_EQ(child<QLineEdit>(add, "ChgRate")->text(), QStringLiteral("0.00"));
            QTest::keyClicks(child<QLineEdit>(add, "Code"), QStringLiteral("ANN"));
            // A code has been typed by now, so leaving shows that Escape discards it. Both the
            // list and the table are checked.
            leave(add);
        });
        press(s, "AddWorker");
        EXPECT_EQ(grid(s)->rowCount(), 0);
        leave(s);
    });
    EXPECT_EQ(count("POPEMP"), 0);
}

TEST_F(WorkersTest, DeleteIsRefusedByInvoiceLinesFirstThenByTimeEntries) {
    employee("ANN");
    employee("BOB");
    // ANN has both an invoice line and a time entry, and BOB has a time entry alone. ANN's message
    // therefore shows which rule comes first.
    entry("POPINVD", 1, "ACME", "ANN");
    entry("POPWIP", 2, "ACME", "ANN");
    entry("POPWIP", 3, "ACME", "BOB");
    open([&](QDialog& s) {
        messages.expect(
            QStringLiteral("Sorry - Invoices have been raised against this Employees time"),
            Button::Ok);
        press(s, "Delete");
        EXPECT_EQ(messages.shown.last().title, QStringLiteral("Unable to Delete"));
        grid(s)->setCurrentCell(1, 0);
        messages.expect(
            QStringLiteral("Sorry - Work In Progress has been raised against this Employees time"),
            Button::Ok);
        press(s, "Delete");
        leave(s);
    });
    EXPECT_EQ(count("POPEMP"), 2);
    // A third message would mean that ANN's time entry had been reported as well.
    EXPECT_EQ(messages.shown.size(), 2) << "only one message each";
}

TEST_F(WorkersTest, DeleteAsksThenLeavesThePreviousEmployeeCurrent) {
    employee("ANN");
    employee("BOB");
    employee("CAT");
    // Deleted entries hold nothing back.
    {
        // This is BOB's one entry, and it is marked as deleted, so BOB can still be removed
        // further down.
        const qint64 gone = entry("POPWIP", 1, "ACME", "BOB");
        store::Database d = db();
        store::Table(d, store::dataSetTable(QStringLiteral("POPWIP"))).markDeleted(gone);
    }
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(2, 0);
        // Answering No ends it there, with no second message and all three rows kept.
        messages.expect(QStringLiteral("Are You Sure"), Button::No);
        press(s, "Delete");
        EXPECT_EQ(messages.shown.last().title, QStringLiteral("Delete Employee"));
        EXPECT_EQ(grid(s)->rowCount(), 3);

        // BOB stands between ANN and CAT, so the row that becomes current shows that the list
        // steps back and not forward.
        grid(s)->setCurrentCell(1, 0);
        messages.expect(QStringLiteral("Are You Sure"), Button::Yes);
        messages.expect(QStringLiteral("Employee Deleted"), Button::Ok);
        press(s, "Delete");
        EXPECT_EQ(messages.shown.last().title, QStringLiteral("Done"));
        EXPECT_EQ(column(s), (QStringList{"ANN", "CAT"}));
        EXPECT_EQ(currentText(s), QStringLiteral("ANN"));

        grid(s)->setCurrentCell(0, 0); // the first: the new first becomes current
        messages.expect(QStringLiteral("Are You Sure"), Button::Yes);
        messages.expect(QStringLiteral("Employee Deleted"), Button::Ok);
        press(s, "Delete");
        EXPECT_EQ(column(s), QStringList{"CAT"});
        EXPECT_EQ(currentText(s), QStringLiteral("CAT"));

        // The last employee left. There is neither a previous nor a next row to move to, and the
        // list ends up empty.
        messages.expect(QStringLiteral("Are You Sure"), Button::Yes);
        messages.expect(QStringLiteral("Employee Deleted"), Button::Ok);
        press(s, "Delete");
        EXPECT_EQ(grid(s)->rowCount(), 0);
        // No answer is queued for this press, because an empty list should bring up no message.
        press(s, "Delete"); // nothing to delete, nothing asked
        leave(s);
    });
    EXPECT_EQ(count("POPEMP"), 0);
}

TEST_F(WorkersTest, WorkInProgressSnapshotsTheEmployeesEntriesForItsView) {
    employee("ANN");
    employee("BOB");
    // BOB's entries add up to 1050 + 7 = 1057 cents across two clients, so the selection goes by
    // worker and not by client. ANN's 100 must stay out.
    entry("POPWIP", 2, "ACME", "BOB", "ADMIN", 1050);
    entry("POPWIP", 1, "BETA", "BOB", "ADMIN", 7);
    entry("POPWIP", 3, "BETA", "ANN", "ADMIN", 100);
    // Registered before the list opens, so that the button is enabled; the stub below then takes
    // the place of this dialog.
    screens.add(QStringLiteral("WORKERWIP"), [] { return std::make_unique<QDialog>(); });
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(1, 0);
        // Set by the stub, so that a view that never opened fails the test and does not just skip
        // the checks inside it.
        bool shown = false;
        using WorkerWip = timerec::screen::WorkerWip;
        screens.stubNext<WorkerWip>(
            [&](const WorkerWip::Args& a) -> std::optional<WorkerWip::Result> {
                shown = true;
                EXPECT_EQ(a.worker, QStringLiteral("BOB     "));
                EXPECT_EQ(a.chgtotal, Money::fromCents(1057));
                EXPECT_EQ(g.worker, a.worker);
                EXPECT_EQ(g.chgtotal, a.chgtotal);
                // Opened while the view would be showing, so the snapshot has to be ready by then,
                // with BOB's two entries in it.
                store::Database snap = store::openSnapshot(g.tempdir, QStringLiteral("TMPWIP"));
                EXPECT_EQ(store::Table(snap, store::snapshotDef(QStringLiteral("POPWIP"),
                                                                QStringLiteral("TMPWIP")))
                              .count(),
                          2);
                return seams::Done{};
            });
        ASSERT_TRUE(child<QPushButton>(s, "WorkInProgress")->isEnabled());
        press(s, "WorkInProgress");
        EXPECT_TRUE(shown);
        EXPECT_EQ(currentText(s), QStringLiteral("BOB"));
        leave(s);
    });
    // The entries are copied into the snapshot and not moved, so all three are still in the data
    // set.
    EXPECT_EQ(count("POPWIP"), 3);
}

} // namespace
