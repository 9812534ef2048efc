#pragma once
// quillon-admin run as a program by a test, on a program folder of the test's
// own, and the files of a folder with their digests, to show that a refused
// command changed nothing.

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

struct AdminRun {
    int code = -1; // -2: the program crashed
    QStringList out;
    QStringList err;
    QString errors() const { return err.join(QLatin1Char('\n')); }
};

// Runs `program` (the path the test was built with) with QUILLON_HOME set to
// `home`. The lines printed keep blank ones but the last; Qt's notice about a
// missing runtime folder (a command that paints) is not the program's output.
inline AdminRun runAdmin(const QString& program, const QStringList& args, const QString& home,
                         int timeoutMs = 120000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs));
    AdminRun r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    const auto lines = [](const QByteArray& b) {
        QStringList l = QString::fromLocal8Bit(b).split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        l.removeIf(
            [](const QString& s) { return s.startsWith(QLatin1String("QStandardPaths: ")); });
        return l;
    };
    r.out = lines(p.readAllStandardOutput());
    r.err = lines(p.readAllStandardError());
    return r;
}

// Every file under `root`, hidden ones too, with a digest of its content, sorted.
inline QStringList fileDigests(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        out << f.fileName() + QLatin1Char(' ') +
                   QString::fromLatin1(
                       QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    }
    out.sort();
    return out;
}

} // namespace testsupport
