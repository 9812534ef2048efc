#pragma once
// The client list CLIENTS and the client picker COMPANIES: the same grid over
// the clients in code or name order, with the incremental searches by code
// and by name.

#include "reference/lists.h"

namespace reference {

// What both client screens share: the two orders and the find boxes.
class ClientList : public ListScreen {
    Q_OBJECT
public:
    shell::ui::Field* findCode() const { return findCode_; }
    shell::ui::Field* findDesc() const { return findDesc_; }

protected:
    ClientList(shell::Context& ctx, const QString& name, bool editable);

    // The two find boxes with their labels.
    QLayout* findsLayout();
    // The code order, the record current (or the first).
    void toCodeOrder(std::optional<qint64> recno);
    // Opens ADDCLIENT from the current client; the new client becomes current.
    void add();

    store::GridModel* byCode_ = nullptr;
    store::GridModel* byName_ = nullptr;

private:
    QLabel* findCodeLabel_ = nullptr;
    QLabel* findDescLabel_ = nullptr;
    // Seeks the box's text as a prefix in its order; when nothing begins with
    // it, the list stays in the order and on the row it had.
    void search(store::GridModel* order, const QString& typed);

    shell::ui::Field* findCode_ = nullptr;
    shell::ui::Field* findDesc_ = nullptr;
};

class Clients : public ClientList {
    Q_OBJECT
public:
    explicit Clients(shell::Context& ctx);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void details();
    void remind();
    void remove();
    void workInProgress();
    void invoices();
    // Both history buttons: a snapshot, its view, then code order again.
    void history(const std::function<store::Snapshot(const QString&)>& make,
                 const std::function<void(const QString& code, shell::Money total)>& view);
};

class Companies : public ClientList {
    Q_OBJECT
public:
    Companies(shell::Context& ctx, const QString& client);

protected:
    void closeClicked() override;

private:
    void select();
};

} // namespace reference
