#pragma once
// Registers the invoicing screens by kind.

#include "seams/widgets/screens.h"
#include "shell/core/context.h"

namespace invoicing {

void registerInvoicingScreens(seams::Screens& screens, shell::Context& ctx);

} // namespace invoicing
