#pragma once
// CONFIRM: the day of the week typed in lower case before the register
// deletes an entry. `okflg` is true only when it closes by a correct entry.

#include "ui/shell/form.h"

namespace timerec {

class Confirm : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit Confirm(shell::Context& ctx, QWidget* parent = nullptr);

    // The entry is correct when it begins with today's full English weekday
    // name in lower case; what follows the name is not looked at.
    static bool correct(const QString& entry, const QDate& today);

protected:
    void closeClicked() override;

private:
    void ok();
    shell::ui::Field* entry_ = nullptr;
};

} // namespace timerec
