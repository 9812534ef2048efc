/*
 * Lists the clients in a grid backed by two models over one table, one in code order and one in
 * name order; changing the order means changing which model the grid shows. Typing in a find box
 * seeks in that box's order and switches to it on a match. On this base, one screen edits,
 * deletes, sends reminders and opens a client's history, and the other picks a client for its
 * caller. Both leave the chosen code in the shared ctx.g.client, which other code can read.
 * Actions on a client start from the grid's current row and do nothing when there is none.
 */
#include "reference/clients.h"

#include "kinds/invoicing/kinds.h"
#include "kinds/reference/kinds.h"
#include "report/layout/run.h"
#include "report/sources/receivables.h"
#include "store/domain/project.h"
#include "store/domain/settings.h"
#include "kinds/timerec/kinds.h"
#include "store/engine/names.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace reference {

using shell::CellKind;
using shell::ui::Field;

namespace {

// The flag decides two columns: when true, the name is edited in place and the stop flag is a tick
// box; when false, both are read-only. The code column keeps the same kind either way.
QList<store::GridColumn> clientColumns(bool editable) {
    return {{store::fields::kCode, QStringLiteral("Code"), 0, CellKind::Code, {}},
            {store::fields::kDesc,
             QStringLiteral("Name"),
             0,
             editable ? CellKind::Editable : CellKind::ReadOnly,
             {}},
            {QStringLiteral("STOPPED"),
             QStringLiteral("Stop"),
             0,
             editable ? CellKind::TickBox : CellKind::ReadOnly,
             {}}};
}

} // namespace

// ---- ClientList

ClientList::ClientList(shell::Context& context, const QString& name, bool editable)
    : ListScreen(context, name, QStringLiteral("Clients")) {
    // Both models are made once and kept for the life of the screen, so a change of order swaps
    // models and builds nothing.
    byCode_ =
        makeModel(store::tables::kClients, store::tags::kClientsByCode, clientColumns(editable));
    byName_ =
        makeModel(store::tables::kClients, store::tags::kClientsByName, clientColumns(editable));
    // Gives model_ its first value. search() and makeCurrent() use model_ without a null test, so
    // this must come before the find boxes are connected and before a derived constructor makes a
    // row current.
    showOrder(byCode_);

    findCode_ = field(QStringLiteral("FindCode"), store::kPersonCodeWidth, Field::Case::Upper);
    findDesc_ = field(QStringLiteral("FindDesc"), store::kReferenceNameWidth, Field::Case::Upper);
    findCodeLabel_ = labelFor(QStringLiteral("Find &Code"), findCode_);
    findDescLabel_ = labelFor(QStringLiteral("Find &Name"), findDesc_);
    // textChanged fires on deletions and on setText as well as on typing, so each change of the
    // text starts a new seek from the whole text.
    connect(findCode_, &QLineEdit::textChanged, this,
            [this](const QString& text) { search(byCode_, text); });
    connect(findDesc_, &QLineEdit::textChanged, this,
            [this](const QString& text) { search(byName_, text); });
}

QLayout* ClientList::findsLayout() {
    auto* finds = new QGridLayout;
    finds->addWidget(findCodeLabel_, 0, 0);
    finds->addWidget(findCode_, 0, 1);
    finds->addWidget(findDescLabel_, 1, 0);
    finds->addWidget(findDesc_, 1, 1);
    return finds;
}

// The order is switched first because makeCurrent() reloads whichever model is on show. With
// nullopt, or a record no longer in the list, the first client becomes current.
void ClientList::toCodeOrder(std::optional<qint64> recno) {
    showOrder(byCode_);
    makeCurrent(recno);
}

void ClientList::search(store::GridModel* order, const QString& typed) {
    store::GridModel* wasOrder = model_;
    // Saved before the seek, since `order` may be the very model on show. The record number is
    // kept rather than the row, because a row index has meaning only within one order and one
    // loading of the rows.
    const std::optional<qint64> wasRecno = model_->recnoAt(grid_->currentRow());
    bool matches = false;
    const int row = order->seekPrefix(withoutTrailingBlanks(typed), &matches);
    // Remembered so that the focus can go back to the find box after the grid's current cell has
    // moved, letting the user type on.
    QWidget* box = focusWidget();
    if (matches && row >= 0) {
        showOrder(order);
        // The column is -1 when no cell is current, as after a change of model, and std::max turns
        // that into the first column.
        grid_->setCurrentCell(row, std::max(0, grid_->currentIndex().column()));
        if (box)
            box->setFocus();
        return;
    }
    // No client begins with the text: the earlier order comes back, and makeCurrent() reloads it
    // and finds the saved record again. The typed text stays in the box.
    showOrder(wasOrder);
    makeCurrent(wasRecno);
}

void ClientList::add() {
    screen::AddClient::Args args;
    // With an empty list args.current stays unset, so the add screen has no client to start from.
    if (const std::optional<store::Row> r = current())
        args.current = store::clientOf(*r);
    args.refused = [this] {
        // The first client in code order, whatever the list's order.
        showOrder(byCode_);
        showFirst();
    };
    // The new client is sought in whichever order is on show by now, which is code order if
    // `refused` has run. Closing without adding returns nothing and leaves the current row alone.
    if (const auto added = openScreen<screen::AddClient>(args))
        makeCurrent(added->recno);
    grid_->setFocus();
}

// ---- Clients

Clients::Clients(shell::Context& context) : ClientList(context, screen::Clients::name(), true) {
    QPushButton* add = button(QStringLiteral("AddClient"), QStringLiteral("&Add Client"));
    QPushButton* del = button(QStringLiteral("Delete"), QStringLiteral("&Delete Client"));
    QPushButton* wip = viewButton(QStringLiteral("WorkInProgress"),
                                  QStringLiteral("&Work In Progress"), QStringLiteral("CLNTWIP"));
    QPushButton* inv = viewButton(QStringLiteral("Invoices"), QStringLiteral("&Invoices"),
                                  QStringLiteral("CLNTINV"));
    QPushButton* details = viewButton(QStringLiteral("ClientDetails"),
                                      QStringLiteral("Client De&tails"),
                                      QStringLiteral("CLIENTDETAILS"));
    QPushButton* reminder = button(QStringLiteral("Reminder"), QStringLiteral("&Reminder"));
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    // The local button pointer hides the method of the same name, so the lambda has to say
    // this->details(); the same goes for `add` below.
    connect(details, &QPushButton::clicked, this, [this] { this->details(); });
    connect(reminder, &QPushButton::clicked, this, [this] { remind(); });
    grid_->installEventFilter(this);
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    connect(del, &QPushButton::clicked, this, [this] { remove(); });
    connect(wip, &QPushButton::clicked, this, [this] { workInProgress(); });
    connect(inv, &QPushButton::clicked, this, [this] { invoices(); });

    layOut({add, del, wip, inv, details, reminder}, quit, findsLayout(), {findCode(), findDesc()});
    resize(560, 460);

    // Loads the shown model and selects its first client; an empty list is left without a current
    // row.
    makeCurrent(std::nullopt);
}

// F2 on the list, and Enter on a cell that is not edited in place (the
// name is), open the current client's details.
bool Clients::eventFilter(QObject* watched, QEvent* event) {
    // While a name is edited in place its keys go to the editor, not the list.
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool editable = grid_->currentIndex().flags() & Qt::ItemIsEditable;
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_F2 || (enter && !editable))) {
            // Returning true ends the key's handling here, so the grid does not act on it as well.
            // Other keys, and Enter on an editable cell, go on to the base class.
            details();
            return true;
        }
    }
    return ClientList::eventFilter(watched, event);
}

void Clients::details() {
    const std::optional<store::Row> r = current();
    if (!r)
        return;
    const QString code = store::clientOf(*r).code;
    openScreen<screen::ClientDetails>({code});
    grid_->setFocus();
}

// The current client's overdue invoices as a reminder, in the preview.
void Clients::remind() {
    const std::optional<store::Row> r = current();
    if (!r)
        return;
    const QString code = store::clientOf(*r).code;
    std::optional<report::Data> owed = report::sources::reminder(
        db_, code, ctx.clock.today(), store::readSettings(db_).dateOrder);
    // Three cases end without a reminder, and their order matters: no data because the client is
    // gone, data without overdue rows, and rows whose total is not above zero. The total is read
    // only once data is known to exist.
    if (!owed) {
        showRefusal(ctx, QStringLiteral("Sorry - Client has vanished"));
        return;
    }
    if (owed->rows.isEmpty()) {
        ctx.messages.ok(QStringLiteral("The client %1 has no overdue invoices").arg(code.trimmed()),
                        QStringLiteral("Reminder"), seams::Icon::Information);
        return;
    }
    // Its credits are netted: a client owed as much back asks for nothing.
    if (std::get<shell::Money>(owed->values.value(QStringLiteral("chgtotal"))).cents() <= 0) {
        ctx.messages.ok(QStringLiteral("The credits owed back to the client %1 cover its overdue "
                                       "invoices")
                            .arg(code.trimmed()),
                        QStringLiteral("Reminder"), seams::Icon::Information);
        return;
    }
    if (const auto p = store::firstProject(db_))
        owed->project = {p->number.trimmed(), p->title.trimmed(), p->logo};
    // The data is moved into the report, so `owed` must not be read after this call.
    report::run(ctx, QStringLiteral("REMINDER"), std::move(*owed));
    grid_->setFocus();
}

void Clients::remove() {
    // deleteCurrent() runs these steps in its own order: the rules before the question, the delete
    // after it. The last function can be reached from either step, since the delete may still be
    // refused when the rules had passed.
    deleteCurrent(
        {QStringLiteral("Client"),
         [this](const store::Row& r) {
             return store::clientDeleteRefusal(db_, store::clientOf(r).code);
         },
         [this](const store::Row& r) { return store::deleteClient(db_, store::clientOf(r)); },
         [this](store::DeleteRefusal why) {
             const QString invoices =
                 QStringLiteral("Sorry - Invoices have been raised against this client");
             switch (why) {
             case store::DeleteRefusal::WorkInProgress:
                 showRefusal(ctx, QStringLiteral("Sorry - Work In Progress has been raised "
                                                 "against this client"));
                 break;
             case store::DeleteRefusal::InvoiceHeaders:
                 // The header rule's message carries no icon.
                 showRefusal(ctx, invoices, seams::Icon::None);
                 break;
             // Refusals without a case of their own get the invoice text with showRefusal()'s
             // default icon.
             default:
                 showRefusal(ctx, invoices);
                 break;
             }
         }});
}

void Clients::history(const std::function<store::Snapshot(const QString&)>& make,
                      const std::function<void(const QString&, shell::Money)>& view) {
    const std::optional<store::Row> r = current();
    if (!r)
        return;
    const QString code = store::clientOf(*r).code;
    // The globals are set before the view opens, and the total comes from the snapshot that `make`
    // has just built, so `make` must run before `view`.
    ctx.g.client = code;
    ctx.g.chgtotal = make(code).total;
    view(code, ctx.g.chgtotal);
    // The client is looked up again by code, as it may have gone while the view was open; the list
    // then falls back to its first client.
    toCodeOrder(recnoOf(store::findClient(db_, code)));
    grid_->setFocus();
}

void Clients::workInProgress() {
    history(
        [this](const QString& code) { return store::clientWipSnapshot(db_, ctx.g.tempdir, code); },
        [this](const QString& code, shell::Money total) {
            openScreen<timerec::screen::ClntWip>({code, total});
        });
}

void Clients::invoices() {
    history(
        [this](const QString& code) {
            return store::clientInvoiceSnapshot(db_, ctx.g.tempdir, code);
        },
        [this](const QString& code, shell::Money total) {
            openScreen<invoicing::screen::ClntInv>({code, total});
        });
}

// ---- Companies

Companies::Companies(shell::Context& context, const QString& client)
    : ClientList(context, screen::Companies::name(), false) {
    setObjectName(screen::Companies::name());
    QPushButton* select = button(QStringLiteral("SelectBtn"), QStringLiteral("&Select Client"));
    QPushButton* add = button(QStringLiteral("AddClient"), QStringLiteral("&Add Client"));
    QToolButton* quit = closeButton(QStringLiteral("Quit"));
    select->setDefault(true);
    connect(select, &QPushButton::clicked, this, [this] { this->select(); });
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { this->select(); });

    layOut({select, add}, quit, findsLayout(), {findCode(), findDesc()});
    resize(560, 460);

    // A blank code skips the lookup. Blank or unknown, the picker opens on the first client in
    // code order.
    const std::optional<store::Client> wanted =
        client.trimmed().isEmpty() ? std::nullopt : store::findClient(db_, client);
    toCodeOrder(recnoOf(wanted));
}

void Companies::select() {
    const std::optional<store::Row> r = current();
    if (!r)
        return;
    // As it is now: another workstation may have stopped or deleted it.
    const std::optional<store::Client> c = store::clientAt(db_, r->recno);
    // A client deleted meanwhile refreshes the list, and a stopped one is ignored; in both cases
    // the picker stays open for another choice. Only a live, unstopped client reaches finish().
    if (!c) {
        grid_->refresh();
        return;
    }
    if (c->stopped)
        return;
    ctx.g.client = c->code;
    finish(screen::Companies::Result{c->code});
}

void Companies::closeClicked() {
    // Emptied so that a code left by an earlier pick or history view is not taken for a choice
    // made here.
    ctx.g.client.clear();
    reject();
}

} // namespace reference
