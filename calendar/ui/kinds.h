#pragma once
// What the calendar takes and gives back (see seams/widgets/screens.h); plain
// types, no widgets.

#include <QDate>
#include <QString>
#include <QVariant>

namespace calendar::ui::screen {

// The month calendar: the holiday editor (no start) or a date picker. `start`
// is a date, a date field's text in the display order, or nothing. Accepted
// with the chosen date; cancelled, `date` holds the date to give back.
struct Calendar {
    static QString name() { return QStringLiteral("CALENDAR"); }
    struct Args {
        QVariant start;
    };
    struct Result {
        QDate date;
    };
};

} // namespace calendar::ui::screen
