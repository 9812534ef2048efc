#pragma once
// CHANPROJ: changes the data set's project number in every table, offers to
// rename the data folder to match (this workstation's data-set list follows),
// and then ends the program.

#include "ui/shell/form.h"

class QLineEdit;
class QPushButton;

namespace registry {

class ChanProj : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit ChanProj(shell::Context& context, QWidget* parent = nullptr);

private:
    void changeClicked();
    void say(const QString& text);
    // Step 8: the offer to rename the data folder when its path names the old
    // number and not the new one.
    void offerRename(const QString& oldNumber, const QString& newNumber, const QString& shown);

    shell::ui::Field* jobNo_ = nullptr;
    QLineEdit* pathToData_ = nullptr;
    QLineEdit* message_ = nullptr;
    QPushButton* change_ = nullptr;
};

} // namespace registry
