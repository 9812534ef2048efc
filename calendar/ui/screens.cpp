/*
 * Registers the calendar screen under its kind; the factory holds ctx by reference, so ctx must
 * outlive the registry's use.
 */
#include "calendar/ui/screens.h"

#include "calendar/ui/calendar.h"
#include "calendar/ui/kinds.h"

namespace calendar::ui {

void registerCalendarScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add<screen::Calendar>([&ctx](const screen::Calendar::Args& args) {
        return std::make_unique<CalendarScreen>(ctx, args.start);
    });
}

} // namespace calendar::ui
