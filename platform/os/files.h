#pragma once
// File operations whose safety depends on the operating system: moving a new
// file into place without ever replacing one, and what the mount under a
// folder promises about locks between machines.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

enum class MoveOutcome {
    Moved,
    TargetExists, // something (a file, a folder, a link) already has the name
    Unsupported,  // the file system can neither rename without replacing nor link
    Failed,       // the source is missing, or the folder refused the change
};

// Gives `from` the name `to` atomically, refusing when `to` exists (even as a
// dangling link). Where the file system lacks a rename that refuses, a hard
// link to the new name followed by removing the old one does the same.
MoveOutcome moveNoReplace(const QString& from, const QString& to);
// Moves a file onto another name in one step (rename), replacing what is
// there, and makes the change durable. The file first takes the attributes of
// the one it replaces (keepAttributesOf), or, where there was none, is shared
// as the folder of `to` shares (shareAsFolder). False when the system refuses.
bool replaceFile(const QString& from, const QString& to);

// Files in a folder a group shares. A file or folder made in a folder takes
// that folder's group and at least the group and other permissions the folder
// grants (read and write for a file; read, write, search and setgid for a
// folder), as a setgid, group-writable folder intends: what one user of the
// group makes, the others can change and lock. In a sticky folder (/tmp)
// write for others is never added. Nothing is ever taken away, and a refusal
// (a group the user is not in, a file system without Unix owners such as an
// SMB share, which its mount options decide) is ignored.
void shareAsFolder(const QString& path);
// The same for an open file, shared as `folder` shares.
void shareAsFolder(int fd, const QString& folder);
// Gives `file` the mode, group and, where the user may set it, the owner of
// `like`: the permissions of what it replaces, neither more (a private file
// stays private) nor less, without setuid, setgid and sticky.
void keepAttributesOf(const QString& file, const QString& like);
// Makes the folder and every missing folder above it, each shared as the
// folder it is made in. True when the folder exists afterwards.
bool makeFolders(const QString& path);
// Writes the file's data through to the disk (fsync). False when it fails.
bool syncFile(const QString& path);

// Run in a child process between fork and exec: the child is ended when the
// process that started it ends, so a program killed while it waits for an
// archiver leaves none running.
void endWithParent();

// For tests: runs just before the move, to let something take the name.
void setBeforeMoveHook(std::function<void()> hook);
// For tests: skips the refusing rename, as on file systems that lack it.
void forceLinkMove(bool force);

// Reading a small file of ours that someone may have replaced by something
// else: only a regular file (links followed) is read, at most `limit` bytes of
// it; a FIFO or device of that name is never opened, so never waited on.
enum class SmallFile { Read, Missing, NotAFile, Unreadable };
SmallFile readSmallFile(const QString& path, qint64 limit, QByteArray& bytes);

// What a file name is when links are not followed.
enum class NameKind { Missing, File, Folder, Link, Other };
NameKind nameKind(const QString& path);
// Names of a file beyond this one (hard links); 0 when it is not a file.
int otherNames(const QString& path);

// Why locks taken in `folder` may not reach other machines, from the mount
// table: an NFS mount with nolock or local locks, a CIFS/SMB mount with nobrl.
// nullopt when nothing speaks against it.
std::optional<QString> lockUnsafeMount(const QString& folder);
// The same judgement on a mount table in /proc/self/mountinfo form.
std::optional<QString> lockUnsafeMount(const QString& folder, const QByteArray& mountinfo);

} // namespace platform
