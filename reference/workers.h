#pragma once
// The employee list WORKERS: names and rates edited in place, adding,
// deleting, and the employee's work in progress.

#include "reference/lists.h"

namespace reference {

class Workers : public ListScreen {
    Q_OBJECT
public:
    explicit Workers(shell::Context& ctx);

private:
    void add();
    void remove();
    void workInProgress();

    store::GridModel* byCode_ = nullptr;
};

} // namespace reference
