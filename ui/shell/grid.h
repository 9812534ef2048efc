#pragma once
// The house grid: a table view over any model that describes its cells with
// the roles of shell/core/pagedmodel.h. Column widths come in characters; editable
// cells are light cyan, code cells white; tick-box cells toggle with a click or
// Space; Enter edits an editable cell and otherwise goes to the screen (its
// default button). Over a PagedModel, Home and End go to the ends of the whole
// list and the window is extended as the cursor or the scroll bar nears
// either end.

#include "shell/core/context.h"

#include <QColor>
#include <QList>
#include <QStyledItemDelegate>
#include <QTableView>

namespace shell {
class PagedModel;
}

namespace shell::ui {

inline const QColor kEditableCyan{128, 255, 255};
inline const QColor kCodeWhite{255, 255, 255};

// Paints cells by their kind and edits them with the house field, restricted
// by the cell's mask ("999.99": up to three digits, a point, up to two).
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class Grid : public QTableView {
    Q_OBJECT
public:
    explicit Grid(Context& ctx, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    int rowCount() const;
    int currentRow() const; // -1: none
    // Makes the cell current and shows it; a row out of range clears the
    // current cell, so that focus does not pick the first row by itself.
    void setCurrentCell(int row, int column = 0);
    QString cellText(int row, int column = 0) const;
    QString headerText(int column) const;
    // Reads the window again around the current row (other workstations'
    // changes appear) and keeps it current where it still is.
    void refresh();

    // Whether the list can be exported (its model gives the whole list).
    bool canExport() const;
    // Export of the whole list to a CSV or XLSX file: the file is chosen, the
    // list read in one read transaction and written with a progress dialog
    // that can stop it (nothing is then written). Offered by the grid's
    // context menu and the main window's Edit menu. Returns whether a file
    // was written. The sheet is named "Export".
    bool exportList();

    // The message shown when an edit in place met a row changed elsewhere.
    static QString staleEditText();
    static QString staleEditTitle();

protected:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

public:
    // Room for every column and a screenful of rows.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Columns fit the widest of this many first rows.
    static constexpr int kRowsMeasured = 20;
    static constexpr int kRowsShown = 12;

private:
    void applyWidths();
    int contentWidth(int column) const;
    int columnsWidth() const;
    PagedModel* paged() const;

    Context& ctx_;
    // The widths applyWidths() gave: a stretched last column's width is the
    // view's, and would make the window it is measured in grow at each start.
    QList<int> fitted_;
    int removedAbove_ = 0;
    bool committing_ = false;
    bool resetWhileCommitting_ = false; // the editor has been released already
};

} // namespace shell::ui
