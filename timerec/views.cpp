/*
 * Builds two dialogs that filter work entries by activity and send them to the report runner. The
 * first picks between a summary and a full report each time its button is pressed. The second
 * reads the snapshot of entries once, in its constructor; after that filter() derives the visible
 * rows and their total from that copy, and preview() hands the same choice on together with the
 * totals of the whole snapshot. Both write the chosen activity into the run's shared globals, from
 * which each report request is started.
 */
#include "timerec/views.h"

#include "report/layout/run.h"
#include "ui/shell/grid.h"
#include "store/datasets/handle.h"
#include "store/domain/params.h"
#include "store/domain/reference.h"
#include "timerec/entrymodel.h"
#include "timerec/picklist.h"
#include "report/sources/wip.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace timerec {

namespace {

// Hands back the button it was given, so that the call can be wrapped around button() in one
// expression.
QPushButton* previewButton(QPushButton* b) {
    b->setToolTip(QStringLiteral("Print Preview"));
    return b;
}

// The amount right-aligned in 12 characters with two decimals.
QString total12(shell::Money m) {
    // Pads but does not cut: "1234.50" gets five spaces in front, while an amount longer than 12
    // characters keeps all of them.
    return m.toString().rightJustified(12, QLatin1Char(' '));
}

} // namespace

PrnWip::PrnWip(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("PRNWIP"), QStringLiteral("Work In Progress Report"), parent),
      db_(context.dataset->open()) {
    auto* heading = Screen::heading(QStringLiteral("Work In Progress Report"));
    actType_ = new PickList(QStringLiteral("ActType"), store::kTimeEntryActivityWidth, this);
    actType_->setChoices(store::activityChoices(db_));
    summary_ = new QCheckBox(QStringLiteral("Client &Summary Only"), this);
    summary_->setObjectName(QStringLiteral("Summary"));
    summary_->setChecked(false);
    // Without a leave colour of its own a tick box is passed over by the focus colouring; with
    // this one it turns yellow on entry and grey again on leaving.
    shell::ui::setLeaveColour(summary_, QColor(192, 192, 192));
    QPushButton* print =
        previewButton(button(QStringLiteral("PrintBtn"), QStringLiteral("&Print Preview")));
    QToolButton* quit = closeButton();

    auto* fields = new QGridLayout;
    fields->addWidget(labelFor(QStringLiteral("&Only Show Activity"), actType_), 0, 0);
    fields->addWidget(actType_, 0, 1);
    fields->addWidget(summary_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addStretch(1);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setTabOrder(actType_, summary_);
    setTabOrder(summary_, print);
    setTabOrder(print, quit);
    connect(print, &QPushButton::clicked, this, [this] { preview(); });
    actType_->setFocus();
}

void PrnWip::preview() {
    // The global is set before ofRun() is given the globals, so the request starts from the
    // activity now chosen.
    ctx.g.acttype = actType_->code();
    report::sources::Request r = report::sources::ofRun(ctx.g);
    // An empty choice goes into both fields too, unlike WipView::preview(), where the two can
    // differ.
    r.acttype = r.activity = actType_->code();
    if (summary_->isChecked())
        report::run(ctx, QStringLiteral("SUMMWIP"), report::sources::summWip(db_, r));
    else
        report::run(ctx, QStringLiteral("ALLWIP"), report::sources::allWip(db_, r));
}

WipView::WipView(shell::Context& context, Of of, const QString& code, shell::Money total,
                 QWidget* parent)
    : Screen(context, of == Of::Client ? QStringLiteral("CLNTWIP") : QStringLiteral("WORKERWIP"),
             QStringLiteral("Work In Progress"), parent),
      of_(of), db_(context.dataset->open()) {
    code_ = code;
    total_ = total;
    shell::Globals& g = ctx.g;
    auto* heading = Screen::heading(QStringLiteral("Work In Progress"));
    message_ = messageLine(QStringLiteral("MESSAGE"), QStringLiteral("Work In Progress for"));
    message_->setEnabled(false);
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    using C = EntryColumn;
    // The client view has no Client column, since all its rows are for one client, and shows the
    // comments instead; the employee view names the client and the entry's code in place of the
    // employee.
    QList<EntryModel::Column> columns;
    if (of == Of::Client)
        columns = {{C::Date, QStringLiteral("Ref. Date"), 10},
                   {C::Employee, QStringLiteral("Employee"), 8},
                   {C::Activity, QStringLiteral("Activity Type"), 8},
                   {C::Comments, QStringLiteral("Comments"), 10},
                   {C::Time, QStringLiteral("hh:mm"), 7},
                   {C::Rate, QStringLiteral("Charge Rate"), 9},
                   {C::Charge, QStringLiteral("Total Charge"), 10}};
    else
        columns = {{C::Code, QStringLiteral("Code"), 10},
                   {C::Date, QStringLiteral("Ref. Date"), 10},
                   {C::Client, QStringLiteral("Client"), 8},
                   {C::Activity, QStringLiteral("Activity Type"), 8},
                   {C::Time, QStringLiteral("hh:mm"), 7},
                   {C::Rate, QStringLiteral("Charge Rate"), 9},
                   {C::Charge, QStringLiteral("Total Charge"), 10}};
    model_ = new EntryModel(g, columns, this);
    // The model has to be set before layOutList(), which connects to the selection model that the
    // grid has at that moment.
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setAccessibleName(QStringLiteral("Work In Progress"));
    heading->setBuddy(grid_);
    actType_ = new PickList(QStringLiteral("ActType"), store::kTimeEntryActivityWidth, this);
    actType_->setChoices(store::activityChoices(db_));
    QPushButton* print =
        previewButton(button(QStringLiteral("PrintBtn"), QStringLiteral("&Print Preview")));
    QToolButton* quit = closeButton();

    auto* fields = new QGridLayout;
    fields->addWidget(labelFor(QStringLiteral("&Only Show Activity"), actType_), 0, 0);
    fields->addWidget(actType_, 0, 1);
    // The total box exists in the client view alone; in the employee view chgTotal_ stays null,
    // and filter() tests for that.
    if (of == Of::Client) {
        chgTotal_ = new QLineEdit(this);
        chgTotal_->setObjectName(QStringLiteral("chgTotal"));
        chgTotal_->setReadOnly(true);
        chgTotal_->setEnabled(false);
        chgTotal_->setAlignment(Qt::AlignRight);
        fields->addWidget(labelFor(QStringLiteral("Total Charge"), chgTotal_), 1, 0);
        fields->addWidget(chgTotal_, 1, 1);
    }
    // The comments part is given a label but no store function, so layOutList() makes the box
    // read-only and disabled; it just follows the current row.
    layOutList({.above = {heading, message_},
                .grid = grid_,
                .comments = {{QStringLiteral("Comments / Notes:")}},
                .fields = fields,
                .belowOrder = {actType_},
                .buttons = {print},
                .quit = quit});

    // Read once and kept whole: filter() picks from this list, so clearing the activity brings all
    // rows back without another read.
    all_ = store::snapshotEntries(g.tempdir);
    if (of == Of::Client) {
        message_->setText(QStringLiteral("W.I.P. for : ") +
                          store::getDescByCode(db_, code_).trimmed() +
                          QStringLiteral(" Total Value :") + total12(total_));
        // Summed over the whole snapshot, whatever the filter. The global hrstotal receives
        // minutes here: entries of 90 and 45 give 135. The employee view skips this and leaves
        // minutes_ at 0.
        for (const store::TimeEntry& e : all_)
            minutes_ += e.minutes;
        g.hrstotal = static_cast<int>(minutes_);
    } else {
        // The code is cut or padded to its fixed width, so that the text after it starts at the
        // same column for a short code as for a long one.
        message_->setText(
            QStringLiteral("Work In Progress for : ") +
            code_.left(store::kPersonCodeWidth).leftJustified(store::kPersonCodeWidth) +
            QStringLiteral(" Total Value :") + total12(total_));
    }
    // Connected after the choices are filled in and the rows loaded, so filter() cannot run on a
    // half-built screen; the direct call at the end makes the first fill.
    connect(actType_, &QComboBox::currentTextChanged, this, [this] { filter(); });
    connect(print, &QPushButton::clicked, this, [this] { preview(); });
    filter();
}

void WipView::filter() {
    const QString act = actType_->code();
    // An emptied choice leaves acttype_ and the global at the last activity. Choosing A and then
    // clearing the list shows all rows, yet acttype_ is still A.
    if (!act.isEmpty())
        ctx.g.acttype = acttype_ = act;
    QList<store::TimeEntry> shown;
    shell::Money total;
    // The comparison is between texts of full field width: the chosen code is padded with spaces
    // first, as an unpadded short code would not equal an activity stored with its padding.
    const QString whole = act.leftJustified(store::kTimeEntryActivityWidth);
    for (const store::TimeEntry& e : all_)
        if (act.isEmpty() || e.activity == whole) {
            shown.append(e);
            total += e.charge;
        }
    model_->setEntries(shown);
    if (chgTotal_)
        chgTotal_->setText(total.toString());
    // The cursor goes to the last row shown; with no rows the index is -1. The comment is then
    // refreshed directly, so that it fits the new rows even if the selection model reports no
    // change.
    grid_->setCurrentCell(model_->rowCount() - 1);
    showComment();
    grid_->setFocus();
}

void WipView::preview() {
    // The rows as the list shows them: the snapshot under the view's filter,
    // with the values in force for the one it was opened on.
    report::sources::Request r = report::sources::ofRun(ctx.g);
    (of_ == Of::Client ? r.client : r.worker) = code_;
    // Both totals cover the whole snapshot, not the filtered rows. acttype carries the last
    // activity that was not empty, activity the current choice, which may be empty.
    r.chgtotal = total_;
    r.hrstotal = minutes_;
    r.acttype = acttype_;
    r.activity = actType_->code();
    // Both views run the same report name and source; this field tells the source which of the two
    // it is serving.
    r.of = of_ == Of::Client ? report::sources::WipOf::Client : report::sources::WipOf::Employee;
    report::run(ctx, QStringLiteral("CLNTWIP"), report::sources::clientWip(db_, r));
}

} // namespace timerec
