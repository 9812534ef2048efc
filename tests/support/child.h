#pragma once
// Another workstation in a child process: one of the helper programs built
// with the tests (see quillon_test_helper in tests/CMakeLists.txt). Helpers
// print a line at each point a test waits for and wait for a line on stdin
// where the test decides when they go on.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // One still running is killed.
    ~Child();

    // False, with the reason on stderr, when the program does not start.
    bool start(const QString& program, const QStringList& args);
    // The next line it prints, trimmed; "no answer: " and what it wrote on
    // stderr when none comes within `ms` or it ends first.
    QString line(int ms = 10000);
    // Reads lines until one equals `wanted`; false when it ends first or
    // stays silent for `ms`.
    bool waitFor(const QString& wanted, int ms = 60000);
    // Lets it go on past its next wait.
    void send();
    // Lets it go on, closes its input and waits for it to end: its exit
    // status, -1 when it crashed or did not end within `ms`.
    int finish(int ms = 120000);
    // As a crash or a power cut: nothing of its own is cleaned up.
    void kill();

    QProcess proc;
};

#ifdef STORE_LOCK_HOLDER
// store_lock_holder as another workstation: takes a lock (or writes a
// parameter) and holds it until it is let go.
class LockHolder : public Child {
public:
    // Starts it and returns its first line ("locked", "failed", "ready").
    QString start(const QStringList& args) {
        return Child::start(QStringLiteral(STORE_LOCK_HOLDER), args)
                   ? line()
                   : QStringLiteral("not started");
    }
};
#endif

} // namespace testsupport
