#pragma once
// What the calendar takes and gives back (see seams/widgets/screens.h); plain
// types, no widgets.

#include <QDate>
#include <QString>
#include <variant>

namespace calendar::ui::screen {

// The month calendar: the holiday editor (no start) or a date picker. `start`
// is nothing, a date, or a date field's text in the display order. Gives the
// date to put back whichever way it closes: the day chosen, or on cancelling
// the date it was opened with (the empty date for an empty one).
// Globals: reads inhibitdays, inhibithols, lastclickt; sets date, lastclickt.
struct Calendar {
    static QString name() { return QStringLiteral("CALENDAR"); }
    using Start = std::variant<std::monostate, QDate, QString>;
    struct Args {
        Start start;
    };
    struct Result {
        QDate date;
    };
};

} // namespace calendar::ui::screen
