#pragma once
// Running another program: always an argument list, never a shell command line.

#include <QString>
#include <QStringList>

namespace seams {

class Processes {
public:
    virtual ~Processes() = default;
    // Runs the program and waits for it; returns its exit code, or -1 when it
    // could not be started or crashed.
    virtual int run(const QString& program, const QStringList& args,
                    const QString& workingFolder = {}) = 0;
};

} // namespace seams
