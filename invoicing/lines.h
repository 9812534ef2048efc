#pragma once
// INVOICEDETLS and CLNTINVD: the lines of one invoice from the snapshot
// TMPINVD, read-only. Leaving either stores the lines' sum as the invoice's
// calculated charge; printing from INVOICEDETLS does too.

#include "shell/core/money.h"
#include "ui/shell/form.h"
#include "store/engine/database.h"
#include "store/grid/gridmodel.h"


namespace shell::ui {
class Grid;
}

namespace invoicing {

class LinesView : public shell::ui::Screen {
    Q_OBJECT
public:
    enum class Use { Invoice, History };
    // `chgtotal`: what the history's print shows as the client's total.
    LinesView(shell::Context& ctx, Use use, const QString& invoice, const QString& client,
              shell::Money chgtotal = {}, QWidget* parent = nullptr);
    ~LinesView() override;

protected:
    void closeClicked() override;

private:
    void print();

    Use use_;
    store::Database snapshot_;
    QString invoice_;
    QString client_;
    shell::Money chgtotal_;
    shell::ui::Grid* grid_ = nullptr;
    store::GridModel* model_ = nullptr;
};

} // namespace invoicing
