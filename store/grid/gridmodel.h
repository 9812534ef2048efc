#pragma once
// A table model over one tag's order of a table, holding a window of a few
// pages around the current row and reading more at either end as the view
// moves: a grid scrolls through a million rows and holds a few hundred.
// Edits in place check, in the same immediate transaction as the write, that
// the row still holds what the grid showed.

#include "shell/core/pagedmodel.h"
#include "store/grid/keyset.h"

#include <functional>
#include <optional>

namespace store {

// How the model reaches its database: it calls `access` with the work to do,
// once per read or write. A screen holding a data set open hands that
// connection; the data-set list is opened for each read and closed after it.
using DatabaseAccess = std::function<void(const std::function<void(Database&)>&)>;
DatabaseAccess heldDatabase(Database& db);
DatabaseAccess containerPerUse(const QString& containerFile);

struct GridColumn {
    QString field;
    QString title;
    int width = 0; // characters; 0: the field's own width
    shell::CellKind kind = shell::CellKind::ReadOnly;
    QString mask; // input mask of the cell's editor, e.g. "999.99"
    // The cell's text from the value in program form, where the field's own
    // display will not do (minutes as hours and minutes, an encoded memo).
    std::function<QString(const QVariant&)> show = {};
    // The cell's text from the whole row, for a column that several fields
    // make (an invoice's payment status); they come through `alsoRead`.
    std::function<QString(const Row&)> showRow = {};
};

class GridModel : public shell::PagedModel {
    Q_OBJECT
public:
    // Rows carry the columns' fields, the tag's keys and `alsoRead`.
    GridModel(DatabaseAccess access, const TableDef& def, const QString& tag,
              QList<GridColumn> columns, const QStringList& alsoRead = {},
              QObject* parent = nullptr);

    // Shows only the rows that meet an SQL condition of the store's own, with
    // its values bound; empty: every row. Reload afterwards.
    void setCondition(const QString& condition, const QVariantList& binds = {});

    // Rows read at a time; the window keeps up to `pagesKept` pages.
    void setPageSize(int rows, int pagesKept = 4);

    // Reads the window around the row with this record number, or from the
    // first row when none is given or it is not visible any more. Returns the
    // row of `recno`, -1 when it is not in the list.
    int reload(std::optional<qint64> recno = std::nullopt);
    // Moves the window to the first row at or after `prefix` in the first key
    // field; returns that row (-1: the list ends before it) and whether the
    // field starts with the prefix.
    int seekPrefix(const QString& prefix, bool* matches = nullptr);

    int toFirst() override;
    int toLast() override;
    bool canFetchBefore() const override { return moreBefore_; }
    void fetchBefore() override;
    int refreshAround(int row) override;
    QList<shell::ExportColumn> exportColumns() const override;
    void exportRows(const std::function<bool(const QVariantList&)>& each) const override;

    // The row in program form (see store/engine/tables.h), nullopt outside the window.
    std::optional<Row> rowAt(int row) const;
    std::optional<qint64> recnoAt(int row) const;
    int rowOf(qint64 recno) const; // -1 when not in the window
    // Visible rows of the whole list (a full pass over the tag).
    qint64 count() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // Replaces the window: rows before `p` and rows at or after it. Returns
    // the row of the first one at or after `p`.
    int readAround(const Database& db, const KeyPosition& p);
    void readLast(const Database& db);
    void replaceWindow(QList<PageRow> rows, bool moreBefore, bool moreAfter);
    void dropFront(int n);
    void dropBack(int n);
    int keep() const { return pageSize_ * pagesKept_; }
    QVariant display(const FieldDef& f, const QVariant& v) const;
    std::optional<QVariant> parsed(const FieldDef& f, const QVariant& value, int role) const;

    DatabaseAccess access_;
    KeyPages pages_;
    QList<GridColumn> columns_;
    QList<FieldDef> defs_; // the columns' field definitions
    QList<int> at_;        // where each column's field is in a PageRow
    QList<PageRow> rows_;
    bool moreBefore_ = false;
    bool moreAfter_ = false;
    int pageSize_ = 50;
    int pagesKept_ = 4;
};

} // namespace store
