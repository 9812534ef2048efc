#include "calendar/ui/screens.h"

#include "calendar/ui/calendar.h"

namespace calendar::ui {

void registerCalendarScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add(kCalendarScreen,
                [&ctx](const QVariant& arg) { return std::make_unique<CalendarScreen>(ctx, arg); });
}

} // namespace calendar::ui
