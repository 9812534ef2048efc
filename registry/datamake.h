#pragma once
// DATAMAKE, "Data Location": asks whether to create a database in the chosen
// folder `datalocation`; the answer is left in `warning` (true: create).

#include "shell/ui/form.h"

namespace registry {

class DataMake : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit DataMake(shell::Context& ctx);

protected:
    void reject() override;
};

} // namespace registry
