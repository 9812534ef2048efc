#pragma once
// CLIENTDETAILS: what invoicing a client needs beside its code and name:
// contact, telephone, address, postcode, e-mail, town, country, VAT
// identifier, buyer reference, payment terms when they differ from the
// firm's, and the client's VAT treatment. On the shared record form.

#include "ui/shell/form.h"
#include "ui/shell/recordform.h"

#include <optional>

class QComboBox;
class QLayout;

namespace store {
struct ClientDetails;
}

namespace reference {

class ClientDetails : public shell::ui::Screen {
    Q_OBJECT
public:
    ClientDetails(shell::Context& ctx, const QString& code, QWidget* parent = nullptr);

private:
    QLayout* makeFields(const std::optional<store::ClientDetails>& client);
    void addChecks();
    void load(const std::optional<store::ClientDetails>& client);
    std::optional<shell::ui::Refusal> save(const shell::ui::RecordForm& form);

    QString code_;
    shell::ui::RecordForm* form_ = nullptr;
    QComboBox* treatment_ = nullptr;
    QComboBox* format_ = nullptr;
};

} // namespace reference
