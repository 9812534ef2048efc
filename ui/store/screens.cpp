/*
 * Ties each screen kind of the data store to a factory for its widget; the factories hold ctx by
 * reference, so it must outlive them.
 */
#include "ui/store/screens.h"

#include "seams/widgets/screens.h"
#include "ui/store/kinds.h"
#include "ui/store/maketabl.h"
#include "ui/store/structur.h"

namespace store::ui {

void registerStoreScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add<screen::MakeTabl>([&ctx](const screen::MakeTabl::Args& args) {
        return std::make_unique<MakeTablScreen>(ctx, args.startUp);
    });
    screens.add<screen::Structur>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<StructurScreen>(ctx); });
}

} // namespace store::ui
