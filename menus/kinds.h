#pragma once
// What the menu screens take and give back (see seams/widgets/screens.h);
// plain types, no widgets.

#include "seams/interfaces/screenkind.h"

#include <QString>

namespace menus::screen {

// The main menu. Accepted: the user switches to another data set; otherwise
// the program has ended.
// Globals: reads fixdays, project, projtitle, version, subver; sets date, inhibitdays.
struct MenuMain {
    static QString name() { return QStringLiteral("MENUMAIN"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Project selection. Gives the project current when it closes (empty: none,
// and the main menu ends the program).
// Globals: reads fixdays, userid, whereami; reads and sets project, projtitle, backupwarning;
//   sets inhibitdays.
struct MenuProj {
    static QString name() { return QStringLiteral("MENUPROJ"); }
    using Args = seams::NoArgs;
    struct Result {
        QString project;
    };
};

// The settings of one data set's project. Accepted: they were saved.
// Globals: reads fixdays, inhibitdays; sets project, projtitle, inhibitdays.
struct EditProj {
    static QString name() { return QStringLiteral("EDITPROJ"); }
    struct Args {
        QString project; // the project number to edit
    };
    using Result = seams::Done;
};

// The firm's own details for its invoices. Accepted: they were saved.
// Globals: none.
struct FirmDetails {
    static QString name() { return QStringLiteral("FIRMDETAILS"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Re-pricing unbilled time at the rates now in force. Accepted: never.
// Globals: none.
struct Reprice {
    static QString name() { return QStringLiteral("REPRICE"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// The maintenance functions of the current data set, on two pages.
// Globals: reads project, userid, whereami; sets printername, zippath, zipexe, and after
//   EDITPROJ what loading the project sets (as MENUPROJ).
struct OthUtils {
    static QString name() { return QStringLiteral("OTHUTILS"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// A spreadsheet into a list of the current data set. Accepted: rows were added.
// Globals: none.
struct ImportSheet {
    static QString name() { return QStringLiteral("IMPORTSHEET"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

} // namespace menus::screen
