/*
 * Pins down the structure of a data set: the table definitions, the containers made from them and
 * the checks that compare the two. One test reads a new container through SQLite directly, so the
 * store's own reading code cannot hide a wrong type, default or index. Others build a container of
 * the first version and check it against later ones, or damage a current one step by step and
 * compare the messages. Those two depend on the order of their steps, since each expected list or
 * count builds on the state before it.
 */
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace store;
using storetest::makeDataSet;

namespace {

// Reads a container with the plain SQLite library, as the sqlite3 shell would.
struct Plain {
    // Opened read-only, so looking at a container can neither create nor change it.
    explicit Plain(const QString& file) {
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Plain() { sqlite3_close(db); }
    // Gives one string per row, its cells joined by a bar. A statement that cannot be prepared
    // gives a single string starting with "error: ", so the SQLite message shows up in the failed
    // comparison instead of an empty list.
    QStringList column(const QString& sql) {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            // A NULL cell comes back as a null pointer, which fromUtf8 turns into an empty string,
            // so NULL and empty text look alike here.
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cells << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out << cells.join(QLatin1Char('|'));
        }
        // Every prepared statement has to be finalised before the destructor's sqlite3_close,
        // which refuses to close a connection that still has one.
        sqlite3_finalize(st);
        return out;
    }
    sqlite3* db = nullptr;
};

struct SchemaTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.path() + QLatin1Char('/');
};

// The order matters beyond this test, because checkSchema reports its findings table by table in
// it. Lookup by name ignores case.
TEST(Schema, TablesComeInTheirFixedOrderAndUnknownNamesFail) {
    QStringList names;
    for (const TableDef& t : dataSetTables())
        names << t.name;
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("POPPJ,POPPM,POPACT,POPINV,POPHOL,POPCLNT,POPEMP,POPWIP,POPINVD,POPPAY,POPRATE,POPROUND,POPTIMER"));
    EXPECT_EQ(dataSetTable(QStringLiteral("popwip")).name, QStringLiteral("POPWIP"));
    EXPECT_THROW(dataSetTable(QStringLiteral("POPXYZ")), Error);
    // The same field name has a different width in two tables, so a field must be looked up
    // through its own table.
    EXPECT_EQ(dataSetTable(QStringLiteral("POPINVD")).field(QStringLiteral("ACTTYPE"))->width, 3);
    EXPECT_EQ(dataSetTable(QStringLiteral("POPWIP")).field(QStringLiteral("ACTTYPE"))->width, 5);
}

// 1.1 counts as 1.10 and is therefore newer than 1.01; comparing the parts after the point as
// whole numbers would make them equal. Trailing blanks, as a fixed-width field returns them, do
// not matter. Empty text equals 0, and text that is no number sorts below 1.00.
TEST(Schema, VersionsCompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {{"1.00", "1.01", -1}, {"1.01", "1.01      ", 0}, {"1.1", "1.01", 1},
                 {"0.90", "1.00", -1}, {"1.02", "1.01", 1},       {"", "0", 0},
                 {"junk", "1.00", -1}, {"2", "1.99", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(QLatin1String(c.a), QLatin1String(c.b)), c.expected)
            << c.a << " vs " << c.b;
}

TEST_F(SchemaTest, NewContainerReadsPlainlyWithTheDeclaredTypesAndPartialTags) {
    QUILLON_SQLITE_ONLY(); // reads the container file with SQLite itself
    // The store's connection is closed before the file is opened a second time.
    makeDataSet(folder).close();
    Plain plain(containerPath(folder));
    // Each expected string is name, type, the not-null flag and the default. Character defaults
    // are blanks to the full width, so CODE has ten of them. The word notnull is quoted because it
    // is an SQLite operator.
    EXPECT_EQ(plain.column(QStringLiteral(
                  "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('POPINV')")),
              (QStringList{"_DELETED|LOGICAL|1|0", "CODE|CHARACTER(10)|1|'          '",
                           "REFDATE|DATE|1|''", "CLIENT|CHARACTER(8)|1|'        '",
                           "COMMENTS|MEMO TEXT|1|''", "CHGCALC|NUMERIC(12,2)|1|0",
                           "CHGACTUAL|NUMERIC(12,2)|1|0", "FLAG|LOGICAL|1|0",
                           // 1.02
                           "VATTREAT|CHARACTER(2)|1|'  '", "VATRATE|NUMERIC(6,2)|1|0",
                           "VATREASON|CHARACTER(80)|1|'" + QString(80, QLatin1Char(' ')) + "'",
                           "NETAMT|NUMERIC(12,2)|1|0", "VATAMT|NUMERIC(12,2)|1|0",
                           "GROSSAMT|NUMERIC(12,2)|1|0", "DUEDATE|DATE|1|''",
                           "CURRENCY|CHARACTER(3)|1|'   '",
                           // 1.03
                           "CREDITOF|CHARACTER(10)|1|'          '", "PAIDAMT|NUMERIC(12,2)|1|0",
                           "CREDITAMT|NUMERIC(12,2)|1|0"}));
    EXPECT_EQ(plain.column(QStringLiteral("SELECT type, dflt_value FROM pragma_table_info('POPPJ') "
                                          "WHERE name = 'LOGO'")),
              QStringList{"PICTURE|x''"});
    // Column order is part of the tag: CLIENT first, then REFDATE within a client.
    EXPECT_EQ(plain.column(QStringLiteral("SELECT name FROM pragma_index_info('TAG_POPINV3')")),
              (QStringList{"CLIENT", "REFDATE"}));
    // Two names are asked for and one row is expected, which also proves that TAG_DTAFILES does
    // not exist. The WHERE clause keeps deleted rows out of the index.
    EXPECT_EQ(
        plain.column(QStringLiteral(
            "SELECT sql FROM sqlite_master WHERE name = 'TAG_DTAFILES' OR name = 'TAG_POPPM'")),
        QStringList{"CREATE INDEX \"TAG_POPPM\" ON \"POPPM\" (\"DESIGNATOR\",\"CODE\") WHERE "
                    "\"_DELETED\" = 0"});
    EXPECT_EQ(plain.column(QStringLiteral("PRAGMA application_id")),
              QStringList{QString::number(Database::kApplicationId)});
    // Every table and tag of the definition is there, and nothing else.
    EXPECT_EQ(plain.column(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table'")),
              QStringList{"13"});
    // Indexes that SQLite makes by itself for a UNIQUE or non-integer PRIMARY KEY clause would be
    // counted here too.
    EXPECT_EQ(plain.column(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index'")),
              QStringList{"25"});
}

// One container of the first version is held against ever newer definitions. Each count adds to
// the one before: 36 findings for 1.02, 40 for 1.03, 42 for 1.04 and 46 for 1.05.
TEST_F(SchemaTest, FirstVersionHasNoStoppedFieldNorSecondClientTag) {
    Database db = makeDataSet(folder, kFirstVersion);
    EXPECT_FALSE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("STOPPED")));
    EXPECT_EQ(columns(db, QStringLiteral("POPCLNT")).size(), 10);
    EXPECT_FALSE(hasTag(db, QStringLiteral("POPCLNT2")));
    EXPECT_TRUE(hasTag(db, QStringLiteral("POPCLNT")));
    // Checked against its own version, the container has nothing missing and nothing extra.
    EXPECT_TRUE(checkSchema(db, dataSetTables(), kFirstVersion).isEmpty());
    // Against 1.01 the same container lacks exactly the 1.01 additions.
    EXPECT_EQ(checkSchema(db, dataSetTables(), QStringLiteral("1.01")),
              (QStringList{"POPCLNT: column STOPPED missing", "POPCLNT: tag POPCLNT2 missing"}));
    // Against 1.02, the invoicing fields as well, table by table.
    const QStringList now = checkSchema(db, dataSetTables(), QStringLiteral("1.02"));
    EXPECT_TRUE(now.contains(QStringLiteral("POPPJ: column FIRMNAME missing")));
    EXPECT_TRUE(now.contains(QStringLiteral("POPCLNT: column VATTREAT missing")));
    EXPECT_TRUE(now.contains(QStringLiteral("POPINV: column DUEDATE missing")));
    // The 2 are the findings for 1.01 above. The closing 8 are the POPINV fields from VATTREAT to
    // CURRENCY.
    EXPECT_EQ(now.size(), 2 + 17 + 9 + 8) << now.join(u'\n').toStdString();
    // Against 1.03, the payments table and fields as well.
    const QStringList paying = checkSchema(db, dataSetTables(), QStringLiteral("1.03"));
    EXPECT_TRUE(paying.contains(QStringLiteral("POPINV: column PAIDAMT missing")));
    EXPECT_TRUE(paying.contains(QStringLiteral("POPPAY: table missing")));
    // Three new POPINV fields, and one finding for POPPAY: a table that is missing altogether is
    // reported once, not column by column.
    EXPECT_EQ(paying.size(), now.size() + 3 + 1) << paying.join(u'\n').toStdString();
    // Against 1.04, the wider postcodes as well.
    const QStringList lacking = checkSchema(db, dataSetTables(), QStringLiteral("1.04"));
    // These two columns exist but are too narrow, so they are reported by type and not as missing.
    EXPECT_EQ(lacking.size(), paying.size() + 2) << lacking.join(u'\n').toStdString();
    EXPECT_TRUE(lacking.contains(
        QStringLiteral("POPCLNT.POSTCODE: type CHARACTER(7), expected CHARACTER(10)")));
    EXPECT_TRUE(lacking.contains(
        QStringLiteral("POPEMP.POSTCODE: type CHARACTER(7), expected CHARACTER(10)")));
    // Against 1.05, the e-invoicing networks' fields as well.
    const QStringList routing = checkSchema(db, dataSetTables(), QStringLiteral("1.05"));
    EXPECT_EQ(routing.size(), lacking.size() + 4) << routing.join(u'\n').toStdString();
    EXPECT_TRUE(routing.contains(QStringLiteral("POPCLNT: column EFORMAT missing")));
}

// Stored as numbers, 1.50 would come back as 1.5 and 007 as 7. Reading the text back checks the
// value, and typeof checks how SQLite keeps it.
TEST_F(SchemaTest, MemoKeepsNumberLikeTextAsText) {
    Database db = makeDataSet(folder);
    Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
    const qint64 r =
        wip.append({{"COMMENTS", QStringLiteral("1.50")}, {"CODE", QStringLiteral("007")}});
    EXPECT_EQ(wip.get(r)->text(QStringLiteral("COMMENTS")), QStringLiteral("1.50"));
    if (!testsupport::onServer()) { // the server's columns are typed as text anyway
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT typeof(COMMENTS) || typeof(CODE) FROM POPWIP"))
                      .toString(),
                  QStringLiteral("texttext"));
    }
}

// Starts from a container without a version row, adds the row to get an empty report, then damages
// tables and tags and reads the findings.
TEST_F(SchemaTest, CheckReportsDamageAndVersion) {
    Database db = makeDataSet(folder);
    const QStringList unversioned = checkDataSet(db);
    // Stops the test here on an empty list, because first() needs an element.
    ASSERT_FALSE(unversioned.isEmpty());
    EXPECT_EQ(unversioned.first(), QStringLiteral("POPPM: no structure version row; taken as 1.00"));
    EXPECT_TRUE(unversioned.contains(QStringLiteral("POPCLNT: unexpected column STOPPED")));
    EXPECT_TRUE(unversioned.contains(QStringLiteral("POPINV: unexpected column CREDITOF")));
    // This is the row that holds the structure version. With it the same container is measured
    // against the current version instead of 1.00, and the later columns are no longer unexpected.
    Table(db, dataSetTable(QStringLiteral("POPPM")))
        .append({{"DESIGNATOR", QStringLiteral("0")},
                 {"CODE", QStringLiteral("-1")},
                 {"DESCRIP", kCurrentVersion}});
    EXPECT_TRUE(checkDataSet(db).isEmpty())
        << checkDataSet(db).join(QLatin1Char('\n')).toStdString();

    db.exec(QStringLiteral("DROP INDEX \"TAG_POPWIP3\""));
    // Wrong in two ways, which gives two findings: WORKER is left out of the key, and without a
    // WHERE clause deleted rows are indexed.
    db.exec(QStringLiteral("CREATE INDEX \"TAG_POPWIP3\" ON \"POPWIP\" (\"CODE\")"));
    // Dropping the table drops its tag as well, which is why the tag is reported missing after the
    // table is made again.
    db.exec(QStringLiteral("DROP TABLE \"POPHOL\""));
    // HDATE has the wrong type and X does not belong. On the server the declared type LOGICAL is
    // given as a column comment, so _DELETED itself raises no finding there.
    db.exec(
        testsupport::onServer()
            ? QStringLiteral("CREATE TABLE \"POPHOL\" (\"_DELETED\" integer NOT NULL DEFAULT 0, "
                             "\"HDATE\" text, \"X\" integer); "
                             "COMMENT ON COLUMN \"POPHOL\".\"_DELETED\" IS 'LOGICAL'")
            : QStringLiteral("CREATE TABLE POPHOL (_DELETED LOGICAL NOT NULL DEFAULT 0, "
                             "HDATE TEXT, X INT)"));
    db.exec(QStringLiteral("DROP TABLE \"POPEMP\""));
    // Findings follow the fixed table order, not the order of the damage: POPWIP was changed first
    // but comes last.
    EXPECT_EQ(checkSchema(db, dataSetTables(), kCurrentVersion),
              (QStringList{"POPHOL: unexpected column X", "POPHOL.HDATE: type TEXT, expected DATE",
                           "POPHOL: tag POPHOL missing", "POPEMP: table missing",
                           "POPWIP: tag POPWIP3 on CODE, expected WORKER+CODE",
                           "POPWIP: tag POPWIP3 also covers deleted rows"}));

    // The damage above is still in place, so the test looks for this one message and does not
    // compare the whole list.
    db.exec(QStringLiteral("UPDATE \"POPPM\" SET \"DESCRIP\" = '9.99'"));
    EXPECT_TRUE(checkDataSet(db).contains(
        QStringLiteral("structure version 9.99 is newer than the program's ") + kCurrentVersion));
}

} // namespace
