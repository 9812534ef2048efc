#pragma once
// A FIFO with a reader in another process (cat, into a file), as a program
// reading a pipe would take an output written into it.

#include <QFile>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace testsupport {

class FifoReader {
public:
    // Makes the FIFO at `fifo` (replacing what is there) and starts reading it.
    FifoReader(const QString& fifo, const QString& into) : into_(into) {
        QFile::remove(fifo);
        made_ = ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0;
        EXPECT_TRUE(made_) << fifo.toStdString();
        reader_.setStandardOutputFile(into);
        reader_.start(QStringLiteral("cat"), {fifo});
        EXPECT_TRUE(reader_.waitForStarted());
    }
    // Waits for the writer to close it; what was read.
    QByteArray read() {
        EXPECT_TRUE(reader_.waitForFinished(30000));
        QFile f(into_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool made() const { return made_; }

    // Whether `path` is (still) a FIFO.
    static bool isFifo(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    QString into_;
    QProcess reader_;
    bool made_ = false;
};

} // namespace testsupport
