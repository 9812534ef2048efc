#pragma once
// What the data store's screens take and give back (see seams/widgets/screens.h);
// plain types, no widgets.

#include "seams/interfaces/screenkind.h"

#include <QString>

namespace store::ui::screen {

// Creates the tables of a new data set (start-up mode) or packs and re-indexes
// an existing one (maintenance mode). Accepted: the tables were made.
// Globals: reads whereami; sets none.
struct MakeTabl {
    static QString name() { return QStringLiteral("MAKETABL"); }
    struct Args {
        bool startUp = false;
    };
    using Result = seams::Done;
};

// Upgrades the structure of a data set whose stored version differs.
// Globals: reads version; sets userid.
struct Structur {
    static QString name() { return QStringLiteral("STRUCTUR"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

} // namespace store::ui::screen
