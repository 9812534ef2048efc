#pragma once
// WORKINPROGRESS: every unbilled time entry in code order on the paged grid,
// the current entry's comment (stored on leaving the box), time entry, the
// guarded delete and the report screen.

#include "ui/shell/form.h"
#include "store/engine/database.h"

class QPushButton;

namespace shell::ui {
class Grid;
}
namespace store {
class GridModel;
}

namespace timerec {

class Register : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit Register(shell::Context& ctx, QWidget* parent = nullptr);
    ~Register() override;

protected:
    void activated() override;

private:
    std::optional<qint64> currentRecno() const;
    // Reads the list again around the entry (the last one when none is given
    // or it is gone) and makes it current.
    void refresh(std::optional<qint64> recno, bool last = false);
    void rowChanged();
    void storeComment(const QString& text);
    void add();
    void remove();

    // The data set's connection the screens share (the context's).
    store::Database& db_;
    shell::ui::Grid* grid_ = nullptr;
    store::GridModel* model_ = nullptr;
    // The entry the comment box shows, as it was when shown.
    std::optional<qint64> shownRecno_;
    QString shownCode_;
    // The list was read for the screen's opening and nothing was done since:
    // its first showing reads nothing again.
    bool justRead_ = true;
};

} // namespace timerec
