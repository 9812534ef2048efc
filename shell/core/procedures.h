#pragma once
// Small shared procedures on file names, paths and text matching.

#include "platform/os/paths.h"

#include <QString>

namespace shell {

using platform::PathStyle;

// MYFILE: true when at least one file matches the name, which may hold the
// wildcards * and ? in its last component. Folders and hidden or system files
// do not count; an empty name gives false.
bool myFile(const QString& name);

// MYFULLPATH: the name up to and including its last folder end ("\" or ":" on
// Windows, "/" elsewhere); empty when it has none. A file gives its folder.
QString myFullPath(const QString& name, PathStyle style = platform::nativeStyle());

// MYPATHABOVE: as myFullPath, ignoring the last character. A folder with its
// trailing separator gives the folder above it, a file its own folder, and a
// drive root such as C:\ the drive alone ("C:"); "/" gives "".
QString myPathAbove(const QString& path, PathStyle style = platform::nativeStyle());

// MYVOLNAME: on Windows the text up to and including the first ":", or the
// drive of the current folder when there is none (a network path, for
// instance). Elsewhere there are no drives: every path lives under "/", which
// is the answer for any path.
QString myVolName(const QString& path, PathStyle style = platform::nativeStyle());

// DOS_FILE: the text with every blank . , \ / | > < replaced, length kept. A
// result made only of replacement characters (or empty) comes back as blanks.
QString dosFile(const QString& text, QChar replacement = u'_');

// The text without its trailing blanks (character fields are stored
// blank-filled to their width; other whitespace is kept).
QString withoutTrailingBlanks(const QString& text);

// WORKS_OUT, ignoring case: mode 1 the searched text starts with the target,
// mode 2 it ends with it (its trailing blanks ignored), any other mode it
// contains it. An empty target always matches.
bool worksOut(int mode, const QString& target, const QString& searched);

} // namespace shell
