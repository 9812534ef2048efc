#pragma once
// ZIPLOC: where the archiver program is.

#include "ui/shell/form.h"

class QLineEdit;
class QPushButton;

namespace backup {

class ZipLoc : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit ZipLoc(shell::Context& context, QWidget* parent = nullptr);

private:
    void chooseFile();
    void save();

    QLineEdit* zipPath_ = nullptr;
    QLineEdit* zipExe_ = nullptr;
};

} // namespace backup
