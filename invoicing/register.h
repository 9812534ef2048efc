#pragma once
// INVOICES: every invoice header in number order; raising an invoice (its
// header, then the wizard), editing and deleting headers, the lines and the
// printed invoice.

#include "ui/shell/form.h"
#include "store/engine/database.h"
#include "store/grid/gridmodel.h"

class QCheckBox;

namespace shell::ui {
class Grid;
}

namespace invoicing {

class Register : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit Register(shell::Context& ctx, QWidget* parent = nullptr);
    ~Register() override;

private:
    struct Current {
        QString code;
        QString client;
    };
    std::optional<Current> current() const;
    // The current invoice made the one the globals name (invoice, client),
    // with nothing picked and no charge yet, as Details and Print start.
    std::optional<Current> takeCurrent();
    // Reads the list again with the invoice of that number current (the
    // last one when it is not there), and focuses it.
    void refresh(const std::optional<QString>& code);
    void rowChanged();
    void addClicked();
    void editClicked();
    void deleteClicked();
    void detailsClicked();
    void printClicked();
    void printInvoiceClicked();
    void paymentsClicked();
    void creditNoteClicked();
    bool refusePaidDelete(const QString& code);
    store::GridColumn statusColumn();

    store::Database db_;
    shell::ui::Grid* grid_ = nullptr;
    store::GridModel* model_ = nullptr;
    QCheckBox* unpaid_ = nullptr;
    std::optional<QString> commentsOf_; // the invoice the comment box shows
};

} // namespace invoicing
