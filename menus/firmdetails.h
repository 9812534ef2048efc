#pragma once
// FIRMDETAILS: the firm's own details that every invoice it sends carries
// (name, address, VAT identifier, registration, bank account, payment terms,
// currency, VAT registration and standard rate), on the shared record form.

#include "ui/shell/form.h"
#include "ui/shell/recordform.h"

class QCheckBox;
class QLayout;
class QPlainTextEdit;
class QPushButton;

namespace menus {

class FirmDetails : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit FirmDetails(shell::Context& ctx, QWidget* parent = nullptr);

private:
    QLayout* makeFields();
    void addChecks();
    void load();
    std::optional<shell::ui::Refusal> save(const shell::ui::RecordForm& form);

    shell::ui::RecordForm* form_ = nullptr;
};

// A rate typed as "20", "5.5" or "7,25" in hundredths of a percent; nullopt
// for anything that is no rate from 0 to 100 with at most two decimals.
std::optional<qint64> rateFromText(const QString& text);

} // namespace menus
