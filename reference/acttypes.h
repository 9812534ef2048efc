#pragma once
// The activity types ACTTYPES: descriptions and the chargeable tick edited in
// place, adding and deleting.

#include "reference/lists.h"

namespace reference {

class ActTypes : public ListScreen {
    Q_OBJECT
public:
    explicit ActTypes(shell::Context& ctx);

private:
    void add();
    void remove();
};

} // namespace reference
