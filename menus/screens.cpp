/*
 * Ties each menu screen's tag type to a factory that builds its widget on the heap and hands it
 * over as a unique_ptr, so whoever opens a screen needs the tag and not the widget's class.
 */
#include "menus/screens.h"

#include "menus/editproj.h"
#include "menus/firmdetails.h"
#include "menus/imports.h"
#include "menus/kinds.h"
#include "menus/menumain.h"
#include "menus/menuproj.h"
#include "menus/othutils.h"
#include "menus/reprice.h"

namespace menus {

// The factories capture ctx by reference, so it must outlive every call made to them.
void registerMenuScreens(seams::Screens& screens, shell::Context& ctx) {
    screens.add<screen::MenuMain>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<MenuMain>(ctx); });
    screens.add<screen::MenuProj>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<MenuProj>(ctx); });
    screens.add<screen::OthUtils>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<OthUtils>(ctx); });
    screens.add<screen::ImportSheet>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<ImportSheet>(ctx); });
    screens.add<screen::Reprice>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<Reprice>(ctx); });
    screens.add<screen::FirmDetails>(
        [&ctx](const seams::NoArgs&) { return std::make_unique<FirmDetails>(ctx); });
    // Unlike the others, this screen needs an argument: the project to edit, passed on from the
    // caller's Args.
    screens.add<screen::EditProj>([&ctx](const screen::EditProj::Args& args) {
        return std::make_unique<EditProj>(ctx, args.project);
    });
}

} // namespace menus
