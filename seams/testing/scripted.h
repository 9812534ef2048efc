#pragma once
// Scripted seams for tests: messages answered from a queue of expectations,
// a clock the test sets, choosers that return prepared answers, a recording
// program runner, and an end-of-program request that is recorded, not obeyed.

#include "seams/interfaces/app.h"
#include "seams/interfaces/choosers.h"
#include "seams/interfaces/clock.h"
#include "seams/interfaces/messages.h"
#include "seams/interfaces/processes.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

namespace seams::testing {

using Report = std::function<void(const QString& problem)>;

class ScriptedMessages final : public Messages {
public:
    explicit ScriptedMessages(Report report = {}) : report_(std::move(report)) {}
    // The next message must have exactly this text; it is answered with `answer`.
    void expect(const QString& text, Button answer = Button::Ok);
    // The next message must contain `part`.
    void expectContaining(const QString& part, Button answer = Button::Ok);
    Button show(const Message& m) override;
    void notice(const QString& text, const QString& title, int ms) override;

    QList<Message> shown;   // everything shown, in order (notices too)
    bool allAnswered() const { return queue_.empty(); }
    // The texts of the queued answers no message has taken yet.
    QStringList pending() const;
    void setReport(Report r) { report_ = std::move(r); }

private:
    struct Expected {
        QString text;
        Button answer;
        bool part;
    };
    Button take(const Message& m);
    std::deque<Expected> queue_;
    Report report_;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at = QDateTime(QDate(2024, 3, 11), QTime(9, 0)))
        : now_(std::move(at)) {}
    QDateTime now() const override { return now_; }
    void set(const QDate& d) { now_ = QDateTime(d, now_.time()); }
    void set(const QDateTime& t) { now_ = t; }

private:
    QDateTime now_;
};

class ScriptedChoosers final : public Choosers {
public:
    QStringList folders;        // answers for chooseFolder, in order ("" = cancel)
    QStringList files;          // answers for chooseFile
    QList<std::optional<QString>> printerAnswers;
    QStringList installed;      // printerNames()
    QString inUse;              // last usePrinter()
    QStringList asked;          // titles of the choosers opened

    QString chooseFolder(const QString& title, const QString& start) override;
    QString chooseFile(const FileChoice& choice) override;
    std::optional<QString> choosePrinter(const QString& current) override;
    QStringList printerNames() override { return installed; }
    void usePrinter(const QString& name) override { inUse = name; }
};

class RecordingProcesses final : public Processes {
public:
    struct Call {
        QString program;
        QStringList args;
        QString folder;
    };
    QList<Call> calls;
    std::function<int(const Call&)> behaviour; // default: exit code 0
    int run(const QString& program, const QStringList& args, const QString& folder) override;
};

class RecordingApp final : public App {
public:
    void endProgram(int code) override;
    bool ended() const override { return ended_; }
    int exitCode() const { return code_; }
    void reset() { ended_ = false; }

private:
    bool ended_ = false;
    int code_ = 0;
};

} // namespace seams::testing
