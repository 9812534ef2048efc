#pragma once
// What the back-up screens take and give back (see seams/widgets/screens.h);
// plain types, no widgets.

#include "seams/screenkind.h"

#include <QString>

namespace backup::screen {

// Warns that the data set has not been backed up for a week.
struct WarnBack {
    static QString name() { return QStringLiteral("WARNBACK"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

} // namespace backup::screen
