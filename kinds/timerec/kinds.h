#pragma once
// What the time-recording screens take and give back (see
// seams/widgets/screens.h); plain types, no widgets.

#include "seams/interfaces/screenkind.h"
#include "shell/core/money.h"

#include <QString>
#include <functional>
#include <optional>

namespace timerec::screen {

// The register of work in progress.
// Globals: reads tempdir; sets okflg.
struct WorkInProgress {
    static QString name() { return QStringLiteral("WORKINPROGRESS"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// The typed confirmation that guards the register's delete. Accepted only by
// a correct entry, which also leaves okflg true.
// Globals: reads none; sets okflg.
struct Confirm {
    static QString name() { return QStringLiteral("CONFIRM"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Time entry. Starts as a copy of the register's current entry; tells
// `saved` of each entry as it is saved (so the register behind it shows it at
// once) and gives the record of the last entry saved (none when nothing was
// saved).
// Globals: reads inhibitdays, tempdir; sets client, worker, begweek, endweek, hrstotal, chgtotal.
struct AddWorkInProgress {
    static QString name() { return QStringLiteral("ADDWORKINPROGRESS"); }
    struct Args {
        std::optional<qint64> current;
        std::function<void(qint64)> saved = {};
    };
    struct Result {
        std::optional<qint64> lastSaved;
    };
};

// The W.I.P. report screen.
// Globals: reads none; sets acttype.
struct PrnWip {
    static QString name() { return QStringLiteral("PRNWIP"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// The views of the TMPWIP snapshot the client list or the employee list has
// just made: the client's or employee's code and the snapshot's total charge.
// Globals: reads tempdir (TMPWIP); sets acttype, hrstotal.
struct ClntWip {
    static QString name() { return QStringLiteral("CLNTWIP"); }
    struct Args {
        QString client;
        shell::Money chgtotal;
    };
    using Result = seams::Done;
};
// Globals: reads tempdir (TMPWIP); sets acttype.
struct WorkerWip {
    static QString name() { return QStringLiteral("WORKERWIP"); }
    struct Args {
        QString worker;
        shell::Money chgtotal;
    };
    using Result = seams::Done;
};

} // namespace timerec::screen
