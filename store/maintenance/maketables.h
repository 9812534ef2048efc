#pragma once
// Creating, packing and re-indexing the tables of a data set: the work behind
// the "Make Tables" screen and `quillon-admin create|pack`.
//
// For each table in the fixed order, a table the container lacks is created
// (with its default rows from the DEFAULTS container beside the program);
// an existing one has its old invoice data purged and is packed. Then its tags
// are built.
//
// A pack writes a fresh container beside the old one: the live rows of every
// table with their record numbers (nothing relies on renumbering; the order
// of records stays), tags built afresh from them, everything else the
// container holds carried over. Only when it is complete does it replace the
// old container, in one rename: an interruption leaves the data set as it was,
// a finished pack leaves a file no larger than its live rows need.

#include "store/engine/database.h"
#include "store/datasets/location.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace store {

enum class MakeOutcome {
    Done,
    MarkerPresent,      // LOCKED.DCT already in the folder: nothing was touched
    MarkerNotCreatable, // the lock marker could not be created
    InUse,              // another workstation has the data set open
    NoSpace,            // too little free space beside the container to pack it
};

struct MakeSettings {
    QString dataFolder; // with or without a trailing separator
    QString whereami;   // program folder: its DEFAULTS folder holds the default tables
    QDate today;        // the purge is judged from this day
    QString systemname = QStringLiteral("Quillon");
    // The program ends after the work (maintenance from the main menu): this
    // workstation keeps the data set to itself until then.
    bool restartAfter = false;
    // Free bytes in the folder; the file system's answer unless set (tests).
    std::function<qint64(const QString& folder)> freeSpace = {};
};

// The name of the box that shows general progress, beside the table names.
inline const QString kMessageBox = QStringLiteral("Message");

// Called with a box (kMessageBox or a table name) and the text it shows now.
// An empty text tells that work on that table starts (its box shows nothing
// yet); every other text is one of the progress texts, in order.
using MakeProgress = std::function<void(const QString& box, const QString& text)>;

// Runs the whole work under the lock marker and exclusive use of the data set
// (this workstation's own hold traded for it, see ExclusiveUse).
// Unexpected database errors throw store::Error; the marker and the use lock
// are let go on the way out.
MakeOutcome makeTables(const MakeSettings& settings, const MakeProgress& progress);

// The free space a pack needs beside the container: the packed copy is
// written in full before the old container is replaced, so it needs at most
// the space the live content takes now (and a little for its journal).
struct PackSpace {
    qint64 needed = 0;
    qint64 free = -1; // -1: unknown
    bool enough() const { return free < 0 || free >= needed + needed / 20; }
};
PackSpace packSpace(const DataSetLocation& location);
// What the user is told when the space is short; the data set is unchanged.
QString noSpaceText(const QString& dataFolder, const PackSpace& space);

// "Done:" and the count right-aligned in eight characters, then " Records".
QString doneText(qint64 count);
// Invoices and invoice lines dated before this day are purged (6 x 365 days).
QDate purgeLimit(const QDate& today);

// PRAGMA integrity_check of the container: empty when the file is sound,
// otherwise one line per problem.
QStringList integrityProblems(const Database& db);

} // namespace store
