// REPRICE driven as a user would: the rows the rates now price differently,
// every one ticked; untick one, apply, and exactly the ticked are re-priced.
#include "menus/kinds.h"
#include "menus/reprice.h"
#include "store/domain/rates.h"
#include "store/domain/reference.h"
#include "store/domain/timerec.h"
#include "tests/menus/menus_support.h"
#include "ui/shell/grid.h"

#include <QLabel>
#include <QPushButton>

namespace {

using shell::Money;

class RepriceScreenTest : public menustest::DataSetTest {};

TEST_F(RepriceScreenTest, TheTickedEntriesAreRepricedAsShown) {
    QList<store::SavedTimeEntry> saved;
    {
        store::Database d = db();
        store::addEmployee(d, QStringLiteral("ANN"), QStringLiteral("Ann"), Money::fromCents(6000));
        store::addClient(d, QStringLiteral("ACME"), QStringLiteral("Acme"));
        store::addClient(d, QStringLiteral("BETA"), QStringLiteral("Beta"));
        store::addActivity(d, QStringLiteral("LEGAL"), QStringLiteral("Legal"), true);
        const QDate day(2027, 2, 1);
        // The entries are saved before the client rates exist, otherwise they would carry the new
        // prices already and the screen would have nothing to list. The record numbers are kept to
        // find them again at the end.
        saved = store::saveTimeEntries(
            d, {{day, QStringLiteral("ACME"), QStringLiteral("ANN"), QStringLiteral("LEGAL"), 60, {}},
                {day, QStringLiteral("ACME"), QStringLiteral("ANN"), QStringLiteral("LEGAL"), 30, {}},
                {day, QStringLiteral("BETA"), QStringLiteral("ANN"), QStringLiteral("LEGAL"), 60, {}}});
        // Both rates are dated 1 January 2027, a month before the day of the entries, so they
        // apply to them.
        store::setRate(d, {0, QStringLiteral("ACME"), {}, {}, QDate(2027, 1, 1), {},
                           Money::fromCents(12000)});
        store::setRate(d, {0, QStringLiteral("BETA"), {}, {}, QDate(2027, 1, 1), {},
                           Money::fromCents(9000)});
    }
    screens.scriptNext(QStringLiteral("REPRICE"), [&](QDialog& s) {
        auto* grid = child<shell::ui::Grid>(s, QStringLiteral("Grid1"));
        ASSERT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(grid->headerText(8), QStringLiteral("New Rate"));
        EXPECT_EQ(grid->cellText(0, 7), QStringLiteral("60.00"));
        EXPECT_EQ(grid->cellText(0, 10), QStringLiteral("120.00"));
        auto* total = child<QLabel>(s, QStringLiteral("Total"));
        // The difference is 60.00 plus 30.00 for ACME and 30.00 for BETA, 120.00 in all.
        EXPECT_EQ(total->text(), QStringLiteral("3 of 3 entries ticked; difference 120.00"));
        // BETA's left as it is.
        grid->model()->setData(grid->model()->index(2, 0), Qt::Unchecked, Qt::CheckStateRole);
        // Unticking through the model updates the total at once: BETA's 30.00 drops out and 90.00
        // is left.
        EXPECT_EQ(total->text(), QStringLiteral("2 of 3 entries ticked; difference 90.00"));
        messages.expect(QStringLiteral("2 entries re-priced; difference 90.00."));
        QTest::mouseClick(child<QPushButton>(s, QStringLiteral("Apply")), Qt::LeftButton);
        // The two applied entries now agree with their rates, so they no longer appear in the
        // list.
        EXPECT_EQ(grid->rowCount(), 1) << "shown again: BETA's is left";
        s.reject();
    });
    screens.open<menus::screen::Reprice>();
    store::Database d = db();
    // The last two charges are equal for different reasons: the second is half an hour at the new
    // 120.00, the third an hour still at the old 60.00.
    EXPECT_EQ(store::timeEntryAt(d, saved[0].recno)->charge, Money::fromCents(12000));
    EXPECT_EQ(store::timeEntryAt(d, saved[1].recno)->charge, Money::fromCents(6000));
    EXPECT_EQ(store::timeEntryAt(d, saved[2].recno)->charge, Money::fromCents(6000));
}

} // namespace
