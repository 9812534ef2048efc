/*
 * Shows a list model as a table that fits its columns to their texts, edits cells in place and
 * exports the list to a file. With a PagedModel the grid also drives its window: the cursor keys
 * and the scroll bar ask for rows at either end before the user runs out of them. The model
 * answers through signals, on which the grid refits columns, keeps the visible rows steady and
 * puts the current cell back after an edit is refused or moves its row. Cell kind, mask, length
 * and width arrive as item data roles, so the delegate and the sizing code know nothing of the
 * screen. setModel makes these connections.
 */
#include "ui/shell/grid.h"

#include "export/rows.h"
#include "export/write.h"
#include "shell/core/pagedmodel.h"
#include "ui/shell/form.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>

namespace shell::ui {

namespace {

// A cell without a value for the role converts to 0 and so takes the kind with that number.
CellKind kindOf(const QModelIndex& index) {
    return CellKind(index.data(CellKindRole).toInt());
}

// A picture of nines with at most one point ("999.99") allows that many
// digits on either side of the point and nothing else (no sign: a rate or an
// amount typed into a list is never negative); any other mask is
// taken as a Qt input mask.
bool isNumericPicture(const QString& mask) {
    // "999" and "999.99" match; "99.", ".99" and an empty mask do not.
    static const QRegularExpression re(QStringLiteral("^9+(\\.9+)?$"));
    return re.match(mask).hasMatch();
}

// For "999.99" the point is at 3, so whole is 3 and decimals 6 - 3 - 1 = 2, giving
// ^\s*\d{0,3}(\.\d{0,2})?\s*$. That takes 12.5 and .75 but refuses 1234 and 1.234. The counts
// start at 0 because the delegate does not commit text its validator finds incomplete: an emptied
// cell can still be stored. The parent owns the validator.
QValidator* numericValidator(const QString& picture, QObject* parent) {
    const qsizetype point = picture.indexOf(u'.');
    const qsizetype whole = point < 0 ? picture.size() : point;
    const qsizetype decimals = point < 0 ? 0 : picture.size() - point - 1;
    QString re = QStringLiteral("^\\s*\\d{0,%1}").arg(whole);
    if (decimals > 0)
        re += QStringLiteral("(\\.\\d{0,%1})?").arg(decimals);
    re += QStringLiteral("\\s*$");
    return new QRegularExpressionValidator(QRegularExpression(re), parent);
}

} // namespace

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    auto* editor = new Field(parent);
    editor->setSelectAllOnEntry(true);
    editor->setFrame(false);
    const QString mask = index.data(MaskRole).toString();
    // As a Qt input mask, a picture of nines would pin each digit to a fixed place; the validator
    // lets 5 or 5.5 be typed plainly.
    if (isNumericPicture(mask))
        editor->setValidator(numericValidator(mask, editor));
    else if (!mask.isEmpty())
        editor->setInputMask(mask);
    // A missing role reads as 0 and leaves Qt's default limit. Where an input mask is set, the
    // mask decides the length instead.
    if (const int most = index.data(MaxLengthRole).toInt(); most > 0)
        editor->setMaxLength(most);
    return editor;
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base fills the option from the model first; the colours set below therefore win over a
    // background the model gives.
    QStyledItemDelegate::initStyleOption(option, index);
    switch (kindOf(index)) {
    case CellKind::Editable:
        option->backgroundBrush = kEditableCyan;
        break;
    case CellKind::Code:
        option->backgroundBrush = kCodeWhite;
        break;
    default:
        break;
    }
}

Grid::Grid(Context& ctx, QWidget* parent) : QTableView(parent), ctx_(ctx) {
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Plain typing does not open an editor; Enter does, through keyPressEvent.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Tab leaves the grid, as it leaves every other control.
    setTabKeyNavigation(false);
    setWordWrap(false);
    // The context menu (also Shift+F10 and the menu key) offers the export.
    auto* exporting = new QAction(QStringLiteral("E&xport..."), this);
    // setModel finds the action by this name, so both places must use the same one. It stays
    // hidden until a model that can export is set.
    exporting->setObjectName(QStringLiteral("Export"));
    exporting->setVisible(false);
    connect(exporting, &QAction::triggered, this, [this] { exportList(); });
    addAction(exporting);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // Scrolling to the top asks for the rows before the window. The fetch is queued so that the
    // model does not change while the scroll bar is still reporting its value. By the time it runs
    // the model may be another one, or an earlier queued call may have fetched the last rows, so
    // both conditions are tested again.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        PagedModel* m = paged();
        if (m && value == verticalScrollBar()->minimum() && m->canFetchBefore())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (PagedModel* again = paged(); again && again->canFetchBefore())
                        again->fetchBefore();
                },
                Qt::QueuedConnection);
    });
}

QString Grid::staleEditText() {
    return QStringLiteral("This entry has been changed or removed at another workstation.") +
           shell::crlf + QStringLiteral("The list now shows it as it is.");
}

QString Grid::staleEditTitle() {
    return QStringLiteral("Entry Changed");
}

// Null without a model or with one of another class; callers then do without paging or export.
PagedModel* Grid::paged() const {
    return qobject_cast<PagedModel*>(model());
}

bool Grid::canExport() const {
    const PagedModel* m = paged();
    return m && !m->exportColumns().isEmpty();
}

namespace {

exporting::Type typeOf(ExportKind k) {
    switch (k) {
    case ExportKind::Whole:
        return exporting::Type::Whole;
    case ExportKind::Money:
        return exporting::Type::Money;
    case ExportKind::Date:
        return exporting::Type::Date;
    case ExportKind::Minutes:
        return exporting::Type::Minutes;
    case ExportKind::Text:
        break;
    }
    return exporting::Type::Text;
}

} // namespace

// Asks for a file, checks that it can be written, gathers the rows in memory and only then writes
// them. True means the writer reported Done; a cancelled choice, a refusal or a list without
// export columns gives false.
bool Grid::exportList() {
    const PagedModel* m = paged();
    const QList<ExportColumn> kinds = m ? m->exportColumns() : QList<ExportColumn>();
    if (kinds.isEmpty())
        return false;
    seams::FileChoice choice;
    choice.title = QStringLiteral("Export");
    choice.startFolder = ctx_.g.doclocation;
    choice.extensions = {QStringLiteral("CSV"), QStringLiteral("XLSX")};
    choice.acceptLabel = QStringLiteral("Export");
    choice.save = true;
    QString file = ctx_.choosers.chooseFile(choice);
    if (file.isEmpty())
        return false;
    // The ending is added, not replaced: "stock" becomes "stock.csv", and a name with an ending
    // that is no format keeps it in front of ".csv".
    auto format = exporting::formatNamed(QFileInfo(file).suffix());
    if (!format) {
        file += QStringLiteral(".csv");
        format = exporting::Format::Csv;
    }
    // Gives false so that a caller can show the reason and leave in one statement.
    const auto refuse = [&](const QString& why) {
        ctx_.messages.ok(QStringLiteral("The list cannot be exported.") + shell::crlf + why,
                         QStringLiteral("Export"), seams::Icon::Exclamation);
        return false;
    };
    // Refused before the list is read.
    if (const auto why = exporting::unwritable(file))
        return refuse(*why);

    QList<exporting::Column> columns;
    for (const ExportColumn& k : kinds)
        columns.append({k.heading, typeOf(k.kind)});
    exporting::Rows rows(columns);
    // The range 0 to 0 shows a busy bar, as the number of rows is unknown until they are read.
    QProgressDialog progress(QStringLiteral("Exporting the list..."), QStringLiteral("Cancel"), 0,
                             0, this);
    progress.setWindowTitle(QStringLiteral("Export"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Otherwise reaching the maximum would reset the dialog before writeFile has returned.
    progress.setAutoReset(false);
    // The read is one short transaction: no events are handled inside it.
    m->exportRows([&](const QVariantList& cells) {
        for (int i = 0; i < columns.size(); ++i) {
            // Cells are matched to columns by position: exportRows must give a value for each
            // export column, in the order of exportColumns().
            const QVariant& v = cells.at(i);
            switch (columns.at(i).type) {
            case exporting::Type::Text:
                rows.text(v.toString());
                break;
            case exporting::Type::Whole:
                rows.whole(v.toLongLong());
                break;
            case exporting::Type::Money:
                // Money travels as whole cents, so 1250 is 12.50.
                rows.money(shell::Money::fromCents(v.toLongLong()));
                break;
            case exporting::Type::Date:
                rows.date(v.toDate());
                break;
            case exporting::Type::Minutes:
                rows.minutes(v.toLongLong());
                break;
            }
        }
        rows.endRow();
        return true;
    });
    // The bar counts in int, so a larger row count is capped here and in the progress callback
    // alike.
    progress.setMaximum(int(std::min<qint64>(rows.count(), INT_MAX)));
    exporting::Options options;
    options.dateOrder = ctx_.g.dateOrder;
    options.sheetName = QStringLiteral("Export");
    // For a window-modal dialog setValue also handles pending events, which is how a click on
    // Cancel gets through during the writing.
    options.progress = [&](qint64 done, qint64) {
        progress.setValue(int(std::min<qint64>(done, INT_MAX)));
        return !progress.wasCanceled();
    };
    const exporting::FileOutcome outcome = exporting::writeFile(rows, *format, file, options);
    // Takes the dialog away before a message box is shown.
    progress.reset();
    if (outcome.written == exporting::Written::Failed)
        return refuse(outcome.why);
    // Cut rows are reported to the user but do not change the result returned below.
    if (!outcome.cutRows.isEmpty())
        ctx_.messages.ok(QStringLiteral("The list was exported to %1.").arg(file) + shell::crlf +
                             exporting::cutRowsText(outcome.cutRows) + QLatin1Char('.'),
                         QStringLiteral("Export"), seams::Icon::Information);
    return outcome.written == exporting::Written::Done;
}

void Grid::setModel(QAbstractItemModel* m) {
    // Without this, an old model that lives on would still refit the columns and move the current
    // cell.
    if (QAbstractItemModel* old = model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(m);
    // Done before the null check, so that taking the model away hides the menu entry too.
    if (auto* exporting = findChild<QAction*>(QStringLiteral("Export"), Qt::FindDirectChildrenOnly))
        exporting->setVisible(canExport());
    if (!m)
        return;
    connect(m, &QAbstractItemModel::modelReset, this, &Grid::applyWidths);
    // contentWidth measures just the first kRowsMeasured rows, so rows inserted further down
    // cannot change a width.
    connect(m, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first) {
                if (first < kRowsMeasured)
                    applyWidths();
            });
    // Tells closeEditor that the reset has already released the editor.
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (committing_)
            resetWhileCommitting_ = true;
    });
    connect(m, &QAbstractItemModel::headerDataChanged, this, &Grid::applyWidths);
    // Rows dropped above the view as the window moves on must not move what
    // the user sees.
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                removedAbove_ = first == 0 ? last + 1 : 0;
            });
    // The view scrolls per item, so the bar's value is a row number: at 80, with 50 rows dropped
    // above, 30 shows the same row.
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (removedAbove_ > 0) {
            QScrollBar* bar = verticalScrollBar();
            bar->setValue(std::max(bar->minimum(), bar->value() - removedAbove_));
        }
        removedAbove_ = 0;
    });
    if (auto* p = paged()) {
        // The current cell moves first, so the entry is in view behind the message. After a reset
        // there may be no current column (-1), hence the lower bound of 0.
        connect(p, &PagedModel::editRefused, this, [this](int row) {
            const int column = std::max(0, currentIndex().column());
            setCurrentCell(row, column);
            ctx_.messages.ok(staleEditText(), staleEditTitle(), seams::Icon::Exclamation);
        });
        connect(p, &PagedModel::rowMoved, this,
                [this](int row) { setCurrentCell(row, std::max(0, currentIndex().column())); });
    }
    applyWidths();
}

// Each column gets the widest of its heading, its first texts and the model's WidthRole. The
// results are kept in fitted_ because the size hints need them even after the user has dragged a
// column.
void Grid::applyWidths() {
    QAbstractItemModel* m = model();
    if (!m)
        return;
    // Widths are counted in characters. Short columns hold codes, dates and
    // amounts: capitals and digits, wider than the font's average letter.
    // They are minimums: a column is as wide as its heading and as the
    // widest of its first rows.
    const QFontMetrics fm = fontMetrics();
    const int perChar = std::max(fm.averageCharWidth(), fm.horizontalAdvance(QLatin1Char('0')));
    // With 9 pixels a capital, 7 a character and a margin of 12, a WidthRole of 8 asks for 8 * 9 +
    // 12 = 84 pixels and one of 30 for 30 * 7 + 12 = 222.
    const int perCapital = std::max(perChar, fm.horizontalAdvance(QLatin1Char('N')));
    constexpr int kShort = 12;
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 6;
    fitted_.clear();
    for (int c = 0; c < m->columnCount(); ++c) {
        // The extra pixel is the grid line, which is taken out of the cell's own width.
        int width = std::max(horizontalHeader()->sectionSizeHint(c),
                             contentWidth(c) + (showGrid() ? 1 : 0));
        const QVariant chars = m->headerData(c, Qt::Horizontal, WidthRole);
        if (chars.isValid()) {
            const int n = chars.toInt();
            width = std::max(width, n * (n <= kShort ? perCapital : perChar) + margin);
        }
        setColumnWidth(c, width);
        fitted_.append(width);
    }
    // sizeHint and minimumSizeHint depend on these widths, so the layout has to ask again.
    updateGeometry();
}

// The texts' own widths, as the cells draw them with their margins; the
// style's full item measure costs far more per cell.
int Grid::contentWidth(int column) const {
    const QAbstractItemModel* m = model();
    const QFontMetrics fm = fontMetrics();
    // Styles commonly draw item text this far in from either side. Without rows or texts the
    // result is 0 and the heading decides.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    int widest = 0;
    const int rows = std::min(m->rowCount(), kRowsMeasured);
    for (int r = 0; r < rows; ++r) {
        const QString text = m->index(r, column).data().toString();
        if (!text.isEmpty())
            widest = std::max(widest, fm.horizontalAdvance(text) + margin);
    }
    return widest;
}

int Grid::columnsWidth() const {
    const QAbstractItemModel* m = model();
    // Room for the scroll bar is counted even while it is hidden, so that its appearing covers no
    // column.
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int c = 0; m && c < m->columnCount(); ++c)
        if (!isColumnHidden(c))
            width += c < fitted_.size() ? fitted_.at(c) : columnWidth(c);
    return width;
}

QSize Grid::sizeHint() const {
    const QSize hint = QTableView::sizeHint();
    if (!model())
        return hint;
    // Every column in view, and a screenful of rows.
    const int height = 2 * frameWidth() + horizontalHeader()->sizeHint().height() +
                       kRowsShown * verticalHeader()->defaultSectionSize();
    return {std::max(hint.width(), columnsWidth()), std::max(hint.height(), height)};
}

// However the screen shares its width out, no column is left outside the
// view; on a monitor too narrow for them all the grid scrolls instead.
QSize Grid::minimumSizeHint() const {
    const QSize least = QTableView::minimumSizeHint();
    if (!model())
        return least;
    int width = columnsWidth();
    // On a monitor 1280 wide the minimum stops at 960; an uncapped one could force the window
    // wider than the screen.
    if (const QScreen* monitor = screen())
        width = std::min(width, monitor->availableGeometry().width() * 3 / 4);
    return {std::max(least.width(), width), least.height()};
}

void Grid::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    // The row the screen acts on is in view and highlighted from the start,
    // however the screen set it before it had its size.
    const QModelIndex at = currentIndex();
    if (at.isValid()) {
        // Where whole rows are not selected, NoUpdate adds no flag and just the current cell is
        // highlighted.
        selectionModel()->select(at, QItemSelectionModel::ClearAndSelect |
                                         (selectionBehavior() == SelectRows
                                              ? QItemSelectionModel::Rows
                                              : QItemSelectionModel::NoUpdate));
        // Scrolls a second time once pending layout work is done. The current index is read
        // afresh, as the one held here may be outdated by then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (currentIndex().isValid())
                    scrollTo(currentIndex());
            },
            Qt::QueuedConnection);
        scrollTo(at);
    }
}

// An edit that moves its row or meets a changed one reads the window again,
// which releases the editor before the delegate asks to close it.
void Grid::commitData(QWidget* editor) {
    // The flag is cleared before each commit, so an earlier reset cannot swallow a later close,
    // and it outlives this call because the delegate asks to close afterwards.
    committing_ = true;
    resetWhileCommitting_ = false;
    QTableView::commitData(editor);
    committing_ = false;
}

void Grid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Skips one close request, and with it the hint to go on to a neighbouring cell.
    if (resetWhileCommitting_) {
        resetWhileCommitting_ = false;
        return;
    }
    QTableView::closeEditor(editor, hint);
}

int Grid::rowCount() const {
    return model() ? model()->rowCount() : 0;
}

int Grid::currentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void Grid::setCurrentCell(int row, int column) {
    // A row out of range, such as the -1 of currentRow(), means no current cell. The selection is
    // cleared separately because an invalid current index does not do that.
    if (!model() || row < 0 || row >= model()->rowCount()) {
        setCurrentIndex(QModelIndex());
        clearSelection();
        return;
    }
    const QModelIndex index =
        model()->index(row, std::clamp(column, 0, model()->columnCount() - 1));
    setCurrentIndex(index);
    scrollTo(index);
}

QString Grid::cellText(int row, int column) const {
    return model() ? model()->index(row, column).data().toString() : QString();
}

QString Grid::headerText(int column) const {
    return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
}

void Grid::refresh() {
    PagedModel* m = paged();
    if (!m)
        return;
    // Read before refreshAround, since reading the rows again may lose the current index.
    const int column = std::max(0, currentIndex().column());
    setCurrentCell(m->refreshAround(currentRow()), column);
}

// Fetches rows before the base class moves, so that there is a row to move to: with 50 rows
// loaded, Down on row 49 fetches first and then steps to 50. The base works from the view's
// current index, not from `row`, which rows fetched above may have made outdated.
QModelIndex Grid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    PagedModel* m = paged();
    if (!m)
        return QTableView::moveCursor(action, modifiers);
    const int column = std::max(0, currentIndex().column());
    const int row = currentRow();
    // Rows in a page, to decide on fetching; the base class works out the actual move. A height of
    // 0, as without rows, counts as 1 to avoid dividing by zero.
    const int step =
        std::max(1, viewport()->height() / std::max(1, rowHeight(0) > 0 ? rowHeight(0) : 1));
    switch (action) {
    case MoveHome:
    case MoveEnd: {
        // Home and End mean the ends of the list, not of the loaded window, so the model picks the
        // row and the base class is bypassed.
        const int to = action == MoveHome ? m->toFirst() : m->toLast();
        return to < 0 ? QModelIndex() : m->index(to, column);
    }
    case MoveDown:
    case MoveNext:
        if (row >= m->rowCount() - 1 && m->canFetchMore({}))
            m->fetchMore({});
        break;
    case MovePageDown:
        // With 50 rows loaded and 15 to a page, Page Down fetches from row 34 on.
        if (row + step >= m->rowCount() - 1 && m->canFetchMore({}))
            m->fetchMore({});
        break;
    case MoveUp:
    case MovePrevious:
        if (row <= 0 && m->canFetchBefore())
            m->fetchBefore();
        break;
    case MovePageUp:
        if (row - step <= 0 && m->canFetchBefore())
            m->fetchBefore();
        break;
    default:
        break;
    }
    return QTableView::moveCursor(action, modifiers);
}

void Grid::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // While an editor is open, or on a cell that cannot be edited, Enter keeps its usual meaning.
    if (enter && state() != EditingState && currentIndex().isValid() &&
        (currentIndex().flags() & Qt::ItemIsEditable)) {
        edit(currentIndex());
        // Handled here, so that Enter does not travel on to the dialog and press its default
        // button.
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

} // namespace shell::ui
