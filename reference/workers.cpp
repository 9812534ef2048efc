/*
 * Shows the employees in a single order, with name and rate edited in place, and lets the user
 * add, delete or look at work in progress. Moving, reloading and the steps of deletion come from
 * the base class; this code supplies the columns, rules and messages.
 */
#include "reference/workers.h"

#include "kinds/reference/kinds.h"
#include "kinds/timerec/kinds.h"
#include "store/engine/names.h"

#include <QPushButton>
#include <QToolButton>

namespace reference {

using shell::CellKind;

Workers::Workers(shell::Context& context)
    : ListScreen(context, screen::Workers::name(), QStringLiteral("Employees")) {
    byCode_ = makeModel(store::tables::kEmployees, store::tags::kEmployees,
                        {{store::fields::kCode, QStringLiteral("Code"), 0, CellKind::Code, {}},
                         {store::fields::kName, QStringLiteral("Name"), 0, CellKind::Editable, {}},
                         {store::fields::kChgRate, QStringLiteral("Rate"), 7, CellKind::Editable,
                          QStringLiteral("999.99")}});
    // Must come before makeCurrent at the end of the constructor, which reloads the model on show.
    showOrder(byCode_);

    QPushButton* add = button(QStringLiteral("AddWorker"), QStringLiteral("&Add Employee"));
    QPushButton* del = button(QStringLiteral("Delete"), QStringLiteral("&Delete Employee"));
    QPushButton* wip = viewButton(QStringLiteral("WorkInProgress"),
                                  QStringLiteral("&Work In Progress"), QStringLiteral("WORKERWIP"));
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    connect(del, &QPushButton::clicked, this, [this] { remove(); });
    connect(wip, &QPushButton::clicked, this, [this] { workInProgress(); });

    layOut({add, del, wip}, quit);
    resize(520, 420);

    makeCurrent(std::nullopt);
}

void Workers::add() {
    screen::AddWorker::Args args;
    if (const std::optional<store::Row> r = current())
        args.current = store::employeeOf(*r);
    // There is only one order here, so going to the first row needs no switch before it.
    args.refused = [this] { showFirst(); };
    if (const auto added = openScreen<screen::AddWorker>(args))
        makeCurrent(added->recno);
    grid_->setFocus();
}

void Workers::remove() {
    deleteCurrent(
        {QStringLiteral("Employee"),
         [this](const store::Row& r) {
             return store::employeeDeleteRefusal(db_, store::employeeOf(r).code);
         },
         [this](const store::Row& r) { return store::deleteEmployee(db_, store::employeeOf(r)); },
         [this](store::DeleteRefusal why) {
             // Only the invoice lines reason has its own text; any other refusal is reported as
             // work in progress.
             showRefusal(ctx, why == store::DeleteRefusal::InvoiceLines
                                  ? QStringLiteral("Sorry - Invoices have been raised against "
                                                   "this Employees time")
                                  : QStringLiteral("Sorry - Work In Progress has been raised "
                                                   "against this Employees time"));
         }});
}

void Workers::workInProgress() {
    const std::optional<store::Row> r = current();
    if (!r)
        return;
    const store::Employee e = store::employeeOf(*r);
    // The globals are set before the view opens, and the view gets the same code and total as
    // arguments.
    ctx.g.worker = e.code;
    ctx.g.chgtotal = store::employeeWipSnapshot(db_, ctx.g.tempdir, e.code).total;
    openScreen<timerec::screen::WorkerWip>({e.code, ctx.g.chgtotal});
    // Looked up afresh by code, since the employee may have gone meanwhile; the first row is then
    // made current.
    makeCurrent(recnoOf(store::findEmployee(db_, e.code)));
    grid_->setFocus();
}

} // namespace reference
