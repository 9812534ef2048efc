#pragma once
// A process's own peak of resident memory. getrusage's ru_maxrss is no use in
// a benchmark's child: after the fork it counts the parent's resident set,
// which the child carried until its exec. The kernel's VmHWM is the high-water
// mark of this process's own address space, and can be reset to what is
// resident now, so that one piece of work's peak can be read alone.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <malloc.h>

namespace bench {

// VmHWM from /proc/self/status in MB; 0 where the system does not say.
inline double residentPeakMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Sets the high-water mark to what is resident now, having given back to the
// system what earlier work freed.
inline void resetResidentPeak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace bench
