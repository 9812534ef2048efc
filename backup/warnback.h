#pragma once
// WARNBACK: tells the user that the data set has not been backed up lately and
// offers to stop telling.

#include "ui/shell/form.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace backup {

class WarnBack : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit WarnBack(shell::Context& context, QWidget* parent = nullptr);

private:
    void okClicked();

    QPlainTextEdit* edit1_ = nullptr;
    QCheckBox* backUpWarning_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace backup
