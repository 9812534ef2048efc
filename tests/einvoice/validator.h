#pragma once
// The EN 16931 validator (../shared/einvoice/validate) run on written
// e-invoices, several at a time: each run starts a Java machine.

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace einvoicetest {

struct Verdict {
    int code = -1; // 0 valid, 1 rules broken, 2 could not run
    QString output;
};

inline QString validatorPath() {
    return QStringLiteral(QUILLON_EINVOICE_VALIDATOR);
}

inline bool validatorThere() {
    return QFileInfo(validatorPath()).isExecutable();
}

// GTEST_SKIP returns from the function it stands in, so this is a macro for the test body itself.
#define REQUIRE_VALIDATOR()                                                                   \
    do {                                                                                      \
        if (!einvoicetest::validatorThere())                                                  \
            GTEST_SKIP() << "no EN 16931 validator at "                                       \
                         << einvoicetest::validatorPath().toStdString();                     \
    } while (false)

// A run is a few seconds of work for a Java machine that would otherwise
// spend more on its optimising compiler and parallel collector than on the
// work: with the quick compiler and one collector thread it takes a third of
// the processor time, which decides how long tests validating at once take.
inline QProcessEnvironment validatorEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString own = env.value(QStringLiteral("JAVA_TOOL_OPTIONS"));
    env.insert(QStringLiteral("JAVA_TOOL_OPTIONS"),
               (own + QStringLiteral(" -XX:TieredStopAtLevel=1 -XX:+UseSerialGC")).trimmed());
    return env;
}

// Longer than any run takes on a busy machine: only a hang reaches it.
constexpr int kValidatorPatience = 240000;

// Each file with its syntax ("cii" or "ubl"); the verdicts in the same order.
inline std::vector<Verdict> validateAll(const std::vector<std::pair<QString, QString>>& files) {
    std::vector<Verdict> out(files.size());
    const size_t most = std::max(2, std::min(6, QThread::idealThreadCount() / 2));
    std::vector<std::pair<size_t, std::unique_ptr<QProcess>>> running;
    size_t next = 0;
    auto reap = [&](size_t k) {
        auto& [i, p] = running[k];
        if (!p->waitForStarted(kValidatorPatience)) {
            out[i] = {-2, QStringLiteral("the validator did not start: ") + p->errorString()};
        } else if (!p->waitForFinished(kValidatorPatience)) {
            p->kill();
            p->waitForFinished();
            out[i] = {-3, QStringLiteral("the validator did not finish")};
        } else {
            out[i].code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
            out[i].output =
                QString::fromUtf8(p->readAllStandardOutput() + p->readAllStandardError());
        }
        running.erase(running.begin() + std::ptrdiff_t(k));
    };
    while (next < files.size() || !running.empty()) {
        while (next < files.size() && running.size() < most) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(validatorEnvironment());
            p->start(validatorPath(), {files[next].first, files[next].second});
            running.emplace_back(next++, std::move(p));
        }
        reap(0);
    }
    return out;
}

// Every file valid: each one refused is named with what the validator said.
inline void expectAllValid(const std::vector<std::pair<QString, QString>>& files) {
    const auto verdicts = validateAll(files);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(verdicts[i].code, 0) << files[i].second.toStdString() << "\n"
                                       << verdicts[i].output.toStdString();
}

inline Verdict validate(const QString& syntax, const QString& file) {
    return validateAll({{syntax, file}}).front();
}

} // namespace einvoicetest
