#pragma once
// The server-side tests of the commands, the screens and the workstations: a
// temporary folder, databases of the test's own on the test server (named
// after the test and this process, dropped at its end), and quillon-admin
// run as a program.
#include "store/datasets/server.h"
#include "tests/support/admin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace opstest {

inline QString testServer() {
    return qEnvironmentVariable("QUILLON_TEST_SERVER");
}

using Admin = testsupport::AdminRun;

// Databases of the test's own on the test server, named after the test and
// this process; dropped when the test ends.
class Databases {
public:
    Databases() = default;
    Databases(const Databases&) = delete;
    Databases& operator=(const Databases&) = delete;
    ~Databases() {
        for (const QString& name : std::as_const(made_))
            store::server::dropDatabase(testServer(), name);
    }

    // The entry of such a database; none exists under it yet.
    QString entry(const QString& name) {
        const QString test =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const QString db = QStringLiteral("ops_%1_%2_%3")
                               .arg(QString::fromLatin1(
                                   QCryptographicHash::hash(test.toUtf8(), QCryptographicHash::Md5)
                                       .toHex()
                                       .left(10)))
                               .arg(QCoreApplication::applicationPid())
                               .arg(name.toLower());
        store::server::dropDatabase(testServer(), db);
        made_ << db;
        return store::server::withDatabase(testServer(), db);
    }

private:
    QStringList made_;
};

#define QUILLON_NEEDS_SERVER()                                                                     \
    do {                                                                                           \
        if (::opstest::testServer().isEmpty())                                                     \
            GTEST_SKIP() << "QUILLON_TEST_SERVER names no server";                                 \
    } while (false)

class ServerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME"));
    Databases databases;

    void SetUp() override {
        QUILLON_NEEDS_SERVER();
        QDir().mkpath(home);
    }

    QString serverEntry(const QString& name) { return databases.entry(name); }
    QString serverEntry(const char* name) { return serverEntry(QString::fromLatin1(name)); }

    Admin admin(const QStringList& args) const {
        return testsupport::runAdmin(QStringLiteral(QUILLON_ADMIN), args, home);
    }

    // Every file under the temporary folder with a digest of its content.
    QStringList snapshot() const { return testsupport::fileDigests(tmp.path()); }
};

} // namespace opstest
