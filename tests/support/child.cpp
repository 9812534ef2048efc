/*
 * Drives a helper process through its pipes: its output is read line by line, and a newline on its
 * input releases it from a wait. After start(), a test reads up to a known line before it lets the
 * child go on.
 */
#include "tests/support/child.h"

#include <iostream>

namespace testsupport {

Child::~Child() {
    if (proc.state() != QProcess::NotRunning)
        kill();
}

bool Child::start(const QString& program, const QStringList& args) {
    proc.start(program, args);
    if (proc.waitForStarted(10000))
        return true;
    std::cerr << program.toStdString() << ": " << proc.errorString().toStdString() << std::endl;
    return false;
}

QString Child::line(int ms) {
    // The limit applies to each silent stretch, so a partial line starts it again.
    while (!proc.canReadLine())
        if (!proc.waitForReadyRead(ms))
            return QStringLiteral("no answer: ") +
                   QString::fromLocal8Bit(proc.readAllStandardError());
    return QString::fromLocal8Bit(proc.readLine()).trimmed();
}

bool Child::waitFor(const QString& wanted, int ms) {
    for (;;) {
        while (proc.canReadLine())
            if (QString::fromLocal8Bit(proc.readLine()).trimmed() == wanted)
                return true;
        // Output may arrive just as the child ends; what is buffered is still searched, with 0 so
        // nothing waits again.
        if (proc.state() == QProcess::NotRunning || !proc.waitForReadyRead(ms))
            return proc.canReadLine() && waitFor(wanted, 0);
    }
}

void Child::send() {
    proc.write("\n");
    proc.waitForBytesWritten(10000);
}

int Child::finish(int ms) {
    if (proc.state() != QProcess::NotRunning) {
        send();
        proc.closeWriteChannel();
        if (!proc.waitForFinished(ms))
            return -1;
    }
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

void Child::kill() {
    proc.kill();
    proc.waitForFinished(10000);
}

} // namespace testsupport
