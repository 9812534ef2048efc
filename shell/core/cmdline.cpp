/*
 * Turns the program's arguments into the list folder or the fixed weekdays and puts them into the
 * globals. The words are joined into one text, its first two characters pick the option, and
 * applyCommandLine copies the parsed result over the start-up values. A separate path takes a list
 * folder from the text of a settings file.
 */
#include "shell/core/cmdline.h"

#include <QFile>

namespace shell {

namespace {

// "UKSTD" stands for the British weekend, blank-filled to the width of the
// stored weekday list.
const QString ukStandard = QStringLiteral("SAT,SUN,").leftJustified(24, u' ');

QString listFolderOf(QString rest, platform::PathStyle style) {
    if (rest.startsWith(u'\''))
        rest.remove(0, 1);
    if (rest.endsWith(u'\''))
        rest.chop(1);
    // Only the separator itself counts here: "-PD:" names "D:\".
    const QChar sep = platform::separator(style);
    if (!rest.endsWith(sep))
        rest += sep;
    return rest;
}

} // namespace

QString joinCommandWords(const QStringList& words) {
    // A folder with a blank arrives as two words, "-PC:\My" and "Data"; joining makes it whole
    // again.
    return words.mid(0, 9).join(u' ');
}

CommandLine parseCommandLine(const QString& joined, platform::PathStyle style) {
    CommandLine line;
    // Only the option letter ignores case: "-iUKSTD" works, but "-Iukstd" is kept as typed.
    const QString prefix = joined.left(2).toUpper();
    const QString rest = joined.mid(2);
    if (prefix == QStringLiteral("-P"))
        line.listFolder = listFolderOf(rest, style);
    else if (prefix == QStringLiteral("-I"))
        line.fixdays = rest.startsWith(QStringLiteral("UKSTD")) ? ukStandard : rest;
    return line;
}

CommandLine parseCommandLine(const QStringList& words, platform::PathStyle style) {
    return parseCommandLine(joinCommandWords(words), style);
}

std::optional<QString> listFolderSetting(const QByteArray& settings) {
    std::optional<QString> found;
    for (const QByteArray& raw : settings.split('\n')) {
        const qsizetype hash = raw.indexOf('#');
        const QString line = QString::fromUtf8(hash < 0 ? raw : raw.left(hash)).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("list"))
            continue;
        const QString folder = line.mid(eq + 1).trimmed();
        // The last one counts, as in most such files; an empty one unsets it.
        found = folder.isEmpty() ? std::nullopt
                                 : std::optional<QString>(platform::withTrailingSeparator(folder));
    }
    return found;
}

std::optional<QString> systemListFolder(const QString& settingsFile) {
    if (settingsFile.isEmpty())
        return std::nullopt;
    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Settings beyond the first 64 KiB are not seen.
    return listFolderSetting(file.read(64 * 1024));
}

void applyCommandLine(Globals& g, const CommandLine& line) {
    g.docdefault = !line.listFolder.has_value();
    // Without -P, doclocation keeps the value it already had.
    if (line.listFolder)
        g.doclocation = platform::absolutePath(*line.listFolder);
    g.fixdays = line.fixdays;
    if (!g.fixdays.isEmpty())
        g.inhibitdays = g.fixdays;
}

} // namespace shell
