// Changing a data set's number in every table, and moving its folder with this
// workstation's data-set list following.
#include "store/maintenance/renumber.h"

#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/datasets/locks.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/store/store_support.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using storetest::Holder;
using storetest::S;

namespace {

// Each test gets a fresh data set in a temporary folder, with a live and a deleted project row
// plus two tables that the store's own schema does not define.
class RenumberTest : public ::testing::Test {
protected:
    // Must stay the first member, because the paths below are built from it when the fixture is
    // constructed.
    QTemporaryDir tmp;
    QString data = tmp.filePath(S("DATA/AB01/"));
    QString list = tmp.filePath(S("LIST/"));

    void SetUp() override {
        Database db = storetest::makeDataSet(data);
        Table pj(db, dataSetTable(S("POPPJ")));
        pj.append({{S("PROJECTNO"), S("AB01")}, {S("PROJTITLE"), S("ACME")}});
        // append returns the record number that markDeleted takes. The row stays in the table, so
        // a number change has to reach it as well.
        pj.markDeleted(pj.append({{S("PROJECTNO"), S("OLD")}}));
        // Another program's table with a job number, and one whose JOBNO is no
        // character field.
        db.exec(S("CREATE TABLE JOBS (JOBNO CHARACTER(6), NOTE CHARACTER(4))"));
        // ZZ is not the data set's number, yet it is expected to change too: the field decides
        // what is rewritten, not the old value in it.
        db.exec(S("INSERT INTO JOBS VALUES ('AB01  ', 'x   '), ('ZZ    ', 'y   ')"));
        db.exec(S("CREATE TABLE COUNTS (JOBNO INTEGER)"));
        db.exec(S("INSERT INTO COUNTS VALUES (7)"));
    }

    // Opens its own connection for each query and lets it go on return, so the tests hold none
    // while a folder is changed. Only the first key of each row is read, so a query should select
    // one column. Padding blanks are kept and count in the comparisons.
    QStringList values(const QString& sql) {
        QStringList out;
        Database db = testsupport::openDataSet(data);
        for (const Row& r : db.select(sql))
            out << r.values.value(r.values.firstKey()).toString();
        return out;
    }
};

TEST_F(RenumberTest, EveryCharacterNumberFieldOfEveryTableGetsTheNewNumber) {
    QUILLON_SQLITE_ONLY(); // a number change renames data folders
    QStringList seen;
    // The callback receives table names as the change proceeds. POPWIP must be among them although
    // this fixture adds no rows to it.
    ASSERT_EQ(changeProjectNumber(DataSetLocation::resolve(data), S("CD02"),
                                  [&](const QString& t) { seen << t; }),
              RenumberOutcome::Done);
    // PROJECTNO is ten wide, so CD02 is followed by six blanks. JOBNO below is six wide and gets
    // two.
    EXPECT_EQ(values(S("SELECT \"PROJECTNO\" FROM \"POPPJ\" ORDER BY rowid")),
              (QStringList{"CD02      ", "CD02      "}))
        << "deleted rows too, blank-filled to the width";
    EXPECT_EQ(values(S("SELECT JOBNO FROM JOBS")), (QStringList{"CD02  ", "CD02  "}));
    EXPECT_EQ(values(S("SELECT JOBNO FROM COUNTS")), QStringList{"7"});
    EXPECT_EQ(values(S("SELECT NOTE FROM JOBS")), (QStringList{"x   ", "y   "}));
    EXPECT_TRUE(seen.contains(S("POPWIP")) && seen.contains(S("JOBS")));
    EXPECT_FALSE(testsupport::markerPresent(data));
}

TEST_F(RenumberTest, AnotherWorkstationInTheDataSetOrAtWorkOnItRefusesAndNothingChanges) {
    QUILLON_SQLITE_ONLY(); // a number change renames data folders
    {
        // The inner block ends this holder's life before the next one starts, so each refusal has
        // a single cause.
        Holder other;
        ASSERT_EQ(other.start({S("use-shared"), data}), S("locked"));
        EXPECT_EQ(changeProjectNumber(DataSetLocation::resolve(data), S("CD02")),
                  RenumberOutcome::InUse);
    }
    {
        Holder other;
        ASSERT_EQ(other.start({S("marker"), data}), S("locked"));
        EXPECT_EQ(changeProjectNumber(DataSetLocation::resolve(data), S("CD02")),
                  RenumberOutcome::MarkerPresent);
        other.finish();
    }
    // Both refusals must come before the first write: the live row still has its old number,
    // blank-filled to ten.
    EXPECT_EQ(values(S("SELECT \"PROJECTNO\" FROM \"POPPJ\" WHERE \"_DELETED\" = 0")),
              QStringList{"AB01      "});
    EXPECT_FALSE(testsupport::markerPresent(data));
}

TEST_F(RenumberTest, MovingTheFolderRepointsOnlyTheListEntriesOfThatFolder) {
    QUILLON_SQLITE_ONLY(); // a number change renames data folders
    const DataSetList entries(list);
    QDir().mkpath(list);
    ASSERT_TRUE(entries.create());
    entries.add(S("ACME"), data);
    // The same folder without its closing slash. It must be recognised too, and it comes out as
    // the new path with the slash.
    entries.add(S("ACME BARE"), tmp.filePath(S("DATA/AB01")));
    // This path begins with the moved folder's path but names another folder. Replacing by prefix
    // would turn it into DATA/CD02/SUB/, so whole paths have to be compared.
    entries.add(S("INSIDE"), data + S("SUB/"));
    entries.add(S("OTHER"), tmp.filePath(S("DATA/XY/")));
    const QString moved = tmp.filePath(S("DATA/CD02/"));

    EXPECT_EQ(moveDataFolder(data, moved, list), FolderMove::Moved);
    EXPECT_TRUE(hasContainer(moved));
    EXPECT_FALSE(QDir(data).exists());
    QStringList paths;
    for (const ListEntry& e : entries.entries())
        paths << e.path;
    // Entries keep the order in which they were added, so the first two are the repointed ones and
    // the last two are as written.
    EXPECT_EQ(paths, (QStringList{moved, moved, data + S("SUB/"), tmp.filePath(S("DATA/XY/"))}));

    // A parent folder that does not exist: the system refuses, nothing moves.
    EXPECT_EQ(moveDataFolder(moved, tmp.filePath(S("NOWHERE/CD02/")), list), FolderMove::Failed);
    EXPECT_TRUE(hasContainer(moved));
}

} // namespace
