#pragma once
// OTHUTILS: the maintenance functions of the current data set. Most buttons
// open a screen of another part of the program by name; a button whose screen
// this build does not have is shown disabled.

#include "shell/ui/form.h"

#include <QHash>

class QPushButton;
class QTabWidget;

namespace menus {

// The archiver the back-up and restore run: `zippath` + `zipexe` when that
// file exists, else PARCEL.EXE beside the program (which then becomes the
// configured one). False when neither exists.
bool archiverFound(shell::Globals& g);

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
    void archiverThen(const QString& screen);
    void zipLocation();
    void saveDefaults();

    QTabWidget* pf1_ = nullptr;
    QWidget* advanced_ = nullptr;
    QWidget* importExport_ = nullptr;
    QPushButton* backUp_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* importSheet_ = nullptr;
    QHash<QPushButton*, QString> screenOf_; // buttons that open a screen
};

} // namespace menus
