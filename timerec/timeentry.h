#pragma once
// ADDWORKINPROGRESS: one time entry saved per press of "Save and Continue",
// the screen staying open with the same date, client, employee, activity and
// comment; the employee's week beside it, worked out on every change.

#include "ui/shell/form.h"
#include "ui/shell/recordform.h"
#include "store/domain/rounding.h"
#include "store/engine/database.h"
#include "store/domain/timerec.h"
#include "kinds/timerec/kinds.h"

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace shell::ui {
class Grid;
}

namespace timerec {

class EntryModel;
class PickList;

class TimeEntryScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    using Args = screen::AddWorkInProgress::Args;
    TimeEntryScreen(shell::Context& ctx, Args args, QWidget* parent = nullptr);
    ~TimeEntryScreen() override;

    // The minutes rule: the minutes that may leave the field, the hours to
    // add and the notice to show (empty: none). Negative minutes become 0.
    struct Minutes {
        qint64 minutes = 0;
        qint64 addHours = 0;
        QString notice;
        bool stay = false; // the focus stays in the field
    };
    static Minutes minutesRule(qint64 typed);
    // Under a rounding rule the rule rounds the time: any minute up to 59 is
    // taken, 60 and more carry into the hours.
    static Minutes minutesRuleRounded(qint64 typed);

protected:
    void closeClicked() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeControls();
    void layOut();
    void bindForm();
    void connectControls();
    void load(std::optional<qint64> current);
    void workOutWeek();
    void dateRule();
    void applyMinutesRule();
    void pickClient();
    std::optional<shell::ui::Refusal> questions();
    std::optional<shell::ui::Refusal> write();
    void saved();
    void printPreview();
    QDate date() const;
    qint64 minutes() const;
    void showRate();
    void showBilled();
    void startTimer();
    void stopTimer();
    void showTimer();
    store::RoundingRule rule() const; // the client's rule in force
    qint64 billed() const;            // the minutes the save writes

    store::Database db_;
    std::function<void(qint64)> onSaved_;
    shell::ui::RecordForm* form_ = nullptr;
    QLabel* heading_ = nullptr;
    QToolButton* calendarButton_ = nullptr;
    QPushButton* clients_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* startTimer_ = nullptr;
    QPushButton* stopTimer_ = nullptr;
    QLabel* timer_ = nullptr; // the employee's running timer
    QToolButton* quit_ = nullptr;
    shell::ui::Field* refDate_ = nullptr;
    PickList* client_ = nullptr;
    PickList* worker_ = nullptr;
    PickList* actType_ = nullptr;
    shell::ui::Field* hrs_ = nullptr;
    shell::ui::Field* mins_ = nullptr;
    QPlainTextEdit* comments_ = nullptr;
    shell::ui::Grid* grid_ = nullptr;
    EntryModel* week_ = nullptr;
    QLabel* lblTotal_ = nullptr;
    QLineEdit* hrsTotal_ = nullptr;
    QLineEdit* message_ = nullptr;
    QLabel* rate_ = nullptr; // the rate the save would charge, and where it comes from
    QLabel* billed_ = nullptr; // the time worked and billed under a rounding rule
    store::Week shown_;
    std::optional<qint64> lastSaved_;
};

} // namespace timerec
