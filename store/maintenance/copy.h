#pragma once
// A data set copied whole to another place: a folder or a server, in either
// direction. The source is read in one picture under a shared hold, so the
// firm may go on working in it; the destination is made at the source's
// structure version and held exclusively while it is written; every table is
// copied in record order with its record numbers and deleted marks, and then
// compared with the source row by row. A copy that fails is removed again.

#include "store/engine/database.h"
#include "store/datasets/location.h"

#include <QString>
#include <functional>

namespace store {

enum class CopyOutcome {
    Done,
    SourceMissing,    // no data set at the source (why says what is there)
    SourceHeld,       // another workstation holds the source exclusively
    DestinationHolds, // the destination already holds a data set: nothing changed
    DestinationHeld,  // another workstation is at the destination
    Unknown,          // the source has tables or columns this program does not know
    CheckFailed,      // the copy differs from the source; it was removed
};

struct CopyResult {
    CopyOutcome outcome = CopyOutcome::Done;
    QString why;     // one line for the user, empty when done
    QString version; // the structure version copied
    qint64 rows = 0; // rows copied, deleted ones included
};

struct CopyProgress {
    std::function<void(const QString& table, qint64 rows)> copied;
    std::function<void(const QString& table)> checked;
    // Runs between the copy and its check, on the destination: a seam for
    // tests that show what the check detects.
    std::function<void(Database& destination)> beforeCheck;
};

// Throws Error when a database step fails outright (the half-made destination
// is removed first) and ServerError when a server cannot be used.
CopyResult copyDataSet(const DataSetLocation& from, const DataSetLocation& to,
                       const CopyProgress& progress = {});

// The first difference between the data sets, table by table, row by row and
// column by column (record numbers and deleted marks included); empty when
// they hold the same rows.
QString firstDifference(const Database& a, const Database& b);

} // namespace store
