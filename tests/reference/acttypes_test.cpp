// The activity types and the add-activity screen, driven headless.
#include "tests/reference/reference_support.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

using referencetest::ReferenceTest;
using seams::Button;

class ActTypesTest : public ReferenceTest {
protected:
    // Queues the script before the screen is opened, since the opening runs it. The script is
    // taken by value and moved on, so the caller need not keep it alive.
    void open(std::function<void(QDialog&)> inside) {
        script(QStringLiteral("ACTTYPES"), std::move(inside));
        screens.open<reference::screen::ActTypes>();
    }
};

TEST_F(ActTypesTest, ListsActivitiesWithDescriptionAndChgEditedInPlace) {
    activity("TRAVL", "Travel", false);
    activity("ADMIN", "Admin", true);
    open([&](QDialog& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Activity Codes"));
        shell::ui::Grid* view = grid(s);
        EXPECT_EQ((QStringList{view->headerText(0), view->headerText(1), view->headerText(2)}),
                  (QStringList{"Activity", "Description", "Chg"}));
        // Sorted by code and not by order of entry: TRAVL was added first, yet ADMIN is row 0. The
        // indexes below rely on this.
        EXPECT_EQ(column(s), (QStringList{"ADMIN", "TRAVL"}));
        QAbstractItemModel* m = view->model();
        // The edits go through the grid's model, as typing in place would. Chg is a check box, so
        // it takes a check state instead of text.
        EXPECT_TRUE(m->setData(m->index(0, 2), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_TRUE(m->setData(m->index(1, 1), QStringLiteral("Travelling"), Qt::EditRole));
        leave(s);
    });
    EXPECT_FALSE(store::findActivity(db(), QStringLiteral("ADMIN"))->chargeable);
    EXPECT_EQ(store::findActivity(db(), QStringLiteral("TRAVL"))->description.trimmed(),
              QStringLiteral("Travelling"));
}

TEST_F(ActTypesTest, AddUnchangedIsRefusedThenANewCodeIsSaved) {
    activity("ADMIN", "Admin", true);
    activity("TRAVL", "Travel", false);
    open([&](QDialog& s) {
        // Row 1 is TRAVL, and the add screen copies the current activity. Saving it unchanged
        // therefore offers a code that already exists.
        grid(s)->setCurrentCell(1, 0);
        script(QStringLiteral("ADDACTIVITY"), [&](QDialog& add) {
            EXPECT_EQ(add.windowTitle(), QStringLiteral("Add Activity Code"));
            auto* chargeable = child<QCheckBox>(add, "ChargeAble");
            EXPECT_FALSE(chargeable->isChecked()) << "starts from the current activity";
            messages.expect(QStringLiteral("Sorry - Activity Type Already exists"), Button::Ok);
            press(add, "Save");
            // After the refusal the list behind stands on its first row, although TRAVL was
            // current before.
            EXPECT_EQ(currentText(s), QStringLiteral("ADMIN"));
            child<QLineEdit>(add, "Code")->setText(QStringLiteral("LEGAL"));
            chargeable->setChecked(true);
            press(add, "Save");
        });
        press(s, "AddActivity");
        EXPECT_EQ(currentText(s), QStringLiteral("LEGAL"));
        leave(s);
    });
    const store::Activity legal = *store::findActivity(db(), QStringLiteral("LEGAL"));
    EXPECT_TRUE(legal.chargeable);
    // The description was never typed: it came along from TRAVL, while the code and the check box
    // were changed.
    EXPECT_EQ(legal.description.trimmed(), QStringLiteral("Travel"));
}

// A code may be deleted while entries still carry it, and those entries stay as they are.
TEST_F(ActTypesTest, DeleteIgnoresEntriesThatUseTheCode) {
    activity("ADMIN", "Admin", true);
    activity("LEGAL", "Legal", true);
    // A work entry under the code that is about to go; its code and its total of 1500 are read
    // back at the end.
    entry("POPWIP", 1, "ACME", "ANN", "LEGAL", 1500);
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(1, 0);
        messages.expect(QStringLiteral("Are You Sure"), Button::Yes);
        messages.expect(QStringLiteral("Activity Deleted"), Button::Ok);
        press(s, "Delete");
        EXPECT_EQ(messages.shown.at(0).title, QStringLiteral("Delete Activity"));
        EXPECT_EQ(column(s), QStringList{"ADMIN"});
        // The deleted row was the current one, so the list has to move to a row that still exists.
        EXPECT_EQ(currentText(s), QStringLiteral("ADMIN"));
        leave(s);
    });
    store::Database d = db();
    const store::Row e = *store::Table(d, store::dataSetTable(QStringLiteral("POPWIP"))).get(1);
    EXPECT_EQ(e.text("ACTTYPE"), QStringLiteral("LEGAL"));
    EXPECT_EQ(e.values.value("CHGTOTAL").toLongLong(), 1500);
}

} // namespace
