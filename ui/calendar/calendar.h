#pragma once
// CALENDAR: one month of days, Sunday first, as holiday editor (a right-click,
// or the context-menu key, marks or clears a day off) and as date picker (the
// date chosen is its result, and is left in `date` too when the screen closes).

#include "ui/calendar/kinds.h"
#include "ui/shell/form.h"
#include "store/engine/database.h"

#include <QDate>
#include <QList>
#include <QPushButton>
#include <QSet>
#include <QTime>

class QLabel;
class QToolButton;

namespace calendar::ui {

inline const QString kCalendarScreen = QStringLiteral("CALENDAR");

inline constexpr int kCells = 35; // five rows of seven

// The cell (1 to 35) that shows the day: its position from the first weekday
// of the month, with a sixth row folded into the empty cells of the first.
int cellOf(const QDate& day);

// The selected date and the date a cancel gives back, from the screen's one
// argument: nothing, a date, or a date field's text in the display order.
struct Opening {
    QDate selected;
    QDate cancel; // null: the empty date
};
Opening openingFor(const screen::Calendar::Start& start, const QDate& today, shell::DateOrder order);

// DBLCLICK: true when this click comes less than half a second after the last
// one; `lastclickt` (tenths of a second since midnight) becomes now either way.
bool doubleClick(qint64& lastclickt, const QTime& now);

// Opens the calendar from `from` (nested, so it becomes active again) with a
// start date and returns the date it gives back: the day chosen, or on
// cancelling the start date, which may be empty. Without a Screen to open
// from, the Screens service of the context is used directly.
QDate pickDate(shell::Context& ctx, const QDate& start, shell::ui::Screen* from = nullptr);
// The same with a date field's text (a text that is no date opens on today).
QDate pickDate(shell::Context& ctx, const QString& fieldText, shell::ui::Screen* from = nullptr);

// A day of the grid. Right-click and the context-menu key toggle its holiday
// mark; the rest of its keys belong to the calendar.
class DayCell : public QPushButton {
    Q_OBJECT
public:
    explicit DayCell(QWidget* parent = nullptr) : QPushButton(parent) {}

Q_SIGNALS:
    void toggleRequested();
    void entered();
    // The calendar's keys; an event it takes is accepted.
    void navigate(QKeyEvent* e);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    bool rightPressed_ = false;
};

class CalendarScreen : public shell::ui::Screen {
    Q_OBJECT
public:
    CalendarScreen(shell::Context& ctx, const screen::Calendar::Start& start,
                   QWidget* parent = nullptr);

    QDate selected() const { return date_; }

protected:
    void closeClicked() override;

private:
    void draw();
    void select(const QDate& day);
    void dayClicked(int cell);
    void dayToggled(int cell);
    void dayEntered(int cell);
    void dayKey(int cell, QKeyEvent* e);
    void stepMonths(int months);
    void stepYears(int years);
    void today();
    void leave(const QDate& result);
    QDate dayOfCell(int cell) const;

    store::Database db_;
    QDate date_;           // the selected date
    QDate oldDate_;        // the date a cancel gives back
    QSet<QDate> holidays_; // of the month drawn
    bool drawing_ = false;

    QList<DayCell*> cells_; // D1 .. D35
    QLabel* day_ = nullptr;
    QLabel* month_ = nullptr;
    QLabel* year_ = nullptr;
    QLabel* tday_ = nullptr;
    QPushButton* ok_ = nullptr;
    QToolButton* quit_ = nullptr;
};

} // namespace calendar::ui
