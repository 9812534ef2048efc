/*
 * Registers a factory that builds a CalendarScreen from the opener's start argument; ctx is kept
 * by reference for later openings.
 */
#include "ui/calendar/screens.h"

#include "ui/calendar/calendar.h"
#include "ui/calendar/kinds.h"

namespace calendar::ui {

void registerCalendarScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add<screen::Calendar>([&ctx](const screen::Calendar::Args& args) {
        return std::make_unique<CalendarScreen>(ctx, args.start);
    });
}

} // namespace calendar::ui
