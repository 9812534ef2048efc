#include "seams/system/system.h"

#include "platform/os/files.h"

#include <QProcess>

namespace seams {

int SystemProcesses::run(const QString& program, const QStringList& args, const QString& folder) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // Nobody waits for it once we are gone: killed while it waits, we leave
    // no child running.
    p.setChildProcessModifier(platform::endWithParent);
    p.start();
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

} // namespace seams
