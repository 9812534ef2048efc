#pragma once
// A data set made straight from the schema, for tests below the screens and
// for screens that need one to exist. When the tests run against a server
// (QUILLON_TEST_STORE_SERVER names it), each folder stands for a database of
// its own there, made afresh by makeDataSet; entry(folder) is then what the
// data-set list would hold for it. Tests about servers themselves find the
// server in QUILLON_TEST_SERVER and make their data sets in folders.

#include "store/datasets/dataset.h"
#include "store/engine/schema.h"
#include "store/datasets/server.h"
#include "store/engine/tables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

// This test program runs against a server.
inline bool onServer() {
    return !qEnvironmentVariableIsEmpty("QUILLON_TEST_STORE_SERVER");
}

// The server tests may make databases on; empty when none is configured.
inline QString testServer() {
    const QString suite = qEnvironmentVariable("QUILLON_TEST_STORE_SERVER");
    return suite.isEmpty() ? qEnvironmentVariable("QUILLON_TEST_SERVER") : suite;
}

// The databases this process made, dropped at its end (dropServerDataSets).
inline QStringList& madeDatabases() {
    static QStringList made;
    return made;
}

// The database that stands for the folder: the same name in every process.
inline QString databaseFor(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return QStringLiteral("quillon_test_") +
           QString::fromLatin1(
               QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
}

// What opens the data set of the folder: the folder, or its server database.
inline QString entry(const QString& folder) {
    if (!onServer())
        return folder;
    return store::server::withDatabase(testServer(), databaseFor(folder));
}

// A container in `folder` (made when missing) with every data-set table and
// its tags at `version`; on the server, a fresh database for the folder.
inline store::Database makeDataSet(const QString& folder,
                                   const QString& version = store::kCurrentVersion) {
    QDir().mkpath(folder);
    store::Database db;
    if (onServer()) {
        const QString name = databaseFor(folder);
        store::server::dropDatabase(testServer(), name);
        store::server::createDatabase(testServer(), name);
        if (!madeDatabases().contains(name))
            madeDatabases() << name;
        db = store::Database::createServer(store::server::parse(entry(folder)));
    } else {
        db = store::Database::create(store::containerPath(folder));
    }
    for (const store::TableDef& def : store::dataSetTables()) {
        store::createTable(db, def, version);
        store::buildTags(db, def, version);
    }
    return db;
}

inline void dropServerDataSets() {
    for (const QString& name : std::as_const(madeDatabases()))
        store::server::dropDatabase(testServer(), name);
    madeDatabases().clear();
}

// Against a server: every test is skipped when none is configured, and the
// databases made are dropped when the program's tests end.
class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (onServer() && testServer().isEmpty())
            GTEST_SKIP() << "QUILLON_TEST_SERVER names no server to test against";
    }
    void TearDown() override {
        if (onServer() && !testServer().isEmpty())
            dropServerDataSets();
    }
};

inline const bool serverEnvironmentAdded =
    (::testing::AddGlobalTestEnvironment(new ServerEnvironment), true);

// Skips a test that is about files themselves (links, foreign files, folders,
// SQLite's own locks) when the tests run against a server.
#define QUILLON_SQLITE_ONLY()                                                                      \
    do {                                                                                           \
        if (::testsupport::onServer())                                                             \
            GTEST_SKIP() << "about files: SQLite only";                                            \
    } while (false)

} // namespace testsupport
