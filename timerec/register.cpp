/*
 * Shows the stored work in progress in a paged grid and lets the user add, delete, annotate and
 * preview it. Nearly every action ends in refresh, which reads the list again around one record,
 * makes it current and then brings shownRecno_ and shownCode_ into step; those two tell
 * storeComment which entry the comment box belongs to. Time entry and the delete's confirmation
 * run as screens of their own, whose results decide what is read next. justRead_ spares a second
 * reading when the register first shows.
 */
#include "timerec/register.h"

#include "calendar/dates/dates.h"
#include "ui/shell/grid.h"
#include "store/datasets/handle.h"
#include "store/grid/gridmodel.h"
#include "store/domain/timerec.h"
#include "kinds/timerec/kinds.h"
#include "report/sources/wip.h"
#include "store/engine/names.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace timerec {

namespace {

using store::fields::kComments;

// The register's columns as the list shows them: dates in the data set's
// order, the first ten characters of the comment's first line, hours and
// minutes. The other cells are the grid's own.
class WipGridModel : public store::GridModel {
public:
    // columns() is called for the base class before any member of this one exists, which is why it
    // is static. The globals are held by reference and must outlive the model.
    WipGridModel(store::Database& db, const shell::Globals& g, QObject* parent)
        : GridModel(store::heldDatabase(db), store::dataSetTable(store::tables::kWip),
                    store::tags::kWipByCode, columns(), {}, parent),
          g_(g) {}

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return GridModel::data(index, role);
        // These numbers are positions in columns(): 0 is the date, 4 the comment and 5 the time.
        // Reordering that list means changing them here and below.
        switch (index.column()) {
        case 0:
        case 4:
        case 5:
            break;
        default:
            return GridModel::data(index, role);
        }
        const std::optional<store::Row> r = rowAt(index.row());
        if (!r)
            return {};
        if (index.column() == 0)
            return calendar::formatDate(r->values.value(store::fields::kRefDate).toDate(),
                                        g_.dateOrder);
        if (index.column() == 4)
            return report::sources::firstCommentLine(r->text(kComments)).left(10);
        // The stored time is in hundredths of a minute, so 9000 becomes 90 minutes before it is
        // written as hours and minutes.
        return calendar::min2time(
            shell::divRound(r->values.value(store::fields::kRefTime).toLongLong(), 100));
    }

private:
    static QList<store::GridColumn> columns() {
        using shell::CellKind;
        return {
            {store::fields::kRefDate, QStringLiteral("Ref. Date"), 10, CellKind::ReadOnly, {}},
            {store::fields::kClient, QStringLiteral("Client"), 8, CellKind::ReadOnly, {}},
            {store::fields::kWorker, QStringLiteral("Employee"), 8, CellKind::ReadOnly, {}},
            {store::fields::kActType, QStringLiteral("Activity Type"), 8, CellKind::ReadOnly, {}},
            {kComments, QStringLiteral("Comments"), 10, CellKind::ReadOnly, {}},
            {store::fields::kRefTime, QStringLiteral("(hh:mm)"), 7, CellKind::ReadOnly, {}},
            {store::fields::kChgRate, QStringLiteral("Charge Rate"), 9, CellKind::ReadOnly, {}},
            {store::fields::kChgTotal, QStringLiteral("Total Charge"), 10, CellKind::ReadOnly, {}}};
    }
    const shell::Globals& g_;
};

} // namespace

Register::Register(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("WORKINPROGRESS"), QStringLiteral("Work In Progress"), parent),
      db_(context.dataset->shared()) {
    auto* heading = Screen::heading(QStringLiteral("Work In Progress"));
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    model_ = new WipGridModel(db_, ctx.g, this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setAccessibleName(QStringLiteral("Work In Progress"));
    heading->setBuddy(grid_);

    QPushButton* addButton =
        button(QStringLiteral("AddWorkInProgress"), QStringLiteral("&Add Work in Progress"));
    QPushButton* deleteButton = button(QStringLiteral("Delete"), QStringLiteral("&Delete W.I.P"));
    QPushButton* print = button(QStringLiteral("PrintBtn"), QStringLiteral("&Print Preview"));
    print->setToolTip(QStringLiteral("Print Preview"));
    QToolButton* quit = closeButton();

    layOutList({.above = {heading},
                .grid = grid_,
                .comments = {{QStringLiteral("&Comments / Notes:"),
                              [this](const QString& text) { storeComment(text); }}},
                .buttons = {addButton, deleteButton, print},
                .quit = quit});

    // setModel gives the grid a new selection model, so this connection has to come after it; made
    // earlier, it would watch the one replaced.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { rowChanged(); });
    connect(addButton, &QPushButton::clicked, this, [this] { add(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { remove(); });
    connect(print, &QPushButton::clicked, this, [this] {
        justRead_ = false;
        openScreen<screen::PrnWip>();
    });

    // The opening read goes straight to the last entry. justRead_ is still true afterwards, so the
    // first activated() does not repeat it.
    refresh(std::nullopt, true);
    grid_->setFocus();
}

Register::~Register() = default;

std::optional<qint64> Register::currentRecno() const {
    return model_->recnoAt(grid_->currentRow());
}

void Register::activated() {
    // Other workstations' entries appear each time the register is in front
    // again; when it first shows, the list is the one read a moment ago.
    if (!std::exchange(justRead_, false))
        refresh(currentRecno());
    grid_->setFocus();
}

void Register::refresh(std::optional<qint64> recno, bool last) {
    {
        // The selection model is kept quiet while rows are replaced, so that rowChanged does not
        // run on a half-changed list. The block ends before rowChanged is called by hand below.
        const QSignalBlocker quiet(grid_->selectionModel());
        // Row -1 stands for not found. Asking for the last entry skips the reload, and a record
        // that has gone ends in the same toLast().
        int row = last ? -1 : model_->reload(recno);
        if (row < 0)
            row = model_->toLast();
        grid_->setCurrentCell(row);
    }
    // shownRecno_ must name the new entry before the box gets its text, because storeComment
    // writes to whatever shownRecno_ names.
    rowChanged();
    showComment();
}

void Register::rowChanged() {
    const int row = grid_->currentRow();
    const std::optional<store::Row> r = model_->rowAt(row);
    // With no current row both are cleared, and storeComment then writes nothing.
    shownRecno_ = r ? std::optional<qint64>(r->recno) : std::nullopt;
    shownCode_ = r ? r->text(store::fields::kCode) : QString();
}

// Stored on every leaving, changed or not: the entry's comment is what the
// box holds, trimmed as every stored comment is.
void Register::storeComment(const QString& text) {
    // The remembered entry is used and not the grid's current row, which may already be another
    // one when the box is left.
    if (shownRecno_)
        store::setTimeEntryComment(db_, *shownRecno_, shownCode_, text);
}

void Register::add() {
    justRead_ = false;
    // The week list is emptied before time entry opens, which fills it again for the employee and
    // date it shows.
    store::emptyWeekList(db_, ctx.g.tempdir);
    // Each save shows in the list behind time entry at once.
    const auto result = openScreen<screen::AddWorkInProgress>(
        {currentRecno(), [this](qint64 recno) { refresh(recno); }});
    // Goes to the last entry saved once time entry has closed. When nothing was saved there is no
    // record to go to, and the list is left as it is.
    if (result && result->lastSaved)
        refresh(result->lastSaved);
    grid_->setFocus();
}

void Register::remove() {
    justRead_ = false;
    // Row and record are taken before CONFIRM opens, so the delete concerns the entry that was
    // current when the button was pressed.
    const int row = grid_->currentRow();
    const std::optional<qint64> recno = currentRecno();
    ctx.g.okflg = false;
    const bool confirmed = openScreen<screen::Confirm>().has_value();
    // Both the typed confirmation and a Yes are needed, as well as a current entry; on an empty
    // list recno is unset and nothing is deleted.
    if (confirmed && recno &&
        ctx.messages.yes(QStringLiteral("Delete W.I.P. Record"), QStringLiteral("Are You Sure"))) {
        // The previous entry becomes current, or the new first one.
        std::optional<qint64> next = row > 0 ? model_->recnoAt(row - 1) : model_->recnoAt(row + 1);
        if (store::deleteTimeEntry(db_, *recno, shownCode_) == store::EntryOutcome::Gone) {
            // Billed or deleted at another workstation while CONFIRM was open.
            ctx.messages.ok(shell::ui::Grid::staleEditText(),
                            shell::ui::Grid::staleEditTitle(), seams::Icon::Exclamation);
            // The record no longer exists, so refresh normally falls back to the last entry.
            refresh(recno);
        } else {
            ctx.messages.ok(QStringLiteral("W.I.P. Record Deleted"), QStringLiteral("Done"),
                            seams::Icon::Exclamation);
            // The neighbour was looked up before the delete, while the row numbers still held:
            // from row 3 it is the record of row 2, from row 0 that of row 1. If the only entry
            // was deleted, next is unset.
            refresh(next);
        }
    } else {
        refresh(currentRecno());
    }
    grid_->setFocus();
}

} // namespace timerec
