/*
 * Gives the list screens a grid over an open data set, with steps to switch its order, find the
 * current record and delete it. A derived screen makes its models and calls showOrder() before
 * anything that reloads or moves, because model_ is null until then. Records are followed by
 * record number across reloads, since rows shift.
 */
#include "reference/lists.h"

#include "seams/widgets/screens.h"
#include "store/datasets/handle.h"
#include "store/engine/schema.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

namespace reference {

using seams::Icon;

void showRefusal(shell::Context& ctx, const QString& text, Icon icon) {
    ctx.messages.ok(text, QStringLiteral("Unable to Delete"), icon);
}

ListScreen::ListScreen(shell::Context& context, const QString& name, const QString& title)
    : Screen(context, name, title),
      db_(context.dataset->open()) {
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    grid_->setAccessibleName(title);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
}

store::GridModel* ListScreen::makeModel(const QString& table, const QString& tag,
                                        QList<store::GridColumn> columns) {
    return new store::GridModel(store::heldDatabase(db_), store::dataSetTable(table), tag,
                                std::move(columns), {}, this);
}

void ListScreen::showOrder(store::GridModel* model) {
    model_ = model;
    // Setting the model already shown would keep its selection model, and the delete below would
    // then destroy one still in use.
    if (grid_->model() == model)
        return;
    // Each model gets a selection model of its own; the old one would linger.
    QItemSelectionModel* old = grid_->selectionModel();
    grid_->setModel(model);
    delete old;
}

std::optional<store::Row> ListScreen::current() const {
    return model_ ? model_->rowAt(grid_->currentRow()) : std::nullopt;
}

void ListScreen::makeCurrent(std::optional<qint64> recno) {
    const int column = std::max(0, grid_->currentIndex().column());
    const int row = model_->reload(recno);
    // A negative row means the record was not found: row 0 is taken if there are rows, otherwise
    // -1 for no current cell.
    grid_->setCurrentCell(row >= 0 ? row : (model_->rowCount() > 0 ? 0 : -1), column);
}

void ListScreen::showFirst() {
    grid_->setCurrentCell(model_->toFirst(), std::max(0, grid_->currentIndex().column()));
}

void ListScreen::activated() {
    grid_->refresh();
    // After a refresh the grid may have rows but no current one; the first is chosen so that
    // current() has a record to give.
    if (grid_->currentRow() < 0 && model_->rowCount() > 0)
        grid_->setCurrentCell(0);
    grid_->setFocus();
}

void ListScreen::deleteCurrent(const Deleting& d) {
    const std::optional<store::Row> shown = current();
    if (!shown)
        return;
    const store::Row row = *shown;
    // The rules run before the question, so the user is not asked to confirm a delete that is
    // already known to be refused.
    if (const store::DeleteRefusal r = d.rules(row); r != store::DeleteRefusal::None) {
        d.refuse(r);
        return;
    }
    if (!ctx.messages.yes(QStringLiteral("Are You Sure"), QStringLiteral("Delete ") + d.what))
        return;

    // The record before it in the list's order, read before it goes.
    int at = model_->rowOf(row.recno);
    // Row 0 is only the first row loaded. Fetching earlier rows moves the record down, so its
    // place is read again: with 20 rows fetched before it, it stands at 20 and its predecessor at
    // 19.
    if (at == 0 && model_->canFetchBefore()) {
        model_->fetchBefore();
        at = model_->rowOf(row.recno);
    }
    // Stays empty when the record is first in the list; makeCurrent() then selects the new first
    // row.
    const std::optional<qint64> previous = at > 0 ? model_->recnoAt(at - 1) : std::nullopt;

    const store::DeleteResult result = d.remove(row);
    switch (result.outcome) {
    case store::DeleteOutcome::Refused:
        d.refuse(result.refusal);
        grid_->refresh();
        break;
    case store::DeleteOutcome::Gone:
        grid_->refresh();
        ctx.messages.ok(shell::ui::Grid::staleEditText(), shell::ui::Grid::staleEditTitle(),
                        Icon::Exclamation);
        break;
    case store::DeleteOutcome::Deleted:
        ctx.messages.ok(d.what + QStringLiteral(" Deleted"), QStringLiteral("Done"),
                        Icon::Exclamation);
        makeCurrent(previous);
        break;
    }
    grid_->setFocus();
}

void ListScreen::layOut(const QList<QWidget*>& buttons, QWidget* quit, QLayout* fields,
                        const QList<QWidget*>& fieldOrder) {
    layOutList({.grid = grid_,
                .fields = fields,
                .belowOrder = fieldOrder,
                .buttons = buttons,
                .quit = quit});
}

QPushButton* ListScreen::viewButton(const QString& name, const QString& caption,
                                    const QString& view) {
    QPushButton* b = button(name, caption);
    // Tested once, when the button is made; without a screens service the button is disabled too.
    b->setEnabled(ctx.screens && ctx.screens->has(view));
    return b;
}

} // namespace reference
