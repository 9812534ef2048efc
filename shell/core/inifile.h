#pragma once
// The configuration file beside the program: thirteen positional lines, one
// value each, no keys. Read once at start-up, rewritten whole on each change.

#include "seams/interfaces/messages.h"
#include "shell/core/globals.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace shell {

inline constexpr int iniLineCount = 13;
inline constexpr int iniLineLength = 255;

// Splits the file's bytes into exactly `count` lines. CR LF, a lone CR and a
// lone LF each end a line; a line longer than 255 characters goes on as the
// next line; lines past the end of the file are empty. Any bytes are taken.
QStringList splitIniLines(const QByteArray& bytes, int count = iniLineCount);

// The file's content as written from the globals and `datalocation`, the data
// set chosen (the data-set handle's text: the store is above this library):
// lines joined by CR LF, no final line break.
QByteArray iniFileContent(const Globals& g, const QString& datalocation);

// READ_INIFILE: sets datalocation to "MULTIPLE", then reads g.inifile into the
// globals, validating the printer against the installed ones. False when the
// file is missing, or unreadable (after telling the user).
bool readIniFile(Globals& g, seams::Messages& messages, const QStringList& installedPrinters);

// Writes `content` as the configuration file at `path`, whole, through the one
// output writer: a regular file is replaced in one rename, a device or FIFO of
// that name is written directly, never renamed over, and a data set's own file
// is refused. Where the folder lets only the existing file be rewritten, it is
// rewritten in place. nullopt once written, else why not ("FILE: why").
std::optional<QString> writeIniFile(const QString& path, const QByteArray& content);

// UPDATE_INIFILE: replaces g.inifile (iniFileContent). Throws seams::Failure
// when the file cannot be written, for the general handler to report.
bool updateIniFile(const Globals& g, const QString& datalocation);

} // namespace shell
