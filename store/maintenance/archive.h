#pragma once
// Backing a data set up into an archive and restoring it from one, through an
// archiver program that accepts "-a ARCHIVE FOLDER" and "-e -p ARCHIVE FOLDER".
// The screens and `quillon-admin backup|restore` run the same two procedures.
//
// A back-up archives a consistent copy of the container (SQLite's online
// backup into a staging folder), never the live file another workstation may
// be writing. A restore needs the data set to itself (the lock marker and
// exclusive use), extracts into a staging folder beside the container, checks
// what came out and only then puts it in place with one rename: interrupted
// at any moment, the folder holds either the old data set or the new one.

#include "seams/interfaces/processes.h"
#include "store/datasets/location.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace store {

// The archiver shipped with the program, installed beside it.
#ifdef Q_OS_WIN
inline const QString kArchiverName = QStringLiteral("PARCEL.EXE");
#else
inline const QString kArchiverName = QStringLiteral("parcel");
#endif

// "{project number without trailing blanks}(Quillon).ZIP".
QString archiveName(const QString& project, const QString& systemname = QStringLiteral("Quillon"));

// True when `backupFolder` is the data folder or lies inside it. Case counts
// where the file system's names keep it.
bool backupInsideData(const QString& backupFolder, const QString& dataFolder);

// A consistent copy of the live container into `file` (which must not exist),
// waiting for writers like any read does. Throws Error or Busy.
void copyContainer(const DataSetLocation& where, const QString& file);

// What speaks against `file` replacing a data set's container: empty when it
// is a container of this program that passes SQLite's quick check, a tally
// of every index's entries against its table's rows, and the structure check
// opening runs (every table and column of the schema at its
// structure version). An older structure is fine: it is upgraded when the
// data set is next opened; a newer one is refused in the upgrade's words.
QStringList restoreProblems(const QString& file);

// Puts `file` (beside the container, on the same file system) in the
// container's place with one rename, after settling any journal the old one
// left. Needs exclusive use. Throws Error.
void replaceContainer(const DataSetLocation& where, const QString& file);

struct ArchiveJob {
    QString dataFolder;   // the data set
    QString backupFolder; // where the archive goes to or comes from
    QString archiveName;  // see archiveName()
    QString archiver;     // the archiver program's full path
    QString stagingRoot;  // back-up only: a folder of this workstation for the copy
    seams::Processes* processes = nullptr;
    // The points where the user is told and waits (a removable disc to insert,
    // the end of the work); may be empty.
    std::function<void(const QString&)> pause;
    // Back-up: the day recorded as the last back-up when the archive arrived
    // (none when not valid).
    QDate today;
    QString systemname = QStringLiteral("Quillon");
    // Restore: the program ends after it, so this workstation's own hold stays
    // exclusive until then and nobody opens the data set in between.
    bool endsProgram = false;
};

enum class ArchiveOutcome {
    Done,
    NoDataSet,     // the folder holds no container
    MarkerPresent, // another workstation is creating, packing or upgrading
    InUse,         // another workstation has the data set open
    NoArchive,     // restore: the back-up folder holds no archive of the data set
    ArchiverFailed,
    NotCopied,   // the archive could not be copied
    NotADataSet, // restore: what the archive held is no sound data set
};

struct ArchiveResult {
    ArchiveOutcome outcome = ArchiveOutcome::Done;
    QString why; // what failed, for the log or the command line
};

// Pause texts, the words the user read in the archiver's console before.
inline const QString kInsertDiscText =
    QStringLiteral("*** Insert Removable Disc In Selected Drive ***");
inline const QString kDoneText = QStringLiteral("*** Done ***");

// The working copy in the data folder and the archive in the back-up folder
// are replaced only by a complete new archive: a failed back-up keeps the
// last good one. The date of the back-up is recorded only once the archive
// is in the back-up folder.
ArchiveResult backUpDataSet(const ArchiveJob& job);
// Under the lock marker and exclusive use; a failure at any step leaves the
// data set as it was.
ArchiveResult restoreDataSet(const ArchiveJob& job);

} // namespace store
