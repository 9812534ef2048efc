#pragma once
// What the employee, client and activity lists and the client picker share:
// the data set held open while the screen is, the house grid over one table in
// a tag's order, and the steps of deleting the current record.

#include "shell/core/procedures.h"
#include "ui/shell/form.h"
#include "ui/shell/grid.h"
#include "store/engine/database.h"
#include "store/grid/gridmodel.h"
#include "store/domain/reference.h"

#include <functional>
#include <optional>

class QLayout;
class QPushButton;

namespace reference {

class ListScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    shell::ui::Grid* grid() const { return grid_; }
    store::GridModel* shownModel() const { return model_; }

protected:
    ListScreen(shell::Context& ctx, const QString& name, const QString& title);

    store::GridModel* makeModel(const QString& table, const QString& tag,
                                QList<store::GridColumn> columns);
    // Shows this model in the grid (the list's order).
    void showOrder(store::GridModel* model);

    // The row current in the grid; nullopt when the list is empty.
    std::optional<store::Row> current() const;
    // Makes the record current, or the first one when it is not in the list.
    void makeCurrent(std::optional<qint64> recno);
    void showFirst();

    // What deleting asks of a list: the rules in their order, then the delete
    // itself, which looks them up again.
    struct Deleting {
        QString what; // "Employee": the question's title and the "Deleted" notice
        std::function<store::DeleteRefusal(const store::Row&)> rules;
        std::function<store::DeleteResult(const store::Row&)> remove;
        std::function<void(store::DeleteRefusal)> refuse; // shows the refusal
    };
    void deleteCurrent(const Deleting& d);

    // The grid above `fields` (tab stops `fieldOrder`), the buttons in a row
    // below, the close button at its end; Tab follows that order.
    void layOut(const QList<QWidget*>& buttons, QWidget* quit, QLayout* fields = nullptr,
                const QList<QWidget*>& fieldOrder = {});

    // A history button: enabled only when its view exists.
    QPushButton* viewButton(const QString& name, const QString& caption, const QString& view);

    // Other workstations' changes appear whenever the list becomes active.
    void activated() override;

    store::Database db_;
    shell::ui::Grid* grid_ = nullptr;
    store::GridModel* model_ = nullptr;
};

// Codes and names are stored blank-filled; fields show them as typed.
using shell::withoutTrailingBlanks;

template <class T> std::optional<qint64> recnoOf(const std::optional<T>& record) {
    return record ? std::optional<qint64>(record->recno) : std::nullopt;
}

// A delete refused by one of the list's rules, as the lists show it.
void showRefusal(shell::Context& ctx, const QString& text,
                 seams::Icon icon = seams::Icon::Exclamation);

} // namespace reference
