#include "menus/screens.h"

#include "menus/editproj.h"
#include "menus/menumain.h"
#include "menus/menuproj.h"

namespace menus {

void registerMenuScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add(QStringLiteral("MENUMAIN"),
                [&ctx](const QVariant&) { return std::make_unique<MenuMain>(ctx); });
    screens.add(QStringLiteral("MENUPROJ"),
                [&ctx](const QVariant&) { return std::make_unique<MenuProj>(ctx); });
    screens.add(QStringLiteral("EDITPROJ"),
                [&ctx](const QVariant&) { return std::make_unique<EditProj>(ctx); });
}

} // namespace menus
