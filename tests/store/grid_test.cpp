// Page reads in tag order from a key position, and the grid model's window
// over them: what a grid shows while it scrolls, seeks and edits in place.
#include "store/grid/gridmodel.h"
#include "store/grid/keyset.h"
#include "store_support.h"

#include "ui/shell/grid.h"
#include "tests/support/fixture.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace store;
using storetest::makeDataSet;

namespace {

// Checks paged reading at three levels over one temporary data set: KeyPages fetching rows by key
// position, GridModel keeping a bounded window of those pages, and the Grid widget driven by key
// clicks. GridTest owns the database and fills it with rows of which some are marked deleted, so
// expected codes have gaps. Changes by another workstation are imitated by writing through a
// separate Table, which leaves the model's window stale until it refreshes or an edit is refused.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

QStringList texts(const QList<Row>& rows, const char* field) {
    QStringList out;
    for (const Row& r : rows)
        out << r.text(S(field)).trimmed();
    return out;
}

// The same for page rows, which are read by column index: the field must be among those the
// KeyPages was built with.
QStringList texts(const KeyPages& pages, const QList<PageRow>& rows, const char* field) {
    QStringList out;
    for (const PageRow& r : rows)
        out << pages.value(r, pages.indexOf(S(field))).toString().trimmed();
    return out;
}

// The member order matters: the folder comes from tmp, db from the folder, and inv from db and
// invDef. Destruction runs backwards, so the database goes before its directory is removed.
struct GridTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.path() + QLatin1Char('/');
    Database db = makeDataSet(folder);
    const TableDef& invDef = dataSetTable(S("POPINV"));
    Table inv{db, invDef};

    // Invoices whose tag POPINV3 (CLIENT, REFDATE) has runs of equal keys,
    // with deleted rows among them; the order they must be read in.
    QList<Row> invoicesWithEqualKeys() {
        db.immediate([&] { fillInvoices(); });
        return inv.rows(S("POPINV3"));
    }
    void fillInvoices() {
        // Client and date repeat together every 12 invoices: 0, 12, 24 and 36 all have C0 and 1
        // January. Number 24 is also marked deleted (24 % 7 == 3), which puts a deleted row inside
        // a run of equal keys.
        for (int i = 0; i < 40; ++i) {
            const qint64 recno = inv.append({{"CODE", QString::number(i)},
                                             {"CLIENT", QStringLiteral("C%1").arg(i % 3)},
                                             {"REFDATE", QDate(2024, 1, 1).addDays((i / 3) % 4)}});
            if (i % 7 == 3)
                inv.markDeleted(recno);
        }
    }

    // Activities A000.. in code order, every fifth deleted.
    qint64 activities(int n) {
        Table act(db, dataSetTable(S("POPACT")));
        // Counts the rows left undeleted. Those ending in 4 or 9 are deleted, so 100 activities
        // give 80.
        qint64 visible = 0;
        db.immediate([&] {
            for (int i = 0; i < n; ++i) {
                // Zero-padding to three digits makes text order agree with number order, up to
                // 999.
                const qint64 recno =
                    act.append({{"CODE", QStringLiteral("A%1").arg(i, 3, 10, QChar(u'0'))},
                                {"DESC", QStringLiteral("activity %1").arg(i)}});
                if (i % 5 == 4)
                    act.markDeleted(recno);
                else
                    ++visible;
            }
        });
        return visible;
    }

    // The window may hold at most pageSize * pagesKept rows. The three columns cover a read-only
    // code, an editable text and a tick box.
    std::unique_ptr<GridModel> activityModel(int pageSize, int pagesKept) {
        auto m = std::make_unique<GridModel>(
            heldDatabase(db), dataSetTable(S("POPACT")), S("POPACT"),
            QList<GridColumn>{{S("CODE"), S("Code"), 0, shell::CellKind::Code, {}},
                              {S("DESC"), S("Description"), 0, shell::CellKind::Editable, {}},
                              {S("CHARGEABLE"), S("Chg"), 0, shell::CellKind::TickBox, {}}});
        m->setPageSize(pageSize, pagesKept);
        return m;
    }
};

// Reads just the rows now in the window, not the whole table.
QStringList column(const GridModel& m, int c = 0) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, c).data().toString();
    return out;
}

TEST_F(GridTest, PagesWalkTheTagOrderBothWaysWithEqualKeysAndDeletedRows) {
    const QList<Row> expected = invoicesWithEqualKeys();
    const QStringList order = texts(expected, "CODE");
    const KeyPages pages(invDef, S("POPINV3"), {S("CODE")});
    // Size 1 puts a page boundary between all neighbours, so also inside the runs of equal keys,
    // where a position made of the key alone would skip or repeat rows. Size 100 takes the 40
    // invoices in one page.
    for (int size : {1, 2, 3, 7, 100}) {
        QStringList forward;
        for (QList<PageRow> page = pages.first(db, size); !page.isEmpty();
             page = pages.after(db, pages.positionOf(page.last()), size))
            forward << texts(pages, page, "CODE");
        EXPECT_EQ(forward, order) << "pages of " << size;

        QStringList backward;
        // Each page is itself in forward order, so earlier pages are put in front to rebuild the
        // whole list.
        for (QList<PageRow> page = pages.last(db, size); !page.isEmpty();
             page = pages.before(db, pages.positionOf(page.first()), size))
            backward = texts(pages, page, "CODE") + backward;
        EXPECT_EQ(backward, order) << "pages of " << size;
    }
    EXPECT_EQ(pages.count(db), expected.size());
    // At-or-after includes the row itself.
    const PageRow sixth = *pages.row(db, expected.at(5).recno);
    EXPECT_EQ(texts(pages, pages.from(db, pages.positionOf(sixth), 2), "CODE"), order.mid(5, 2));
}

TEST_F(GridTest, PrefixFindsTheFirstKeyAtOrAfterItInByteOrder) {
    Table clients(db, dataSetTable(S("POPCLNT")));
    for (const char* code : {"AB", "ABC", "ABD", "Abe", "B", "Z", "\xc3\x89T"}) // ÉT sorts after Z
        clients.append({{"CODE", S(code)}});
    // A deleted row must not be found: the prefix AC goes on to Abe, the next key in byte order.
    const qint64 gone = clients.append({{"CODE", S("AC")}});
    clients.markDeleted(gone);
    const KeyPages pages(dataSetTable(S("POPCLNT")), S("POPCLNT"), {S("CODE")});
    // Lowercase sorts after uppercase in bytes, so ab passes Z and lands on ÉT. The match flag
    // tells whether the row found really begins with the prefix or merely follows it.
    struct Case {
        const char* prefix;
        const char* found; // nullptr: after the last row
        bool matches;
    } cases[] = {
        {"", "AB", true},
        {"AB", "AB", true},
        {"ABD", "ABD", true},
        {"AC", "Abe", false},
        {"Ab", "Abe", true},
        {"ab", "\xc3\x89T", false},
        {"C", "Z", false},
        {"\xc3\x89", "\xc3\x89T", true},
        {"\xc3\x8a", nullptr, false},
    };
    for (const Case& c : cases) {
        const auto found = pages.atPrefix(db, S(c.prefix));
        if (!c.found) {
            EXPECT_FALSE(found.has_value()) << c.prefix;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.prefix;
        EXPECT_EQ(pages.toRow(found->row).text(S("CODE")).trimmed(), S(c.found)) << c.prefix;
        EXPECT_EQ(found->matches, c.matches) << c.prefix;
    }
}

TEST_F(GridTest, WindowStaysSmallWhileFetchingToEitherEnd) {
    const qint64 visible = activities(100);
    auto m = activityModel(7, 3);
    EXPECT_EQ(m->reload(), -1);
    QStringList seen = column(*m);
    while (m->canFetchMore({})) {
        // Taken before the fetch, because fetching may drop rows from the front and shift the row
        // numbers. The new rows are those after this code.
        const QString lastShown = m->index(m->rowCount() - 1, 0).data().toString();
        m->fetchMore({});
        EXPECT_LE(m->rowCount(), 21);
        const QStringList now = column(*m);
        seen << now.mid(now.indexOf(lastShown) + 1);
    }
    // Right count and no duplicates together show that no page boundary lost or repeated a row.
    // removeDuplicates() would alter the list, but at 0 it has left it whole.
    EXPECT_EQ(seen.size(), visible);
    EXPECT_EQ(seen.removeDuplicates(), 0);
    EXPECT_EQ(seen.first(), S("A000"));
    // A099 is deleted, since 99 % 5 == 4, so the list ends at A098.
    EXPECT_EQ(seen.last(), S("A098"));
    EXPECT_TRUE(m->canFetchBefore());
    // Starts from the window at the far end; each step back puts in front what now precedes the
    // earliest code seen.
    QStringList back = column(*m);
    while (m->canFetchBefore()) {
        m->fetchBefore();
        EXPECT_LE(m->rowCount(), 21);
        back = column(*m).mid(0, column(*m).indexOf(back.first())) + back;
    }
    EXPECT_EQ(back, seen);
    EXPECT_EQ(m->count(), visible);

    EXPECT_EQ(m->index(m->toLast(), 0).data().toString(), S("A098"));
    EXPECT_EQ(m->index(m->toFirst(), 0).data().toString(), S("A000"));
    bool matches = false;
    EXPECT_EQ(m->index(m->seekPrefix(S("A05"), &matches), 0).data().toString(), S("A050"));
    EXPECT_TRUE(matches);
    // A004 is deleted, so the seek lands on A005 and reports no match.
    EXPECT_EQ(m->index(m->seekPrefix(S("A004"), &matches), 0).data().toString(), S("A005"));
    EXPECT_FALSE(matches);
    // Nothing sorts at or after B, so there is no row to return, but the window still moves to the
    // end of the list.
    EXPECT_EQ(m->seekPrefix(S("B")), -1);
    EXPECT_EQ(m->index(m->rowCount() - 1, 0).data().toString(), S("A098"));
}

TEST_F(GridTest, RefreshKeepsTheCurrentRowOrTakesTheOneInItsPlace) {
    activities(40);
    auto m = activityModel(5, 2);
    Table act(db, dataSetTable(S("POPACT")));
    const qint64 a20 = act.seek(S("POPACT"), {S("A020")})->recno;
    int row = m->reload(a20);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m->recnoAt(row), a20);
    // Changed elsewhere: the refreshed window shows it, still current.
    act.replace(a20, {{"DESC", S("renamed")}});
    row = m->refreshAround(row);
    EXPECT_EQ(m->recnoAt(row), a20);
    EXPECT_EQ(m->index(row, 1).data().toString(), S("renamed"));
    // Deleted elsewhere: the next one takes its place.
    act.markDeleted(a20);
    row = m->refreshAround(row);
    EXPECT_EQ(m->index(row, 0).data().toString(), S("A021"));
    // Unlike refreshAround(), reload() with a deleted record offers no neighbour.
    EXPECT_EQ(m->reload(a20), -1);
}

TEST_F(GridTest, EditsInPlaceWriteOnlyWhatWasShown) {
    activities(3);
    auto m = activityModel(10, 2);
    m->reload();
    // Set up before the edits so that it sees them all. Its single entry at the end is for row 1:
    // refusing the read-only code cell sends no signal.
    QSignalSpy refused(m.get(), &shell::PagedModel::editRefused);
    Table act(db, dataSetTable(S("POPACT")));

    EXPECT_TRUE(m->setData(m->index(0, 1), S("typed"), Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(0, 2), Qt::Checked, Qt::CheckStateRole));
    const Row a0 = *act.get(*m->recnoAt(0));
    EXPECT_EQ(a0.text(S("DESC")).trimmed(), S("typed"));
    EXPECT_TRUE(a0[S("CHARGEABLE")].toBool());
    EXPECT_EQ(m->index(0, 2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(m->setData(m->index(0, 0), S("X"), Qt::EditRole)) << "a code cell is read-only";

    // Another workstation changed a shown field that the edit does not touch.
    act.replace(*m->recnoAt(1), {{"CHARGEABLE", true}});
    // The edit is to the description, yet the changed tick box is enough to refuse it, because the
    // row no longer matches what was shown.
    EXPECT_FALSE(m->setData(m->index(1, 1), S("lost"), Qt::EditRole));
    EXPECT_EQ(act.get(*m->recnoAt(1))->text(S("DESC")).trimmed(), S("activity 1"));
    EXPECT_EQ(m->index(1, 2).data(Qt::CheckStateRole).toInt(), Qt::Checked) << "shown as it is";
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.at(0).at(0).toInt(), 1);
}

// The house grid over the model: keyboard, masks and the message for a stale edit.
struct GridViewTest : GridTest, testsupport::Fixture {};

TEST_F(GridViewTest, KeyboardReachesBothEndsOfAListLargerThanTheWindow) {
    activities(300);
    auto m = activityModel(10, 3);
    shell::ui::Grid grid(ctx);
    grid.setModel(m.get());
    grid.resize(400, 200);
    grid.show();
    grid.setCurrentCell(m->reload());
    grid.setCurrentCell(0);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.cellText(grid.currentRow()), S("A298"));
    // 40 steps exceed the window of 30 rows, so earlier pages must be fetched on the way. Four of
    // every five codes are visible, so 40 rows span 50 codes: 298 - 50 = 248.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.cellText(grid.currentRow()), S("A248")); // 40 visible rows up
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(grid.cellText(grid.currentRow()), S("A000"));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&grid, Qt::Key_PageDown);
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_LE(grid.rowCount(), 30);
    // How far PageDown goes depends on the grid's height, so this code is not checked; it just
    // helps to explain a failure. The same number of keys back must reach the top.
    const QString at = grid.cellText(grid.currentRow());
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&grid, Qt::Key_PageUp);
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.cellText(grid.currentRow()), S("A000")) << "from " << at.toStdString();
}

TEST_F(GridViewTest, EnterEditsACellWithinItsMaskAndAStaleEditIsRefusedWithAMessage) {
    Table emp(db, dataSetTable(S("POPEMP")));
    // The rate is stored as a whole number of hundredths: 1250 is shown as 12.50.
    const qint64 ann = emp.append({{"CODE", S("ANN")}, {"CHGRATE", qint64(1250)}});
    GridModel m(heldDatabase(db), dataSetTable(S("POPEMP")), S("POPEMP"),
                {{S("CODE"), S("Code"), 0, shell::CellKind::Code, {}},
                 {S("CHGRATE"), S("Rate"), 8, shell::CellKind::Editable, S("999.99")}});
    shell::ui::Grid grid(ctx);
    grid.setModel(&m);
    grid.show();
    grid.setCurrentCell(m.reload(), 1);
    grid.setCurrentCell(0, 1);
    EXPECT_EQ(grid.cellText(0, 1), S("12.50"));

    // Types as a user would: Enter opens the editor, the old text is cleared, and a second Enter
    // commits.
    const auto typeInto = [&](const QString& text) {
        QTest::keyClick(&grid, Qt::Key_Return);
        auto* editor = grid.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "Enter opens the editor";
        editor->clear();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits once the key is handled
        // processEvents() leaves deferred deletions pending. Without this the closed editor could
        // remain a child of the viewport and be found by the next call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The sign, the fourth digit and the third decimal are dropped, leaving 123.56, stored as
    // 12356.
    typeInto(S("-1234.567")); // the mask keeps three digits, a point, two decimals; no sign
    EXPECT_EQ(emp.get(ann)->values.value(S("CHGRATE")).toLongLong(), 12356);

    emp.replace(ann, {{"CHGRATE", qint64(9900)}}); // another workstation
    // Announced before typing, because the message comes up while the edit is being committed.
    messages.expect(shell::ui::Grid::staleEditText());
    typeInto(S("1"));
    // The other workstation's value stands; an accepted edit would have stored 100. The cell then
    // shows the stored 99.00 instead of the typed text.
    EXPECT_EQ(emp.get(ann)->values.value(S("CHGRATE")).toLongLong(), 9900);
    EXPECT_EQ(grid.cellText(0, 1), S("99.00"));
    EXPECT_EQ(grid.currentRow(), 0);
    EXPECT_ALL_ANSWERED(*this);
    EXPECT_EQ(messages.shown.last().title, S("Entry Changed"));
}

} // namespace
