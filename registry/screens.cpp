#include "registry/screens.h"

#include "registry/datamake.h"
#include "registry/finddata.h"
#include "registry/newproj.h"
#include "registry/pickdata.h"
#include "seams/widgets/screens.h"

namespace registry {

void registerRegistryScreens(seams::Screens& screens, shell::Context& ctx) {
    // PICKDATA yields no screen when the list cannot be used: it has then
    // already said why and ended the program.
    screens.add(QStringLiteral("PICKDATA"), [&ctx](const QVariant&) -> std::unique_ptr<QDialog> {
        return PickData::open(ctx);
    });
    screens.add(QStringLiteral("FINDDATA"),
                [&ctx](const QVariant& arg) -> std::unique_ptr<QDialog> {
                    return std::make_unique<FindData>(ctx, arg.toLongLong());
                });
    screens.add(QStringLiteral("NEWPROJ"), [&ctx](const QVariant&) -> std::unique_ptr<QDialog> {
        return std::make_unique<NewProj>(ctx);
    });
    screens.add(QStringLiteral("DATAMAKE"), [&ctx](const QVariant&) -> std::unique_ptr<QDialog> {
        return std::make_unique<DataMake>(ctx);
    });
}

} // namespace registry
