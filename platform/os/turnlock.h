#pragma once
// Writers of one file served in turn, across processes: a blocking byte-range
// lock on a side file. SQLite's own lock keeps no queue (a writer that meets
// it polls, and can lose the gap to the others again and again); the system
// keeps the waiters of a blocking lock and grants the lock to one of them as
// soon as it is released.
//
// Two bytes: the waiter that holds the gate (byte 0) is the only one that
// waits for the turn (byte 1), and lets the gate go once it has the turn. A
// writer that has just finished must pass the gate again behind those already
// waiting at it, so it cannot take the turn straight back.
//
// The locks are open-file-description locks where the system has them (else
// the classic process locks, which serve between processes alike); either kind
// ends with its process, so a workstation that dies holding its turn holds up
// no one. Never take one on an SQLite file itself.

#include <QString>
#include <QtGlobal>

namespace platform {

class TurnLock {
public:
    enum class Outcome {
        Held,        // this holder's turn
        TimedOut,    // the wait reached its limit
        Unavailable, // the file cannot be opened or made, or the system refuses
    };
    // Waits up to `timeoutMs` for the turn at `path` (made when missing, with
    // mode 0666 less the umask). The wait is interrupted by a timer of this
    // thread's own, so it ends however long the holder keeps it.
    static TurnLock wait(const QString& path, qint64 timeoutMs);

    TurnLock(TurnLock&& other) noexcept;
    TurnLock& operator=(TurnLock&& other) noexcept;
    TurnLock(const TurnLock&) = delete;
    TurnLock& operator=(const TurnLock&) = delete;
    ~TurnLock();

    Outcome outcome() const { return outcome_; }
    bool isHeld() const { return fd_ >= 0; }
    // Ends the turn (closes the file). Idempotent.
    void release();

private:
    TurnLock(int fd, Outcome outcome) : fd_(fd), outcome_(outcome) {}
    int fd_ = -1;
    Outcome outcome_ = Outcome::Unavailable;
};

} // namespace platform
