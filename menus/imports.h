#pragma once
// Bringing a firm's data in from the program: the older program's tables into
// a new data set ("Import Old Tables..."), and a spreadsheet into a list of
// the current data set (IMPORTSHEET, "Import from Spreadsheet..."). Both run
// under a progress dialog that can stop them and tell the outcome in a
// message box.

#include "ui/shell/form.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace menus {

// The folders through the choosers, the import, and its summary.
void importOldTables(shell::ui::Screen& from, shell::Context& ctx);

class ImportSheet : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit ImportSheet(shell::Context& context, QWidget* parent = nullptr);

private:
    void chooseFile();
    void run();

    QButtonGroup* list_ = nullptr;
    QLineEdit* file_ = nullptr;
    QComboBox* encoding_ = nullptr; // of a CSV file
    QCheckBox* dryRun_ = nullptr;
};

} // namespace menus
