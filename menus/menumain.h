#pragma once
// MENUMAIN, the hub of an open data set: has a project chosen, sets the state
// that depends on the data set each time it becomes active, and opens the work
// areas.

#include "ui/shell/form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace menus {

// "{system name} Project:{project} Name:{project title}", the values as held.
QString mainWindowTitle(const shell::Globals& g);
// Sets the title of the application's main window, when there is one.
void setMainWindowTitle(const QString& title);

class MenuMain : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit MenuMain(shell::Context& ctx, QWidget* parent = nullptr);

    // Has the project chosen before the menu is first shown; ends the program
    // instead of showing the menu when none is chosen.
    int exec() override;

protected:
    void activated() override;
    void closeClicked() override;

private:
    void say(const QString& text);
    void openWorkArea(const QString& screen);

    QPushButton* pickProject_ = nullptr;
    QToolButton* quit_ = nullptr;
    QLineEdit* message_ = nullptr;
    QLabel* systemLabel_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* project_ = nullptr;
};

} // namespace menus
