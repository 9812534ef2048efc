// quillon-admin create, pack, upgrade and check on a server entry.
#include "store/datasets/dataset.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/server/ops_support.h"
#include "tests/support/folder.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace store;
using opstest::Admin;

namespace {

using ServerAdminTest = opstest::ServerTest;

TEST_F(ServerAdminTest, CreatePackAndCheckWorkInPlaceOnTheServer) {
    const QString entry = serverEntry("firm");
    const Admin created = admin({QStringLiteral("create"), entry});
    ASSERT_EQ(created.code, 0) << qPrintable(created.errors());
    EXPECT_EQ(created.out.mid(0, 3),
              (QStringList{"Creating Database", "Creating Tables", "POPPJ: Creating..."}));
    EXPECT_EQ(created.out.last(), QStringLiteral("Update Completed"));
    EXPECT_TRUE(created.err.isEmpty()) << qPrintable(created.errors());
    EXPECT_EQ(admin({QStringLiteral("check"), entry}).out, QStringList{"ok"});
    const Admin again = admin({QStringLiteral("create"), entry});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(
        again.err,
        QStringList{QStringLiteral("quillon-admin: %1: already holds a data set").arg(entry)});

    qint64 kept = 0, recent = 0;
    {
        Database db = testsupport::openDataSet(entry);
        Table emp(db, dataSetTable(QStringLiteral("POPEMP")));
        emp.markDeleted(emp.append({{QStringLiteral("CODE"), QStringLiteral("BOB")}}));
        kept = emp.append({{QStringLiteral("CODE"), QStringLiteral("ANN")}});
        Table inv(db, dataSetTable(QStringLiteral("POPINV")));
        inv.append({{QStringLiteral("CODE"), QStringLiteral("OLD")},
                    {QStringLiteral("REFDATE"), QDate(2001, 5, 1)}});
        recent = inv.append({{QStringLiteral("CODE"), QStringLiteral("NEW")},
                             {QStringLiteral("REFDATE"), QDate::currentDate()}});
    }
    const Admin packed = admin({QStringLiteral("pack"), entry});
    ASSERT_EQ(packed.code, 0) << qPrintable(packed.errors());
    EXPECT_TRUE(packed.out.contains(QStringLiteral("POPEMP: Done:       1 Records")));
    EXPECT_TRUE(packed.out.contains(QStringLiteral("POPINV: Deleting...")));
    EXPECT_TRUE(packed.err.isEmpty()) << qPrintable(packed.errors());
    {
        Database db = testsupport::openDataSet(entry);
        Table emp(db, dataSetTable(QStringLiteral("POPEMP")));
        // The marked row is gone for good; the other keeps its record number.
        EXPECT_FALSE(emp.lastIncludingDeleted(QStringLiteral("POPEMP"))
                         .value()
                         .values.value(QStringLiteral("_DELETED"))
                         .toBool());
        ASSERT_TRUE(emp.get(kept));
        EXPECT_EQ(emp.get(kept)->text(QStringLiteral("CODE")).trimmed(), QStringLiteral("ANN"));
        Table inv(db, dataSetTable(QStringLiteral("POPINV")));
        EXPECT_EQ(inv.count(), 1);
        EXPECT_TRUE(inv.get(recent));
    }
    EXPECT_EQ(admin({QStringLiteral("check"), entry}).out, QStringList{"ok"});
    EXPECT_EQ(admin({QStringLiteral("upgrade"), entry}).out,
              QStringList{"Structure version 1.06 is up to date"});
}

TEST_F(ServerAdminTest, UpgradeRaisesAnOlderServerDataSet) {
    const QString entry = serverEntry("older");
    {
        server::createDatabase(opstest::testServer(), server::parse(entry).database);
        Database db = Database::createServer(server::parse(entry));
        for (const TableDef& def : dataSetTables()) {
            createTable(db, def, kFirstVersion);
            buildTags(db, def, kFirstVersion);
        }
        Table(db, dataSetTable(QStringLiteral("POPPM")))
            .append({{QStringLiteral("DESIGNATOR"), QStringLiteral("0")},
                     {QStringLiteral("CODE"), QStringLiteral("-1")},
                     {QStringLiteral("DESCRIP"), kFirstVersion}});
    }
    const Admin r = admin({QStringLiteral("upgrade"), entry});
    ASSERT_EQ(r.code, 0) << qPrintable(r.errors());
    EXPECT_EQ(r.out, (QStringList{"Updating Database Structure from 1.00 to 1.06",
                                  "Updating structure to: 1.01", "Updating structure to: 1.02",
                                  "Updating structure to: 1.03", "Updating structure to: 1.04",
                                  "Updating structure to: 1.05", "Updating structure to: 1.06",
                                  "Update Completed"}));
    const Database db = testsupport::openDataSet(entry);
    EXPECT_EQ(checkDataSet(db), QStringList());
    EXPECT_EQ(testsupport::versionRow(db), kCurrentVersion);
}

TEST_F(ServerAdminTest, RefusalsSayWhyInOneLine) {
    const QString entry = serverEntry("refusals");
    ASSERT_EQ(admin({QStringLiteral("create"), entry}).code, 0);
    const QString empty = serverEntry("empty");
    server::createDatabase(opstest::testServer(), server::parse(empty).database);
    const QString nowhere =
        QStringLiteral("postgresql:///quillon?host=%1/nowhere&port=5432").arg(tmp.path());
    struct Case {
        QStringList args;
        QString says;
    };
    const QList<Case> cases{
        {{"check", empty}, QStringLiteral("%1 holds no Quillon data set").arg(empty)},
        {{"pack", empty}, QStringLiteral("%1 holds no Quillon data set").arg(empty)},
        {{"check", nowhere}, QStringLiteral("The server of %1 cannot be reached").arg(nowhere)},
        {{"create", nowhere}, QStringLiteral("The server of %1 cannot be reached").arg(nowhere)},
        {{"backup", entry, "--to", tmp.path()}, QStringLiteral("quillon-admin copy ENTRY FOLDER")},
        {{"restore", entry, "--from", tmp.path()},
         QStringLiteral("quillon-admin copy FOLDER ENTRY")},
        {{"check", QStringLiteral("postgresql://ann:secret@localhost/firm")},
         QStringLiteral("carries a password")},
        {{"copy", entry, QStringLiteral("service=firm password=secret")},
         QStringLiteral("carries a password")},
    };
    for (const Case& c : cases) {
        const Admin r = admin(c.args);
        EXPECT_EQ(r.code, 1) << qPrintable(c.args.join(QLatin1Char(' ')));
        ASSERT_EQ(r.err.size(), 1) << qPrintable(r.errors());
        EXPECT_TRUE(r.err.first().contains(c.says)) << qPrintable(r.errors());
        EXPECT_FALSE(r.err.first().contains(QStringLiteral("secret")));
    }

    // A workstation in the data set keeps the pack out.
    {
        auto hold = DataSetHold::open(DataSetLocation::resolve(entry));
        ASSERT_TRUE(hold);
        const Admin r = admin({QStringLiteral("pack"), entry});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, QStringList{QStringLiteral("quillon-admin: %1: another workstation "
                                                    "has the data set open")
                                         .arg(entry)});
    }
    EXPECT_EQ(admin({QStringLiteral("pack"), entry}).code, 0);
}

} // namespace

namespace {

// Exports and reports read many columns of each row and look things up while
// they go through the rows: on the server they must give what the folder gives.
TEST_F(ServerAdminTest, ExportsAndReportsOfAServerDataSetAreThoseOfItsFolder) {
    const QString folder = tmp.filePath(QStringLiteral("DEMO"));
    const Admin made = admin(
        {QStringLiteral("demo"), folder, QStringLiteral("--today"), QStringLiteral("2026-02-20")});
    ASSERT_EQ(made.code, 0) << qPrintable(made.errors());
    const QString entry = serverEntry("demo");
    ASSERT_EQ(admin({QStringLiteral("copy"), folder, entry}).code, 0);
    for (const char* what : {"wip", "invoices", "lines", "clients", "employees", "activities"}) {
        const QStringList args{QStringLiteral("--format"), QStringLiteral("csv")};
        const Admin local =
            admin(QStringList{QStringLiteral("export"), folder, QLatin1String(what)} + args);
        const Admin remote =
            admin(QStringList{QStringLiteral("export"), entry, QLatin1String(what)} + args);
        ASSERT_EQ(remote.code, 0) << what << ": " << qPrintable(remote.errors());
        EXPECT_GT(local.out.size(), 1) << what;
        EXPECT_EQ(remote.out, local.out) << what;
    }
    const QStringList filtered{QStringLiteral("--format"), QStringLiteral("csv"),
                               QStringLiteral("--from"),   QStringLiteral("2026-02-01"),
                               QStringLiteral("--to"),     QStringLiteral("2026-02-19")};
    EXPECT_EQ(
        admin(QStringList{QStringLiteral("export"), entry, QStringLiteral("wip")} + filtered).out,
        admin(QStringList{QStringLiteral("export"), folder, QStringLiteral("wip")} + filtered).out);
    for (const char* report : {"ALLWIP", "SUMMWIP"}) {
        const QString pdf = tmp.filePath(QLatin1String(report) + QStringLiteral(".pdf"));
        const Admin r = admin(
            {QStringLiteral("report"), entry, QLatin1String(report), QStringLiteral("--pdf"), pdf});
        EXPECT_EQ(r.code, 0) << report << ": " << qPrintable(r.errors());
        EXPECT_TRUE(QFileInfo(pdf).size() > 1000) << report;
    }
}

} // namespace

namespace {

// Databases that may never hold a data set, names the connection cannot
// carry, a database that is not there and a copy cut off: each is said in
// one line and nothing is made.
TEST_F(ServerAdminTest, DatabasesThatCannotHoldADataSetAreRefusedBeforeAnythingIsMade) {
    const QString server = opstest::testServer();
    auto databaseNames = [&] {
        QStringList names;
        const QString sql = QStringLiteral("SELECT datname FROM pg_database ORDER BY datname");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "list");
        db.setConnectOptions(server::parse(server).conninfo);
        EXPECT_TRUE(db.open());
        QSqlQuery q(sql, db);
        while (q.next())
            names << q.value(0).toString();
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("list");
        return names;
    };
    auto tablesIn = [&](const QString& database) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "tables");
        db.setConnectOptions(server::parse(server::withDatabase(server, database)).conninfo);
        EXPECT_TRUE(db.open());
        QSqlQuery q(QStringLiteral("SELECT count(*) FROM pg_class WHERE relkind = 'r' AND "
                                   "relnamespace = 'public'::regnamespace"),
                    db);
        const int n = q.next() ? q.value(0).toInt() : -1;
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("tables");
        return n;
    };
    const QString unfinished = serverEntry("unfinished");
    {
        // What a copy cut off by a server stop leaves: its tables, marked 0.
        server::createDatabase(server, server::parse(unfinished).database);
        Database db = Database::createServer(server::parse(unfinished));
        db.exec(QStringLiteral("UPDATE quillon_meta SET application_id = 0"));
        db.exec(QStringLiteral("CREATE TABLE \"POPPJ\" (rowid bigint)"));
    }
    const QString folder = tmp.filePath(QStringLiteral("DATA"));
    ASSERT_EQ(admin({QStringLiteral("create"), folder}).code, 0);
    const QString semicolon =
        QStringLiteral("postgresql:///ops_a%3Bb?") + server.section(QLatin1Char('?'), 1);
    const QString missing = serverEntry("missing");
    // Naming no database, the connection lands where libpq's defaults say:
    // the user's own name (postgres here), or PGDATABASE.
    const QString noDatabase =
        QStringLiteral("postgresql://?") + server.section(QLatin1Char('?'), 1);
    struct Case {
        QStringList args;
        QString says;
    };
    const QList<Case> cases{
        {{"create", server::withDatabase(server, QStringLiteral("postgres"))},
         QStringLiteral("maintenance database")},
        {{"create", noDatabase}, QStringLiteral("postgres is the server's maintenance database")},
        {{"copy", folder, noDatabase}, QStringLiteral("maintenance database")},
        {{"create", server::withDatabase(server, QStringLiteral("template1"))},
         QStringLiteral("template1 is a template database")},
        {{"copy", folder, server::withDatabase(server, QStringLiteral("template1"))},
         QStringLiteral("template1 is a template database")},
        {{"create", semicolon}, QStringLiteral("holds a semicolon")},
        {{"copy", folder, semicolon}, QStringLiteral("holds a semicolon")},
        {{"check", missing}, QStringLiteral("does not exist")},
        {{"export", missing, "wip", "--format", "csv"}, QStringLiteral("does not exist")},
        {{"copy", folder, unfinished}, QStringLiteral("unfinished copy")},
        {{"check", unfinished}, QStringLiteral("unfinished copy")},
        {{"create", unfinished}, QStringLiteral("unfinished copy")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Admin r = admin(c.args);
        EXPECT_EQ(r.code, 1);
        ASSERT_EQ(r.err.size(), 1) << qPrintable(r.errors());
        EXPECT_TRUE(r.err.first().contains(c.says)) << qPrintable(r.errors());
    }
    qputenv("PGDATABASE", "template1");
    for (const QStringList& args :
         {QStringList{"create", noDatabase}, QStringList{"copy", folder, noDatabase}}) {
        SCOPED_TRACE(("PGDATABASE=template1 " + args.join(u' ')).toStdString());
        const Admin r = admin(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, QStringList{QStringLiteral("quillon-admin: %1: template1 is a template "
                                                    "database: every database made on the "
                                                    "server afterwards would hold the data set")
                                         .arg(noDatabase)});
    }
    // The creation asks again on the connection it would write on.
    try {
        Database::createServer(server::parse(noDatabase));
        ADD_FAILURE() << "made in template1";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), Database::kUnusableDatabase);
        EXPECT_TRUE(e.message().contains(QStringLiteral("template1 is a template database")))
            << qPrintable(e.message());
    }
    qunsetenv("PGDATABASE");
    try {
        Database::createServer(server::parse(noDatabase));
        ADD_FAILURE() << "made in postgres";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), Database::kUnusableDatabase);
    }
    EXPECT_TRUE(admin({QStringLiteral("check"), unfinished})
                    .err.value(0)
                    .contains(QStringLiteral("DROP DATABASE")));
    // Other tests make their own meanwhile: only those these names would make.
    for (const QString& name : databaseNames()) {
        EXPECT_FALSE(name.startsWith(QStringLiteral("ops_a")) && name.size() <= 7)
            << qPrintable(name);
        EXPECT_FALSE(name == server::parse(missing).database) << qPrintable(name);
    }
    EXPECT_EQ(tablesIn(QStringLiteral("template1")), 0);
    EXPECT_EQ(tablesIn(QStringLiteral("postgres")), 0);
}

} // namespace
