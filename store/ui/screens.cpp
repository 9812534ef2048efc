/*
 * Registers two store screens as factories that build a new object per call; both capture ctx by
 * reference, so it must outlive the registered factories.
 */
#include "store/ui/screens.h"

#include "seams/widgets/screens.h"
#include "store/ui/maketabl.h"
#include "store/ui/structur.h"

namespace store::ui {

void registerStoreScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add(QStringLiteral("MAKETABL"), [&ctx](const QVariant& arg) {
        return std::make_unique<MakeTablScreen>(ctx, arg.toBool());
    });
    screens.add(QStringLiteral("STRUCTUR"),
                [&ctx](const QVariant&) { return std::make_unique<StructurScreen>(ctx); });
}

} // namespace store::ui
