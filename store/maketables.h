#pragma once
// Creating, packing and re-indexing the tables of a data set: the work behind
// the "Make Tables" screen and `quillon-admin create|pack`.
//
// For each table in the fixed order, a table the container lacks is created
// (with its default rows from the DEFAULTS container beside the program);
// an existing one has its old invoice data purged and is packed. Then its tags
// are built. Each table's change is one transaction, so an interruption leaves
// every table either as it was or finished.

#include "store/database.h"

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
};

struct MakeSettings {
    QString dataFolder; // with or without a trailing separator
    QString whereami;   // program folder: its DEFAULTS folder holds the default tables
    QDate today;        // the purge is judged from this day
    QString systemname = QStringLiteral("Quillon");
    // The program ends after the work (maintenance from the main menu): this
    // workstation keeps the data set to itself until then.
    bool restartAfter = false;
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

// "Done:" and the count right-aligned in eight characters, then " Records".
QString doneText(qint64 count);
// Invoices and invoice lines dated before this day are purged (6 x 365 days).
QDate purgeLimit(const QDate& today);

// PRAGMA integrity_check of the container: empty when the file is sound,
// otherwise one line per problem.
QStringList integrityProblems(const Database& db);

} // namespace store
