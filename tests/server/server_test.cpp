// The tests' PostgreSQL server, reached the way the store reaches it: Qt's
// QPSQL driver on the settings in QUILLON_TEST_SERVER.
#include "tests/support/server.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using testsupport::parseServerUri;
using testsupport::ServerSettings;

// The settings come from a URI whose query values are percent-encoded: "%20" in the host must come
// back as a space, or a build path with a space would not be found. The database is the path
// without its leading slash.
TEST(ServerUri, ReadsTheSettingsThatPgserverPrints) {
    const auto s = parseServerUri(
        QStringLiteral("postgresql:///postgres?host=/tmp/build%20tree/pgserver&port=5433&user=pg"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->host, QStringLiteral("/tmp/build tree/pgserver"));
    EXPECT_EQ(s->port, 5433);
    EXPECT_EQ(s->user, QStringLiteral("pg"));
    EXPECT_EQ(s->database, QStringLiteral("postgres"));
    // Each non-empty entry breaks one rule: another scheme, no host, no database name, a port that
    // is not a number. The bad port must reject the whole URI; falling back to a default could
    // reach a different server.
    for (const char* bad : {"", "sqlite:///postgres?host=/tmp", "postgresql:///postgres",
                            "postgresql://?host=/tmp", "postgresql:///db?host=/tmp&port=x"})
        EXPECT_FALSE(parseServerUri(QLatin1String(bad))) << bad;
}

// Tells two cases apart: with no server configured the tests skip, but a setting that is present
// and unreadable, or a missing driver, fails them. A broken setup therefore cannot pass as a skip.
class Server : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QUILLON_TEST_SERVER"))
            GTEST_SKIP() << "QUILLON_TEST_SERVER is not set";
        const auto s = testsupport::testServer();
        ASSERT_TRUE(s) << "QUILLON_TEST_SERVER cannot be read: "
                       << qPrintable(qEnvironmentVariable("QUILLON_TEST_SERVER"));
        settings = *s;
        ASSERT_TRUE(QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            << "Qt's PostgreSQL driver is missing (libqt6sql6-psql)";
    }
    // Also runs after a failed ASSERT, which leaves the test body early. By then the body's
    // database and query handles are destroyed, as Qt requires before a connection is removed. The
    // list of names is a copy, so removing while looping is sound.
    void TearDown() override {
        for (const QString& name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
    }

    // Does not check whether opening worked: each caller asserts isOpen() and prints lastError().
    // The name must be distinct within a test, because adding a connection under a name in use
    // replaces the earlier one.
    QSqlDatabase open(const QString& name, const QString& database) const {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setDatabaseName(database);
        db.open();
        return db;
    }

    ServerSettings settings;
};

// A database of its own per test run, made and dropped again: the pattern the
// store's server-backed tests follow.
TEST_F(Server, CreatesUsesAndDropsADatabase) {
    // The process id keeps two runs at the same time from colliding on one server.
    const QString name = QStringLiteral("quillon_probe_%1").arg(QCoreApplication::applicationPid());
    {
        // The block ends these handles, but the connection stays registered and open under
        // "admin", to be fetched by that name for the drop.
        QSqlDatabase admin = open(QStringLiteral("admin"), settings.database);
        ASSERT_TRUE(admin.isOpen()) << qPrintable(admin.lastError().text());
        QSqlQuery q(admin);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)))
            << qPrintable(q.lastError().text());
    }
    {
        QSqlDatabase db = open(QStringLiteral("probe"), name);
        ASSERT_TRUE(db.isOpen()) << qPrintable(db.lastError().text());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t (code text COLLATE \"C\" NOT NULL)")));
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO t (code) VALUES (?)")));
        // Leading blanks and a non-ASCII letter must both survive the round trip: neither trimming
        // nor a change of encoding may touch a code.
        q.addBindValue(QStringLiteral("  é 1"));
        ASSERT_TRUE(q.exec()) << qPrintable(q.lastError().text());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT code FROM t")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("  é 1"));
    }
    // PostgreSQL refuses to drop a database that still has a session, so this connection goes
    // first. The block above has already ended its query and handle.
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    QSqlDatabase admin = QSqlDatabase::database(QStringLiteral("admin"));
    QSqlQuery q(admin);
    ASSERT_TRUE(q.exec(QStringLiteral("DROP DATABASE \"%1\"").arg(name)))
        << qPrintable(q.lastError().text());
    // pg_database lists the databases of the whole server, so the admin connection can look for
    // the dropped one. A count gives one row even when nothing matches, so next() succeeds and the
    // value is 0.
    ASSERT_TRUE(q.prepare(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?")));
    q.addBindValue(name);
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

// What the server must be for the tests and the save figures to mean anything:
// no network listener, and every commit flushed as SQLite's are.
TEST_F(Server, ListensOnItsSocketOnlyAndFlushesEveryCommit) {
    QSqlDatabase db = open(QStringLiteral("settings"), settings.database);
    ASSERT_TRUE(db.isOpen()) << qPrintable(db.lastError().text());
    QSqlQuery q(db);
    // A null value means that the setting is compared with the host from the test settings, as the
    // socket folder differs from one set-up to another.
    const std::pair<const char*, const char*> expected[] = {{"listen_addresses", ""},
                                                            {"fsync", "on"},
                                                            {"synchronous_commit", "on"},
                                                            {"unix_socket_directories", nullptr}};
    for (const auto& [setting, value] : expected) {
        ASSERT_TRUE(q.exec(QStringLiteral("SHOW %1").arg(QLatin1String(setting))));
        ASSERT_TRUE(q.next());
        const QString have = q.value(0).toString();
        EXPECT_EQ(have, value ? QLatin1String(value) : settings.host) << setting;
    }
}

} // namespace
