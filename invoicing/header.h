#pragma once
// ADDINVOICE and EDITINVOICE: an invoice header typed or changed. One screen
// with two uses; the edit cannot change the number and questions no date.

#include "store/domain/invoicing.h"
#include "ui/shell/form.h"
#include "ui/shell/recordform.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace invoicing {

class InvoiceHeader : public shell::ui::Screen {
    Q_OBJECT
public:
    enum class Use { Add, Edit };
    // Add: `value` is the default client; Edit: the invoice's number.
    InvoiceHeader(shell::Context& ctx, Use use, const QString& value, QWidget* parent = nullptr);

protected:
    void closeClicked() override;

private:
    void build();
    void bindForm();
    void loadClients();
    void codeLeft(shell::ui::RecordForm& f);
    void dateLeft(shell::ui::RecordForm& f);
    std::optional<shell::ui::Refusal> saveAdd(const shell::ui::RecordForm& f);
    std::optional<shell::ui::Refusal> saveEdit(const shell::ui::RecordForm& f);
    static QString lockedText(store::InvoiceLock lock);

    Use use_;
    QString start_;
    shell::ui::Field* code_ = nullptr;
    shell::ui::Field* refDate_ = nullptr;
    QComboBox* client_ = nullptr;
    shell::ui::Field* chgActual_ = nullptr;
    shell::ui::Field* chgCalc_ = nullptr;
    QPlainTextEdit* comments_ = nullptr;
    QPushButton* save_ = nullptr;
    shell::ui::RecordForm* form_ = nullptr;
    bool dateRefused_ = false; // the date question was answered No
    // Edit: why only the comments can change (paid, credited, a credit note).
    store::InvoiceLock lock_ = store::InvoiceLock::None;
    QLabel* locked_ = nullptr;
};

} // namespace invoicing
