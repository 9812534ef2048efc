/*
 * Writes parameters, settings, clients and holidays to a data set in a temporary folder and reads
 * them back through the functions programs use. A fixture is built for each test, so no test sees
 * rows left by another. Where a key must be held by a single row, the tests count rows in POPPM
 * directly, since a look-up gives one value however many rows match. One test also runs a second
 * process on the same folder, to make two writers overlap.
 */
#include "store/domain/holidays.h"
#include "store/domain/params.h"
#include "store/domain/settings.h"
#include "store_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using storetest::makeDataSet;

namespace {

using storetest::S;
// A parameter text comes back filled to its width of 30, so a missing one is 30 blanks and not an
// empty string.
const QString kBlank30(30, QLatin1Char(' '));

// The members depend on their order: the folder is named from tmp and the data set is made in it.
// They are destroyed in reverse, so db goes before its folder is removed.
struct ParamsTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.path() + QLatin1Char('/');
    Database db = makeDataSet(folder);
    // The code is blank-filled to two characters to match the stored key; leftJustified leaves
    // longer codes as they are.
    qint64 rowsWithKey(const char* designator, const char* code) {
        return db
            .scalar(S("SELECT count(*) FROM \"POPPM\" WHERE \"DESIGNATOR\" = ? AND \"CODE\" = ?"),
                    {S(designator), QString::fromLatin1(code).leftJustified(2)})
            .toLongLong();
    }
};

TEST_F(ParamsTest, MissingRowsReadAsBlanksAndFalse) {
    EXPECT_EQ(getDescByRef(db, S("0"), S("MX")), kBlank30);
    // Blanks trim to an empty string, which toInt turns into 0, so a missing number reads as zero.
    EXPECT_EQ(getDescByRef(db, S("0"), S("MX")).trimmed().toInt(), 0);
    EXPECT_FALSE(getFlagByRef(db, S("0"), S("BK")));
    EXPECT_EQ(Table(db, dataSetTable(S("POPPM"))).count(), 0); // reading creates nothing
}

TEST_F(ParamsTest, WritingTwiceLeavesOneRowWithTheSecondValue) {
    EXPECT_EQ(setDescByRef(db, S("0"), S("-2"), S("SUN,SAT,")), S("SUN,SAT,").leftJustified(30));
    // The shorter text replaces the whole field: NONE and 26 blanks, with nothing left of
    // SUN,SAT,.
    EXPECT_EQ(setDescByRef(db, S("0"), S("-2"), S("NONE")), S("NONE").leftJustified(30));
    EXPECT_EQ(rowsWithKey("0", "-2"), 1);
    EXPECT_EQ(getDescByRef(db, S("0"), S("-2")), S("NONE").leftJustified(30));
}

TEST_F(ParamsTest, OneRowCarriesBothTextAndFlagAndLongTextIsCut) {
    // The flag goes in first, so the text written next has to find that row and not add its own.
    setFlagByRef(db, S("0"), S("BK"), true);
    setDescByRef(db, S("0"), S("BK"), S("31/12/2024"));
    EXPECT_TRUE(getFlagByRef(db, S("0"), S("BK")));
    EXPECT_EQ(getDescByRef(db, S("0"), S("BK")).trimmed(), S("31/12/2024"));
    EXPECT_EQ(rowsWithKey("0", "BK"), 1);
    // The result is not the flag written: it is true here although the flag is being set to false.
    EXPECT_TRUE(setFlagByRef(db, S("0"), S("BK"), false));
    EXPECT_FALSE(getFlagByRef(db, S("0"), S("BK")));
    EXPECT_EQ(getDescByRef(db, S("0"), S("BK")).trimmed(), S("31/12/2024"));

    const QString longText = QString(40, QLatin1Char('x'));
    EXPECT_EQ(setDescByRef(db, S("0"), S("DT"), longText), QString(30, QLatin1Char('x')));
    // A one-character code matches the key blank-filled, as the tag compares it.
    EXPECT_EQ(getDescByRef(db, S("0"), S("DT ")), QString(30, QLatin1Char('x')));
    // The designator is part of the key, so DT under 1 is still missing while DT under 0 has text.
    EXPECT_EQ(getDescByRef(db, S("1"), S("DT")), kBlank30);
}

TEST_F(ParamsTest, DeletedParameterRowsAreMissing) {
    setDescByRef(db, S("0"), S("DT"), S("US"));
    // The row just written is record 1, as the table was empty before it.
    Table(db, dataSetTable(S("POPPM"))).markDeleted(1);
    EXPECT_EQ(getDescByRef(db, S("0"), S("DT")), kBlank30);
    setDescByRef(db, S("0"), S("DT"), S("UK"));
    EXPECT_EQ(Table(db, dataSetTable(S("POPPM"))).count(), 1);
}

TEST_F(ParamsTest, StructureVersionRowIsCreatedThenUpdatedThroughTheFolder) {
    // The first call is given the folder and the second the open database; both must reach the row
    // 0/-1.
    EXPECT_TRUE(updateStpm(testsupport::entry(folder), S("1.00")));
    EXPECT_EQ(getDescByRef(db, S("0"), S("-1")).trimmed(), S("1.00"));
    EXPECT_TRUE(updateStpm(db, S("1.01")));
    EXPECT_EQ(getDescByRef(db, S("0"), S("-1")).trimmed(), S("1.01"));
    EXPECT_EQ(rowsWithKey("0", "-1"), 1);
}

TEST_F(ParamsTest, SettingsReadInTheirProgramForm) {
    const DataSetSettings none = readSettings(db);
    EXPECT_EQ(none.nonWorkingDays, kBlank30);
    EXPECT_FALSE(none.backupWarning);
    EXPECT_EQ(none.lastBackup, kBlank30);
    EXPECT_EQ(none.dateOrder, shell::DateOrder::DayFirst);
    EXPECT_EQ(none.maxHours, 0);

    setDescByRef(db, S("0"), S("-2"), S("SUN,SAT,"));
    setFlagByRef(db, S("0"), S("BK"), true);
    setDescByRef(db, S("0"), S("BK"), S("12/31/2024"));
    setDescByRef(db, S("0"), S("MX"), S("   40"));
    struct Case {
        const char* style;
        shell::DateOrder order;
    };
    // What decides is how the text begins: US and USA give month first, but a blank before US
    // leaves the default, day first.
    for (const Case& c :
         {Case{"US", shell::DateOrder::MonthFirst}, Case{"USA", shell::DateOrder::MonthFirst},
          Case{"UK", shell::DateOrder::DayFirst}, Case{" US", shell::DateOrder::DayFirst}}) {
        setDescByRef(db, S("0"), S("DT"), S(c.style));
        EXPECT_EQ(readSettings(db).dateOrder, c.order) << c.style;
    }
    const DataSetSettings s = readSettings(db);
    EXPECT_EQ(s.nonWorkingDays, S("SUN,SAT,").leftJustified(30));
    EXPECT_TRUE(s.backupWarning);
    EXPECT_EQ(s.lastBackup.trimmed(), S("12/31/2024"));
    EXPECT_EQ(s.maxHours, 40);

    // Turning the warning off keeps the date of the last back-up on the same row.
    setBackupWarning(db, false);
    EXPECT_FALSE(readSettings(db).backupWarning);
    EXPECT_EQ(readSettings(db).lastBackup.trimmed(), S("12/31/2024"));
    EXPECT_EQ(rowsWithKey("0", "BK"), 1);
}

TEST_F(ParamsTest, ClientNameByCode) {
    Table clients(db, dataSetTable(S("POPCLNT")));
    clients.append({{"CODE", S("ACME")}, {"DESC", S("Acme Ltd")}});
    // append gives the record number of the new row, which markDeleted takes.
    clients.markDeleted(clients.append({{"CODE", S("GONE")}, {"DESC", S("Gone Ltd")}}));
    EXPECT_EQ(getDescByCode(db, S("ACME")).trimmed(), S("Acme Ltd"));
    EXPECT_EQ(getDescByCode(db, S("GONE")), kBlank30);
    EXPECT_EQ(getDescByCode(db, S("NOBODY")), kBlank30);
}

TEST_F(ParamsTest, WithoutTheParameterTableItIsAnUnexpectedError) {
    // A missing row reads as blanks, but a missing table must throw, so that a damaged data set is
    // not taken for an empty one.
    db.exec(S("DROP TABLE \"POPPM\""));
    EXPECT_THROW(getDescByRef(db, S("0"), S("-1")), Error);
    EXPECT_THROW(setFlagByRef(db, S("0"), S("BK"), true), Error);
}

TEST_F(ParamsTest, WritingAKeyWhileAnotherWorkstationCreatesItLeavesOneRow) {
    // The other workstation has appended the row but not yet committed: a
    // look-up outside the write lock would miss it and append a second row.
    storetest::Holder other;
    ASSERT_EQ(other.start({S("setdesc"), testsupport::entry(folder), S("0"), S("-2"), S("SUN,SAT,")}), S("locked"));
    other.send();
    // The other process held the lock before this call, so this write comes second and its NONE is
    // the value that stays.
    setDescByRef(db, S("0"), S("-2"), S("NONE"));
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(rowsWithKey("0", "-2"), 1);
    EXPECT_EQ(getDescByRef(db, S("0"), S("-2")).trimmed(), S("NONE"));
}

TEST_F(ParamsTest, HolidaysAreFoundByDateAndFreeSlotsAreNone) {
    Table hol(db, dataSetTable(S("POPHOL")));
    hol.append({{"HDATE", QDate(2024, 12, 25)}});
    hol.append(); // a free slot
    hol.markDeleted(hol.append({{"HDATE", QDate(2024, 12, 26)}}));
    EXPECT_TRUE(isHoliday(db, QDate(2024, 12, 25)));
    EXPECT_FALSE(isHoliday(db, QDate(2024, 12, 26)));
    // The year counts too: the same day a year later is no holiday.
    EXPECT_FALSE(isHoliday(db, QDate(2025, 12, 25)));
    // An invalid date must not match the free slot, whose date is empty as well.
    EXPECT_FALSE(isHoliday(db, QDate()));
}

} // namespace
