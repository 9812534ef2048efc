#pragma once
// The seams the command line shares with the program, Qt Core only: the
// system's clock and real processes.

#include "seams/interfaces/clock.h"
#include "seams/interfaces/processes.h"

namespace seams {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The program runs with its output on ours (a scheduled back-up logs the
// archiver's), and ends with us.
class SystemProcesses final : public Processes {
public:
    int run(const QString& program, const QStringList& args, const QString& folder) override;
};

} // namespace seams
