// Saving a data set's settings as the defaults for new data sets.
#include "store/datasets/defaults.h"

#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/params.h"
#include "store/domain/project.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/store/store_support.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using storetest::S;

namespace {

// Goes the whole way round: settings are changed in one data set, saved into DEFAULTS under the
// home folder, and looked for in a new data set made with that same home folder.
TEST(DefaultsTest, ANewDataSetStartsWithTheSavedSettingsActivitiesAndHolidays) {
    QTemporaryDir tmp;
    const QString home = tmp.filePath(S("HOME/"));
    const QString defaults = home + S("DEFAULTS/");
    {
        Database db = storetest::makeDataSet(tmp.filePath(S("OLD/")));
        setDescByRef(db, S("0"), S("-2"), S("SUN,"));
        setDescByRef(db, S("0"), S("DT"), S("US"));
        setDescByRef(db, S("0"), S("BK"), S("01/02/2024"));
        Table act(db, dataSetTable(S("POPACT")));
        act.append({{S("CODE"), S("ADMIN")}, {S("DESC"), S("Admin")}});
        // append() gives the record number that markDeleted() takes, so GONE is in the table as a
        // deleted row when the defaults are saved.
        act.markDeleted(act.append({{S("CODE"), S("GONE")}}));
        Table(db, dataSetTable(S("POPHOL"))).append({{S("HDATE"), QDate(2024, 12, 25)}});
        Table(db, dataSetTable(S("POPPJ")))
            .append({{S("PROJECTNO"), S("OLD")}, {S("LOGO"), QByteArray("PNG")}});
        // An earlier save is replaced; a default client table stays.
        QDir().mkpath(defaults);
        Database earlier = Database::create(containerPath(defaults));
        createTable(earlier, dataSetTable(S("POPACT")), kCurrentVersion);
        // STALE is in a table that the save writes, so it must vanish. KEPT, below, is in the
        // client table, which the save must leave alone.
        Table(earlier, dataSetTable(S("POPACT"))).append({{S("CODE"), S("STALE")}});
        createTable(earlier, dataSetTable(S("POPCLNT")), kCurrentVersion);
        Table(earlier, dataSetTable(S("POPCLNT"))).append({{S("CODE"), S("KEPT")}});
        // Closed before the save, which has to replace tables in this same container.
        earlier.close();
        EXPECT_TRUE(saveDefaults(db, defaults));
    }
    {
        const Database saved = Database::open(containerPath(defaults));
        EXPECT_FALSE(hasTag(saved, S("POPACT"))) << "plain tables without tags";
    }

    const QString fresh = tmp.filePath(S("NEW/"));
    QDir().mkpath(fresh);
    // No path to the defaults is passed; home is the one link between the save above and this new
    // data set.
    ASSERT_EQ(makeTables({fresh, home, QDate(2024, 3, 11)}, {}), MakeOutcome::Done);
    Database db = testsupport::openDataSet(fresh);
    EXPECT_EQ(getDescByRef(db, S("0"), S("-2")).trimmed(), S("SUN,"));
    EXPECT_EQ(getDescByRef(db, S("0"), S("DT")).trimmed(), S("US"));
    EXPECT_EQ(getDescByRef(db, S("0"), S("BK")).trimmed(), S("01/02/2024"));
    QStringList codes;
    for (const Row& r : Table(db, dataSetTable(S("POPACT"))).rows())
        codes << r.text(S("CODE")).trimmed();
    EXPECT_EQ(codes, QStringList{S("ADMIN")}) << "deleted rows are not saved";
    EXPECT_EQ(Table(db, dataSetTable(S("POPHOL"))).count(), 1);
    // The old data set was given no client, so this one row is KEPT from the earlier defaults.
    EXPECT_EQ(Table(db, dataSetTable(S("POPCLNT"))).count(), 1);
}

TEST(DefaultsTest, ADataSetLackingATableSavesTheOthersAndSaysSo) {
    QTemporaryDir tmp;
    Database db = storetest::makeDataSet(tmp.filePath(S("OLD/")));
    db.exec(S("DROP TABLE \"POPHOL\""));
    // False reports the missing table, yet the container is written all the same, as the checks
    // below show by opening it.
    EXPECT_FALSE(saveDefaults(db, tmp.filePath(S("DEFAULTS/"))));
    const Database saved = Database::open(containerPath(tmp.filePath(S("DEFAULTS/"))));
    EXPECT_TRUE(hasTable(saved, S("POPPJ")) && hasTable(saved, S("POPACT")));
    EXPECT_FALSE(hasTable(saved, S("POPHOL")));
}

} // namespace
