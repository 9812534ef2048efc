#pragma once
// MENUPROJ, the project-selection screen, and RELOAD_PROJECT, which loads a
// project and its data set's settings into the global variables.

#include "ui/shell/form.h"

#include "platform/os/paths.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace menus {

// The clean-up of a typed project number: trailing blanks dropped, every blank,
// "&", "/", "\", "+" and "." made "_", then blank-filled or cut to 10.
QString cleanProjectNumber(const QString& typed);

// The number proposed for a new project: the last folder name of the data
// folder (which ends with a separator); a root folder proposes nothing.
QString proposedProjectNumber(const QString& datalocation,
                              platform::PathStyle style = platform::nativeStyle());

// RELOAD_PROJECT: loads the project `number` (the first project in number
// order when empty) of the current data set into `project` and `projtitle`,
// establishes `inhibitdays`, `backupwarning` and the date display order, and
// opens WARNBACK when the last back-up is too old. Returns true.
bool reloadProject(shell::Context& ctx, const QString& number = {});

class MenuProj : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit MenuProj(shell::Context& ctx, QWidget* parent = nullptr);

protected:
    void activated() override;
    void closeClicked() override;

private:
    void showChoosing(const QString& prompt);
    void showCreating();
    void numberLeft();
    void addClicked();
    void editClicked();
    void selectClicked();

    QString current_; // number of the shown POPPJ row; empty when there is none

    QLabel* heading_ = nullptr;
    shell::ui::Field* projectNo_ = nullptr;
    shell::ui::Field* projTitle_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* select_ = nullptr;
    QToolButton* quit_ = nullptr;
    QLineEdit* message_ = nullptr;
    // The details may have changed (a Save or an Edit): only then, or with
    // no project, does Quit ask whether to apply them.
    bool modified_ = false;
};

} // namespace menus
