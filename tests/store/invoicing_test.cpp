// Invoices in the store: numbers and dates of new invoices, saving, editing
// and deleting headers, moving unbilled time onto an invoice, the calculated
// charge; and the same across workstations, each a process of its own.
#include "store/domain/invoicing.h"
#include "store/maintenance/maketables.h"
#include "store/domain/nextcode.h"
#include "store/domain/reference.h"
#include "store/engine/tables.h"
#include "store_support.h"

#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace store;
using shell::Money;
using storetest::makeDataSet;
using storetest::S;

namespace {

// Codes are compared in the padded form codeText gives. Tests that compare with plain digits go
// through codes(), which trims.
QString num(int n) {
    return codeText(n);
}

// The order of the members matters: both paths come from tmp, db opens the folder, and the three
// tables work on db. Destruction runs the other way, closing the database before its directory
// goes.
struct InvoicingTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.filePath(S("DATA/"));
    QString tempdir = tmp.filePath(S("TEMP/"));
    Database db = makeDataSet(folder);
    Table wip{db, dataSetTable(S("POPWIP"))};
    Table lines{db, dataSetTable(S("POPINVD"))};
    Table invoices{db, dataSetTable(S("POPINV"))};

    // The snapshots are written to this folder, so it has to exist before a test body asks for
    // one.
    void SetUp() override { QDir().mkpath(tempdir); }

    // The date and time follow from the code, so a test can tell which entry a line came from:
    // code 2 gives 3 March and time 200. The remainder by 28 keeps the day between 1 and 28. The
    // charge is in cents and is stored as given, not worked out from the rate.
    qint64 entry(int code, const char* client, qint64 charge, const char* activity = "LEGAL",
                 const char* comment = "") {
        return wip.append({{"CODE", num(code)},
                           {"CLIENT", S(client)},
                           {"WORKER", S("ANN")},
                           {"ACTTYPE", S(activity)},
                           {"REFDATE", QDate(2024, 3, code % 28 + 1)},
                           {"REFTIME", qint64(code * 100)},
                           {"CHGRATE", qint64(6000)},
                           {"CHGTOTAL", charge},
                           {"COMMENTS", S(comment)}});
    }
    // ASSERT_EQ returns from this helper alone; the calling test goes on after a failure, though
    // it is marked as failed.
    void header(int code, const char* client = "ACME") {
        ASSERT_EQ(addInvoice(db, {num(code), QDate(2024, 3, 11), S(client), Money(), {}}),
                  InvoiceSaveOutcome::Saved);
    }
    // The snapshot is fixed at this moment. Entries deleted from the live table afterwards are
    // still listed in it, which the tests of entries gone meanwhile depend on.
    Database wizard(const char* client) {
        unbilledSnapshot(db, tempdir, S(client));
        return openSnapshot(tempdir, S("TMPWIP"));
    }
    QStringList codes(const QList<Row>& rows) {
        QStringList out;
        for (const Row& r : rows)
            out << r.text(S("CODE")).trimmed();
        return out;
    }
};

TEST(InvoiceNumbers, TypedNumbersAreHeldAsWholeNumbersRightAligned) {
    struct Case {
        const char* typed;
        const char* held;
    };
    // Halves round away from zero, so 12.5 gives 13 and -2.5 gives -3. Leading digits count and
    // the rest is dropped, text without digits gives 0, and ten digits fill the whole width.
    for (const Case& c : {Case{"0057", "57"}, Case{"12.6", "13"}, Case{"12.5", "13"},
                          Case{"12.4", "12"}, Case{"  8x", "8"}, Case{"-2.5", "-3"},
                          Case{"ABC", "0"}, Case{"", "0"}, Case{"9999999999", "9999999999"}}) {
        EXPECT_EQ(invoiceNumber(S(c.typed)), S(c.held).rightJustified(10)) << c.typed;
    }
    EXPECT_TRUE(isNoInvoiceNumber(invoiceNumber(S("text"))));
    // The test for "no number" rounds first: 0.4 becomes 0, which is no number, while 0.5 becomes
    // 1.
    EXPECT_TRUE(isNoInvoiceNumber(S("0.4")));
    EXPECT_FALSE(isNoInvoiceNumber(S("0.5")));
}

TEST(InvoiceDates, FourWeeksAheadAndSixWeeksBackPassOneDayFurtherAsks) {
    const QDate today(2024, 3, 11);
    EXPECT_EQ(invoiceDateQuestion(today, today), InvoiceDateQuestion::None);
    // With 11 March as today, 8 April still passes and 9 April asks; going back, 29 January passes
    // and 28 January asks.
    EXPECT_EQ(invoiceDateQuestion(today.addDays(28), today), InvoiceDateQuestion::None);
    EXPECT_EQ(invoiceDateQuestion(today.addDays(29), today), InvoiceDateQuestion::FarAhead);
    EXPECT_EQ(invoiceDateQuestion(today.addDays(-42), today), InvoiceDateQuestion::None);
    EXPECT_EQ(invoiceDateQuestion(today.addDays(-43), today), InvoiceDateQuestion::LongAgo);
    EXPECT_EQ(invoiceDateQuestion(QDate(), today), InvoiceDateQuestion::LongAgo)
        << "an empty date is earlier than every date";
}

TEST_F(InvoicingTest, ANumberIsTakenOnceAmongVisibleInvoices) {
    ASSERT_EQ(addInvoice(db, {S("0057"), QDate(2024, 3, 11), S("ACME"), Money::fromCents(10000),
                              S("Call 'Ann'\nfirst")}),
              InvoiceSaveOutcome::Saved);
    // "0057" and "57" come to the same held number, so the second is refused although its date and
    // client differ.
    EXPECT_EQ(addInvoice(db, {S("57"), QDate(2024, 3, 12), S("BETA"), Money(), {}}),
              InvoiceSaveOutcome::AlreadyExists);
    const Invoice i = *findInvoice(db, S("57"));
    EXPECT_EQ(i.code, num(57));
    // The client code comes back padded with blanks to eight characters.
    EXPECT_EQ(i.client, S("ACME    "));
    EXPECT_EQ(i.calculated, Money());
    EXPECT_EQ(i.actual, Money::fromCents(10000));
    // The text is stored encoded, as the next check shows: quotes become %/L% and a line end
    // becomes %/C%%/N%. Reading decodes it, and a last line without an end has gained one.
    EXPECT_EQ(i.comments, S("Call 'Ann'\r\nfirst\r\n"));
    EXPECT_EQ(invoices.get(i.recno)->text(S("COMMENTS")),
              S("Call %/L%Ann%/L%%/C%%/N%first%/C%%/N%"));

    ASSERT_EQ(deleteInvoice(db, S("57")), InvoiceDeleteOutcome::Deleted);
    EXPECT_EQ(addInvoice(db, {S("57"), QDate(2024, 3, 12), S("BETA"), Money(), {}}),
              InvoiceSaveOutcome::Saved)
        << "the number of a deleted invoice can be used again";
    // The look-up has to find the new invoice here, not the deleted one with the same number.
    EXPECT_EQ(findInvoice(db, S("57"))->client, S("BETA    "));
}

TEST_F(InvoicingTest, EditWritesTheHeaderAloneAndFindsAVanishedInvoiceGone) {
    header(5);
    entry(1, "ACME", 4000);
    {
        // Gives the invoice a line recorded for ACME, so that the edit below has something it
        // could wrongly change.
        Database snap = wizard("ACME");
        acceptWizard(db, snap, num(5), Money::fromCents(4000), true);
    }
    // A date this old is saved without complaint: the question about far-off dates is separate
    // from saving, and the caller has to ask it.
    EXPECT_EQ(
        editInvoice(db, {num(5), QDate(1990, 1, 1), S("BETA"), Money::fromCents(123), S("note")}),
        InvoiceSaveOutcome::Saved);
    const Invoice i = *findInvoice(db, num(5));
    EXPECT_EQ(i.date, QDate(1990, 1, 1));
    EXPECT_EQ(i.client, S("BETA    "));
    EXPECT_EQ(i.actual, Money::fromCents(123));
    EXPECT_EQ(lines.rows().at(0).text(S("CLIENT")), S("ACME    "))
        << "the lines keep the client they were recorded for";

    EXPECT_EQ(setInvoiceComments(db, num(5), S("again")), InvoiceSaveOutcome::Saved);
    EXPECT_EQ(findInvoice(db, num(5))->comments, S("again\r\n"));
    invoices.markDeleted(i.recno); // another workstation
    // An edit of an invoice that has vanished reports Gone and does not create it anew.
    EXPECT_EQ(editInvoice(db, {num(5), QDate(2024, 1, 1), S("X"), Money(), {}}),
              InvoiceSaveOutcome::Gone);
    EXPECT_EQ(setInvoiceComments(db, num(5), S("x")), InvoiceSaveOutcome::Gone);
}

TEST_F(InvoicingTest, DeleteIsRefusedWhileLinesExistAndTouchesNothingElse) {
    header(1);
    header(2);
    entry(10, "ACME", 100);
    entry(11, "ACME", 200);
    {
        Database snap = wizard("ACME");
        // Entry 11 is unticked, so only entry 10 goes onto invoice 1. Invoice 2 stays without
        // lines and can be deleted.
        setPicked(snap, wizardEntries(snap).at(1).recno, false);
        acceptWizard(db, snap, num(1), Money::fromCents(100), true);
    }
    EXPECT_EQ(deleteInvoice(db, num(1)), InvoiceDeleteOutcome::HasLines);
    EXPECT_TRUE(findInvoice(db, num(1)));
    EXPECT_EQ(deleteInvoice(db, num(2)), InvoiceDeleteOutcome::Deleted);
    // A second delete of the same number is told apart from a refusal, so a caller can tell
    // "already gone" from "still has lines".
    EXPECT_EQ(deleteInvoice(db, num(2)), InvoiceDeleteOutcome::Gone);
    // Neither the refused delete nor the two others touched the line on invoice 1 or the entry
    // still unbilled.
    EXPECT_EQ(lines.count(), 1);
    EXPECT_EQ(codes(wip.rows()), QStringList{S("11")});
}

TEST_F(InvoicingTest, LastAndPreviousInvoiceFollowNumberOrder) {
    // Without invoices the result is empty, so callers must test it before using it.
    EXPECT_FALSE(lastInvoice(db));
    // Saved out of order and with different lengths: as unpadded text 7 would sort after 30 and
    // 100.
    for (int n : {7, 100, 30})
        header(n);
    invoices.markDeleted(findInvoice(db, num(100))->recno);
    EXPECT_EQ(lastInvoice(db)->code, num(30)) << "numeric order, deleted ones not counted";
    EXPECT_EQ(invoiceBefore(db, num(30))->code, num(7));
    EXPECT_EQ(invoiceBefore(db, num(7))->code, num(7)) << "the first when none is before it";
}

TEST_F(InvoicingTest, WizardSnapshotHoldsTheClientsUnbilledEntriesAllTicked) {
    entry(3, "ACME", 300);
    entry(1, "ACME", 100, "ADMIN", "first");
    entry(2, "BETA", 999);
    wip.markDeleted(entry(4, "ACME", 5000));
    entry(5, "ACME", 0, "TEA"); // non-chargeable
    const Snapshot s = unbilledSnapshot(db, tempdir, S("ACME"));
    // Entries 1, 3 and 5 count, 1.00 + 3.00 + 0.00 = 4.00. Entry 2 belongs to another client and
    // entry 4 is deleted. The non-chargeable one is listed too, though it adds nothing.
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(s.total, Money::fromCents(400));
    Database snap = openSnapshot(tempdir, S("TMPWIP"));
    const QList<WizardEntry> all = wizardEntries(snap);
    ASSERT_EQ(all.size(), 3);
    // Entries come in code order, not in the order they were added. The other tests rely on this
    // when they pick an entry by its position.
    EXPECT_EQ(all.at(0).code, num(1));
    EXPECT_EQ(all.at(2).code, num(5));
    for (const WizardEntry& e : all)
        EXPECT_TRUE(e.picked);
    EXPECT_EQ(wizardComments(snap, all.at(0).recno), S("first"));
    // The ticks live in the snapshot alone, so leaving the wizard without accepting needs no
    // undoing in the live table.
    EXPECT_FALSE(wip.rows().at(0)[S("FLAG")].toBool()) << "making the snapshot changes no row";
}

TEST_F(InvoicingTest, AcceptMovesTheTickedEntriesOntoTheInvoiceAsLines) {
    header(9);
    entry(2, "ACME", 2500, "LEGAL", "old text");
    entry(1, "ACME", 1000, "AB");
    entry(3, "ACME", 7000);
    entry(4, "ACME", 0, "TEA");
    Database snap = wizard("ACME");
    const QList<WizardEntry> all = wizardEntries(snap);
    // In code order, position 2 is entry 3 and position 1 is entry 2.
    setPicked(snap, all.at(2).recno, false); // entry 3 stays
    // The edited text goes into the snapshot. It reaches the invoice line on accepting, while the
    // time entry keeps "old text", as checked at the end.
    setWizardComments(snap, all.at(1).recno, S("edited\n"));

    // The ticked entries come to 35.00, yet the 33.00 passed in is stored: with nothing missing,
    // an amount that follows the ticks is taken as it is and not summed afresh.
    const AcceptResult r = acceptWizard(db, snap, num(9), Money::fromCents(3300), true);
    EXPECT_EQ(r.outcome, AcceptOutcome::Accepted);
    EXPECT_EQ(r.moved, (QStringList{num(1), num(2), num(4)}));
    EXPECT_TRUE(r.missing.isEmpty());
    EXPECT_EQ(findInvoice(db, num(9))->actual, Money::fromCents(3300));
    EXPECT_EQ(findInvoice(db, num(9))->calculated, Money()) << "left to the lines' review";

    EXPECT_EQ(codes(wip.rows()), QStringList{S("3")});
    const QList<Row> moved = lines.matching(S("POPINVD4"), {num(9)});
    ASSERT_EQ(codes(moved), (QStringList{S("1"), S("2"), S("4")}));
    const Row& legal = moved.at(1);
    EXPECT_EQ(legal.text(S("ACTTYPE")), S("LEG")) << "a line holds three characters of the code";
    EXPECT_EQ(moved.at(0).text(S("ACTTYPE")), S("AB "));
    // The text already ended in a line end, so no second one is added.
    EXPECT_EQ(legal.text(S("COMMENTS")), S("edited%/C%%/N%"));
    EXPECT_EQ(legal[S("CHGTOTAL")].toLongLong(), 2500);
    EXPECT_EQ(legal[S("CHGRATE")].toLongLong(), 6000);
    EXPECT_EQ(legal[S("REFTIME")].toLongLong(), 200);
    // Code 2 was given 3 March by entry(), so the line carries the day of the work and not the
    // invoice's 11 March.
    EXPECT_EQ(legal[S("REFDATE")].toDate(), QDate(2024, 3, 3));
    EXPECT_EQ(legal.text(S("WORKER")), S("ANN     "));
    EXPECT_EQ(legal.text(S("INVOICENO")), num(9));
    EXPECT_TRUE(legal[S("FLAG")].toBool());

    // The time entry itself: marked, deleted, its text as it was.
    const auto gone = db.selectOne(S("SELECT \"_DELETED\", \"INVOICENO\", \"ACTTYPE\", "
                                     "\"COMMENTS\" FROM \"POPWIP\" WHERE \"CODE\" = ?"),
                                   {num(2)});
    // The table's own reads no longer show the entry, hence the SQL above. It keeps the number of
    // the invoice it went to, and its full activity code where the line has only three characters.
    EXPECT_EQ(gone->values.value(S("_DELETED")).toInt(), 1);
    EXPECT_EQ(gone->text(S("INVOICENO")), num(9));
    EXPECT_EQ(gone->text(S("ACTTYPE")), S("LEGAL"));
    EXPECT_EQ(gone->text(S("COMMENTS")), S("old text"));
}

TEST_F(InvoicingTest, EntriesGoneMeanwhileAreLeftOutAndNamed) {
    struct Case {
        const char* client;
        bool followsTicks;
        qint64 stored;
    };
    // 100.00 to bill; entries of 20.00 and 40.00 went elsewhere meanwhile. An
    // amount that follows the ticks loses them; a typed one stays.
    const Case cases[] = {{"ACME", true, 4000}, {"BETA", false, 10000}};
    int code = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const int first = code + 1;
        // Gives 10.00, 20.00, 30.00 and 40.00, under codes 1 to 4 for the first client and 5 to 8
        // for the second. Each case bills onto an invoice numbered like its first entry.
        for (int i = 1; i <= 4; ++i)
            entry(++code, c.client, 1000 * i);
        header(first);
        Database snap = wizard(c.client);
        // This has to come after the snapshot is made. Entries deleted before it would not be in
        // the snapshot, and so could not be reported as missing.
        wip.markDeleted(wip.seek(S("POPWIP1"), {num(first + 1)})->recno);
        wip.markDeleted(wip.seek(S("POPWIP1"), {num(first + 3)})->recno);
        const AcceptResult r =
            acceptWizard(db, snap, num(first), Money::fromCents(10000), c.followsTicks);
        EXPECT_EQ(r.outcome, AcceptOutcome::Accepted);
        EXPECT_EQ(r.missing, (QStringList{num(first + 1), num(first + 3)}));
        EXPECT_EQ(r.moved, (QStringList{num(first), num(first + 2)}));
        // When the amount follows the ticks, 100.00 - 20.00 - 40.00 leaves 40.00; the typed 100.00
        // is kept. The result and the stored header must agree on it.
        EXPECT_EQ(r.actual, Money::fromCents(c.stored));
        EXPECT_EQ(findInvoice(db, num(first))->actual, Money::fromCents(c.stored));
        EXPECT_EQ(lines.matching(S("POPINVD4"), {num(first)}).size(), 2);
    }
}

TEST_F(InvoicingTest, AcceptOntoAVanishedOrAlreadyFilledInvoiceWritesNothing) {
    entry(1, "ACME", 1000);
    entry(2, "ACME", 2000);
    header(1);
    header(2);
    Database snap = wizard("ACME");
    // Leaves only entry 1 ticked for the first accept, so that entry 2 is still unbilled when the
    // second is tried.
    setPicked(snap, wizardEntries(snap).at(1).recno, false);
    {
        // A second connection to the same snapshot does the first accept, while snap stays open
        // and goes on being used.
        Database other = openSnapshot(tempdir, S("TMPWIP"));
        ASSERT_EQ(acceptWizard(db, other, num(1), Money(), true).moved.size(), 1);
    }
    // With entry 2 ticked again the next accept has something to move. It is refused because
    // invoice 1 has a line by now, not for want of entries.
    setPicked(snap, wizardEntries(snap).at(1).recno, true);
    const AcceptResult filled = acceptWizard(db, snap, num(1), Money::fromCents(5), true);
    EXPECT_EQ(filled.outcome, AcceptOutcome::AlreadyFilled);
    EXPECT_TRUE(filled.moved.isEmpty());

    ASSERT_EQ(deleteInvoice(db, num(2)), InvoiceDeleteOutcome::Deleted);
    EXPECT_EQ(acceptWizard(db, snap, num(2), Money::fromCents(5), true).outcome,
              AcceptOutcome::InvoiceGone);
    // Both refusals left entry 2 unbilled, and the single line is the one from the first accept.
    EXPECT_EQ(codes(wip.rows()), QStringList{S("2")});
    EXPECT_EQ(lines.count(), 1);
}

TEST_F(InvoicingTest, CalculatedChargeIsRecomputedFromTheLines) {
    header(3);
    header(4); // no lines
    entry(1, "ACME", 1050);
    entry(2, "ACME", 2025);
    {
        Database snap = wizard("ACME");
        // The actual amount is set to nothing, so the 30.75 found below can only come from the
        // lines, 10.50 + 20.25.
        acceptWizard(db, snap, num(3), Money(), true);
    }
    // The tag decides how the snapshot is indexed; the rows and the total must be the same either
    // way.
    for (LinesTag tag : {LinesTag::Code, LinesTag::InvoiceThenCode}) {
        const Snapshot s = invoiceLinesSnapshot(db, tempdir, num(3), tag);
        EXPECT_EQ(s.rows, 2);
        EXPECT_EQ(s.total, Money::fromCents(3075));
        Database snap = openSnapshot(tempdir, S("TMPINVD"));
        // The definition used for reading has to name the same key fields the snapshot was made
        // with: none for the plain code order, invoice and code for the combined one.
        const QStringList keys =
            tag == LinesTag::Code ? QStringList{} : QStringList{S("INVOICENO"), S("CODE")};
        EXPECT_EQ(
            codes(Table(snap, snapshotDef(S("POPINVD"), S("TMPINVD"), keys)).rows(S("TMPINVD"))),
            (QStringList{S("1"), S("2")}));
    }
    EXPECT_EQ(storeCalculatedCharge(db, tempdir, num(3)), Money::fromCents(3075));
    EXPECT_EQ(findInvoice(db, num(3))->calculated, Money::fromCents(3075));

    // From the client history: an invoice without lines comes to 0, in the
    // header and in the client's invoices snapshot.
    clientInvoiceSnapshot(db, tempdir, S("ACME"));
    // A new header already has a calculated charge of 0. The 9.99 is planted so that finding 0
    // afterwards shows the header was really written.
    invoices.replace(findInvoice(db, num(4))->recno, {{S("CHGCALC"), qint64(999)}});
    invoiceLinesSnapshot(db, tempdir, num(4), LinesTag::InvoiceThenCode);
    EXPECT_EQ(storeCalculatedCharge(db, tempdir, num(4), true), Money());
    EXPECT_EQ(findInvoice(db, num(4))->calculated, Money());
    Database history = openSnapshot(tempdir, S("TMPINV"));
    const auto row =
        Table(history, snapshotDef(S("POPINV"), S("TMPINV"))).seek(S("TMPINV"), {num(4)});
    EXPECT_EQ(row->values.value(S("CHGCALC")).toLongLong(), 0);
}

// invoice_station running as another workstation.
class Station : public testsupport::Child {
public:
    // ASSERT_TRUE cannot be used in a constructor because it returns a value-less result. A failed
    // start is recorded, and the test runs on to its first wait for an answer.
    explicit Station(const QStringList& args) {
        EXPECT_TRUE(start(QStringLiteral(INVOICE_STATION), args));
    }
};

struct InvoicingStations : InvoicingTest {
    // Every entry made is in the work in progress or on exactly one invoice.
    void expectEachEntryOnce(const QSet<QString>& made) {
        QStringList seen = codes(wip.rows()) + codes(lines.rows());
        // Both checks are needed. With entries 1 and 2 made, finding 1, 1, 2 fails on the size
        // though the sets are equal; finding 1, 1 passes on the size and fails on the set.
        EXPECT_EQ(seen.size(), made.size());
        EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()), made);
        EXPECT_EQ(integrityProblems(db), QStringList{});
    }
    QSet<QString> fill(int n) {
        QSet<QString> made;
        // One transaction around the loop saves a commit for each of the thousands of entries, and
        // lets other workstations see all of them or none.
        db.immediate([&] {
            for (int code = 1; code <= n; ++code) {
                entry(code, "ACME", 100);
                // Plain digits, to match the trimmed codes that expectEachEntryOnce collects.
                made.insert(QString::number(code));
            }
        });
        return made;
    }
};

TEST_F(InvoicingStations, TheSameNumberSavedAtOnceGivesOneInvoiceAndOneRefusal) {
    QStringList numbers;
    for (int n = 1; n <= 20; ++n)
        numbers << QString::number(n);
    Station a(QStringList{S("add"), testsupport::entry(folder)} + numbers);
    Station b(QStringList{S("add"), testsupport::entry(folder)} + numbers);
    for (const QString& n : numbers) {
        // Each station blocks before every number, so the two lines release both onto the same
        // number at nearly the same moment, twenty times over.
        a.send();
        b.send();
        // Either station may win a round, so the answers are compared as a set. Two equal answers
        // would shrink it to one element and fail.
        const QSet<QString> answers{a.line(), b.line()};
        EXPECT_EQ(answers, (QSet<QString>{n + S(" saved"), n + S(" exists")}));
    }
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    EXPECT_EQ(invoices.count(), 20);
}

TEST_F(InvoicingStations, TwoAcceptsForOneClientBillEveryEntryOnce) {
    const QSet<QString> made = fill(2000);
    header(1);
    header(2);
    // Each station needs a folder of its own, because both name their snapshot TMPWIP and would
    // otherwise share one file.
    const QString tempA = tmp.filePath(S("A/")), tempB = tmp.filePath(S("B/"));
    QDir().mkpath(tempA);
    QDir().mkpath(tempB);
    Station a({S("accept"), testsupport::entry(folder), tempA, S("1"), S("ACME")});
    Station b({S("accept"), testsupport::entry(folder), tempB, S("2"), S("ACME")});
    // "ready" comes after the snapshot is made. Waiting for both before releasing either means
    // that each lists all 2000 entries, and the two accepts really compete.
    ASSERT_EQ(a.line(), S("ready"));
    ASSERT_EQ(b.line(), S("ready"));
    a.send();
    b.send();
    // Whichever commits first takes every entry; the other finds them gone.
    QStringList out[2];
    Station* stations[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(stations[i]->waitFor(S("accepting")));
        // Reads on until line() has nothing more to give, which it reports with a text starting
        // "no answer". What is collected is the "moved" line and then the "missing" ones.
        for (QString l = stations[i]->line(); !l.startsWith(S("no answer"));
             l = stations[i]->line())
            out[i] << l;
        EXPECT_EQ(stations[i]->finish(), 0);
    }
    const bool aFirst = out[0].first() == S("moved 2000");
    const QStringList& second = out[aFirst ? 1 : 0];
    EXPECT_EQ(out[aFirst ? 0 : 1].first(), S("moved 2000"));
    EXPECT_EQ(second.first(), S("moved 0"));
    // The "moved 0" line and one "missing" line for each of the 2000 entries.
    EXPECT_EQ(second.size(), 2001) << "every entry named as left out";
    expectEachEntryOnce(made);
    // The loser is station b with invoice 2 when a was first, otherwise a with invoice 1.
    EXPECT_EQ(lines.matching(S("POPINVD4"), {num(aFirst ? 2 : 1)}).size(), 0);
    // The amount follows the ticks: 2000 entries of 1.00 were to be billed, and taking off all
    // 2000 leaves nothing.
    EXPECT_EQ(findInvoice(db, num(aFirst ? 2 : 1))->actual, Money()) << "nothing billed";
}

TEST_F(InvoicingStations, ACrashInTheMiddleOfAnAcceptLeavesEveryEntryInOnePlace) {
    const QSet<QString> made = fill(5000);
    header(1);
    // Run after each kill. The accept is a single transaction, so the invoice may hold no lines or
    // all 5000, but no number between; the count tells the caller which it was.
    auto afterCrash = [&] {
        const qint64 onInvoice = lines.count();
        EXPECT_TRUE(onInvoice == 0 || onInvoice == 5000) << onInvoice;
        expectEachEntryOnce(made);
        return onInvoice;
    };
    {
        Station s({S("accept"), testsupport::entry(folder), tempdir, S("1"), S("ACME"), S("inside")});
        ASSERT_EQ(s.line(), S("ready"));
        s.send();
        // The station prints "inside" after the accept has made its writes but before the outer
        // transaction commits, so this kill falls at a known point.
        ASSERT_TRUE(s.waitFor(S("inside")));
        s.kill();
        EXPECT_EQ(afterCrash(), 0) << "every write made, none committed";
    }
    // Here the kill falls wherever the accept has got to after the delay, from its very start to
    // possibly past the commit. Both outcomes are allowed; a mixture is not.
    for (int delayMs : {0, 5, 30, 120}) {
        Station s({S("accept"), testsupport::entry(folder), tempdir, S("1"), S("ACME")});
        ASSERT_EQ(s.line(), S("ready"));
        s.send();
        ASSERT_TRUE(s.waitFor(S("accepting")));
        QThread::msleep(delayMs);
        s.kill();
        // After a rollback the entries are unbilled and invoice 1 is empty again, so the next
        // delay can use them. After a commit nothing is left to bill.
        if (afterCrash() != 0)
            return; // it committed before the kill
    }
}

} // namespace
