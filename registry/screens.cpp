#include "registry/screens.h"

#include "registry/chanproj.h"
#include "registry/datamake.h"
#include "registry/finddata.h"
#include "registry/kinds.h"
#include "registry/newproj.h"
#include "registry/pickdata.h"
#include "seams/widgets/screens.h"

namespace registry {

void registerRegistryScreens(seams::Screens& screens, shell::Context& ctx) {
    // PICKDATA yields no screen when the list cannot be used: it has then
    // already said why and ended the program.
    screens.add<screen::PickData>(
        [&ctx](const seams::NoArgs&) -> std::unique_ptr<QDialog> { return PickData::open(ctx); });
    screens.add<screen::FindData>([&ctx](const screen::FindData::Args& args) {
        return std::make_unique<FindData>(ctx, args.current);
    });
    screens.add<screen::NewProj>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<NewProj>(ctx); });
    screens.add<screen::ChanProj>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<ChanProj>(ctx); });
    screens.add<screen::DataMake>([&ctx](const screen::DataMake::Args& args) {
        return std::make_unique<DataMake>(ctx, args.folder);
    });
}

} // namespace registry
