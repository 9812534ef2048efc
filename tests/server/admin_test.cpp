// quillon-admin create, pack, upgrade and check on a server entry.
#include "store/dataset.h"
#include "store/schema.h"
#include "store/tables.h"
#include "store/upgrade.h"
#include "tests/server/ops_support.h"

#include <QFileInfo>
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
        Database db = openDataSet(entry);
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
        Database db = openDataSet(entry);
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
              QStringList{"Structure version 1.03 is up to date"});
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
    EXPECT_EQ(r.out, (QStringList{"Updating Database Structure from 1.00 to 1.03",
                                  "Updating structure to: 1.01",
                                  "Updating structure to: 1.02",
                                  "Updating structure to: 1.03", "Update Completed"}));
    const Database db = openDataSet(entry);
    EXPECT_EQ(checkDataSet(db), QStringList());
    EXPECT_EQ(versionRow(db), kCurrentVersion);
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
