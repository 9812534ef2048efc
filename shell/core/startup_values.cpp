/*
 * Fills the globals with the folders and times a run starts from, and carries an old configuration
 * file over to its new place. The move depends on windir, systemname and inifile, so the values
 * must be set before it runs. It copies and then deletes, and reports a failed step by throwing.
 */
#include "shell/core/startup_values.h"

#include "platform/os/paths.h"
#include "seams/interfaces/failure.h"
#include "shell/core/inifile.h"
#include "shell/core/procedures.h"

#include <QFile>
#include <QFileInfo>

namespace shell {

void setStartupValues(Globals& g, const seams::Clock& clock) {
    const QString root = platform::rootFolder();
    const QChar sep = platform::separator();
    g.whereami = platform::programFolder();
    g.windir = platform::windowsFolder();
    // Plain concatenation: whereami has to end in a folder separator, and systemname has to be set
    // before this call.
    g.inifile = g.whereami + g.systemname + QStringLiteral(".INI");
    g.tempdir = root + QStringLiteral("TEMP") + sep;
    g.doclocation = root + QStringLiteral("$WorkStation") + sep;
    g.docdefault = true;
    g.base_path = g.whereami + QStringLiteral("QlonData") + sep;
    g.export_path = platform::firstBackupFolder();
    g.import_path = g.export_path;
    // The clock is read once, so the dates and the click time belong to the same moment even
    // around midnight.
    const QDateTime now = clock.now();
    g.date = now.date();
    g.startDate = now.date();
    // Tenths of a second since midnight: 08:00:01.250 is 28,801,250 ms and gives 288012.
    g.lastclickt = now.time().msecsSinceStartOfDay() / 100;
}

void moveOldIniFile(const Globals& g) {
    if (g.windir.isEmpty())
        return;
    const QString old = g.windir + g.systemname + QStringLiteral(".INI");
    if (!myFile(old))
        return;
    // The program living in the Windows folder: moving would delete the file.
    if (QFileInfo(old).canonicalFilePath() == QFileInfo(g.inifile).canonicalFilePath())
        return;
    QFile source(old);
    if (!source.open(QIODevice::ReadOnly))
        throw seams::Failure(static_cast<int>(source.error()), source.errorString(),
                             QStringLiteral("read ") + old);
    // readAll returns whatever it got and signals no failure itself, so the error state decides
    // whether the content may replace the other file.
    const QByteArray content = source.readAll();
    const bool readOk = source.error() == QFileDevice::NoError;
    source.close();
    if (!readOk)
        throw seams::Failure(static_cast<int>(source.error()), source.errorString(),
                             QStringLiteral("read ") + old);
    // A returned text is the reason for failure. Writing comes before deleting, so a failed write
    // leaves the old file in place.
    if (const auto why = writeIniFile(g.inifile, content))
        throw seams::Failure(static_cast<int>(QFileDevice::WriteError), *why,
                             QStringLiteral("write ") + g.inifile);
    if (!QFile::remove(old))
        throw seams::Failure(static_cast<int>(QFileDevice::RemoveError),
                             QStringLiteral("Unable to delete ") + old,
                             QStringLiteral("delete ") + old);
}

} // namespace shell
