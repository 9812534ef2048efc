#pragma once
// REPRICE: "Re-price Unbilled Time..." from Other Utilities. For a client, an
// employee or all, lists each unbilled entry whose charge the rates now give
// differently (old and new rate and charge, the total difference), every row
// ticked; Apply re-prices the ticked ones in one immediate transaction and
// says how many were re-priced and how many had changed meanwhile.

#include "shell/core/dateorder.h"
#include "store/domain/reprice.h"
#include "ui/shell/form.h"

#include <QAbstractTableModel>

class QLabel;
class QPushButton;

namespace shell::ui {
class Grid;
}

namespace menus {

class RepriceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(QList<store::Repricing> rows, shell::DateOrder order);
    QList<store::Repricing> ticked() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<store::Repricing> rows_;
    QList<bool> ticked_;
    shell::DateOrder order_ = shell::DateOrder::DayFirst;
};

class Reprice : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit Reprice(shell::Context& ctx, QWidget* parent = nullptr);

private:
    void preview();
    void apply();
    void showTotal();

    shell::ui::Field* client_ = nullptr;
    shell::ui::Field* worker_ = nullptr;
    shell::ui::Grid* grid_ = nullptr;
    RepriceModel* model_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* apply_ = nullptr;
};

} // namespace menus
