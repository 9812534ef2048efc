#pragma once
// OTHUTILS: the maintenance functions of the current data set. Most buttons
// open a screen of another part of the program by name; a button whose screen
// this build does not have is shown disabled.

#include "ui/shell/form.h"

#include <QHash>

class QPushButton;
class QTabWidget;

namespace menus {

class OthUtils : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit OthUtils(shell::Context& context, QWidget* parent = nullptr);

protected:
    void activated() override;

private:
    QPushButton* action(QWidget* page, const QString& name, const QString& caption,
                        const QString& screen = {});
    void selectPrinter();
    void packAndReindex();
    void changeProjectDetails();
    // The archiver's flow (backup/archiver.h), this screen active again after it.
    void archiverFlow(void (*flow)(shell::Context&));
    void saveDefaults();
    void printAgedDebt();

    QTabWidget* pf1_ = nullptr;
    QWidget* advanced_ = nullptr;
    QWidget* importExport_ = nullptr;
    QPushButton* backUp_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* importSheet_ = nullptr;
    QHash<QPushButton*, QString> screenOf_; // buttons that open a screen
};

} // namespace menus
