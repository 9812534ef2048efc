#pragma once
// DATAMAKE, "Data Location": asks whether to create a database in the chosen
// folder; accepted means create (the answer is also left in `warning`).

#include "ui/shell/form.h"

namespace registry {

class DataMake : public shell::ui::Screen {
    Q_OBJECT
public:
    DataMake(shell::Context& ctx, const QString& folder);

protected:
    void reject() override;
};

} // namespace registry
