/*
 * Ties the time-recording screen kinds to factories that build a new widget on each call. The
 * factories hold the context by reference, so it must outlive them. Arguments from the opener go
 * straight to the constructors.
 */
#include "timerec/screens.h"

#include "timerec/confirm.h"
#include "kinds/timerec/kinds.h"
#include "timerec/register.h"
#include "timerec/timeentry.h"
#include "timerec/views.h"

namespace timerec {

void registerTimeRecScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add<screen::WorkInProgress>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<Register>(ctx); });
    screens.add<screen::Confirm>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<Confirm>(ctx); });
    screens.add<screen::AddWorkInProgress>([&ctx](const screen::AddWorkInProgress::Args& args) {
        return std::make_unique<TimeEntryScreen>(ctx, args);
    });
    screens.add<screen::PrnWip>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<PrnWip>(ctx); });
    // The client list and the employee list are one class, WipView; the Of value tells it whether
    // the code passed is a client's or a worker's.
    screens.add<screen::ClntWip>([&ctx](const screen::ClntWip::Args& args) {
        return std::make_unique<WipView>(ctx, WipView::Of::Client, args.client, args.chgtotal);
    });
    screens.add<screen::WorkerWip>([&ctx](const screen::WorkerWip::Args& args) {
        return std::make_unique<WipView>(ctx, WipView::Of::Employee, args.worker, args.chgtotal);
    });
}

} // namespace timerec
