/*
 * Shows unbilled entries whose price would change, with old and new rates and charges, and applies
 * the new prices to those the user leaves ticked. preview() fills the model from the store using
 * the client and employee filter; ticking a row emits dataChanged, which brings showTotal() to
 * refresh the sum and the Apply button. apply() sends the ticked rows to the store, reports the
 * outcome and previews again. The model's ticks exist in memory alone and start afresh with each
 * preview.
 */
#include "menus/reprice.h"

#include "calendar/dates/dates.h"
#include "store/datasets/handle.h"
#include "ui/shell/grid.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace menus {

namespace {

const QString kTitle = QStringLiteral("Re-price Unbilled Time");

// The order is shared with the headings in headerData() and with the alignment test in data(), so
// change them together. Columns is not a column but their number, 11.
enum Column { Tick, Code, Client, Employee, Activity, Date, Time, OldRate, NewRate, OldCharge,
              NewCharge, Columns };

} // namespace

// ticked_ runs parallel to rows_ and must be replaced inside the same reset. Every new row starts
// ticked and earlier ticks are lost. A reset emits no dataChanged, so the caller has to refresh
// the total itself.
void RepriceModel::setRows(QList<store::Repricing> rows, shell::DateOrder order) {
    beginResetModel();
    order_ = order;
    rows_ = std::move(rows);
    ticked_ = QList<bool>(rows_.size(), true);
    endResetModel();
}

QList<store::Repricing> RepriceModel::ticked() const {
    QList<store::Repricing> out;
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (ticked_.at(i))
            out.append(rows_.at(i));
    return out;
}

int RepriceModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int RepriceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant RepriceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const store::Repricing& r = rows_.at(index.row());
    // The tick column has no display text; it answers with the check state and with words for
    // screen readers.
    if (index.column() == Tick)
        return role == Qt::CheckStateRole ? QVariant(ticked_.at(index.row()) ? Qt::Checked
                                                                                : Qt::Unchecked)
               : role == Qt::AccessibleTextRole
                   ? QVariant(ticked_.at(index.row()) ? QStringLiteral("Ticked")
                                                      : QStringLiteral("Not ticked"))
                   : QVariant();
    // Time and the columns after it hold figures and are aligned right.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= Time ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case Code: return r.code.trimmed();
    case Client: return r.client.trimmed();
    case Employee: return r.worker.trimmed();
    case Activity: return r.activity.trimmed();
    case Date: return calendar::formatDate(r.date, order_);
    case Time: return calendar::min2time(r.minutes).trimmed();
    case OldRate: return r.oldRate.toString();
    case NewRate: return r.newRate.toString();
    case OldCharge: return r.oldCharge.toString();
    case NewCharge: return r.newCharge.toString();
    default: return {};
    }
}

bool RepriceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != Tick || role != Qt::CheckStateRole)
        return false;
    // Anything but Qt::Checked, a partial check included, counts as not ticked.
    ticked_[index.row()] = value.toInt() == Qt::Checked;
    // This signal drives Reprice::showTotal; without it the total and the Apply button would go
    // stale.
    Q_EMIT dataChanged(index, index, {role, Qt::AccessibleTextRole});
    return true;
}

QVariant RepriceModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList headings{
        QStringLiteral("Re-price"), QStringLiteral("Code"),       QStringLiteral("Client"),
        QStringLiteral("Employee"), QStringLiteral("Activity"),   QStringLiteral("Ref. Date"),
        QStringLiteral("hh:mm"),    QStringLiteral("Old Rate"),   QStringLiteral("New Rate"),
        QStringLiteral("Old Charge"), QStringLiteral("New Charge")};
    // value() gives an empty string for a section outside the list, where at() would be out of
    // range.
    return headings.value(section);
}

Qt::ItemFlags RepriceModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag the view would not let the user change the check box.
    if (index.column() == Tick)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

Reprice::Reprice(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("REPRICE"), kTitle, parent) {
    client_ = field(QStringLiteral("Client"), 8, shell::ui::Field::Case::Upper, true);
    worker_ = field(QStringLiteral("Worker"), 8, shell::ui::Field::Case::Upper, true);
    auto* show = button(QStringLiteral("Show"), QStringLiteral("&Show"));
    apply_ = button(QStringLiteral("Apply"), QStringLiteral("&Apply to the Ticked"));
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    grid_->setAccessibleName(QStringLiteral("Entries to re-price"));
    model_ = new RepriceModel(this);
    grid_->setModel(model_);
    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("Total"));
    auto* filter = new QGridLayout;
    filter->addWidget(labelFor(QStringLiteral("C&lient (blank: all)"), client_), 0, 0);
    filter->addWidget(client_, 0, 1);
    filter->addWidget(labelFor(QStringLiteral("&Employee (blank: all)"), worker_), 1, 0);
    filter->addWidget(worker_, 1, 1);
    filter->addWidget(show, 1, 2);
    auto* above = new QWidget(this);
    above->setLayout(filter);
    ListParts parts;
    parts.above = {heading(kTitle), above};
    parts.grid = grid_;
    auto* under = new QVBoxLayout;
    under->addWidget(total_);
    parts.fields = under;
    parts.buttons = {apply_};
    parts.quit = closeButton();
    layOutList(parts);
    setTabChain({client_, worker_, show, grid_, apply_});
    connect(show, &QPushButton::clicked, this, &Reprice::preview);
    connect(apply_, &QPushButton::clicked, this, &Reprice::apply);
    connect(model_, &QAbstractItemModel::dataChanged, this, &Reprice::showTotal);
    // Comes last because it uses the filter boxes, the model, the total label and the Apply
    // button. The screen therefore opens already filled, and ctx.dataset must be usable at
    // construction.
    preview();
}

// The filter is read here and not while typing: until Show is clicked, the grid and Apply keep to
// the rows of the previous preview.
void Reprice::preview() {
    const store::Database db = ctx.dataset->open();
    model_->setRows(store::repricePreview(db, {client_->text(), worker_->text()}),
                    ctx.g.dateOrder);
    showTotal();
}

void Reprice::showTotal() {
    const QList<store::Repricing> ticked = model_->ticked();
    // With five rows and two of them unticked the text begins "3 of 5 entries ticked", and the
    // difference covers those three.
    total_->setText(QStringLiteral("%1 of %2 entries ticked; difference %3")
                        .arg(ticked.size())
                        .arg(model_->rowCount())
                        .arg(store::totalDifference(ticked).toString()));
    apply_->setEnabled(!ticked.isEmpty());
}

void Reprice::apply() {
    const QList<store::Repricing> ticked = model_->ticked();
    if (ticked.isEmpty())
        return;
    store::Database db = ctx.dataset->open();
    // The rows are the copies taken at preview time, so an entry may have changed in the store
    // since; such entries are counted in skipped.
    const store::RepriceOutcome o = store::applyRepricing(db, ticked);
    QString text = QStringLiteral("%1 entries re-priced; difference %2.")
                       .arg(o.applied)
                       .arg(o.difference.toString());
    if (o.skipped)
        text += QStringLiteral("\r\n%1 had been billed or changed meanwhile and were left.")
                    .arg(o.skipped);
    ctx.messages.ok(text, kTitle, seams::Icon::Information);
    // Reads the entries again, so rows the user had unticked come back ticked if they are still in
    // the preview.
    preview();
}

} // namespace menus
