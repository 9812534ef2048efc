#pragma once
// CLNTINV: the invoices of one client from the snapshot TMPINV, read-only;
// Review Details opens the lines of one of them (CLNTINVD).

#include "shell/core/money.h"
#include "ui/shell/form.h"
#include "store/engine/database.h"
#include "store/grid/gridmodel.h"


namespace shell::ui {
class Grid;
}

namespace invoicing {

class History : public shell::ui::Screen {
    Q_OBJECT
public:
    History(shell::Context& ctx, const QString& client, shell::Money chgtotal,
            QWidget* parent = nullptr);
    ~History() override;

private:
    void reviewClicked();

    QString client_;
    shell::Money chgtotal_;
    store::Database snapshot_;
    shell::ui::Grid* grid_ = nullptr;
    store::GridModel* model_ = nullptr;
};

} // namespace invoicing
