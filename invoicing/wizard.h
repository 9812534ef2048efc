#pragma once
// INVOICEWIZARD: the client's unbilled entries (the snapshot TMPWIP, all
// ticked at first) moved onto the invoice in one step on Accept.

#include "kinds/invoicing/kinds.h"
#include "shell/core/money.h"
#include "ui/shell/form.h"
#include "store/engine/database.h"
#include "store/grid/gridmodel.h"

#include <QHash>

class QPlainTextEdit;

namespace shell::ui {
class Grid;
}

namespace invoicing {

class Wizard : public shell::ui::Screen {
    Q_OBJECT
public:
    Wizard(shell::Context& ctx, const screen::InvoiceWizard::Args& args,
           QWidget* parent = nullptr);
    ~Wizard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rowChanged();
    void ticksChanged(int first, int last);
    void showTotals();
    void acceptClicked();

    store::Database snapshot_;
    QString invoice_;
    bool carrychg_ = false;
    shell::ui::Grid* grid_ = nullptr;
    store::GridModel* model_ = nullptr;
    QPlainTextEdit* comments_ = nullptr;
    QLineEdit* chgActual_ = nullptr;
    QLineEdit* chgCalc_ = nullptr;
    QLineEdit* picked_ = nullptr;
    QPushButton* accept_ = nullptr;
    std::optional<qint64> commentsOf_; // the row the comment box shows
    QHash<qint64, bool> ticks_;        // pick mark by record number, as last seen
    QHash<qint64, shell::Money> charges_;
    int count_ = 0;
    shell::Money calculated_;
};

} // namespace invoicing
