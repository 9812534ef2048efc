#pragma once
// BACKUP and RESTORE: the data set archived into a back-up folder, or
// restored from it. One screen, two uses: the fields are the same.

#include "ui/shell/form.h"

class QLineEdit;
class QPushButton;

namespace backup {

class ArchiveScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    enum class Use { BackUp, Restore };
    ArchiveScreen(shell::Context& context, Use use, QWidget* parent = nullptr);

private:
    void chooseFolder();
    void backUp();
    void restore();
    // The path checks both operations start with; false after telling why.
    bool pathsAllowed(const QString& backupFolder);
    bool onServer();
    void error(const QString& text);

    Use use_;
    QLineEdit* pathToExpt_ = nullptr;
    QLineEdit* message_ = nullptr;
};

} // namespace backup
