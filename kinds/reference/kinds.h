#pragma once
// What the reference screens take and give back (see seams/widgets/screens.h).

#include "seams/widgets/screens.h"
#include "store/domain/reference.h"

#include <QString>
#include <functional>

namespace reference::screen {

// The lists. Each edits its table in place and closes without a result.
// Globals: reads tempdir; sets worker, chgtotal (for WORKERWIP).
struct Workers {
    static QString name() { return QStringLiteral("WORKERS"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Globals: reads tempdir; sets client, chgtotal (for CLNTWIP and CLNTINV).
struct Clients {
    static QString name() { return QStringLiteral("CLIENTS"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Globals: none.
struct ActTypes {
    static QString name() { return QStringLiteral("ACTTYPES"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// The invoicing details of one client (by code). Accepted: they were saved.
// Globals: none.
struct ClientDetails {
    static QString name() { return QStringLiteral("CLIENTDETAILS"); }
    struct Args {
        QString code;
    };
    using Result = seams::Done;
};

struct Added {
    qint64 recno = 0; // the new record
};

// The add screens start from the record current in the list that opens them.
// A refused code makes the list's first record current while the add screen
// stays open: `refused` is how the list hears of it. Saved: the new record.
// Globals: none.
struct AddWorker {
    static QString name() { return QStringLiteral("ADDWORKER"); }
    struct Args {
        store::Employee current;
        std::function<void()> refused;
    };
    using Result = Added;
};

// Globals: none.
struct AddClient {
    static QString name() { return QStringLiteral("ADDCLIENT"); }
    struct Args {
        store::Client current;
        std::function<void()> refused;
    };
    using Result = Added;
};

// Globals: none.
struct AddActivity {
    static QString name() { return QStringLiteral("ADDACTIVITY"); }
    struct Args {
        store::Activity current;
        std::function<void()> refused;
    };
    using Result = Added;
};

// The client picker: opens on `client` (the first client when it is empty or
// not on file) and gives the chosen client's code as stored; left without a
// choice it gives nothing. The global `client` follows either way.
// Globals: reads none; sets client.
struct Companies {
    static QString name() { return QStringLiteral("COMPANIES"); }
    struct Args {
        QString client;
    };
    struct Result {
        QString client;
    };
};

} // namespace reference::screen
