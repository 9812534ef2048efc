/*
 * Exercises the table layer against real data sets: rows are written through Table in the
 * program's forms and read back, by record number, by tag order or by key. The fixture gives each
 * test a fresh data set with the POPWIP table open. Tests that need an older structure, a second
 * container or another connection make their own beside it. Raw SQL is used where a test must see
 * past Table, for instance to count rows marked deleted or to plant a value Table would refuse.
 * The later tests cover pack, copies between containers, added fields and snapshots, which change
 * or replace whole tables under connections that stay open.
 */
#include "store/engine/tables.h"
#include "store/engine/snapshot.h"
#include "store_support.h"

#include "shell/core/money.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using storetest::makeDataSet;

namespace {

using storetest::S;

// The members are built in the order they are declared, and each needs the one before: the folder
// lies in tmp, the database in the folder, and wip on both db and wipDef. They go in reverse
// order, so the database is closed before its directory is removed.
struct TablesTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.path() + QLatin1Char('/');
    Database db = makeDataSet(folder);
    const TableDef& wipDef = dataSetTable(S("POPWIP"));
    Table wip{db, wipDef};

    // Right-aligning the code makes text order agree with number order: "         9" sorts before
    // "        10", while a bare "9" would sort after "10". Returns the record number, which the
    // tests use to reach the row again.
    qint64 entry(const char* code, const char* client, const char* worker = "W1") {
        return wip.append({{"CODE", QString::fromLatin1(code).rightJustified(10)},
                           {"CLIENT", S(client)},
                           {"WORKER", S(worker)}});
    }
    // Keeps the order of the rows and drops the padding, so a test can state a tag's order as a
    // short list.
    QStringList codes(const QList<Row>& rows) {
        QStringList out;
        for (const Row& r : rows)
            out << r.text(S("CODE")).trimmed();
        return out;
    }
};

TEST_F(TablesTest, ValuesRoundTripInTheirProgramFormsAndUnsetFieldsAreBlank) {
    // The client has 11 characters for a field of 8, and WORKER is left out, so one append shows
    // both the cut and the blank default.
    const qint64 r = wip.append({{"CODE", S("1")},
                                 {"CLIENT", S("ACMELIMITED")}, // cut to 8
                                 {"REFDATE", QDate(2024, 2, 29)},
                                 {"REFTIME", qint64(9000)}, // 90 minutes, two decimals
                                 {"CHGRATE", qint64(99999)},
                                 {"CHGTOTAL", qint64(-5)},
                                 {"COMMENTS", S("it's \"here\"")},
                                 {"FLAG", true}});
    const Row row = *wip.get(r);
    EXPECT_EQ(row.recno, r);
    // CODE comes back filled on the right to its width of 10. Table does not right-align a code;
    // callers that want number order must do that themselves.
    EXPECT_EQ(row.text(S("CODE")), S("1         "));
    EXPECT_EQ(row.text(S("CLIENT")), S("ACMELIMI"));
    EXPECT_EQ(row.text(S("WORKER")), S("        "));
    EXPECT_EQ(row[S("REFDATE")].toDate(), QDate(2024, 2, 29));
    // Numbers travel as whole units of the last decimal, so 9000 stands for 90.00 and no fraction
    // is handled on the way.
    EXPECT_EQ(row[S("REFTIME")].toLongLong(), 9000);
    EXPECT_EQ(row[S("CHGRATE")].toLongLong(), 99999);
    EXPECT_EQ(row[S("CHGTOTAL")].toLongLong(), -5);
    EXPECT_EQ(row.text(S("COMMENTS")), S("it's \"here\""));
    EXPECT_EQ(row[S("FLAG")].toBool(), true);

    Table pj(db, dataSetTable(S("POPPJ")));
    // An append without values still makes a full row, with each field at its blank value rather
    // than null or absent.
    const Row blank = *pj.get(pj.append());
    EXPECT_EQ(blank.text(S("PROJECTNO")), QString(10, QLatin1Char(' ')));
    EXPECT_FALSE(blank[S("FLAG")].toBool());
    EXPECT_TRUE(blank[S("LOGO")].toByteArray().isEmpty());
    if (!testsupport::onServer()) { // a picture is stored as a blob, not as text
        EXPECT_EQ(db.scalar(S("SELECT typeof(LOGO) FROM POPPJ")).toString(), S("blob"));
    }
    // append runs first, inside the call, and its record number goes to get. The two Table objects
    // share one connection, so the second sees the row at once.
    const Row emptyDate =
        *Table(db, dataSetTable(S("POPHOL"))).get(Table(db, dataSetTable(S("POPHOL"))).append());
    EXPECT_TRUE(emptyDate[S("HDATE")].toDate().isNull());
}

// 417 is 4.17, which has no exact binary fraction. Compared as whole cents, a value that came back
// even slightly off and was cut instead of rounded would show as 416.
TEST_F(TablesTest, AmountsStayExactAcrossTheWholeRange) {
    for (qint64 cents : {qint64(1), qint64(-1), qint64(417), qint64(99999999), qint64(-99999999),
                         qint64(99999999999)}) {
        const qint64 r = wip.append({{"CHGTOTAL", cents}});
        EXPECT_EQ(wip.get(r)->values.value(S("CHGTOTAL")).toLongLong(), cents);
    }
}

// A value beyond its field's width is refused on every backend, as the
// server's numeric(w,d) refuses it, and nothing of the write lands.
TEST_F(TablesTest, NumbersBeyondTheirFieldsWidthAreRefused) {
    // A NUMERIC(w,d) holds w digits in all, so its largest value in units of the last decimal is w
    // nines. VATRATE, a NUMERIC(6,2), thus ends at 999999, meaning 9999.99.
    struct Case {
        const char* table;
        const char* field;
        qint64 largest; // in units of the field's last decimal
    } cases[] = {
        {"POPWIP", "CHGTOTAL", 999999999999},   // NUMERIC(12,2): 9,999,999,999.99
        {"POPPAY", "AMOUNT", 999999999999},
        {"POPINV", "PAIDAMT", 999999999999},
        {"POPPJ", "TERMS", 9999},               // NUMERIC(4,0)
        {"POPPJ", "VATRATE", 999999},           // NUMERIC(6,2)
    };
    for (const Case& c : cases) {
        Table t(db, dataSetTable(S(c.table)));
        // The limit itself must be accepted, or the refusals below would prove nothing about where
        // the edge lies.
        const qint64 r = t.append({{c.field, c.largest}});
        EXPECT_EQ(t.get(r)->values.value(S(c.field)).toLongLong(), c.largest) << c.field;
        // The sign takes no digit of the width: the negative limit is as large as the positive
        // one.
        t.replace(r, {{c.field, -c.largest}});
        EXPECT_EQ(t.get(r)->values.value(S(c.field)).toLongLong(), -c.largest) << c.field;
        // Counted after the good append, since two cases share POPPJ and it already holds a row
        // when the second begins.
        const qint64 rows = t.count();
        // One unit past the edge on either side: for TERMS these are 10000 and -10000.
        for (qint64 beyond : {c.largest + 1, -c.largest - 1}) {
            // Caught by hand because the message is checked too; another Error, such as one for an
            // unknown field, must not pass for a refusal of the width.
            try {
                t.append({{c.field, beyond}});
                ADD_FAILURE() << c.field << " took " << beyond;
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(S("is beyond its NUMERIC"))) << e.message().toStdString();
            }
            EXPECT_THROW(t.replace(r, {{c.field, beyond}}), Error) << c.field;
        }
        EXPECT_EQ(t.count(), rows) << c.field;
        // The refused replaces must leave the last good value, which is the negative limit, in
        // place.
        EXPECT_EQ(t.get(r)->values.value(S(c.field)).toLongLong(), -c.largest) << c.field;
    }
    EXPECT_TRUE(valuesBeyondWidth(db).isEmpty()) << valuesBeyondWidth(db).join(u'\n').toStdString();
}

// What a data set made elsewhere may hold: SQLite keeps a value beyond the
// declared width, which check then names (a server never holds one).
TEST_F(TablesTest, ValuesBeyondTheirWidthAreFoundByTheCheck) {
    if (testsupport::onServer())
        GTEST_SKIP() << "a server refuses to hold such a value";
    // The first invoice is there so that the faulty row is not the first one, and the report has
    // to name the right record.
    Table invoices(db, dataSetTable(S("POPINV")));
    invoices.append({{"CODE", S("1")}});
    const qint64 r = invoices.append({{"CODE", S("2")}, {"PAIDAMT", qint64(999999999999)}});
    // Written with plain SQL because Table would refuse the value. On SQLite the record number
    // serves as the rowid, so r finds the row just appended.
    db.exec(S("UPDATE \"POPINV\" SET \"PAIDAMT\" = 19999999999.98 WHERE rowid = ?"), {r});
    Table(db, dataSetTable(S("POPPJ"))).append();
    // No condition is needed, as the table holds a single row. The value is one past the limit on
    // the negative side.
    db.exec(S("UPDATE \"POPPJ\" SET \"TERMS\" = -10000"));
    // POPPJ is reported first although POPINV was spoilt first, so the findings do not follow the
    // order of the writes. The limit is shown in the field's own decimals: 9999999999.99 for a
    // NUMERIC(12,2).
    EXPECT_EQ(valuesBeyondWidth(db),
              (QStringList{S("POPPJ: row 1: TERMS -10000 is beyond its NUMERIC(4,0) (at most 9999)"),
                           S("POPINV: row %1: PAIDAMT 19999999999.98 is beyond its NUMERIC(12,2) "
                             "(at most 9999999999.99)")
                               .arg(r)}));
}

TEST_F(TablesTest, ReplaceChangesOnlyTheGivenFieldsAndUnknownFieldsFail) {
    const qint64 r = entry("5", "ACME", "ANN");
    wip.replace(r, {{"WORKER", S("BOB")}});
    EXPECT_EQ(wip.get(r)->text(S("CLIENT")), S("ACME    "));
    EXPECT_EQ(wip.get(r)->text(S("WORKER")), S("BOB     "));
    // A misspelt name must fail aloud; if it were skipped, the caller would believe the change had
    // been saved.
    EXPECT_THROW(wip.replace(r, {{"WROKER", S("X")}}), Error);
    EXPECT_THROW(wip.append({{"NOSUCH", 1}}), Error);
    // Still one row: the append with the unknown field left nothing behind.
    EXPECT_EQ(wip.count(), 1);
}

TEST_F(TablesTest, DeletedRowsAreInvisibleUntilRecalled) {
    entry("1", "ACME");
    const qint64 second = entry("2", "ACME");
    entry("3", "BETA");
    wip.markDeleted(second);
    EXPECT_EQ(wip.count(), 2);
    // get treats a deleted row as absent, while isDeleted still finds it by its number. Code that
    // needs to tell the two apart has to ask isDeleted.
    EXPECT_FALSE(wip.get(second));
    EXPECT_TRUE(wip.isDeleted(second));
    EXPECT_EQ(codes(wip.rows(S("POPWIP1"))), (QStringList{"1", "3"}));
    // Record 2 is also ACME's, so a lookup by key must leave out deleted rows just as a full
    // listing does.
    EXPECT_EQ(codes(wip.matching(S("POPWIP2"), {S("ACME")})), QStringList{"1"});
    EXPECT_FALSE(wip.seek(S("POPWIP1"), {S("2").rightJustified(10)}));
    // Deleted rows may still be changed, and are seen by the free-slot search.
    wip.replace(second, {{"INVOICENO", S("DELETED")}});
    // Rows 1 and 3 have a blank invoice number, and blanks sort before letters, so "DELETED" puts
    // the second record last in this tag. Without the replace above it would not be.
    const auto last = wip.lastIncludingDeleted(S("POPWIP4"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->recno, second);
    // The deletion mark comes along among the values, which lets the caller of this search see
    // whether the record is free.
    EXPECT_TRUE(last->values.value(S("_DELETED")).toBool());
    wip.recall(second);
    EXPECT_EQ(wip.count(), 3);
    // Recalling lifts the mark and nothing else: the change made while the row was deleted is
    // still there.
    EXPECT_EQ(wip.get(second)->text(S("INVOICENO")), S("DELETED   "));
}

TEST_F(TablesTest, SeekFindsTheFirstRowInTagOrderComparingBlankFilledKeys) {
    entry("10", "BETA", "ZED");
    entry("9", "ACME", "ANN");
    entry("2", "ACME", "ZED");
    entry("2", "ACME", "BOB"); // same key as the row before: record order breaks the tie
    entry("3", "AC", "ANN");   // "AC" must not match "ACME" nor be matched by it
    // The two rows with code 2 come in the order they were appended, ahead of 3, 9 and 10.
    EXPECT_EQ(codes(wip.rows(S("POPWIP1"))), (QStringList{"2", "2", "3", "9", "10"}));
    // Client first, then code. "AC" filled with blanks sorts before "ACME", so code 3 leads,
    // followed by ACME's 2, 2 and 9 and then BETA's 10.
    EXPECT_EQ(codes(wip.rows(S("POPWIP2"))), (QStringList{"3", "2", "2", "9", "10"}));
    // Giving fewer keys than the tag has fields finds the first row of that client. Of ACME's two
    // rows with code 2, ZED's was appended before BOB's.
    EXPECT_EQ(wip.seek(S("POPWIP2"), {S("ACME")})->text(S("WORKER")), S("ZED     "));
    EXPECT_EQ(wip.seek(S("POPWIP2"), {S("AC")})->text(S("CODE")).trimmed(), S("3"));
    EXPECT_EQ(wip.seek(S("POPWIP2"), {S("ACME    "), S("9").rightJustified(10)})->text(S("WORKER")),
              S("ANN     "));
    // The key is filled to the field's width before it is compared, so "ACM" is a whole client
    // code and not the start of "ACME".
    EXPECT_FALSE(wip.seek(S("POPWIP2"), {S("ACM")}));
    EXPECT_FALSE(wip.seek(S("POPWIP2"), {S("acme")})); // machine collation: case matters
    // Without a tag the rows come in record order.
    EXPECT_EQ(codes(wip.rows()), (QStringList{"10", "9", "2", "2", "3"}));
    // A tag of another table and more keys than the tag has fields are both errors of the caller,
    // and throw instead of finding nothing.
    EXPECT_THROW(wip.seek(S("POPINV1"), {S("1")}), Error);
    EXPECT_THROW(wip.seek(S("POPWIP1"), {S("1"), S("2")}), Error);
}

TEST_F(TablesTest, DateKeysSortByYearMonthDayAndEmptyFirst) {
    Table inv(db, dataSetTable(S("POPINV")));
    inv.append({{"CODE", S("A")}, {"REFDATE", QDate(2024, 1, 2)}});
    inv.append({{"CODE", S("B")}, {"REFDATE", QDate(2023, 12, 31)}});
    inv.append({{"CODE", S("C")}});
    inv.append({{"CODE", S("D")}, {"REFDATE", QDate(2024, 1, 10)}});
    // The undated invoice leads, then the end of 2023. 2 January precedes 10 January, which a
    // comparison of unpadded day numbers as text would turn round.
    EXPECT_EQ(codes(inv.rows(S("POPINV4"))), (QStringList{"C", "B", "A", "D"}));
    EXPECT_EQ(inv.seek(S("POPINV4"), {QDate(2024, 1, 10)})->text(S("CODE")).trimmed(), S("D"));
}

TEST_F(TablesTest, PackRemovesDeletedRowsRenumbersAndKeepsTheTagsAndFields) {
    // An older data set in a folder of its own, so that pack is seen to rebuild the structure the
    // table has and not the newest one.
    Database old = makeDataSet(folder + S("old/"), kFirstVersion);
    Table clients(old, dataSetTable(S("POPCLNT")));
    for (const char* c : {"A", "B", "C", "D"})
        clients.append({{"CODE", S(c)}, {"DESC", S(c)}});
    clients.markDeleted(1);
    clients.markDeleted(3);
    // The result is the number of rows kept.
    EXPECT_EQ(pack(old, dataSetTable(S("POPCLNT"))), 2);
    Table after(old, dataSetTable(S("POPCLNT")));
    EXPECT_EQ(codes(after.rows()), (QStringList{"B", "D"}));
    // Record numbers close up: B moves from 2 to 1 and D from 4 to 2. A number remembered from
    // before a pack may therefore point at another row.
    EXPECT_EQ(after.get(1)->text(S("CODE")).trimmed(), S("B"));
    EXPECT_EQ(after.get(2)->text(S("CODE")).trimmed(), S("D"));
    // Counted in SQL because Table hides deleted rows; this shows that they are gone and not
    // merely unseen.
    EXPECT_EQ(old.scalar(S("SELECT count(*) FROM \"POPCLNT\"")).toInt(), 2);
    // A 1.00 table stays 1.00; an upgraded one keeps STOPPED and POPCLNT2.
    EXPECT_TRUE(checkSchema(old, {dataSetTable(S("POPCLNT"))}, kFirstVersion).isEmpty());

    Table cur(db, dataSetTable(S("POPCLNT")));
    cur.append({{"CODE", S("X")}, {"STOPPED", true}});
    // Y is appended and marked at once, so the pack has a row to drop while X keeps record 1.
    cur.markDeleted(cur.append({{"CODE", S("Y")}}));
    pack(db, dataSetTable(S("POPCLNT")));
    EXPECT_TRUE(checkSchema(db, {dataSetTable(S("POPCLNT"))}, kCurrentVersion).isEmpty());
    EXPECT_TRUE(Table(db, dataSetTable(S("POPCLNT"))).get(1)->values.value(S("STOPPED")).toBool());
}

TEST_F(TablesTest, PackKeepsEmptyDateHolidaySlots) {
    const TableDef& def = dataSetTable(S("POPHOL"));
    Table hol(db, def);
    hol.append({{"HDATE", QDate(2024, 12, 25)}});
    hol.append();
    hol.markDeleted(hol.append({{"HDATE", QDate(2024, 12, 26)}}));
    // Three rows less the one marked deleted. The slot without a date is a live row, and being
    // blank is no reason to drop it.
    EXPECT_EQ(pack(db, def), 2);
    EXPECT_EQ(Table(db, def).count(), 2);
}

TEST_F(TablesTest, FailedPackLeavesTheTableAsItWas) {
    entry("1", "ACME");
    wip.markDeleted(entry("2", "ACME"));
    // A tag whose index name is taken by another table's index can only fail
    // at the very end, after the rows were moved and the old table dropped.
    db.exec(S("DROP INDEX \"TAG_POPWIP5\""));
    db.exec(S("CREATE INDEX \"TAG_POPWIP5\" ON \"POPINV\" (\"CODE\")"));
    // The rebuild has to be undone as a whole; the checks below look at the rows, the deletion
    // mark, the tags and the working table in turn.
    EXPECT_THROW(pack(db, wipDef), Error);
    EXPECT_EQ(db.scalar(S("SELECT count(*) FROM \"POPWIP\"")).toInt(), 2);
    EXPECT_TRUE(wip.isDeleted(2));
    // This tag is missing because the test dropped its index beforehand. It is the sole finding,
    // so the failed pack cost the table no other tag.
    EXPECT_EQ(checkSchema(db, {wipDef}, kCurrentVersion),
              QStringList{"POPWIP: tag POPWIP5 missing"});
    EXPECT_FALSE(hasTable(db, S("POPWIP_PACK")));
    EXPECT_EQ(codes(wip.rows(S("POPWIP2"))), QStringList{"1"});
}

TEST_F(TablesTest, AppendFromMatchesFieldsByName) {
    // A source with fewer fields, an extra one and a deleted row.
    Database src = Database::create(tmp.filePath(S("src.DBC")));
    src.exec(S("CREATE TABLE OLDWIP (_DELETED LOGICAL NOT NULL DEFAULT 0, EXTRA TEXT, "
               "ACTTYPE CHARACTER(5), CODE CHARACTER(10), CHGTOTAL NUMERIC(12,2), "
               "REFDATE DATE, COMMENTS MEMO TEXT)"));
    src.exec(
        S("INSERT INTO OLDWIP VALUES (0, 'x', 'LEGAL', '         7', 12.34, '2024-03-01', 'c')"));
    src.exec(S("INSERT INTO OLDWIP VALUES (1, 'x', 'GONE ', '         8', 1, '', '')"));
    const TableDef& linesDef = dataSetTable(S("POPINVD"));
    // Of the two source rows one is marked deleted and stays behind, so the count is 1.
    EXPECT_EQ(appendFrom(db, linesDef, src, S("OLDWIP")), 1);
    const Row line = *Table(db, linesDef).get(1);
    // The source field is 5 wide and the target 3, so "LEGAL" is cut to "LEG".
    EXPECT_EQ(line.text(S("ACTTYPE")), S("LEG"));
    EXPECT_EQ(line.text(S("CODE")), S("         7"));
    EXPECT_EQ(line[S("CHGTOTAL")].toLongLong(), 1234);
    EXPECT_EQ(line[S("REFDATE")].toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(line.text(S("COMMENTS")), S("c"));
    // A field the source lacks gets its blank value, as in a plain append.
    EXPECT_EQ(line.text(S("CLIENT")), S("        "));
    EXPECT_FALSE(line.values.contains(S("EXTRA")));
}

TEST_F(TablesTest, SnapshotCopiesStructureAndSelectedRowsAndReplacesTheEarlierOne) {
    Database snap = Database::create(tmp.filePath(S("snap.DBC")));
    entry("1", "ACME");
    entry("2", "BETA");
    const qint64 third = entry("3", "ACME");
    // The percent marks are part of the stored text, and a copy must carry them over as they are,
    // neither decoding nor encoding them again.
    wip.replace(third, {{"COMMENTS", S("long memo %/C%%/N%")}});
    wip.markDeleted(entry("4", "ACME"));
    // The copy gets one tag of its own, named like the table, and none of POPWIP's tags.
    const QList<TagDef> tags{{S("TMPWIP"), {S("CODE")}}};
    // The returned definition describes the copy, and the calls that fill and read it need that
    // one and not wipDef.
    TableDef tmpDef = copyStructure(db, wipDef, snap, S("TMPWIP"), tags);
    // ACME has three entries, of which code 4 is deleted, so two are copied.
    EXPECT_EQ(copyRows(db, wipDef, S("POPWIP2"), {S("ACME")}, snap, tmpDef), 2);
    Table tmpWip(snap, tmpDef);
    EXPECT_EQ(codes(tmpWip.rows(S("TMPWIP"))), (QStringList{"1", "3"}));
    EXPECT_EQ(tmpWip.seek(S("TMPWIP"), {S("3").rightJustified(10)})->text(S("COMMENTS")),
              S("long memo %/C%%/N%"));
    EXPECT_TRUE(hasTag(snap, S("TMPWIP")));

    // Making the structure again under the same name throws the earlier copy away, rows included;
    // it stays empty until copyRows fills it.
    tmpDef = copyStructure(db, wipDef, snap, S("TMPWIP"), tags);
    EXPECT_EQ(Table(snap, tmpDef).count(), 0);
    EXPECT_EQ(wip.count(), 3); // the source is untouched
}

TEST_F(TablesTest, AddFieldGivesEveryExistingRowTheBlankValueOnce) {
    Database old = makeDataSet(folder + S("v100/"), kFirstVersion);
    const TableDef& def = dataSetTable(S("POPCLNT"));
    Table(old, def).append({{"CODE", S("A")}});
    EXPECT_TRUE(addField(old, def, S("STOPPED")));
    // Adding a field that is already there reports false and changes nothing, so an upgrade can be
    // run again.
    EXPECT_FALSE(addField(old, def, S("STOPPED")));
    EXPECT_EQ(columns(old, S("POPCLNT")).last(), S("STOPPED"));
    EXPECT_FALSE(Table(old, def).get(1)->values.value(S("STOPPED")).toBool());
    // addField does not make the tag; it is built in a second step, and the check against 1.01
    // runs once both are in place.
    buildTag(old, def, S("POPCLNT2"));
    EXPECT_TRUE(checkSchema(old, {def}, S("1.01")).isEmpty());
}

// A table's columns are kept per connection: a field added, through the same
// connection or (on SQLite) another, is written and read at once.
TEST_F(TablesTest, AFieldAddedAfterTheColumnsWereReadIsWrittenAndReadAtOnce) {
    for (const bool throughAnother : {false, true}) {
        if (throughAnother && testsupport::onServer())
            continue; // kept for the connection's life there

        SCOPED_TRACE(throughAnother ? "through another connection" : "through this connection");
        // Each pass needs a data set without the field, so each has a folder of its own.
        const QString dir = folder + (throughAnother ? S("other/") : S("same/"));
        Database old = makeDataSet(dir, kFirstVersion);
        const TableDef& def = dataSetTable(S("POPCLNT"));
        Table before(old, def);
        // This append makes the connection read and keep the columns while STOPPED is still
        // absent, which is the state the test is about. The value given for it is dropped.
        const qint64 a = before.append({{"CODE", S("A")}, {"STOPPED", true}});
        EXPECT_FALSE(before.get(a)->values.contains(S("STOPPED")));
        if (throughAnother) {
            // A second connection to the same container: the first one is not told of the change
            // and has to notice it by itself.
            Database other = Database::open(old.file());
            EXPECT_TRUE(addField(other, def, S("STOPPED")));
        } else {
            EXPECT_TRUE(addField(old, def, S("STOPPED")));
        }
        Table after(old, def);
        const qint64 b = after.append({{"CODE", S("B")}, {"STOPPED", true}});
        EXPECT_TRUE(after.get(b)->values.value(S("STOPPED")).toBool());
        // The true given before the field existed was not kept anywhere, so the row shows the
        // blank value.
        EXPECT_FALSE(after.get(a)->values.value(S("STOPPED")).toBool());
    }
}

// Snapshots are made in the container of the one before and read over a kept
// connection: each shows what it was made with, also after its container was
// removed or its table changed behind the kept connection.
TEST_F(TablesTest, ASnapshotMadeAgainShowsItsOwnRowsWhateverBecameOfTheOneBefore) {
    entry("1", "ACME");
    entry("2", "BETA");
    entry("3", "ACME");
    const QString temp = tmp.filePath(S("temp/"));
    QDir().mkpath(temp);
    // Opens the snapshot anew at each call, as a reader would, so any stale state of a kept
    // connection would show in the result.
    const auto shown = [&] {
        Database snap = openSnapshot(temp, S("TMPWIP"));
        return codes(Table(snap, snapshotDef(S("POPWIP"), S("TMPWIP"))).rows(S("TMPWIP")));
    };
    EXPECT_EQ(makeSnapshot(db, S("POPWIP"), S("POPWIP2"), {S("ACME")}, temp, S("TMPWIP")).rows, 2);
    EXPECT_EQ(shown(), (QStringList{"1", "3"}));
    EXPECT_EQ(makeSnapshot(db, S("POPWIP"), S("POPWIP2"), {S("BETA")}, temp, S("TMPWIP")).rows, 1);
    // ACME's rows from the first snapshot are gone: making one again replaces the contents and
    // does not add to them.
    EXPECT_EQ(shown(), (QStringList{"2"}));

    // Its table dropped through another connection: made afresh.
    {
        // The block ends this connection before the snapshot is made again.
        Database other = Database::open(snapshotFile(temp, S("TMPWIP")));
        other.exec(S("DROP TABLE \"TMPWIP\""));
    }
    EXPECT_EQ(makeSnapshot(db, S("POPWIP"), S("POPWIP2"), {S("ACME")}, temp, S("TMPWIP")).rows, 2);
    EXPECT_EQ(shown(), (QStringList{"1", "3"}));

    // Its container replaced by another file: the kept connection does not serve it.
    const QString file = snapshotFile(temp, S("TMPWIP"));
    // The file must be gone before another is created under its name, so that the path leads to a
    // different container.
    ASSERT_TRUE(QFile::remove(file));
    {
        Database other = Database::create(file);
        const TableDef def = copyStructure(db, wipDef, other, S("TMPWIP"),
                                           {{S("TMPWIP"), {S("CODE")}}});
        copyRows(db, wipDef, S("POPWIP2"), {S("BETA")}, other, def);
    }
    // The row is BETA's, from the new file. ACME's two rows would mean that the old container was
    // still being read.
    EXPECT_EQ(shown(), (QStringList{"2"}));

    removeSnapshots(temp);
    EXPECT_THROW(openSnapshot(temp, S("TMPWIP")), Error);
}

TEST_F(TablesTest, FieldsTheOlderStructureLacksAreIgnoredOnAppend) {
    Database old = makeDataSet(folder + S("v100/"), kFirstVersion);
    Table clients(old, dataSetTable(S("POPCLNT")));
    // STOPPED is in the definition but not in this table, so it is dropped quietly. A name the
    // definition itself does not have throws instead.
    const qint64 r = clients.append({{"CODE", S("A")}, {"STOPPED", true}});
    EXPECT_FALSE(clients.get(r)->values.contains(S("STOPPED")));
    // A missing table, unlike a missing field, is refused as soon as the Table is constructed.
    EXPECT_THROW(Table(old, TableDef{S("NOPE"), {}, {}}), Error);
}

} // namespace
