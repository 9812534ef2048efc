// Export from a list screen: the grid's context menu and the main window's
// Edit menu write the whole list, not only the rows the grid holds.
#include "ui/shell/grid.h"
#include "ui/shell/mainwindow.h"
#include "store/datasets/dataset.h"
#include "store/grid/gridmodel.h"
#include "tests/export/support.h"
#include "tests/support/fifo.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace exporttest;

namespace {

constexpr int kMore = 40; // entries beyond the fixture's, past the grid's window

// Shows a list far longer than the rows its grid loads, so that an export of the loaded rows alone
// would come out short. Members are destroyed in reverse order: the window with its grid goes
// before the model, and the model before the database it reads, so keep this order of declaration.
// The grid and the line edit belong to the window through their Qt parent and are not deleted
// here.
class GridExport : public testsupport::ScreenTest {
protected:
    QString data = folder(QStringLiteral("DATA"));
    store::Database db;
    std::unique_ptr<store::GridModel> model;
    shell::ui::MainWindow window{ctx};
    shell::ui::Grid* grid = nullptr;
    QLineEdit* other = nullptr;

    void SetUp() override {
        fill(data);
        db = testsupport::openDataSet(data);
        // Codes 100 to 139, which the list sorts after the fixture's own. Their 15 minutes and
        // 1138 cents are the 0:15 and 11.38 expected in the last exported row.
        for (int i = 0; i < kMore; ++i)
            appendTime(db, QStringLiteral("POPWIP"),
                       {100 + i, "ACME", "JB", "CONS", QDate(2024, 5, 1), 15, 4550, 1138, "more"});
        // The order and titles of these columns are those of the exported file, so the tests' cell
        // indexes depend on them: 1 is the date, 2 the client, 3 the comment, 4 the time and 5 the
        // charge.
        model = std::make_unique<store::GridModel>(
            store::heldDatabase(db), store::dataSetTable(QStringLiteral("POPWIP")),
            QStringLiteral("POPWIP1"),
            QList<store::GridColumn>{
                {QStringLiteral("CODE"), QStringLiteral("Code"), 0, shell::CellKind::ReadOnly, {}},
                {QStringLiteral("REFDATE"),
                 QStringLiteral("Ref. Date"),
                 0,
                 shell::CellKind::ReadOnly,
                 {}},
                {QStringLiteral("CLIENT"),
                 QStringLiteral("Client"),
                 0,
                 shell::CellKind::ReadOnly,
                 {}},
                {QStringLiteral("COMMENTS"),
                 QStringLiteral("Comments"),
                 0,
                 shell::CellKind::ReadOnly,
                 {}},
                {QStringLiteral("REFTIME"),
                 QStringLiteral("hh:mm"),
                 0,
                 shell::CellKind::ReadOnly,
                 {}},
                {QStringLiteral("CHGTOTAL"),
                 QStringLiteral("Total Charge"),
                 0,
                 shell::CellKind::ReadOnly,
                 {}}});
        // Small pages keep the loaded window at ten rows or fewer, against more than forty in the
        // list.
        model->setPageSize(5, 2);
        auto* central = new QWidget(&window);
        auto* lay = new QVBoxLayout(central);
        grid = new shell::ui::Grid(ctx, central);
        other = new QLineEdit(central);
        lay->addWidget(grid);
        lay->addWidget(other);
        window.setCentralWidget(central);
        window.installEditMenu();
        grid->setModel(model.get());
        grid->setCurrentCell(model->reload());
        window.show();
        // If the grid held the whole list, the tests could not tell a full export from one of the
        // loaded rows, so they stop here.
        ASSERT_LE(grid->rowCount(), 10) << "the grid holds a window of the list";
    }

    // The menu is not opened in the test, so the signal Qt sends just before showing it is emitted
    // by hand. That brings the action up to date with the control that has the focus; without it
    // isEnabled() could tell an earlier state.
    QAction* editExport() {
        QAction* a = window.editMenu()->findChild<QAction*>(QStringLiteral("Export"));
        EXPECT_NE(a, nullptr);
        Q_EMIT window.editMenu()->aboutToShow();
        return a;
    }
};

} // namespace

TEST_F(GridExport, TheEditMenuExportsTheWholeListThatHasTheFocus) {
    grid->setFocus();
    // Lets the change of focus be processed before the menu looks at it.
    QApplication::processEvents();
    QAction* a = editExport();
    ASSERT_TRUE(a->isEnabled());
    const QString file = path(QStringLiteral("wip.csv"));
    // Queued beforehand as the answer to the file chooser, which would otherwise wait for a user.
    choosers.files << file;
    a->trigger();
    EXPECT_EQ(choosers.asked, QStringList{QStringLiteral("Export")});
    const QJsonArray rows = readBack(QStringLiteral("csv"), file)[QStringLiteral("rows")].toArray();
    // One heading row, the fixture's entries and the added ones.
    ASSERT_EQ(rows.size(), 1 + wipEntries().size() + kMore);
    auto cells = [&](int r) {
        QStringList out;
        for (const QJsonValue& v : rows.at(r).toArray())
            out << v.toString();
        return out;
    };
    EXPECT_EQ(cells(0),
              QStringList({"Code", "Ref. Date", "Client", "Comments", "hh:mm", "Total Charge"}));
    EXPECT_EQ(cells(1), QStringList({"1", "11/03/2024", "ACME",
                                     "First line\nsecond \"quoted\" line", "1:30", "68.25"}));
    // In a CSV a text starting with an equals sign gets an apostrophe in front, so that a
    // spreadsheet does not take it for a formula.
    EXPECT_EQ(cells(2).at(2), QStringLiteral("'=CMD"));
    // The last code is 100 + 39 = 139, far past the rows the grid had loaded.
    EXPECT_EQ(cells(rows.size() - 1),
              QStringList({"139", "01/05/2024", "ACME", "more", "0:15", "11.38"}));

    // Another control with the focus: nothing to export.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(editExport()->isEnabled());
}

TEST_F(GridExport, TheContextMenuWritesAWorkbookWithTheListsKinds) {
    QAction* a = grid->findChild<QAction*>(QStringLiteral("Export"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(grid->actions().contains(a));
    const QString file = path(QStringLiteral("wip.xlsx"));
    choosers.files << file;
    // No focus is set first: the grid's own action exports its own list, whereas the Edit menu
    // goes by the focus.
    a->trigger();
    const QJsonArray rows =
        readBack(QStringLiteral("xlsx"), file)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 1 + wipEntries().size() + kMore);
    const QJsonArray first = rows.at(1).toArray();
    // Each cell is read back as a kind and a value: n is a number, d a date, m a time in minutes
    // and s a text. The 1:30 of the CSV is 90 here.
    EXPECT_EQ(first.at(0)[0].toString(), u"n");
    EXPECT_EQ(first.at(1)[0].toString(), u"d");
    EXPECT_EQ(first.at(4)[0].toString(), u"m");
    EXPECT_EQ(first.at(4)[1].toInt(), 90);
    // The value comes back as a double, so it is rounded to whole cents before comparing.
    EXPECT_EQ(qRound64(first.at(5)[1].toDouble() * 100), 6825);
    // A text a CSV would guard is a plain string cell here.
    EXPECT_EQ(rows.at(2).toArray().at(2)[0].toString(), u"s");
    EXPECT_EQ(rows.at(2).toArray().at(2)[1].toString(), QStringLiteral("=CMD"));
}

TEST_F(GridExport, AFileThatCannotBeWrittenIsExplainedAndACancelledChoiceDoesNothing) {
    // Two answers in turn: an empty name, which is a cancelled chooser, and a file in a folder
    // that does not exist. Both exports return false, but the message is expected just for the
    // second.
    choosers.files << QString() << path(QStringLiteral("none/wip.csv"));
    EXPECT_FALSE(grid->exportList());
    messages.expectContaining(QStringLiteral("The list cannot be exported."));
    EXPECT_FALSE(grid->exportList());
    EXPECT_ALL_ANSWERED(*this);
    EXPECT_TRUE(QDir(path(QString())).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());
}

TEST_F(GridExport, AGridOverAModelWithoutTheWholeListOffersNoExport) {
    shell::ui::Grid plain(ctx);
    // The model has rows, so being non-empty is not enough to offer the export.
    QStandardItemModel items(3, 2);
    plain.setModel(&items);
    EXPECT_FALSE(plain.canExport());
    // The action still exists and is merely hidden, so finding it is no sign that it can be used.
    EXPECT_FALSE(plain.findChild<QAction*>(QStringLiteral("Export"))->isVisible());
}

// The list onto the open data set's own container (a name the chooser gives
// always ends in .csv or .xlsx: a link so named) is refused; onto a FIFO it
// streams to the reader and the FIFO stays.
TEST_F(GridExport, TheDataSetsOwnFileIsRefusedAndAFifoIsWrittenThrough) {
    const QString container = QDir(data).filePath(QStringLiteral("Quillon.DBC"));
    const qint64 size = QFileInfo(container).size();
    // The suffix picks the format, so both writers are tried against the same container.
    for (const QString& own : {path(QStringLiteral("own.csv")), path(QStringLiteral("own.xlsx"))}) {
        ASSERT_TRUE(QFile::link(container, own));
        choosers.files << own;
        messages.expectContaining(QStringLiteral("a file of the data set"));
        EXPECT_FALSE(grid->exportList());
        EXPECT_ALL_ANSWERED(*this);
    }
    EXPECT_EQ(QFileInfo(container).size(), size);
    // The 1 here is not a heading: the table holds one record more than the list exports.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM POPWIP")).toInt(),
              wipEntries().size() + 1 + kMore);

    const QString fifo = path(QStringLiteral("wip.csv"));
    const QString drained = path(QStringLiteral("drained"));
    // Set up before the export because opening a FIFO for writing waits until something reads it.
    testsupport::FifoReader reader(fifo, drained);
    choosers.files << fifo;
    EXPECT_TRUE(grid->exportList());
    reader.read();
    EXPECT_TRUE(testsupport::FifoReader::isFifo(fifo));
    const QJsonArray rows =
        readBack(QStringLiteral("csv"), drained)[QStringLiteral("rows")].toArray();
    EXPECT_EQ(rows.size(), 1 + wipEntries().size() + kMore);
}

// A comment longer than a workbook cell holds is cut, and the program says
// which row of the workbook was cut.
TEST_F(GridExport, AWorkbookSaysWhichRowsHadTheirLongTextCut) {
    // 40000 characters against the 32767 a workbook cell can hold.
    const QByteArray longComment(40000, 'c');
    appendTime(
        db, QStringLiteral("POPWIP"),
        {200, "ACME", "JB", "CONS", QDate(2024, 6, 1), 15, 4550, 1138, longComment.constData()});
    const QString file = path(QStringLiteral("wip.xlsx"));
    choosers.files << file;
    // Rows are counted from 1 with the heading included, so the number of the last row equals the
    // number of rows, and its index in the array is one less. The new entry comes last because its
    // code and date are the highest.
    const int last = 1 + int(wipEntries().size()) + kMore + 1; // the heading is row 1
    messages.expectContaining(QStringLiteral("in row %1").arg(last));
    EXPECT_TRUE(grid->exportList());
    EXPECT_ALL_ANSWERED(*this);
    const QJsonArray rows =
        readBack(QStringLiteral("xlsx"), file)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), last);
    // Cut exactly at the limit, so no more is lost than must be.
    EXPECT_EQ(rows.at(last - 1).toArray().at(3)[1].toString().size(), 32767);
}
