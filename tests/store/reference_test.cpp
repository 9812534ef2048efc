// Employees, clients and activity types in the store: uniqueness, the delete
// rules and the history snapshots.
#include "store/domain/reference.h"
#include "store/engine/snapshot.h"
#include "store/engine/tables.h"
#include "store_support.h"
#include "tests/support/child.h"
#include "tests/support/folder.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using shell::Money;
using storetest::makeDataSet;

namespace {

QString S(const char* s) {
    return QString::fromLatin1(s);
}

// Members are built in the order they stand: the paths need tmp, db needs folder, and the three
// tables need db. They go in reverse, so the tables and the database are gone before tmp removes
// the folder.
struct ReferenceTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.filePath(S("DATA/"));
    QString tempdir = tmp.filePath(S("TEMP/"));
    Database db = makeDataSet(folder);
    Table wip{db, dataSetTable(S("POPWIP"))};
    Table lines{db, dataSetTable(S("POPINVD"))};
    Table invoices{db, dataSetTable(S("POPINV"))};

    void SetUp() override { QDir().mkpath(tempdir); }

    // Serves both wip and lines, since the test fills the same columns in each. The code is
    // right-justified to ten characters, so 3 becomes nine spaces and a 3, and text order agrees
    // with number order. The charge is in cents; the result is the record number.
    qint64 entry(Table& t, int code, const char* client, const char* worker, qint64 charge = 0,
                 const char* comment = "") {
        return t.append({{"CODE", QString::number(code).rightJustified(10)},
                         {"CLIENT", S(client)},
                         {"WORKER", S(worker)},
                         {"CHGTOTAL", charge},
                         {"COMMENTS", S(comment)}});
    }
    // Sets no WORKER, so a header can stand in the way of deleting a client but not an employee.
    qint64 header(int code, const char* client, qint64 actual = 0) {
        return invoices.append({{"CODE", QString::number(code).rightJustified(10)},
                                {"CLIENT", S(client)},
                                {"CHGACTUAL", actual}});
    }
};

TEST_F(ReferenceTest, AddRefusesACodeAlreadyOnFileComparedWhole) {
    EXPECT_EQ(addEmployee(db, S("ANN"), S("Ann"), Money::fromCents(4550)).outcome,
              CodeOutcome::Added);
    // The padding is what is tested: ANN with five trailing spaces is the same code as ANN, while
    // ANNE below is not.
    const AddResult again = addEmployee(db, S("ANN     "), S("Other"), Money());
    EXPECT_EQ(again.outcome, CodeOutcome::AlreadyExists);
    // A refused add gives record number 0, so the outcome has to be looked at before recno is
    // used.
    EXPECT_EQ(again.recno, 0);
    EXPECT_EQ(addEmployee(db, S("ANNE"), S("Anne"), Money()).outcome, CodeOutcome::Added)
        << "a code that begins with another is a different code";

    const Employee ann = *findEmployee(db, S("ANN"));
    // Codes read back padded to eight characters and names to thirty, so a comparison has to pad
    // or trim.
    EXPECT_EQ(ann.code, S("ANN     "));
    EXPECT_EQ(ann.name, S("Ann").leftJustified(30));
    EXPECT_EQ(ann.rate, Money::fromCents(4550));
    EXPECT_EQ(firstEmployee(db)->code, ann.code);

    const AddResult client = addClient(db, S("ACME"), S("Acme & Co"));
    ASSERT_EQ(client.outcome, CodeOutcome::Added);
    EXPECT_EQ(addClient(db, S("ACME"), S("x")).outcome, CodeOutcome::AlreadyExists);
    const Client acme = *clientAt(db, client.recno);
    EXPECT_FALSE(acme.stopped) << "a new client is not stopped";
    EXPECT_EQ(acme.name.trimmed(), S("Acme & Co"));

    ASSERT_EQ(addActivity(db, S("LEGAL"), S("Legal work"), true).outcome, CodeOutcome::Added);
    EXPECT_EQ(addActivity(db, S("LEGAL"), S("x"), false).outcome, CodeOutcome::AlreadyExists);
    EXPECT_TRUE(findActivity(db, S("LEGAL"))->chargeable);
    // Unlike the employee code above, this one reads back as just its five letters.
    EXPECT_EQ(findActivity(db, S("LEGAL"))->code, S("LEGAL"));
}

TEST_F(ReferenceTest, ADeletedRecordNoLongerHoldsItsCode) {
    const Client acme = *clientAt(db, addClient(db, S("ACME"), S("Acme")).recno);
    ASSERT_EQ(deleteClient(db, acme).outcome, DeleteOutcome::Deleted);
    // Both ways of looking, by code and by first record, must pass over the deleted one.
    EXPECT_FALSE(findClient(db, S("ACME")));
    EXPECT_FALSE(firstClient(db));
    EXPECT_EQ(addClient(db, S("ACME"), S("Acme again")).outcome, CodeOutcome::Added);
}

// Invoice lines are reported ahead of work in progress, and that ahead of invoice headers. Each
// case gives the records on file and the single refusal expected for an employee and for a client
// of the same code.
TEST_F(ReferenceTest, DeleteRulesRefuseInTheirOrder) {
    // Bits, so that a case can combine them: Wip and Header together make 6, which is also the
    // number the trace prints.
    enum Has { Lines = 1, Wip = 2, Header = 4, DeletedWip = 8 };
    struct Case {
        int has;
        DeleteRefusal employee; // headers name no employee
        DeleteRefusal client;
    };
    const Case cases[] = {
        {0, DeleteRefusal::None, DeleteRefusal::None},
        {Lines | Wip | Header, DeleteRefusal::InvoiceLines, DeleteRefusal::InvoiceLines},
        {Wip | Header, DeleteRefusal::WorkInProgress, DeleteRefusal::WorkInProgress},
        {Wip, DeleteRefusal::WorkInProgress, DeleteRefusal::WorkInProgress},
        {Header, DeleteRefusal::None, DeleteRefusal::InvoiceHeaders},
        {DeletedWip, DeleteRefusal::None, DeleteRefusal::None},
        {DeletedWip | Header, DeleteRefusal::None, DeleteRefusal::InvoiceHeaders},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.has);
        // A new code for each case, K1 to K7, keeps records left by earlier cases from counting.
        // The pointer k below reads this array's buffer, so code must stay unchanged until the
        // pass ends.
        const QByteArray code = "K" + QByteArray::number(++n);
        const char* k = code.constData();
        const Employee e = *employeeAt(db, addEmployee(db, S(k), S("e"), Money()).recno);
        const Client cl = *clientAt(db, addClient(db, S(k), S("c")).recno);
        if (c.has & Lines)
            entry(lines, 100 + n, k, k);
        if (c.has & Wip)
            entry(wip, 200 + n, k, k);
        if (c.has & DeletedWip) {
            // The row keeps its client and worker after being marked deleted, so it shows that a
            // match on those columns alone must not block a delete.
            const qint64 r = entry(wip, 300 + n, k, k);
            wip.replace(r, {{"INVOICENO", S("DELETED")}});
            wip.markDeleted(r);
        }
        if (c.has & Header)
            header(400 + n, k);

        // Asked before either delete, then compared with what the deletes report: the question and
        // the act must agree.
        EXPECT_EQ(employeeDeleteRefusal(db, e.code), c.employee);
        EXPECT_EQ(clientDeleteRefusal(db, cl.code), c.client);
        const DeleteResult de = deleteEmployee(db, e);
        const DeleteResult dc = deleteClient(db, cl);
        EXPECT_EQ(de.refusal, c.employee);
        EXPECT_EQ(dc.refusal, c.client);
        EXPECT_EQ(de.outcome, c.employee == DeleteRefusal::None ? DeleteOutcome::Deleted
                                                                : DeleteOutcome::Refused);
        // A refusal must leave the record in place. With only a header on file, the employee is
        // gone and the client is still found.
        EXPECT_EQ(findEmployee(db, S(k)).has_value(), c.employee != DeleteRefusal::None);
        EXPECT_EQ(findClient(db, S(k)).has_value(), c.client != DeleteRefusal::None);
    }
}

TEST_F(ReferenceTest, DeleteLooksTheRulesUpAgainAndLeavesNothingHalfDone) {
    const Client c = *clientAt(db, addClient(db, S("ACME"), S("Acme")).recno);
    ASSERT_EQ(clientDeleteRefusal(db, c.code), DeleteRefusal::None);
    // While the user answers "Are You Sure", another workstation books time.
    entry(wip, 1, "ACME", "ANN");
    // The answer None from above is out of date by now, so deleteClient has to apply the rules
    // itself rather than rely on an earlier check by its caller.
    const DeleteResult r = deleteClient(db, c);
    EXPECT_EQ(r.outcome, DeleteOutcome::Refused);
    EXPECT_EQ(r.refusal, DeleteRefusal::WorkInProgress);
    EXPECT_TRUE(findClient(db, S("ACME")));

    // Deleted meanwhile by another workstation: nothing to do, no error.
    const Activity a = *activityAt(db, addActivity(db, S("LEGAL"), S("Legal"), true).recno);
    entry(wip, 2, "ACME", "ANN"); // activity types are deleted whatever uses them
    ASSERT_EQ(deleteActivity(db, a).outcome, DeleteOutcome::Deleted);
    // The copy in a still describes the record, but the record is gone; the second delete reports
    // that instead of throwing.
    EXPECT_EQ(deleteActivity(db, a).outcome, DeleteOutcome::Gone);
    EXPECT_EQ(wip.count(), 2);
}

TEST_F(ReferenceTest, HistorySnapshotsCopyTheRowsWholeAndTotalThem) {
    // The percent signs are there to show that the comment reaches the snapshot character for
    // character, with nothing in it taken as formatting.
    entry(wip, 3, "ACME", "ANN", 1050, "two%/C%%/N%lines");
    entry(wip, 1, "ACME", "BOB", 1);
    entry(wip, 2, "BETA", "ANN", 7);
    // Large on purpose: if the deleted entry were counted, ANN's total would be 101057 cents
    // instead of 1050 + 7 = 1057.
    wip.markDeleted(entry(wip, 4, "ACME", "ANN", 100000));
    header(10, "ACME", 12345);
    header(11, "BETA", 1);

    const Snapshot ann = employeeWipSnapshot(db, tempdir, S("ANN"));
    EXPECT_EQ(ann.rows, 2);
    EXPECT_EQ(ann.total, Money::fromCents(1057));
    {
        // The block ends the life of this open snapshot before the next one of the same name is
        // made over its file.
        Database snap = openSnapshot(tempdir, S("TMPWIP"));
        const QList<Row> rows =
            Table(snap, snapshotDef(S("POPWIP"), S("TMPWIP"))).rows(S("TMPWIP"));
        ASSERT_EQ(rows.size(), 2);
        // Entry 3 was appended before entry 2, yet read through the tag 2 comes first.
        EXPECT_EQ(rows[0].text(S("CODE")).trimmed(), S("2"));
        EXPECT_EQ(rows[1].text(S("COMMENTS")), S("two%/C%%/N%lines"));
        EXPECT_TRUE(hasTag(snap, S("TMPWIP")));
    }

    // The next snapshot of the name replaces the earlier one.
    const Snapshot acme = clientWipSnapshot(db, tempdir, S("ACME"));
    EXPECT_EQ(acme.file, ann.file);
    EXPECT_EQ(acme.rows, 2);
    EXPECT_EQ(acme.total, Money::fromCents(1051));
    // No matching rows is not an error: the snapshot is made with no rows and a zero total.
    const Snapshot none = clientWipSnapshot(db, tempdir, S("NOBODY"));
    EXPECT_EQ(none.rows, 0);
    EXPECT_EQ(none.total, Money());

    const Snapshot inv = clientInvoiceSnapshot(db, tempdir, S("ACME"));
    EXPECT_EQ(inv.rows, 1);
    EXPECT_EQ(inv.total, Money::fromCents(12345));
    EXPECT_EQ(inv.file, snapshotFile(tempdir, S("TMPINV")));
    // Four entries were appended and one marked deleted, and count leaves that one out.
    EXPECT_EQ(wip.count(), 3) << "the source is untouched";
}

} // namespace

// Two workstations, each a process, adding the same codes at the same moment.
namespace {

TEST(ReferenceRace, TwoWorkstationsAddingOneCodeEndWithOneRecordAndOneRefusal) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(S("DATA/"));
    // Only creates the data folder; this process closes it before the two workstations open it.
    makeDataSet(folder).close();
    QStringList codes;
    for (int i = 0; i < 60; ++i)
        codes << S("R%1").arg(i);
    for (const char* list : {"employees", "clients", "activities"}) {
        SCOPED_TRACE(list);
        testsupport::Child a, b;
        for (testsupport::Child* w : {&a, &b}) {
            ASSERT_TRUE(
                w->start(QStringLiteral(REFERENCE_STATION), QStringList{testsupport::entry(folder), S(list)} + codes));
            // Waiting for both here means each has its data set open before the first code is
            // released, so start-up time does not decide the race.
            ASSERT_EQ(w->line(), S("ready"));
        }
        for (const QString& code : codes) {
            // Both are released before either answer is read. Reading a's answer first would let
            // it finish before b began, and the adds would no longer overlap.
            a.send();
            b.send();
            // A set, because either one may win. Two equal answers would shrink to one element and
            // fail the comparison, so a double add and a double refusal both show.
            const QSet<QString> answers{a.line(), b.line()};
            EXPECT_EQ(answers, (QSet<QString>{code + S(" added"), code + S(" exists")}));
        }
        EXPECT_EQ(a.finish(), 0);
        EXPECT_EQ(b.finish(), 0);

        // Opened afresh once both processes have ended, so the rows counted are those they left on
        // file.
        Database db = testsupport::openDataSet(testsupport::entry(folder));
        const QString table = S(list) == S("employees") ? S("POPEMP")
                              : S(list) == S("clients") ? S("POPCLNT")
                                                        : S("POPACT");
        const QList<Row> rows = Table(db, dataSetTable(table)).rows(table);
        ASSERT_EQ(rows.size(), codes.size()) << "one record per code";
    }
}

} // namespace
