// Time entries in the store: the save (code, record taken over, rate and
// charge), the week of an employee, the weekly limit, deleting an entry and
// its comment, the report rows and the week list; and workstations saving at
// the same moment.
#include "store/engine/dialect.h"
#include "store/domain/params.h"
#include "store/domain/reference.h"
#include "store/engine/tables.h"
#include "store/domain/timerec.h"
#include "store_support.h"
#include "tests/support/folder.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace store;
using shell::Money;
using storetest::makeDataSet;
using storetest::S;

namespace {

// The stored form of an entry's code, right-aligned in 10 places so that codes sort as numbers do.
QString code10(int n) {
    return QString::number(n).rightJustified(10);
}

// Declaration order matters: db is created in a folder inside tmp, and both tables refer to db.
// The entries live in wip and the invoice lines in lines, and a new code must lie above those in
// both.
struct TimeRecTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.filePath(S("DATA/"));
    QString tempdir = tmp.filePath(S("TEMP/"));
    Database db = makeDataSet(folder);
    Table wip{db, dataSetTable(S("POPWIP"))};
    Table lines{db, dataSetTable(S("POPINVD"))};

    // Hourly rates of 50.00 and 30.00, one chargeable activity and one that is not, give the
    // charges the tests work out. The temporary folder is made here, before the week list is
    // written into it.
    void SetUp() override {
        QDir().mkpath(tempdir);
        addEmployee(db, S("ANN"), S("Ann Smith"), Money::fromCents(5000));
        addEmployee(db, S("BOB"), S("Bob"), Money::fromCents(3000));
        addActivity(db, S("LEGAL"), S("Legal"), true);
        addActivity(db, S("ADMIN"), S("Admin"), false);
    }

    // An entry written straight into a table, as other screens leave them.
    qint64 entry(Table& t, int code, const char* worker, QDate date, qint64 minutes,
                 const char* client = "ACME", const char* invoice = "", bool deleted = false) {
        // REFTIME has two decimals, so 30 minutes are stored as 3000. The old comment and the set
        // FLAG are there to be overwritten, so a save that takes the record over can be seen to
        // clear them.
        const qint64 recno = t.append({{"CODE", code10(code)},
                                       {"CLIENT", S(client)},
                                       {"WORKER", S(worker)},
                                       {"ACTTYPE", S("LEGAL")},
                                       {"REFDATE", date},
                                       {"REFTIME", minutes * 100},
                                       {"INVOICENO", S(invoice)},
                                       {"COMMENTS", S("old")},
                                       {"FLAG", true}});
        // The mark is set after the append, so a deleted entry still holds its full values, among
        // them the invoice number by which the save judges it.
        if (deleted)
            t.markDeleted(recno);
        return recno;
    }
    // The default day is a Tuesday. The comment has an apostrophe and a line break, two characters
    // that are stored encoded.
    SavedTimeEntry save(const char* worker = "ANN", const char* activity = "LEGAL",
                        qint64 minutes = 60, QDate date = QDate(2024, 3, 12)) {
        return saveTimeEntry(db, {date, S("ACME"), S(worker), S(activity), minutes, S("it's\nok")});
    }
};

TEST_F(TimeRecTest, SaveNumbersOneAboveBothTablesAndWritesTheWholeEntry) {
    EXPECT_EQ(save().code, code10(1)) << "an empty data set starts at 1";
    entry(wip, 120, "BOB", QDate(2024, 3, 1), 30);
    // The highest code is put among the invoice lines: 135 there against 120 in the entries makes
    // the next one 136. Looking at the entries alone would give 121, and later a code used twice.
    entry(lines, 135, "BOB", QDate(2024, 3, 1), 30, "ACME", "         7");
    const SavedTimeEntry s = save("ANN", "LEGAL", 90);
    EXPECT_EQ(s.code, S("       136"));
    // There is no deleted record to reuse yet, so the entry is appended.
    EXPECT_FALSE(s.tookOver);

    const TimeEntry e = *timeEntryAt(db, s.recno);
    EXPECT_EQ(e.code, s.code);
    EXPECT_EQ(e.client, S("ACME    "));
    EXPECT_EQ(e.worker, S("ANN     "));
    EXPECT_EQ(e.activity, S("LEGAL"));
    EXPECT_EQ(e.date, QDate(2024, 3, 12));
    EXPECT_EQ(e.minutes, 90);
    EXPECT_EQ(e.rate, Money::fromCents(5000));
    // 90 minutes at 50.00 an hour are 75.00.
    EXPECT_EQ(e.charge, Money::fromCents(7500));
    // The apostrophe becomes %/L% and the line break %/C%%/N%. A closing line break is added
    // although the text given had none.
    EXPECT_EQ(e.comments, S("it%/L%s%/C%%/N%ok%/C%%/N%")) << "stored in the comment encoding";
    EXPECT_EQ(e.invoice.trimmed(), S(""));
    EXPECT_FALSE(wip.get(s.recno)->values.value(S("FLAG")).toBool());
}

TEST_F(TimeRecTest, RateAndChargeFollowTheEmployeeAndTheActivity) {
    struct Case {
        const char* worker;
        const char* activity;
        qint64 minutes;
        qint64 rate, charge; // cents
    } cases[] = {
        {"ANN", "LEGAL", 5, 5000, 417}, // 50.00 x 5 / 60 = 4.1666...
        {"ANN", "LEGAL", 1, 5000, 83},  // 0.8333...
        {"BOB", "LEGAL", 1, 3000, 50},  // exactly half a cent up: 0.50
        {"ANN", "ADMIN", 120, 5000, 0}, // not chargeable: the rate is kept
        {"ANN", "NOACT", 120, 5000, 0}, // activity not on file
        {"NOBODY", "LEGAL", 120, 0, 0}, // employee not on file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.worker << " " << c.activity << " " << c.minutes);
        // Read back from the table, so that the stored rate and charge are checked and not just
        // what the save returned.
        const TimeEntry e = *timeEntryAt(db, save(c.worker, c.activity, c.minutes).recno);
        // The rate depends on the employee alone; the activity decides whether the charge is
        // worked out from it or is zero.
        EXPECT_EQ(e.rate.cents(), c.rate);
        EXPECT_EQ(e.charge.cents(), c.charge);
    }
}

TEST_F(TimeRecTest, SaveTakesOverTheLastDeletedRecordWithAnInvoiceNumber) {
    // Blank-invoice deletions are never taken; "DELETED" sorts after every
    // right-aligned invoice number, and the highest code wins among them.
    entry(wip, 10, "BOB", QDate(2024, 3, 1), 30, "ACME", "", true);
    const qint64 billed = entry(wip, 11, "BOB", QDate(2024, 3, 1), 30, "ACME", "       900", true);
    const qint64 low = entry(wip, 12, "BOB", QDate(2024, 3, 1), 30, "ACME", "DELETED", true);
    const qint64 high = entry(wip, 14, "BOB", QDate(2024, 3, 1), 30, "ACME", "DELETED", true);
    entry(wip, 13, "BOB", QDate(2024, 3, 1), 30);

    // The highest visible code is 13, so this save gets 14. That equals the old code of the record
    // it takes over because deleted entries do not count.
    SavedTimeEntry s = save("ANN", "ADMIN", 45);
    EXPECT_TRUE(s.tookOver);
    EXPECT_EQ(s.recno, high);
    EXPECT_EQ(s.code, code10(14)) << "no visible entry or invoice line has a higher code";
    const TimeEntry e = *timeEntryAt(db, high);
    EXPECT_EQ(e.worker, S("ANN     "));
    EXPECT_EQ(e.invoice.trimmed(), S(""));
    EXPECT_EQ(e.charge, Money()) << "nothing of the record's earlier use survives";
    // FLAG was set in the deleted entry, and the takeover must clear it with the rest.
    EXPECT_FALSE(wip.get(high)->values.value(S("FLAG")).toBool());

    // The saves use up the free records from the last in order: 14 went first, then 12, also
    // marked DELETED, and then 11 with invoice number 900. They receive the codes 14, 15 and 16.
    EXPECT_EQ(save().recno, low);
    EXPECT_EQ(save().recno, billed);
    s = save();
    EXPECT_FALSE(s.tookOver) << "only a deletion with a blank invoice number is left";
    EXPECT_EQ(s.code, code10(17));
    // The entry with code 13 and the four saves. The deletion with a blank invoice number stays
    // deleted.
    EXPECT_EQ(wip.count(), 5);
}

// The save looks after its indexes once per connection: a pack through the
// same connection drops them, and the next save must make them again.
TEST_F(TimeRecTest, APackDropsTheSavesOwnIndexesAndTheNextSaveMakesThemAgain) {
    // Each engine lists its indexes in its own way, so the query comes from the dialect of the
    // connection.
    const auto has = [&](const char* name) {
        return db.selectOne(dialect::indexExistsSql(db.engine()), {S(name)}).has_value();
    };
    // The first save on this connection creates both indexes, which the two assertions confirm
    // before the pack takes them away.
    save();
    ASSERT_TRUE(has("SLOT_POPWIP"));
    ASSERT_TRUE(has("WEEK_POPWIP"));
    pack(db, dataSetTable(S("POPWIP")));
    ASSERT_FALSE(has("SLOT_POPWIP")) << "no tag of the structure: a pack leaves it out";
    // The save has to succeed on the same connection, which has already looked after its indexes
    // once, and the code still follows on from the first.
    EXPECT_EQ(save().code, code10(2));
    EXPECT_TRUE(has("SLOT_POPWIP"));
    EXPECT_TRUE(has("WEEK_POPWIP"));
}

// A batch writes exactly what the same saves one after another write: codes
// in turn, free records taken over one by one (the last deletion with an
// invoice number first) and then appended, each rate and charge its own.
TEST_F(TimeRecTest, ABatchOfSavesWritesWhatTheSavesOneByOneWrite) {
    // Leaves two records free to take over, those with DELETED and with 900, and a visible entry
    // with code 13. The blank-invoice deletion must be passed over by both ways of saving.
    const auto prepare = [this](Database& d) {
        Table w(d, dataSetTable(S("POPWIP")));
        entry(w, 10, "BOB", QDate(2024, 3, 1), 30, "ACME", "", true);
        entry(w, 11, "BOB", QDate(2024, 3, 1), 30, "ACME", "       900", true);
        entry(w, 14, "BOB", QDate(2024, 3, 1), 30, "ACME", "DELETED", true);
        entry(w, 13, "BOB", QDate(2024, 3, 1), 30);
    };
    // Five entries for two free records, so the batch has to go from taking over to appending
    // halfway. They also mix chargeable and plain work, an unknown employee, a line break and an
    // empty comment.
    const QList<NewTimeEntry> batch = {
        {QDate(2024, 3, 12), S("ACME"), S("ANN"), S("LEGAL"), 5, S("one")},
        {QDate(2024, 3, 12), S("ACME"), S("BOB"), S("ADMIN"), 60, S("two")},
        {QDate(2024, 3, 13), S("ZED"), S("ANN"), S("ADMIN"), 15, S("three")},
        {QDate(2024, 3, 13), S("ACME"), S("NOBODY"), S("LEGAL"), 45, S("four\nlines")},
        {QDate(2024, 3, 14), S("ACME"), S("BOB"), S("LEGAL"), 1, S("")},
    };
    // A second data set of equal content. Saving into the same one twice would shift the codes and
    // use up the free records, and the two ways could not be compared.
    Database single = makeDataSet(tmp.filePath(S("SINGLE/")));
    for (Database* d : {&db, &single}) {
        addEmployee(*d, S("ANN"), S("Ann Smith"), Money::fromCents(5000));
        addEmployee(*d, S("BOB"), S("Bob"), Money::fromCents(3000));
        addActivity(*d, S("LEGAL"), S("Legal"), true);
        addActivity(*d, S("ADMIN"), S("Admin"), false);
        prepare(*d);
    }
    // The result has one element per entry, in the order given; the loop below relies on that to
    // pair them by index.
    const QList<SavedTimeEntry> saved = saveTimeEntries(db, batch);
    ASSERT_EQ(saved.size(), batch.size());
    for (qsizetype i = 0; i < batch.size(); ++i) {
        SCOPED_TRACE(i);
        // Saved within the loop, so each single save sees the ones before it, as the entries of
        // the batch have to see each other.
        const SavedTimeEntry one = saveTimeEntry(single, batch[i]);
        EXPECT_EQ(saved[i].code, one.code);
        EXPECT_EQ(saved[i].recno, one.recno);
        EXPECT_EQ(saved[i].tookOver, one.tookOver);
        EXPECT_EQ(saved[i].rate, one.rate);
        EXPECT_EQ(saved[i].charge, one.charge);
    }
    // The first two take over the records of 14 and 900, and the third is the first to be
    // appended. This shows that the batch really crossed from one way to the other.
    EXPECT_TRUE(saved[0].tookOver && saved[1].tookOver && !saved[2].tookOver);
    // Turns each row into one line of its record number and all its fields, so that what the save
    // does not return, such as comments, dates and FLAG, is compared as well.
    const auto all = [](Database& d) {
        QStringList out;
        for (const Row& r : Table(d, dataSetTable(S("POPWIP"))).rows()) {
            QString line = QString::number(r.recno);
            for (auto it = r.values.begin(); it != r.values.end(); ++it)
                line += u' ' + it.key() + u'=' + it.value().toString();
            out << line;
        }
        return out;
    };
    EXPECT_EQ(all(db), all(single));
    // An empty batch is allowed and gives an empty result.
    EXPECT_TRUE(saveTimeEntries(db, {}).isEmpty());
}

// The dates sit on the edges: Sunday the 10th and Monday the 18th lie just outside the week,
// Monday the 11th and Sunday the 17th just inside.
TEST_F(TimeRecTest, TheWeekRunsMondayToSundayOverTheEmployeesUnbilledEntries) {
    entry(wip, 1, "ANN", QDate(2024, 3, 10), 60);                             // the Sunday before
    entry(wip, 2, "ANN", QDate(2024, 3, 11), 30);                             // Monday
    entry(wip, 3, "BOB", QDate(2024, 3, 12), 45);                             // another employee
    entry(wip, 4, "ANN", QDate(2024, 3, 17), 15, "BETA");                     // Sunday
    entry(wip, 5, "ANN", QDate(2024, 3, 18), 60);                             // the Monday after
    entry(wip, 6, "ANN", QDate(2024, 3, 13), 90, "ACME", "       900", true); // billed
    entry(wip, 7, "ANN", QDate(2024, 3, 13), 90, "ACME", "DELETED", true);
    entry(wip, 8, "ANNE", QDate(2024, 3, 13), 90); // a code that begins with ANN

    // The first day, a day in the middle and the last day must all lead to the same week. A Sunday
    // belongs to the Monday six days before it, not to the one after.
    for (const QDate d : {QDate(2024, 3, 11), QDate(2024, 3, 14), QDate(2024, 3, 17)}) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        const Week w = employeeWeek(db, S("ANN"), d);
        EXPECT_EQ(w.monday, QDate(2024, 3, 11));
        EXPECT_EQ(w.sunday, QDate(2024, 3, 17));
        EXPECT_EQ(w.worker, S("ANN     "));
        EXPECT_EQ(w.workerName, S("Ann Smith"));
        // Entries 2 and 4 remain. The others fall outside the week, belong to BOB or ANNE, or are
        // deleted.
        ASSERT_EQ(w.entries.size(), 2);
        EXPECT_EQ(w.entries.at(0).code, code10(2));
        EXPECT_EQ(w.entries.at(1).code, code10(4));
        // 30 minutes on Monday and 15 on Sunday.
        EXPECT_EQ(w.minutes, 45);
        EXPECT_TRUE(bookedClient(w, S("BETA")));
        // Client codes are compared whole, so the beginning of a booked client's code does not
        // count as booked.
        EXPECT_FALSE(bookedClient(w, S("BET")));
    }
    EXPECT_FALSE(bookedClient(employeeWeek(db, S("BOB"), QDate(2024, 3, 11)), S("BETA")))
        << "another employee's booking does not count";

    // ANNE has an entry but no employee record. The name is left empty while the week is still
    // found by the code, and ANN's week above did not take in this entry.
    const Week ghost = employeeWeek(db, S("ANNE"), QDate(2024, 3, 13));
    EXPECT_EQ(ghost.worker, S("")) << "not on file";
    EXPECT_EQ(ghost.workerName, S(""));
    EXPECT_EQ(ghost.minutes, 90) << "the entries are those of the code typed";
    // Without a valid date there is no week to look in, and the answer is an empty one instead of
    // an error.
    EXPECT_TRUE(employeeWeek(db, S("ANN"), QDate()).entries.isEmpty());
}

TEST_F(TimeRecTest, TheWeeklyQuestionComparesMinutesAgainstTheLimit) {
    EXPECT_TRUE(overWeeklyLimit(weeklyLimit(db), 0, 5)) << "no limit set: every save asks";
    // The limit is kept as text in hours. The blanks around it must be dropped before it is shown
    // or turned into minutes.
    setDescByRef(db, S("0"), S("MX"), S(" 40 "));
    const WeeklyLimit limit = weeklyLimit(db);
    EXPECT_EQ(limit.text, S("40"));
    EXPECT_EQ(limit.minutes, 2400);
    // 38 hours and 120 minutes make 2400, exactly the limit, which is still allowed. The next case
    // adds five minutes more and is over.
    EXPECT_FALSE(overWeeklyLimit(limit, 38 * 60, 120));
    EXPECT_TRUE(overWeeklyLimit(limit, 38 * 60, 125));
    setDescByRef(db, S("0"), S("MX"), S("37.5"));
    // Part hours count: 37.5 times 60 is 2250 minutes.
    EXPECT_EQ(weeklyLimit(db).minutes, 2250);
    setDescByRef(db, S("0"), S("MX"), S("0"));
    // A limit of zero acts like none set, so even five minutes in an empty week raise the
    // question.
    EXPECT_TRUE(overWeeklyLimit(weeklyLimit(db), 0, 5));
}

TEST_F(TimeRecTest, DeletingAndCommentingCheckTheRowIsStillThere) {
    const qint64 r = entry(wip, 5, "ANN", QDate(2024, 3, 11), 30);
    // However many line breaks the text ends with, one is stored. The break between the two lines
    // is kept.
    EXPECT_EQ(setTimeEntryComment(db, r, code10(5), S("two\nlines\n\n\n")), EntryOutcome::Done);
    EXPECT_EQ(timeEntryAt(db, r)->comments, S("two%/C%%/N%lines%/C%%/N%"));
    // The caller names the record and the code it expects there. Since a save can reuse a deleted
    // record, the number alone could lead to someone else's entry.
    EXPECT_EQ(setTimeEntryComment(db, r, code10(6), S("x")), EntryOutcome::Gone)
        << "the record now holds another entry";

    EXPECT_EQ(deleteTimeEntry(db, r, code10(5)), EntryOutcome::Done);
    EXPECT_FALSE(timeEntryAt(db, r));
    const auto last = wip.lastIncludingDeleted(S("POPWIP4"));
    // Deleting also writes DELETED as the invoice number. Without it the record would have a blank
    // one and no later save would take it over.
    EXPECT_EQ(last->text(S("INVOICENO")), S("DELETED   "));
    // A second delete finds no visible entry and reports Gone, so the caller learns that the first
    // one had already been carried out.
    EXPECT_EQ(deleteTimeEntry(db, r, code10(5)), EntryOutcome::Gone);
    EXPECT_EQ(setTimeEntryComment(db, r, code10(5), S("x")), EntryOutcome::Gone);
    EXPECT_EQ(save().recno, r) << "the deleted entry is the next save's free slot";
}

TEST_F(TimeRecTest, ReportRowsComeInCodeOrClientOrderAndByActivity) {
    entry(wip, 3, "ANN", QDate(2024, 3, 11), 30, "BETA");
    entry(wip, 1, "ANN", QDate(2024, 3, 11), 30, "BETA");
    entry(wip, 2, "ANN", QDate(2024, 3, 11), 30, "ACME");
    // Entry 4 is the one with ADMIN; entry() writes LEGAL for the rest, so it is changed
    // afterwards.
    wip.replace(entry(wip, 4, "ANN", QDate(2024, 3, 11), 30, "ACME"), {{"ACTTYPE", S("ADMIN")}});
    entry(wip, 5, "ANN", QDate(2024, 3, 11), 30, "ACME", "DELETED", true);
    const auto codes = [](const QList<TimeEntry>& es) {
        QList<int> out;
        for (const TimeEntry& e : es)
            out << e.code.trimmed().toInt();
        return out;
    };
    EXPECT_EQ(codes(wipEntries(db, WipOrder::Code)), (QList<int>{1, 2, 3, 4}));
    // ACME's entries 2 and 4 come before BETA's 1 and 3, and within a client they follow the code.
    EXPECT_EQ(codes(wipEntries(db, WipOrder::Client)), (QList<int>{2, 4, 1, 3}));
    EXPECT_EQ(codes(wipEntries(db, WipOrder::Code, S("LEGAL"))), (QList<int>{1, 2, 3}));
    EXPECT_EQ(codes(wipEntries(db, WipOrder::Client, S("ADMIN"))), (QList<int>{4}));
    EXPECT_TRUE(wipEntries(db, WipOrder::Client, S("ADM")).isEmpty()) << "codes compare whole";
}

TEST_F(TimeRecTest, TheWeekListIsMadeEmptyAndRefilledInCodeOrder) {
    // Code 2 is written before code 1, so record order and code order differ and the list has to
    // be sorted to pass.
    entry(wip, 2, "ANN", QDate(2024, 3, 11), 30);
    wip.replace(entry(wip, 1, "ANN", QDate(2024, 3, 12), 40), {{"ACTTYPE", S("ADMIN")}});
    // The list must exist before there is anything to show: it is made with the structure but no
    // rows, and can be read at once.
    const Snapshot made = emptyWeekList(db, tempdir);
    EXPECT_EQ(made.rows, 0);
    EXPECT_TRUE(snapshotEntries(tempdir).isEmpty());

    const Week w = employeeWeek(db, S("ANN"), QDate(2024, 3, 11));
    fillWeekList(db, tempdir, w.entries);
    // Filling twice with the same entries must still give two rows; four would mean that the
    // earlier contents had been left in.
    fillWeekList(db, tempdir, w.entries); // replaced, not appended to
    const QList<TimeEntry> shown = snapshotEntries(tempdir);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).code, code10(1));
    EXPECT_EQ(shown.at(0).minutes, 40);
    EXPECT_EQ(shown.at(0).comments, S("old")) << "copied whole";
    // The list can be narrowed to one activity: entry 1 is ADMIN and entry 2 LEGAL, so one is
    // left.
    EXPECT_EQ(snapshotEntries(tempdir, S("LEGAL")).size(), 1);
    EXPECT_EQ(wip.count(), 2) << "the source is not touched";
}

// Eight workstations save at once into a data set with free records: every
// entry gets a code of its own and a record of its own, and each free record
// is taken over once.
TEST(TimeRecRace, EightWorkstationsSavingAtOnceNeverShareACodeOrARecord) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(S("DATA/"));
    QSet<qint64> free;
    {
        // The block closes this connection before the workstations start, so they compete with
        // each other and not with the test itself.
        Database db = makeDataSet(folder);
        addEmployee(db, S("ANN"), S("Ann"), Money::fromCents(5000));
        Table wip(db, dataSetTable(S("POPWIP")));
        for (int n = 1; n <= 12; ++n) {
            // Marked DELETED, these twelve are free to take over. Their own codes do not count for
            // the next number, as the rows are deleted.
            const qint64 r = wip.append({{"CODE", code10(n)}, {"INVOICENO", S("DELETED")}});
            wip.markDeleted(r);
            free.insert(r);
        }
    }
    // 8 times 25 makes 200 saves for 12 free records, so the stations race for those first and
    // then go on appending.
    constexpr int kStations = 8;
    constexpr int kEach = 25;
    std::vector<std::unique_ptr<testsupport::Child>> stations;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(std::make_unique<testsupport::Child>());
        ASSERT_TRUE(stations.back()->start(S(TIMEREC_STATION), {testsupport::entry(folder), QString::number(kEach)}));
    }
    // Each station is waited for before the first is let go. Sending to one as soon as it was
    // ready would let it finish while others were still opening the data set.
    for (auto& s : stations)
        ASSERT_EQ(s->line(), S("ready"));
    for (auto& s : stations)
        s->send();

    QSet<QString> codes;
    QSet<qint64> recnos;
    for (auto& s : stations) {
        for (int i = 0; i < kEach; ++i) {
            // The station prints the trimmed code and the record number, parted by one blank. Any
            // other line, such as an error or none at all, fails the size check before its parts
            // are used.
            const QStringList parts = s->line(60000).split(QLatin1Char(' '));
            ASSERT_EQ(parts.size(), 2) << parts.join(QLatin1Char(' ')).toStdString();
            EXPECT_FALSE(codes.contains(parts.at(0)))
                << "code given twice: " << parts.at(0).toStdString();
            EXPECT_FALSE(recnos.contains(parts.at(1).toLongLong())) << "record written twice";
            codes.insert(parts.at(0));
            recnos.insert(parts.at(1).toLongLong());
        }
        EXPECT_EQ(s->finish(), 0);
    }
    EXPECT_TRUE(recnos.contains(free)) << "every free record was taken over";
    // Opened anew, to read what the stations left in the data set and not to rely on what they
    // printed.
    Database db = testsupport::openDataSet(testsupport::entry(folder));
    Table wip(db, dataSetTable(S("POPWIP")));
    // 200 visible entries: the 12 records taken over are visible again and 188 were appended.
    // Fewer would mean that one save had overwritten another.
    EXPECT_EQ(wip.count(), kStations * kEach);
    QSet<QString> stored;
    for (const Row& r : wip.rows(S("POPWIP1")))
        stored.insert(r.text(S("CODE")).trimmed());
    // The codes stored are the very ones the stations were told, so no station reported a code
    // that another save then replaced.
    EXPECT_EQ(stored, codes);
}

} // namespace
