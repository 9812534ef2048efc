#pragma once
// What a grid asks of a model that holds only a window of a long list: the
// roles a cell describes itself with, and moving the window to either end or
// extending it upwards. Qt Core only: models live beside the store, the grid
// view in ui/shell.

#include <QAbstractTableModel>
#include <QVariantList>
#include <functional>

namespace shell {

enum GridRole {
    // headerData, horizontal: the column's width in characters (int).
    WidthRole = Qt::UserRole + 1,
    // data: the input mask an editor of the cell uses ("999.99"), empty for none.
    MaskRole,
    // data: what kind of cell it is (CellKind as int).
    CellKindRole,
    // data: the record number of the cell's row (qint64).
    RecnoRole,
    // data: the most characters an editor of the cell takes (int); 0 or none: no limit.
    MaxLengthRole,
    // data, any column: the row's comment, decoded, as the comment box under a
    // list shows it (QString); none for a row without one.
    CommentRole,
};

enum class CellKind { ReadOnly, Code, Editable, TickBox };

// A column of the whole list as an export writes it.
enum class ExportKind { Text, Whole, Money, Date, Minutes };
struct ExportColumn {
    QString heading;
    ExportKind kind = ExportKind::Text;
};

class PagedModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The window moves to the first or last rows of the whole list; each
    // returns the row to make current (-1 when the list is empty).
    virtual int toFirst() = 0;
    virtual int toLast() = 0;
    // Rows before the window's first one (fetchMore covers the other end).
    virtual bool canFetchBefore() const = 0;
    virtual void fetchBefore() = 0;
    // Reads the window again around `row`, keeping it where it still is;
    // returns its row now, or the row that took its place, or -1.
    virtual int refreshAround(int row) = 0;

    // Exports (the grid's Export): the list's columns, empty when the model
    // offers none, and every row of the whole list in its order, read in one
    // read transaction, as cells of those kinds: QString, qint64 (whole
    // numbers, cents, minutes) or QDate. `each` returns false to stop.
    virtual QList<ExportColumn> exportColumns() const { return {}; }
    virtual void exportRows(const std::function<bool(const QVariantList& cells)>& each) const {
        Q_UNUSED(each);
    }

Q_SIGNALS:
    // An edit in place found the row changed or removed elsewhere; nothing was
    // written and the window has been read again. `row` stands where the
    // edited row stood (-1: none).
    void editRefused(int row);
    // An edit in place moved its row in the order (a key changed); the window
    // has been read again and the row stands at `row`.
    void rowMoved(int row);
};

} // namespace shell
