#pragma once
// The calendar behind a date field: F7 in the field, or its calendar button,
// opens CALENDAR on the field's date and writes the date chosen back into the
// field in the display order (an empty date leaves the field empty).

#include "shell/core/context.h"

class QAbstractButton;
class QLineEdit;

namespace calendar::ui {

// The screen the field lies on opens the calendar, so it becomes active again
// afterwards. `button` may be null; it gets an accessible name when it has none.
void attachCalendar(shell::Context& ctx, QLineEdit* field, QAbstractButton* button = nullptr);

// What F7 and the button do: opens the calendar on the field's text and stores
// the result back. Returns the date now in the field.
QDate chooseInto(shell::Context& ctx, QLineEdit* field);

} // namespace calendar::ui
