#pragma once
// PRNWIP, the report screen of the register; CLNTWIP and WORKERWIP, the
// read-only views of the TMPWIP snapshot that the client list or the employee
// list has just made of one client's or employee's entries (`code`, with their
// total charge), filtered by activity in the view alone.

#include "ui/shell/form.h"
#include "store/engine/database.h"
#include "store/domain/timerec.h"

class QCheckBox;

namespace shell::ui {
class Grid;
}

namespace timerec {

class EntryModel;
class PickList;

class PrnWip : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit PrnWip(shell::Context& ctx, QWidget* parent = nullptr);

private:
    void preview();

    store::Database db_;
    PickList* actType_ = nullptr;
    QCheckBox* summary_ = nullptr;
};

class WipView : public shell::ui::Screen {
    Q_OBJECT
public:
    enum class Of { Client, Employee };
    WipView(shell::Context& ctx, Of of, const QString& code, shell::Money total,
            QWidget* parent = nullptr);

private:
    void filter();
    void preview();

    Of of_;
    store::Database db_;
    QString code_;       // the client's or the employee's
    shell::Money total_; // of all the snapshot's rows
    qint64 minutes_ = 0; // of all the snapshot's rows (client view)
    QString acttype_;    // the last activity the filter was given, kept when emptied
    QList<store::TimeEntry> all_;
    EntryModel* model_ = nullptr;
    shell::ui::Grid* grid_ = nullptr;
    PickList* actType_ = nullptr;
    QLineEdit* chgTotal_ = nullptr;
    QLineEdit* message_ = nullptr;
};

} // namespace timerec
