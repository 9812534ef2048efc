/*
 * Serves a list of time entries held in memory to a grid as a flat table. setEntries swaps the
 * whole list; data finds the entry by its row and the meaning of the cell in columns_, and text
 * turns the two into what is shown. Which columns there are, and their order, titles and widths,
 * is the caller's choice, so the code here must go by `what` and not by a fixed column number.
 */
#include "timerec/entrymodel.h"

#include "calendar/dates/dates.h"
#include "shell/core/pagedmodel.h"
#include "report/sources/wip.h"
#include "store/domain/comments.h"

namespace timerec {

EntryModel::EntryModel(const shell::Globals& g, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), g_(g), columns_(std::move(columns)) {}

// The reset makes attached views drop their indexes and read everything again. A pointer got
// earlier from entryAt is dead after this.
void EntryModel::setEntries(QList<store::TimeEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

const store::TimeEntry* EntryModel::entryAt(int row) const {
    return row >= 0 && row < entries_.size() ? &entries_.at(row) : nullptr;
}

// A valid parent is a cell, and cells of a flat table have no rows beneath them.
int EntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int EntryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString EntryModel::text(const store::TimeEntry& e, EntryColumn what) const {
    switch (what) {
    case EntryColumn::Code:
        return e.code.trimmed();
    case EntryColumn::Date:
        return calendar::formatDate(e.date, g_.dateOrder);
    case EntryColumn::Client:
        return e.client.trimmed();
    case EntryColumn::Employee:
        return e.worker.trimmed();
    case EntryColumn::Activity:
        return e.activity.trimmed();
    case EntryColumn::Comments:
        return report::sources::firstCommentLine(e.comments).left(10);
    case EntryColumn::Time:
        return calendar::min2time(e.minutes);
    case EntryColumn::Rate:
        return e.rate.toString();
    case EntryColumn::Charge:
        return e.charge.toString();
    }
    return {};
}

QVariant EntryModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, so entryAt gives null for it, and the column needs only its
    // upper bound checked.
    const store::TimeEntry* e = entryAt(index.row());
    if (!e || index.column() >= columns_.size())
        return {};
    const EntryColumn what = columns_.at(index.column()).what;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text(*e, what);
    case Qt::TextAlignmentRole:
        if (what == EntryColumn::Time || what == EntryColumn::Rate || what == EntryColumn::Charge ||
            what == EntryColumn::Code)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case shell::CellKindRole:
        return int(shell::CellKind::ReadOnly);
    case shell::RecnoRole:
        return e->recno;
    // The cell itself shows ten characters at most; this role hands out the whole comment,
    // decoded.
    case shell::CommentRole:
        return store::uncodeText(e->comments);
    default:
        return {};
    }
}

QVariant EntryModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    if (role == Qt::DisplayRole)
        return columns_.at(section).title;
    if (role == shell::WidthRole)
        return columns_.at(section).width;
    return {};
}

} // namespace timerec
