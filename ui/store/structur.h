#pragma once
// The structure check of a data set being opened (UPDATE_STRU) and its screen
// STRUCTUR, "Updating Database Structure": upgrades an older data set step by
// step, or gives view-only rights on one newer than the program.

#include "ui/shell/form.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace store::ui {

// UPDATE_STRU: opens STRUCTUR when the data set in `datalocation` has no
// stored version or one that differs from the program's. Always true.
bool updateStru(shell::Context& ctx);

class StructurScreen : public shell::ui::Screen {
public:
    explicit StructurScreen(shell::Context& ctx, QWidget* parent = nullptr);

    // Edit1's text exactly as built, line ends included.
    const QString& log() const { return log_; }

protected:
    void activated() override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void doIt();
    void setLog(const QString& text);
    void appendLog(const QString& text);
    QString folder() const;

    QLineEdit* message_ = nullptr;
    QLineEdit* message2_ = nullptr;
    QPlainTextEdit* edit1_ = nullptr;
    QPushButton* doit_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* quit_ = nullptr;
    QString log_;
};

} // namespace store::ui
