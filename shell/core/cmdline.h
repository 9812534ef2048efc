#pragma once
// The command line: -P<folder> names the folder of the data-set list, -I<days>
// fixes the non-working weekdays. Only one of them can be given, because only
// the first two characters of the whole line decide.

#include "platform/os/paths.h"
#include "shell/core/globals.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace shell {

struct CommandLine {
    std::optional<QString> listFolder; // -P, with its trailing separator
    QString fixdays;                   // -I, as typed; empty when not given
};

// The program's arguments (without the program itself): at most nine words,
// joined with single blanks.
QString joinCommandWords(const QStringList& words);

CommandLine parseCommandLine(const QString& joined,
                             platform::PathStyle style = platform::nativeStyle());
CommandLine parseCommandLine(const QStringList& words,
                             platform::PathStyle style = platform::nativeStyle());

// The list folder the firm's settings name for every user ("list = FOLDER";
// "#" begins a comment), with its trailing separator; nullopt when the file
// is missing, unreadable or names none. Taken when no -P is given.
std::optional<QString> listFolderSetting(const QByteArray& settings);
std::optional<QString> systemListFolder(const QString& settingsFile);

// Sets doclocation (a relative folder taken from the current folder),
// docdefault and fixdays; fixed weekdays also stand in for inhibitdays from
// the start. Applied after the start-up values.
void applyCommandLine(Globals& g, const CommandLine& line);

} // namespace shell
