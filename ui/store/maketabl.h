#pragma once
// MAKETABL, "Make Tables": creates the tables of a new data set (start-up
// mode, runs by itself and closes) or packs and re-indexes an existing one
// (maintenance mode, runs on "Do It!" and then ends the program).

#include "ui/shell/form.h"

#include <QHash>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace store::ui {

class MakeTablScreen : public shell::ui::Screen {
public:
    MakeTablScreen(shell::Context& ctx, bool startupMode, QWidget* parent = nullptr);

protected:
    void activated() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void doIt();
    void display(const QString& box, const QString& text);
    void highlight(QLineEdit* box);

    bool startup_;
    bool continue_ = false;
    QLineEdit* message_ = nullptr;
    QPushButton* doit_ = nullptr;
    QToolButton* quit_ = nullptr;
    QHash<QString, QLineEdit*> boxes_; // by table name
    QLineEdit* inWork_ = nullptr;
};

} // namespace store::ui
