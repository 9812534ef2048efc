#pragma once
// A second workstation in a child process: the store's lock holder takes a lock
// and keeps it until the test lets it go.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace apptest {

class Holder {
public:
    // MODE PATH as the lock holder takes them (exclusive FILE, marker FOLDER, ...).
    Holder(const QString& mode, const QString& path) {
#ifdef APP_LOCK_HOLDER
        process_.start(QStringLiteral(APP_LOCK_HOLDER), {mode, path});
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(10000))
            answer_ = QString::fromLatin1(process_.readLine()).trimmed();
#else
        (void)mode;
        (void)path;
#endif
    }
    ~Holder() {
        release();
    }
    bool locked() const {
        return answer_ == QLatin1String("locked");
    }
    void release() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
    QString answer_;
};

} // namespace apptest
