#pragma once
// What the registry's screens take and give back (see seams/widgets/screens.h);
// plain types, no widgets.

#include "seams/interfaces/screenkind.h"

#include <QString>
#include <optional>

namespace registry::screen {

// The workstation's list of data sets. Gives the data folder picked (without
// trailing blanks); left without one, the program is to end.
// Globals: reads doclocation, docdefault, dtafile, base_path, version, subver; reads and sets
//   lastproject; sets datalocation, projtitle, option.
struct PickData {
    static QString name() { return QStringLiteral("PICKDATA"); }
    using Args = seams::NoArgs;
    struct Result {
        QString folder;
    };
};

// Searches the list by description, from the picker's current row.
// Globals: reads doclocation, dtafile; sets none.
struct FindData {
    static QString name() { return QStringLiteral("FINDDATA"); }
    struct Args {
        std::optional<qint64> current; // record number of the current row
    };
    struct Result {
        qint64 recno = 0; // the row found
    };
};

// Registers a new data set in the list, or sends the user back to enter one by hand.
// Globals: reads base_path, doclocation, dtafile; sets datalocation, option.
struct NewProj {
    static QString name() { return QStringLiteral("NEWPROJ"); }
    using Args = seams::NoArgs;
    enum class Way { Added = 1, ByHand = 2 };
    struct Result {
        Way way = Way::Added;
        std::optional<qint64> recno; // the new entry, when one was added
    };
};

// Asks whether to create a database in a folder that holds none; accepted: create.
// Globals: reads none; sets warning.
struct DataMake {
    static QString name() { return QStringLiteral("DATAMAKE"); }
    struct Args {
        QString folder;
    };
    using Result = seams::Done;
};

// Changes the project number throughout the data set and offers to rename
// its folder to match; after a change the program ends.
// Globals: reads project, doclocation, dtafile; sets none.
struct ChanProj {
    static QString name() { return QStringLiteral("CHANPROJ"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

} // namespace registry::screen
