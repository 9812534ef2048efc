#pragma once
// Helpers shared by the store tests: a data set created from the schema, and a
// second process that holds a lock.

#include "store/dataset.h"
#include "store/schema.h"
#include "store/tables.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <ostream>

// Readable failure output for Qt texts in the store tests.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace storetest {

// A container in `folder` with every data-set table and its tags at `version`.
inline store::Database makeDataSet(const QString& folder,
                                   const QString& version = store::kCurrentVersion) {
    QDir().mkpath(folder);
    store::Database db = store::Database::create(store::containerPath(folder));
    for (const store::TableDef& def : store::dataSetTables()) {
        store::createTable(db, def, version);
        store::buildTags(db, def, version);
    }
    return db;
}

// store_lock_holder running as another workstation.
class Holder {
public:
    // Starts the helper and waits for its first line ("locked", "failed", "ready").
    QString start(const QStringList& args) {
        proc.setProgram(QStringLiteral(STORE_LOCK_HOLDER));
        proc.setArguments(args);
        proc.start();
        if (!proc.waitForStarted(10000))
            return QStringLiteral("not started");
        return line();
    }
    QString line() {
        while (!proc.canReadLine())
            if (!proc.waitForReadyRead(10000))
                return QStringLiteral("no answer: ") +
                       QString::fromLocal8Bit(proc.readAllStandardError());
        return QString::fromLocal8Bit(proc.readLine()).trimmed();
    }
    void send() {
        proc.write("\n");
        proc.waitForBytesWritten(10000);
    }
    // Lets it go on and end normally.
    int finish() {
        send();
        proc.closeWriteChannel();
        proc.waitForFinished(10000);
        return proc.exitCode();
    }
    // Ends it as a crash would: nothing of its own is cleaned up.
    void kill() {
        proc.kill();
        proc.waitForFinished(10000);
    }
    ~Holder() {
        if (proc.state() != QProcess::NotRunning)
            kill();
    }
    QProcess proc;
};

} // namespace storetest
