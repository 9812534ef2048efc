#pragma once
// Workstations at once: copies of the benchmark program itself, started with
// the arguments given, each saying "ready" once it has opened its data set.
// "go" is then flushed into every station's pipe before any is waited for, so
// that they start together and race; each prints, at its end, when its work
// began and ended (the system's monotonic clock, the same in every process)
// and every save's milliseconds.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// The value below which the share `p` of the figures lies (nearest rank);
// 1 gives the largest.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5))];
}

inline double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct StationFigures {
    double began = 0; // monotonic seconds
    double ended = 0;
    std::vector<double> savesMs;
};

struct StationsRun {
    double seconds = 0; // from the go until the last has finished
    std::vector<StationFigures> stations;

    std::vector<double> saves() const {
        std::vector<double> all;
        for (const StationFigures& s : stations)
            all.insert(all.end(), s.savesMs.begin(), s.savesMs.end());
        return all;
    }
    // Stations whose work overlapped no other station's: they met no
    // contention, and a run with any did not race them all.
    int alone() const {
        int n = 0;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            bool met = false;
            for (std::size_t j = 0; j < stations.size() && !met; ++j)
                met = j != i && stations[j].began < stations[i].ended &&
                      stations[i].began < stations[j].ended;
            n += met ? 0 : 1;
        }
        return n;
    }
};

inline StationFigures parseStation(const QByteArray& printed) {
    const QList<QByteArray> figures = printed.trimmed().split(' ');
    if (figures.size() < 2)
        throw std::runtime_error("a station printed no figures");
    StationFigures s;
    s.began = figures.at(0).toDouble();
    s.ended = figures.at(1).toDouble();
    for (qsizetype i = 2; i < figures.size(); ++i)
        s.savesMs.push_back(figures.at(i).toDouble());
    return s;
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
    // QProcess::write only buffers: the bytes reach the pipe in a waitFor...
    // call of that process. All are buffered, then each is flushed (a few
    // bytes into an empty pipe never block), before any station is waited for.
    const auto start = std::chrono::steady_clock::now();
    for (auto& p : stations)
        p->write("go\n");
    for (auto& p : stations)
        while (p->bytesToWrite() > 0)
            if (!p->waitForBytesWritten(10000))
                throw std::runtime_error("a station was not let go");
    StationsRun out;
    for (auto& p : stations) {
        p->waitForFinished(600000);
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            throw std::runtime_error("a station failed");
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& p : stations)
        out.stations.push_back(parseStation(p->readAll()));
    return out;
}

// The station's side: says "ready", waits for the word, runs `save` `saves`
// times and prints when it began and ended and each save's milliseconds (the
// first, which also prepares the connection's statements, first).
template <class Save> int station(int saves, Save&& save) {
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(saves));
    const double began = monotonicSeconds();
    for (int i = 0; i < saves; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        save();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    const double ended = monotonicSeconds();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%.6f %.6f", began, ended);
    std::cout << stamp;
    for (double m : ms)
        std::cout << ' ' << m;
    std::cout << std::endl;
    return 0;
}

// The figures of the runs: per run the saves per second, the median, the 99th
// percentile and the slowest save (also without each station's first), each counter the worst of the runs (the
// least saves per second), and the most stations of one run that raced no
// other (stations_alone, 0 when every run raced them all).
class StationsFigures {
public:
    explicit StationsFigures(int stations) : stations_(stations) {}
    void add(const StationsRun& run) {
        const std::vector<double> saves = run.saves();
        const double rate = run.seconds > 0 ? double(saves.size()) / run.seconds : 0;
        rate_ = runs_ == 0 ? rate : std::min(rate_, rate);
        median_ = std::max(median_, percentile(saves, 0.5));
        p99_ = std::max(p99_, percentile(saves, 0.99));
        slowest_ = std::max(slowest_, percentile(saves, 1));
        for (const StationFigures& st : run.stations)
            for (std::size_t i = 1; i < st.savesMs.size(); ++i)
                slowestLater_ = std::max(slowestLater_, st.savesMs[i]);
        alone_ = std::max(alone_, run.alone());
        ++runs_;
    }
    void report(benchmark::State& state) const {
        state.counters["stations"] = stations_;
        state.counters["saves_per_s"] = rate_;
        state.counters["median_save_ms"] = median_;
        state.counters["p99_save_ms"] = p99_;
        state.counters["slowest_save_ms"] = slowest_;
        state.counters["slowest_later_save_ms"] = slowestLater_;
        state.counters["stations_alone"] = alone_;
    }

private:
    int stations_;
    int runs_ = 0;
    double rate_ = 0;
    double median_ = 0;
    double p99_ = 0;
    double slowest_ = 0;
    double slowestLater_ = 0; // each station's first save left out
    int alone_ = 0;
};

} // namespace bench
