#pragma once
// The add screens ADDWORKER, ADDCLIENT and ADDACTIVITY: they start from the
// record current in their list; Save appends a record with a code not on file
// and closes, or refuses the code and stays open with the values typed.

#include "kinds/reference/kinds.h"
#include "reference/lists.h"
#include "ui/shell/form.h"
#include "ui/shell/recordform.h"

class QCheckBox;
class QVBoxLayout;

namespace reference {

class AddScreen : public shell::ui::Screen {
    Q_OBJECT
protected:
    AddScreen(shell::Context& ctx, const QString& name, const QString& title, int codeWidth,
              const QString& codeLabel, const QString& nameLabel);

    // Lays the fields out, with `extra` (label, control) pairs after the name,
    // and starts editing `start`.
    void finishLayout(const QList<QPair<QString, QWidget*>>& extra,
                      const shell::ui::RecordValues& start);
    // The save's answer when the store refused the code: the list is told
    // first, then the refusal is shown.
    std::optional<shell::ui::Refusal> refusedCode(const QString& text,
                                                  const std::function<void()>& refused);

    shell::ui::Field* code_ = nullptr;
    shell::ui::Field* descrip_ = nullptr;
    QPushButton* save_ = nullptr;
    shell::ui::RecordForm* form_ = nullptr;
    qint64 added_ = 0;

private:
    QString codeLabel_, nameLabel_;
};

class AddWorker : public AddScreen {
    Q_OBJECT
public:
    AddWorker(shell::Context& ctx, const screen::AddWorker::Args& args);
};

class AddClient : public AddScreen {
    Q_OBJECT
public:
    AddClient(shell::Context& ctx, const screen::AddClient::Args& args);
};

class AddActivity : public AddScreen {
    Q_OBJECT
public:
    AddActivity(shell::Context& ctx, const screen::AddActivity::Args& args);
};

} // namespace reference
