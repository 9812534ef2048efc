/*
 * Shows the activity types in an editable grid and adds or deletes them through the store. The
 * constructor sets up the model, the buttons and the first selection; after that, adding and
 * deleting both work from the grid's current row.
 */
#include "reference/acttypes.h"

#include "kinds/reference/kinds.h"
#include "store/engine/names.h"

#include <QPushButton>
#include <QToolButton>

namespace reference {

using shell::CellKind;

ActTypes::ActTypes(shell::Context& context)
    : ListScreen(context, screen::ActTypes::name(), QStringLiteral("Activity Codes")) {
    showOrder(makeModel(
        store::tables::kActivities, store::tags::kActivities,
        {{store::fields::kCode, QStringLiteral("Activity"), 0, CellKind::Code, {}},
         {store::fields::kDesc, QStringLiteral("Description"), 0, CellKind::Editable, {}},
         {QStringLiteral("CHARGEABLE"), QStringLiteral("Chg"), 0, CellKind::TickBox, {}}}));

    QPushButton* add = button(QStringLiteral("AddActivity"), QStringLiteral("&Add Activity"));
    QPushButton* del = button(QStringLiteral("Delete"), QStringLiteral("&Delete Activity"));
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    connect(del, &QPushButton::clicked, this, [this] { remove(); });

    layOut({add, del}, quit);
    resize(480, 400);

    makeCurrent(std::nullopt);
}

void ActTypes::add() {
    // With no current row, args.current keeps its default values and the add screen starts from
    // those.
    screen::AddActivity::Args args;
    if (const std::optional<store::Row> r = current())
        args.current = store::activityOf(*r);
    args.refused = [this] { showFirst(); };
    // An empty result means that nothing was added, so the current row is left alone.
    if (const auto added = openScreen<screen::AddActivity>(args))
        makeCurrent(added->recno);
    grid_->setFocus();
}

// The check answers None for any row, so a deletion is never refused here and the refusal handler
// has nothing to do.
void ActTypes::remove() {
    // Time entries and invoice lines keep the code of a deleted activity type.
    deleteCurrent(
        {QStringLiteral("Activity"), [](const store::Row&) { return store::DeleteRefusal::None; },
         [this](const store::Row& r) { return store::deleteActivity(db_, store::activityOf(r)); },
         [](store::DeleteRefusal) {}});
}

} // namespace reference
