/*
 * Keeps a sliding window of rows, in one tag's order, between a table and a grid view, and turns
 * stored values into cell text and back. Reads pass through the access function to the key-based
 * pager; the window is then either replaced whole by a model reset or extended by a page at one
 * end and trimmed at the other. Two flags record whether rows exist beyond each end, and they
 * decide whether a further fetch does anything. Edits are parsed, compared with the database and
 * written in one transaction, after which the row is either updated in place or the window is read
 * again around it. Export bypasses the window and pages through the whole list by itself.
 */
#include "store/grid/gridmodel.h"

#include "shell/core/money.h"
#include "shell/core/procedures.h"
#include "store/domain/comments.h"
#include "store/engine/names.h"
#include "store/engine/tables.h"

#include <QDate>

namespace store {

using shell::CellKind;

// Captures the database by reference, so the connection must outlive every model that holds the
// returned function.
DatabaseAccess heldDatabase(Database& db) {
    return [&db](const std::function<void(Database&)>& work) { work(db); };
}

// The database lives only for one call of the returned function, so work must copy out what it
// needs and keep no reference to it.
DatabaseAccess containerPerUse(const QString& containerFile) {
    return [containerFile](const std::function<void(Database&)>& work) {
        Database db = Database::open(containerFile);
        work(db);
    };
}

namespace {

// Column fields come first and in column order; an extra field is added only when no earlier name
// equals it, ignoring case, so that asking for a field already shown does not read it twice.
QStringList readFields(const QList<GridColumn>& columns, const QStringList& alsoRead) {
    QStringList out;
    for (const GridColumn& c : columns)
        out << c.field;
    for (const QString& f : alsoRead)
        if (!out.contains(f, Qt::CaseInsensitive))
            out << f;
    return out;
}

const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

} // namespace

// The pager is declared before the column list in the class and so is initialised first; it can
// still read the columns here because they are moved from only afterwards. Changing the member
// order would hand it an emptied list.
GridModel::GridModel(DatabaseAccess access, const TableDef& def, const QString& tag,
                     QList<GridColumn> columns, const QStringList& alsoRead, QObject* parent)
    : shell::PagedModel(parent), access_(std::move(access)),
      pages_(def, tag, readFields(columns, alsoRead)), columns_(std::move(columns)) {
    for (GridColumn& c : columns_) {
        // The definition must have a field for each column, since the result is dereferenced
        // unchecked. The column then takes the definition's spelling of the name, which the
        // position lookup below uses.
        defs_.append(*def.field(c.field));
        c.field = defs_.last().name;
        at_ << pages_.indexOf(c.field);
    }
}

// The pager is rebuilt with the same field list in the same order, so the column positions worked
// out in the constructor stay valid. The rows now in the window are left as they are until the
// next read.
void GridModel::setCondition(const QString& condition, const QVariantList& binds) {
    pages_ = KeyPages(pages_.def(), pages_.tag().name, pages_.fields(), condition, binds);
}

// At least two pages are kept, so that trimming after a fetch cannot remove all the rows that were
// there before it, and a read around a position has at least one page left for the rows from that
// position on.
void GridModel::setPageSize(int rows, int pagesKept) {
    pageSize_ = std::max(1, rows);
    pagesKept_ = std::max(2, pagesKept);
}

// Both flags change inside the reset, so a view that reacts to its end sees rows and flags that
// belong together. Row numbers and model indexes taken earlier mean nothing afterwards.
void GridModel::replaceWindow(QList<PageRow> rows, bool moreBefore, bool moreAfter) {
    beginResetModel();
    rows_ = std::move(rows);
    moreBefore_ = moreBefore;
    moreAfter_ = moreAfter;
    endResetModel();
}

// One page goes before the position and the rest of the window from it on: with 50 rows a page and
// 4 pages, 50 before and 150 from it. Each side asks for one row extra, 51 and 151, only to learn
// whether more exist; the extra is the outermost row and is removed again.
int GridModel::readAround(const Database& db, const KeyPosition& p) {
    const int before = pageSize_;
    const int from = keep() - before;
    QList<PageRow> head = pages_.before(db, p, before + 1);
    const bool moreBefore = head.size() > before;
    if (moreBefore)
        head.removeFirst();
    QList<PageRow> tail = pages_.from(db, p, from + 1);
    const bool moreAfter = tail.size() > from;
    if (moreAfter)
        tail.removeLast();
    // The number of rows before the position is also the index of the first row at or after it.
    // When there is no such row this equals the window's size, so callers must check it before
    // using it as a row.
    const int anchor = int(head.size());
    head.append(std::move(tail));
    replaceWindow(std::move(head), moreBefore, moreAfter);
    return anchor;
}

int GridModel::reload(std::optional<qint64> recno) {
    bool found = false;
    access_([&](Database& db) {
        if (recno)
            if (const std::optional<PageRow> r = pages_.row(db, *recno)) {
                readAround(db, pages_.positionOf(*r));
                found = true;
                // Leaves only the lambda; the row number is looked up after the database has been
                // given back.
                return;
            }
        // Reached without a record number or when that row is not visible; the window then starts
        // at the top, so nothing lies before it.
        QList<PageRow> rows = pages_.first(db, keep() + 1);
        const bool more = rows.size() > keep();
        if (more)
            rows.removeLast();
        replaceWindow(std::move(rows), false, more);
    });
    return found ? rowOf(*recno) : -1;
}

int GridModel::seekPrefix(const QString& prefix, bool* matches) {
    std::optional<qint64> recno;
    bool match = false;
    access_([&](Database& db) {
        const std::optional<KeyPages::Found> found = pages_.atPrefix(db, prefix);
        // No row stands at or after the prefix, so the end of the list is shown while the result
        // stays -1 and the match flag false.
        if (!found) {
            readLast(db);
            return;
        }
        recno = found->row.recno;
        match = found->matches;
        readAround(db, pages_.positionOf(found->row));
    });
    if (matches)
        *matches = match;
    return recno ? rowOf(*recno) : -1;
}

int GridModel::toFirst() {
    reload();
    return rows_.isEmpty() ? -1 : 0;
}

// The extra row is the first one here, because the rows are in tag order and end with the list's
// last.
void GridModel::readLast(const Database& db) {
    QList<PageRow> rows = pages_.last(db, keep() + 1);
    const bool more = rows.size() > keep();
    if (more)
        rows.removeFirst();
    replaceWindow(std::move(rows), more, false);
}

int GridModel::toLast() {
    access_([&](Database& db) { readLast(db); });
    return int(rows_.size()) - 1;
}

// The row is found again by record number, not by its place, so it is followed when its key has
// changed elsewhere. An index outside the window gives -1, yet the window is still read afresh,
// around its first row or from the top when it is empty.
int GridModel::refreshAround(int row) {
    if (row < 0 || row >= rows_.size()) {
        if (rows_.isEmpty())
            reload();
        else
            access_([&](Database& db) { readAround(db, pages_.positionOf(rows_.first())); });
        return -1;
    }
    const qint64 recno = rows_.at(row).recno;
    // Taken before the read, which replaces the window this row comes from; it marks the old place
    // if the row turns out to be gone.
    const KeyPosition was = pages_.positionOf(rows_.at(row));
    bool stillThere = false;
    int anchor = -1;
    access_([&](Database& db) {
        const std::optional<PageRow> r = pages_.row(db, recno);
        stillThere = r.has_value();
        anchor = readAround(db, r ? pages_.positionOf(*r) : was);
    });
    if (stillThere)
        return rowOf(recno);
    // Gone: the row that now stands where it stood, else the last one.
    return anchor < rows_.size() ? anchor : int(rows_.size()) - 1;
}

// The list is flat, so a valid parent has nothing to fetch. An empty window has no last row to
// continue from and must be filled by a reload instead.
bool GridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && moreAfter_ && !rows_.isEmpty();
}

void GridModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    QList<PageRow> rows;
    access_([&](Database& db) {
        rows = pages_.after(db, pages_.positionOf(rows_.last()), pageSize_ + 1);
    });
    // Set before the insert is announced, so a view asking again from its handler gets the new
    // answer. A full page plus the extra row means more follow.
    moreAfter_ = rows.size() > pageSize_;
    if (moreAfter_)
        rows.removeLast();
    if (rows.isEmpty())
        return;
    const int at = int(rows_.size());
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    rows_.append(std::move(rows));
    endInsertRows();
    // The window grows first and is trimmed at the far end afterwards: 200 rows plus 50 make 250,
    // and the first 50 go. Row numbers of the remaining rows then fall by 50.
    if (rows_.size() > keep())
        dropFront(int(rows_.size()) - keep());
}

void GridModel::fetchBefore() {
    if (!moreBefore_ || rows_.isEmpty())
        return;
    QList<PageRow> rows;
    access_([&](Database& db) {
        rows = pages_.before(db, pages_.positionOf(rows_.first()), pageSize_ + 1);
    });
    moreBefore_ = rows.size() > pageSize_;
    if (moreBefore_)
        rows.removeFirst();
    if (rows.isEmpty())
        return;
    beginInsertRows({}, 0, int(rows.size()) - 1);
    // The page read is earlier in the order, so the old window is appended to it. Existing rows
    // move down by the number inserted, which the announced insert at row 0 tells the view.
    rows.append(std::move(rows_));
    rows_ = std::move(rows);
    endInsertRows();
    if (rows_.size() > keep())
        dropBack(int(rows_.size()) - keep());
}

// The rows leave only the window, not the table, so from now on there is something to fetch before
// it. The count must be at least 1 for the announced range to be valid.
void GridModel::dropFront(int n) {
    beginRemoveRows({}, 0, n - 1);
    rows_.remove(0, n);
    moreBefore_ = true;
    endRemoveRows();
}

void GridModel::dropBack(int n) {
    const int size = int(rows_.size());
    beginRemoveRows({}, size - n, size - 1);
    rows_.remove(size - n, n);
    moreAfter_ = true;
    endRemoveRows();
}

// The index is a place in the window, not in the whole list, and holds only until the window next
// changes.
std::optional<Row> GridModel::rowAt(int row) const {
    if (row < 0 || row >= rows_.size())
        return std::nullopt;
    return pages_.toRow(rows_.at(row));
}

std::optional<qint64> GridModel::recnoAt(int row) const {
    if (row < 0 || row >= rows_.size())
        return std::nullopt;
    return rows_.at(row).recno;
}

// A plain scan, whose cost is bounded by the window size rather than by the table.
int GridModel::rowOf(qint64 recno) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).recno == recno)
            return i;
    return -1;
}

qint64 GridModel::count() const {
    qint64 n = 0;
    access_([&](Database& db) { n = pages_.count(db); });
    return n;
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModel::display(const FieldDef& f, const QVariant& v) const {
    switch (f.type) {
    case FieldType::Character:
        return shell::withoutTrailingBlanks(v.toString());
    case FieldType::Numeric:
        if (f.decimals == 0)
            return QString::number(v.toLongLong());
        return shell::Money::fromCents(v.toLongLong()).toString();
    case FieldType::Date:
        return v.toDate().isValid() ? v.toDate().toString(kDateFormat) : QString();
    case FieldType::Memo:
        // A grid cell has room for one line, so the text is cut at the first carriage return and
        // then at the first line feed; this handles either line ending and both together.
        return v.toString().section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0);
    // Shown as a tick through the check-state role, so there is no text beside it.
    case FieldType::Logical:
    case FieldType::Picture:
        return {};
    }
    return {};
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    const PageRow& r = rows_.at(index.row());
    const GridColumn& c = columns_.at(index.column());
    const FieldDef& f = defs_.at(index.column());
    // Fetched only when a role needs it. The column number is translated because keys and extra
    // fields are in the row too.
    const auto value = [&] { return pages_.value(r, at_.at(index.column())); };
    switch (role) {
    // Editing starts from the text on display, so an editable column's text must be something that
    // the parsing below can read back.
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        if (f.type == FieldType::Logical && role == Qt::AccessibleTextRole)
            return value().toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
        if (c.showRow)
            return c.showRow(pages_.toRow(r));
        if (c.show)
            return c.show(value());
        return display(f, value());
    case Qt::CheckStateRole:
        if (f.type == FieldType::Logical)
            return value().toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case shell::MaskRole:
        return c.mask;
    case shell::MaxLengthRole:
        // What the field stores: an edit in place never loses characters silently.
        return f.type == FieldType::Character ? f.width : 0;
    case shell::CellKindRole:
        return int(c.kind);
    case shell::RecnoRole:
        return r.recno;
    case shell::CommentRole: {
        // Gives a comment only when the comments field is among the fields read; otherwise the
        // lookup yields an invalid value and the role stays empty.
        const QVariant stored = pages_.toRow(r).values.value(fields::kComments);
        return stored.isValid() ? QVariant(uncodeText(stored.toString())) : QVariant();
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= columns_.size())
        return shell::PagedModel::headerData(section, o, role);
    const GridColumn& c = columns_.at(section);
    if (role == Qt::DisplayRole)
        return c.title;
    if (role == shell::WidthRole) {
        if (c.width > 0)
            return c.width;
        const FieldDef& f = defs_.at(section);
        switch (f.type) {
        case FieldType::Date:
            // The length of a date in the display format dd/MM/yyyy.
            return 10;
        case FieldType::Logical:
            return 3;
        case FieldType::Memo:
        case FieldType::Picture:
            return 30;
        default:
            return f.width;
        }
    }
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags out = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (columns_.at(index.column()).kind) {
    case CellKind::Editable:
        out |= Qt::ItemIsEditable;
        break;
    case CellKind::TickBox:
        out |= Qt::ItemIsUserCheckable;
        break;
    default:
        break;
    }
    return out;
}

// Turns what an editor or tick box delivers into program form; nullopt means the input is refused
// and nothing is written.
std::optional<QVariant> GridModel::parsed(const FieldDef& f, const QVariant& value,
                                          int role) const {
    if (f.type == FieldType::Logical) {
        if (role == Qt::CheckStateRole)
            return QVariant(value.toInt() == Qt::Checked);
        return QVariant(value.toBool());
    }
    if (role != Qt::EditRole)
        return std::nullopt;
    const QString text = value.toString();
    switch (f.type) {
    case FieldType::Character:
    case FieldType::Memo:
        return QVariant(text);
    case FieldType::Numeric: {
        bool ok = false;
        // Blank input counts as zero. The parser gives cents whatever the field, so a field
        // without decimals is divided back: "12" becomes 1200 cents and is stored as 12.
        const shell::Money m =
            shell::Money::parse(text.trimmed().isEmpty() ? QStringLiteral("0") : text, &ok);
        if (!ok)
            return std::nullopt;
        if (f.decimals == 0)
            return QVariant(qint64(shell::divRound(m.cents(), 100)));
        return QVariant(qint64(m.cents()));
    }
    case FieldType::Date: {
        // An untouched date mask trims down to its two slashes with the blanks between them, and
        // this is taken as the empty date, as is blank text.
        if (text.trimmed().isEmpty() || text.trimmed() == QStringLiteral("/  /"))
            return QVariant(QDate());
        const QDate d = QDate::fromString(text.trimmed(), kDateFormat);
        if (!d.isValid())
            return std::nullopt;
        return QVariant(d);
    }
    default:
        return std::nullopt;
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rows_.size() ||
        !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const FieldDef& f = defs_.at(index.column());
    const std::optional<QVariant> v = parsed(f, value, role);
    if (!v)
        return false;
    // A copy, because it is compared inside the transaction and again after it, when the window's
    // own row may be replaced.
    const PageRow before = rows_.at(index.row());
    bool stale = false;
    std::optional<PageRow> after;
    access_([&](Database& db) {
        db.immediate([&] {
            // Every shown field must still hold what the grid showed.
            const std::optional<PageRow> now = pages_.row(db, before.recno);
            stale = !now;
            for (int i = 0; !stale && i < at_.size(); ++i)
                stale = !KeyPages::same(*now, before, at_.at(i));
            if (!stale)
                Table(db, pages_.def()).replace(before.recno, {{f.name, *v}});
        });
        // Read back rather than patched, so the grid shows the value as stored, for example a text
        // filled or cut to its width.
        if (!stale)
            after = pages_.row(db, before.recno);
    });
    // The row number is saved before any refresh, since a model reset makes the index unusable.
    const int row = index.row();
    if (stale) {
        Q_EMIT editRefused(refreshAround(row));
        return false;
    }
    if (after && pages_.positionOf(*after) == pages_.positionOf(before)) {
        rows_[row] = std::move(*after);
        // The whole row is announced, not just the edited cell, because a column made from several
        // fields may depend on the one changed.
        Q_EMIT dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    } else {
        // A key changed: the row stands elsewhere in the order now.
        Q_EMIT rowMoved(refreshAround(row));
    }
    return true;
}

// Time-entry and invoice numbers are whole numbers held right-aligned as text.
static bool numberCode(const QString& table, const FieldDef& f) {
    static const QStringList tables{QStringLiteral("POPWIP"),  QStringLiteral("POPINVD"),
                                    QStringLiteral("POPINV"),  QStringLiteral("TMPWIP"),
                                    QStringLiteral("TMPINVD"), QStringLiteral("TMPINV")};
    // Both the table and the field must match; a field of the same name in another table is
    // exported as text.
    return f.type == FieldType::Character && tables.contains(table) &&
           (f.name == QLatin1String("CODE") || f.name == QLatin1String("INVOICENO"));
}

// Durations are held in minutes; every other field with decimals is an amount.
static shell::ExportKind exportKindOf(const QString& table, const FieldDef& f) {
    // Tested before the field type, since these are character fields. The row export makes the
    // same test first, and the two must agree or a column's declared kind will not fit its cells.
    if (numberCode(table, f))
        return shell::ExportKind::Whole;
    switch (f.type) {
    case FieldType::Numeric:
        if (f.decimals == 0)
            return shell::ExportKind::Whole;
        return f.name == QLatin1String("REFTIME") ? shell::ExportKind::Minutes
                                                  : shell::ExportKind::Money;
    case FieldType::Date:
        return shell::ExportKind::Date;
    default:
        return shell::ExportKind::Text;
    }
}

QList<shell::ExportColumn> GridModel::exportColumns() const {
    QList<shell::ExportColumn> out;
    for (int i = 0; i < columns_.size(); ++i)
        out.append({columns_.at(i).title, exportKindOf(pages_.def().name, defs_.at(i))});
    return out;
}

// Walks the list in tag order, 2000 rows at a time, each page starting after the last row of the
// one before. With 4500 rows it reads 2000, 2000 and 500, and the short page ends it; with exactly
// 4000 a third, empty read does. A false result from the receiver stops the export.
void GridModel::exportRows(const std::function<bool(const QVariantList&)>& each) const {
    constexpr int kPage = 2000;
    access_([&](Database& db) {
        db.read([&] {
            // Only the first read can meet a writer and start again: nothing
            // has been handed over before it.
            QList<PageRow> page = pages_.first(db, kPage);
            // One list is reused for all rows and each cell is overwritten every time, so a
            // receiver that keeps a row must copy it.
            QVariantList cells(columns_.size());
            while (!page.isEmpty()) {
                for (const PageRow& r : std::as_const(page)) {
                    for (int i = 0; i < columns_.size(); ++i) {
                        const FieldDef& f = defs_.at(i);
                        const QVariant v = pages_.value(r, at_.at(i));
                        if (numberCode(pages_.def().name, f)) {
                            // The right-aligning blanks are dropped, so "   123" becomes 123; a
                            // blank number becomes 0.
                            cells[i] = v.toString().trimmed().toLongLong();
                            continue;
                        }
                        switch (f.type) {
                        case FieldType::Character:
                            cells[i] = shell::withoutTrailingBlanks(v.toString());
                            break;
                        case FieldType::Logical:
                            cells[i] = v.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
                            break;
                        case FieldType::Numeric: // whole numbers, cents or minutes
                            // Minutes are held in hundredths like an amount, so 9000 is exported
                            // as 90. Amounts themselves stay in cents.
                            cells[i] = f.decimals && f.name == QLatin1String("REFTIME")
                                           ? shell::divRound(v.toLongLong(), 100)
                                           : v.toLongLong();
                            break;
                        case FieldType::Memo: // comments, decoded, lines ended by "\n"
                            cells[i] = uncodeText(v.toString())
                                           .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                           .trimmed();
                            break;
                        default:
                            cells[i] = v;
                        }
                    }
                    if (!each(cells))
                        return;
                }
                if (page.size() < kPage)
                    return;
                page = pages_.after(db, pages_.positionOf(page.last()), kPage);
            }
        });
    });
}

} // namespace store
