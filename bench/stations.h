#pragma once
// Workstations at once: copies of the benchmark program itself, started with
// the arguments given, each saying "ready" once it has opened its data set;
// all are let go together ("go"), and each prints its figures at its end.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {

struct StationsRun {
    double seconds = 0;        // from the go until the last has finished
    QList<QByteArray> printed; // what each printed after its work, trimmed
};

// The value below which the share `p` of the figures lies (nearest rank);
// 1 gives the largest.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5))];
}

inline StationsRun runStations(int count, const QStringList& args) {
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), args);
        if (!p->waitForStarted())
            throw std::runtime_error("a station did not start");
        stations.push_back(std::move(p));
    }
    for (auto& p : stations) {
        while (!p->canReadLine())
            if (!p->waitForReadyRead(120000))
                throw std::runtime_error("a station never became ready");
        if (p->readLine().trimmed() != "ready")
            throw std::runtime_error("a station failed to open its data set");
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto& p : stations)
        p->write("go\n");
    StationsRun out;
    for (auto& p : stations) {
        p->waitForFinished(600000);
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            throw std::runtime_error("a station failed");
        out.printed << p->readAll().trimmed();
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

} // namespace bench
