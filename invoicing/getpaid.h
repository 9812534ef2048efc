#pragma once
// Getting paid: the payments of an invoice ("Payments..." in the register)
// and a credit note that corrects an invoice ("Credit Note...").

#include "ui/shell/form.h"
#include "store/engine/database.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace shell::ui {
class Grid;
}
namespace store {
class GridModel;
}

namespace invoicing {

class PaymentsScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    PaymentsScreen(shell::Context& ctx, const QString& invoice, QWidget* parent = nullptr);
    ~PaymentsScreen() override;

private:
    void refresh();
    void recordClicked();
    void deleteClicked();

    QString invoice_;
    store::Database db_;
    store::GridModel* model_ = nullptr;
    shell::ui::Grid* grid_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* paid_ = nullptr;
    QLabel* outstanding_ = nullptr;
    QLabel* status_ = nullptr;
    shell::ui::Field* date_ = nullptr;
    shell::ui::Field* amount_ = nullptr;
    shell::ui::Field* reference_ = nullptr;
};

class CreditNoteScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    CreditNoteScreen(shell::Context& ctx, const QString& invoice, QWidget* parent = nullptr);

private:
    void makeClicked();

    QString invoice_;
    QRadioButton* all_ = nullptr;
    QRadioButton* some_ = nullptr;
    shell::ui::Field* lines_ = nullptr;
    shell::ui::Field* number_ = nullptr;
    shell::ui::Field* date_ = nullptr;
    QCheckBox* back_ = nullptr;
};

// The credit note (as held) previewed as the layout CREDITNOTE.
void printCreditNote(shell::Context& ctx, const QString& number);

} // namespace invoicing
