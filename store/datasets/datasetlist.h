#pragma once
// The workstation's list of data sets: the container dtafile + ".DBC" in the
// list folder holding the one table DTAFILES (DESC, PATH; tag DTAFILES on DESC).
//
// Several workstations may share one list folder. Every change is one row, and
// every check-then-write step (uniqueness of a description or a path, the
// placeholder row) runs in one immediate transaction, so two workstations
// never both pass the same check. Each call opens the container, does its work
// and closes it again: nothing of SQLite stays open between calls.
//
// "Having the list open" is a shared lock on the sibling file dtafile + ".USE"
// held by the ListUse object. Pack and re-index need that lock exclusively, so
// they run only while nobody else has the list open; that also keeps record
// numbers stable for as long as another workstation may be holding one.

#include "platform/os/filelock.h"

#include <QList>
#include <QString>
#include <optional>

namespace store {

inline const QString kPlaceholderDesc = QStringLiteral("<NEW DATABASE>");

// One visible row, texts without their trailing blanks.
struct ListEntry {
    qint64 recno = 0;
    QString desc;
    QString path;
};

enum class AddOutcome { Added, DescriptionTaken, PathTaken };
enum class UpdateOutcome { Saved, DescriptionTaken, Gone };

class DataSetList {
public:
    // `folder` may or may not end with a separator.
    explicit DataSetList(QString folder, QString dtafile = QStringLiteral("QlonFiles"));

    QString folder() const { return folder_; }
    QString containerFile() const; // folder + dtafile + ".DBC"
    QString useFile() const;       // folder + dtafile + ".USE"
    bool containerExists() const;

    // The entry the list proposes to a user whose own configuration file
    // names none of its entries (quillon-admin demo --list names the demo it
    // made): a description, the one line of suggestionFile(). Every user
    // keeps the data set used last in a file of their own; this one is the
    // list's, shared as its folder shares. Empty when there is none.
    QString suggestionFile() const; // folder + dtafile + ".SUG"
    QString suggestion() const;
    // Names `desc` as the suggestion, the file replaced in one step. False
    // when it cannot be written.
    bool suggest(const QString& desc) const;

    // Creates the container with the empty table and its tag. The new file
    // appears complete or not at all: it is built beside and renamed into
    // place, so a second workstation starting at the same moment either finds
    // no container or a whole one. Returns false when it cannot be made.
    bool create() const;

    // True when the container opens as ours and holds DTAFILES; false when it
    // is locked, foreign or corrupt (nothing is written to it then).
    bool usable() const;

    // Pack (deleted rows removed for good, rows renumbered) and rebuild the tag.
    void maintain() const;

    // Rows in tag order (description, byte order); deleted rows left out.
    QList<ListEntry> entries() const;
    std::optional<ListEntry> entry(qint64 recno) const;
    // The first visible row whose description equals `desc` (trailing blanks
    // ignored); nullopt when none.
    std::optional<ListEntry> findDescription(const QString& desc) const;

    // Appends a row when no visible row has the description and none has the
    // path (both compared as stored); the record number comes back in `recno`.
    AddOutcome add(const QString& desc, const QString& path, qint64* recno = nullptr) const;
    // Stores the description and path in the row. When the description differs
    // from the stored one it must not be held by another visible row. Gone:
    // another workstation deleted the row meanwhile; nothing is written.
    UpdateOutcome update(qint64 recno, const QString& desc, const QString& path) const;
    // The placeholder row "<NEW DATABASE>" with an empty path, added when the
    // list has none. Returns its record number.
    qint64 placeholder() const;
    // Marks the row deleted; it is invisible at once. False when it was
    // deleted already (by another workstation).
    bool remove(qint64 recno) const;
    // Every visible entry whose path is `from` (a trailing separator does not
    // matter) gets the path `to`, in one transaction; entries of folders
    // inside it stay. Returns how many.
    int repoint(const QString& from, const QString& to) const;

    // Rows held in the file, deleted ones included (they leave only at a pack).
    qint64 storedRows() const;

private:
    QString folder_;
    QString dtafile_;
};

// The picker's hold on the list: a shared lock on the use file for as long as
// the object lives.
class ListUse {
public:
    enum class Outcome { Open, Unavailable };

    // Opens the list for a picker: when the container is unusable, nothing is
    // held and Unavailable comes back. Otherwise, when nobody else has the list
    // open, it is packed and re-indexed first; then the shared lock is taken.
    static Outcome open(const DataSetList& list, std::optional<ListUse>& out);

    ListUse(ListUse&&) noexcept = default;
    ListUse& operator=(ListUse&&) noexcept = default;

    bool isHeld() const { return lock_.isHeld(); }
    void release() { lock_.release(); }

private:
    explicit ListUse(platform::FileLock lock) : lock_(std::move(lock)) {}
    platform::FileLock lock_;
};

} // namespace store
