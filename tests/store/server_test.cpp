// Data sets on a PostgreSQL server: the entries that name them, the messages
// when the server cannot serve one, and a connection lost in the middle of a
// change. The entry tests need no server; the others run against the one the
// store suite runs on (QUILLON_TEST_STORE_SERVER).
#include "store/datasets/locks.h"
#include "store/datasets/server.h"
#include "store/engine/tables.h"
#include "tests/store/store_support.h"
#include "tests/support/folder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using storetest::makeDataSet;
using storetest::S;

namespace {

TEST(ServerEntries, UrisAndServicesNameServersAndEverythingElseIsAFolder) {
    struct Case {
        const char* entry;
        bool server;
    } cases[] = {{"postgresql://db.example/books", true},
                 {"postgres://db.example:5433/books?sslmode=require", true},
                 {"postgresql:///books?host=/run/postgresql", true},
                 {"service=books", true},
                 {"/srv/quillon/DATA/", false},
                 {"postgresql", false},
                 {"services=books", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(server::isEntry(S(c.entry)), c.server);
        if (c.server) {
            const DataSetLocation where = DataSetLocation::resolve(S(c.entry));
            EXPECT_TRUE(where.isServer());
            EXPECT_EQ(where.folder(), S(c.entry)) << "the entry is what the user sees";
            EXPECT_FALSE(where.hasContainer());
        }
    }
    EXPECT_EQ(server::parse(S("postgresql://db.example:5433/books")).database, S("books"));
}

TEST(ServerEntries, APasswordIsRefusedAndNeverShown) {
    for (const char* entry :
         {"postgresql://ann:s3cret@db.example/books",
          "postgresql://db.example/books?password=s3cret", "service=books password=s3cret"}) {
        SCOPED_TRACE(entry);
        try {
            DataSetLocation::resolve(S(entry));
            ADD_FAILURE() << "accepted";
        } catch (const LocationError& e) {
            EXPECT_TRUE(e.message().contains(S("password"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(S("s3cret")));
            EXPECT_FALSE(e.statement().contains(S("s3cret")));
        }
    }
    try {
        server::parse(S("postgresql://db.example/books?sslmode=sometimes&password=s3cret"));
        ADD_FAILURE() << "accepted";
    } catch (const LocationError& e) {
        EXPECT_FALSE(e.message().contains(S("s3cret"))) << e.message().toStdString();
    }
}

TEST(ServerEntries, AnotherDatabaseOnTheSameServerKeepsEverySetting) {
    const QString other = server::withDatabase(
        S("postgresql://ann@db.example:5433/books?sslmode=verify-full&host=/run/pg sock"),
        S("new books"));
    const server::Address a = server::parse(other);
    EXPECT_EQ(a.database, S("new books"));
    for (const char* part :
         {"user='ann'", "port='5433'", "sslmode='verify-full'", "host='/run/pg sock'"})
        EXPECT_TRUE(a.conninfo.contains(S(part))) << part << " in " << a.conninfo.toStdString();
}

struct ServerTest : ::testing::Test {
    void SetUp() override {
        if (!testsupport::onServer())
            GTEST_SKIP() << "needs a server";
    }
    QTemporaryDir tmp;
    QString folder = tmp.filePath(S("DATA/"));
};

TEST_F(ServerTest, AServerThatCannotServeTheDataSetSaysWhyAndNamesTheEntry) {
    makeDataSet(folder).close();
    const QString ours = testsupport::entry(folder);
    const QString missing = server::withDatabase(ours, S("quillon_test_none_such"));
    const QString other = testsupport::entry(folder + S("plain/"));
    server::createDatabase(testsupport::testServer(),
                           testsupport::databaseFor(folder + S("plain/")));
    testsupport::madeDatabases() << testsupport::databaseFor(folder + S("plain/"));

    struct Case {
        QString entry;
        const char* says;
        bool serverError; // the server, not the data set, is the trouble
    } cases[] = {
        {missing, "does not exist", false},
        {other, "holds no Quillon data set", false},
        {S("postgresql:///x?host=") + tmp.path() + S("/nowhere"), "cannot be reached", true},
        {ours + S("&user=quillon_nobody"), "refused the login", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        try {
            testsupport::openDataSet(c.entry);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(S(c.says))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.entry)) << e.message().toStdString();
            EXPECT_EQ(dynamic_cast<const ServerError*>(&e) != nullptr, c.serverError);
        }
    }
    EXPECT_THROW(Database::createServer(server::parse(ours)), Error) << "it holds one already";
}

// Screens open the data set for each action: a connection closed is kept for
// the next opening, idle and outside any transaction; a hold's never is.
TEST_F(ServerTest, AClosedConnectionServesTheNextOpeningButAHoldsNever) {
    makeDataSet(folder).close();
    const QString entry = testsupport::entry(folder);
    const QString pidSql = S("SELECT pg_backend_pid()");
    qint64 first = 0;
    {
        Database db = testsupport::openDataSet(entry);
        first = db.scalar(pidSql).toLongLong();
        db.immediate([&] { Table(db, dataSetTable(S("POPCLNT"))).append({{"CODE", S("A")}}); });
    }
    Database again = testsupport::openDataSet(entry);
    EXPECT_EQ(again.scalar(pidSql).toLongLong(), first);
    EXPECT_FALSE(again.inTransaction());
    {
        Database alongside = testsupport::openDataSet(entry);
        EXPECT_NE(alongside.scalar(pidSql).toLongLong(), first) << "one opening, one session";
    }
    again.close();

    const DataSetLocation where = DataSetLocation::resolve(entry);
    {
        auto marker = LockMarker::create(where);
        ASSERT_TRUE(marker);
    }
    for (int i = 0; i < 4; ++i) {
        Database db = testsupport::openDataSet(entry);
        EXPECT_EQ(db.scalar(S("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                              "pid = pg_backend_pid()"))
                      .toLongLong(),
                  0);
    }
    EXPECT_FALSE(testsupport::markerPresent(where));
}

// The session dies under a change, as when the server is stopped: the change
// is the server's to roll back, the workstation is told, and the next action
// opens the data set afresh.
TEST_F(ServerTest, AConnectionLostInTheMiddleOfAChangeKeepsNothingOfIt) {
    Database db = makeDataSet(folder);
    const TableDef& def = dataSetTable(S("POPCLNT"));
    Table(db, def).append({{"CODE", S("KEPT")}});
    Database other = testsupport::openDataSet(testsupport::entry(folder));
    const qint64 pid = db.scalar(S("SELECT pg_backend_pid()")).toLongLong();
    try {
        db.immediate([&] {
            Table clients(db, def);
            clients.append({{"CODE", S("HALF")}});
            other.scalar(S("SELECT pg_terminate_backend(?)"), {pid});
            clients.append({{"CODE", S("REST")}});
        });
        ADD_FAILURE() << "the change went through";
    } catch (const ServerError& e) {
        EXPECT_TRUE(e.message().contains(S("was lost"))) << e.message().toStdString();
    }
    Database again = testsupport::openDataSet(testsupport::entry(folder));
    QStringList clients;
    for (const Row& r : Table(again, def).rows())
        clients << r.text(S("CODE")).trimmed();
    EXPECT_EQ(clients, QStringList{S("KEPT")});
}

// The server itself stopped and started again under a workstation, by the
// command in QUILLON_TEST_SERVER_RESTART (a program and its arguments, split at
// blanks, e.g. "runuser -u postgres -- pg_ctl -D DIR -w restart -m immediate").
// It disturbs every other test on that server: run it on its own.
TEST_F(ServerTest, AServerRestartedUnderAWorkstationKeepsNothingHalfWritten) {
    const QStringList restart =
        qEnvironmentVariable("QUILLON_TEST_SERVER_RESTART").split(u' ', Qt::SkipEmptyParts);
    if (restart.isEmpty())
        GTEST_SKIP()
            << "QUILLON_TEST_SERVER_RESTART names no way to restart the server (the "
               "run's own server is shared, so server.ServerRestart restarts one of its own)";
    Database db = makeDataSet(folder);
    const TableDef& def = dataSetTable(S("POPCLNT"));
    Table(db, def).append({{"CODE", S("KEPT")}});
    try {
        db.immediate([&] {
            Table clients(db, def);
            clients.append({{"CODE", S("HALF")}});
            ASSERT_EQ(QProcess::execute(restart.first(), restart.mid(1)), 0);
            clients.append({{"CODE", S("REST")}});
        });
        ADD_FAILURE() << "the change went through";
    } catch (const ServerError& e) {
        EXPECT_TRUE(e.message().contains(S("was lost"))) << e.message().toStdString();
    }
    EXPECT_THROW(Table(db, def).rows(), ServerError) << "the old connection stays gone";
    Database again = testsupport::openDataSet(testsupport::entry(folder));
    QStringList codes;
    for (const Row& r : Table(again, def).rows())
        codes << r.text(S("CODE")).trimmed();
    EXPECT_EQ(codes, QStringList{S("KEPT")});
}

} // namespace
