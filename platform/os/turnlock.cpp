#include "platform/os/turnlock.h"

#include "platform/os/files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The signal that ends a wait: its handler does nothing, and it is installed
// without SA_RESTART, so the blocked fcntl returns EINTR.
int wakeSignal() {
    static const int signal = SIGRTMIN + 5;
    return signal;
}

void onWake(int) {}

bool installWake() {
    static bool installed = [] {
        struct sigaction current {};
        if (::sigaction(wakeSignal(), nullptr, &current) != 0)
            return false;
        if (current.sa_handler == onWake)
            return true;
        if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
            return false; // the program uses this signal for something of its own
        struct sigaction wake {};
        wake.sa_handler = onWake;
        sigemptyset(&wake.sa_mask);
        wake.sa_flags = 0;
        return ::sigaction(wakeSignal(), &wake, nullptr) == 0;
    }();
    return installed;
}

// A timer that signals this thread at the deadline and every 10 ms after it,
// so that a signal that lands just before the wait begins is followed by
// another that ends it.
class WakeTimer {
public:
    explicit WakeTimer(qint64 ms) {
        struct sigevent ev {};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = wakeSignal();
        ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
        if (::timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0)
            return;
        made_ = true;
        struct itimerspec when {};
        const qint64 first = std::max<qint64>(ms, 1);
        when.it_value.tv_sec = time_t(first / 1000);
        when.it_value.tv_nsec = long(first % 1000) * 1000000L;
        when.it_interval.tv_nsec = 10 * 1000000L;
        armed_ = ::timer_settime(timer_, 0, &when, nullptr) == 0;
        if (!armed_)
            return;
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, wakeSignal());
        ::pthread_sigmask(SIG_UNBLOCK, &wake, &mask_);
    }
    ~WakeTimer() {
        if (made_)
            ::timer_delete(timer_);
        if (armed_)
            ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;
    bool armed() const { return armed_; }

private:
    timer_t timer_{};
    sigset_t mask_{};
    bool made_ = false;
    bool armed_ = false;
};

std::atomic<bool> ofdLocksWork{true};

// 0: done; otherwise the errno.
int lockByte(int fd, off_t byte, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
#ifdef F_OFD_SETLKW
    if (ofdLocksWork) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return 0;
        if (errno != EINVAL)
            return errno;
        ofdLocksWork = false;
    }
#endif
    fl.l_pid = 0;
    return ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0 ? 0 : errno;
}

constexpr off_t kGate = 0;
constexpr off_t kTurn = 1;

// Waits for one byte until the deadline: EINTR from the timer past it ends
// the wait; another signal's EINTR, or the classic locks' deadlock report (a
// thread of this process holds what another waits for), waits on.
bool waitForByte(int fd, off_t byte, const QElapsedTimer& since, qint64 timeoutMs) {
    for (;;) {
        const int rc = lockByte(fd, byte, F_WRLCK, true);
        if (rc == 0)
            return true;
        if (since.elapsed() >= timeoutMs)
            return false;
        if (rc == EDEADLK)
            ::usleep(1000);
        else if (rc != EINTR)
            return false;
    }
}

} // namespace

TurnLock TurnLock::wait(const QString& path, qint64 timeoutMs) {
    const QByteArray name = QFile::encodeName(path);
    auto openIt = [&](int flags) {
        int f = -1;
        do {
            f = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | flags, 0666);
        } while (f < 0 && errno == EINTR);
        return f;
    };
    int fd = openIt(0);
    if (fd < 0 && errno == ENOENT) {
        // Made here: shared as the data set's folder shares, so that every
        // user of the group can take their turn.
        fd = openIt(O_CREAT | O_EXCL);
        if (fd >= 0)
            shareAsFolder(fd, QFileInfo(path).absolutePath());
        else if (errno == EEXIST)
            fd = openIt(0);
    }
    if (fd < 0 || !installWake()) {
        if (fd >= 0)
            ::close(fd);
        return TurnLock(-1, Outcome::Unavailable);
    }
    QElapsedTimer since;
    since.start();
    // Neither byte free at once: wait, with the timer that ends the wait.
    if (lockByte(fd, kGate, F_WRLCK, false) == 0 && lockByte(fd, kTurn, F_WRLCK, false) == 0) {
        lockByte(fd, kGate, F_UNLCK, false);
        return TurnLock(fd, Outcome::Held);
    }
    const WakeTimer timer(timeoutMs);
    if (!timer.armed()) {
        ::close(fd);
        return TurnLock(-1, Outcome::Unavailable);
    }
    if (!waitForByte(fd, kGate, since, timeoutMs) || !waitForByte(fd, kTurn, since, timeoutMs)) {
        ::close(fd); // drops the gate if it was held
        return TurnLock(-1, since.elapsed() >= timeoutMs ? Outcome::TimedOut
                                                         : Outcome::Unavailable);
    }
    lockByte(fd, kGate, F_UNLCK, false);
    return TurnLock(fd, Outcome::Held);
}

TurnLock::TurnLock(TurnLock&& other) noexcept : fd_(other.fd_), outcome_(other.outcome_) {
    other.fd_ = -1;
}

TurnLock& TurnLock::operator=(TurnLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        outcome_ = other.outcome_;
        other.fd_ = -1;
    }
    return *this;
}

TurnLock::~TurnLock() {
    release();
}

void TurnLock::release() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

} // namespace platform
