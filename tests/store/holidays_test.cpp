// Marking and clearing holidays: free slots taken over before rows are added,
// and workstations marking days at the same moment.
#include "store/domain/holidays.h"
#include "store_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace store;
using storetest::makeDataSet;

namespace {

const QString kHdate = QStringLiteral("HDATE");

QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

// Members are built in the order declared: the folder needs tmp, db needs the folder and hol needs
// db. They go in reverse, so the database is closed before the temporary directory is removed.
struct HolidaysTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.path() + QLatin1Char('/');
    Database db = makeDataSet(folder);
    Table hol{db, dataSetTable(QStringLiteral("POPHOL"))};

    // Appends straight to the table without going through setHoliday, so a test can lay out what
    // marking would refuse, such as a day held twice. A null date makes a free slot, and the
    // record number returned is what markDeleted takes.
    qint64 add(const QDate& date) { return hol.append({{kHdate, date}}); }
    // Every row, deleted ones too, in record order: its date or "" for a slot.
    QStringList rows() {
        QStringList out;
        // Plain SQL, because hol leaves deleted rows out. A deleted row gets a leading "*", so a
        // deleted 26 December reads "*2024-12-26" and its place in the order stays visible.
        for (const Row& r : db.select(QStringLiteral("SELECT rowid AS _RECNO, \"_DELETED\", "
                                                     "\"HDATE\" FROM \"POPHOL\" ORDER BY rowid")))
            out << (r.values.value(QStringLiteral("_DELETED")).toBool() ? QStringLiteral("*")
                                                                        : QString()) +
                       r.text(kHdate);
        return out;
    }
};

TEST_F(HolidaysTest, MarkingTakesTheFirstFreeSlotBeforeAddingARow) {
    add(d(2024, 12, 25));
    add({});
    hol.markDeleted(add(d(2024, 12, 26))); // deleted rows are not slots
    add({});

    // Rows 2 and 4 are free. The first day goes into row 2, the second into row 4, and the third
    // finds no slot left and is appended as row 5.
    EXPECT_TRUE(setHoliday(db, d(2024, 5, 1)));
    EXPECT_TRUE(setHoliday(db, d(2024, 1, 1)));
    EXPECT_TRUE(setHoliday(db, d(2024, 8, 26)));
    EXPECT_EQ(rows(),
              (QStringList{"2024-12-25", "2024-05-01", "*2024-12-26", "2024-01-01", "2024-08-26"}));

    // A day already marked, and the empty date, change nothing.
    EXPECT_FALSE(setHoliday(db, d(2024, 12, 25)));
    EXPECT_FALSE(setHoliday(db, {}));
    // Five rows less the deleted one.
    EXPECT_EQ(hol.count(), 4);
    EXPECT_TRUE(isHoliday(db, d(2024, 8, 26)));
}

TEST_F(HolidaysTest, MarkingAndClearingADayTwiceLeavesTheTableAsItWas) {
    add(d(2024, 12, 25));
    add({});
    const QStringList before = rows();

    EXPECT_TRUE(setHoliday(db, d(2024, 3, 29)));
    EXPECT_TRUE(clearHoliday(db, d(2024, 3, 29)));
    EXPECT_FALSE(isHoliday(db, d(2024, 3, 29)));
    EXPECT_EQ(rows(), before);

    // Clearing row 1 leaves both rows free, so marking the day again shows that the lowest record
    // number is chosen and not the slot freed or used last.
    EXPECT_TRUE(clearHoliday(db, d(2024, 12, 25)));
    EXPECT_TRUE(setHoliday(db, d(2024, 12, 25)));
    EXPECT_EQ(rows(), (QStringList{"2024-12-25", ""})) << "the first slot is taken again";
    EXPECT_FALSE(clearHoliday(db, d(2024, 12, 24)));
    // Row 2 is an empty slot here, and an empty date must not match it and report a day cleared.
    EXPECT_FALSE(clearHoliday(db, {}));
}

TEST_F(HolidaysTest, ClearingADayHeldTwiceFreesBothRows) {
    add(d(2024, 12, 25));
    add(d(2024, 12, 25));
    // If clearing stopped at the first matching row, the second would keep the day a holiday.
    EXPECT_TRUE(clearHoliday(db, d(2024, 12, 25)));
    EXPECT_FALSE(isHoliday(db, d(2024, 12, 25)));
    EXPECT_EQ(rows(), (QStringList{"", ""}));
}

TEST_F(HolidaysTest, AMonthsHolidaysComeOnceEachInDateOrderWithinItsBounds) {
    // Added out of order: 29 February and 1 April lie one day outside the month, 1 and 31 March
    // lie on its bounds, and 15 March is there twice but must come back once.
    for (const QDate& day : {d(2024, 4, 1), d(2024, 3, 31), d(2024, 3, 1), d(2024, 2, 29),
                             d(2024, 3, 15), d(2024, 3, 15)})
        add(day);
    add({});
    hol.markDeleted(add(d(2024, 3, 20)));
    EXPECT_EQ(holidaysBetween(db, d(2024, 3, 1), d(2024, 3, 31)),
              (QList<QDate>{d(2024, 3, 1), d(2024, 3, 15), d(2024, 3, 31)}));
    // Bounds given the wrong way round yield an empty list; they are not swapped.
    EXPECT_TRUE(holidaysBetween(db, d(2024, 3, 31), d(2024, 3, 1)).isEmpty());
}

// store_holiday_writer as another workstation.
class Writer {
public:
    // Returns the first line printed, or else a text telling what went wrong, so the caller's
    // ASSERT_EQ shows the reason. Output can arrive in pieces, hence the loop until a whole line
    // is there; a wait that fails ends it with the error output.
    QString start(const QStringList& args) {
        proc.setProgram(QStringLiteral(STORE_HOLIDAY_WRITER));
        proc.setArguments(args);
        proc.start();
        if (!proc.waitForStarted(10000))
            return QStringLiteral("not started");
        while (!proc.canReadLine())
            if (!proc.waitForReadyRead(10000))
                return QString::fromLocal8Bit(proc.readAllStandardError());
        return QString::fromLocal8Bit(proc.readLine()).trimmed();
    }
    // The newline ends the getline the writer is blocked in. No event loop runs in these tests, so
    // the wait is what pushes the bytes out.
    void go() {
        proc.write("\n");
        proc.waitForBytesWritten(10000);
    }
    // Closing the channel gives end of input, so a writer still waiting for a line goes on instead
    // of hanging. A crash comes back as -1, and a non-zero exit code also puts the writer's error
    // output into the test's failure.
    int finish() {
        proc.closeWriteChannel();
        proc.waitForFinished(60000);
        if (proc.exitCode() != 0)
            ADD_FAILURE() << proc.readAllStandardError().toStdString();
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    }
    // A failed ASSERT leaves the test while the writer may still be waiting inside its
    // transaction. It is stopped here, before the fixture removes the folder it has open.
    ~Writer() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(10000);
        }
    }
    QProcess proc;
};

TEST_F(HolidaysTest, ADayMarkedWhileAnotherWorkstationMarksItIsHeldOnce) {
    add({});
    // The other workstation has taken the slot for the day but not committed:
    // a look-up outside the write lock would take the same slot, or add a row.
    Writer other;
    ASSERT_EQ(other.start({QStringLiteral("hold"), testsupport::entry(folder), QStringLiteral("2024-12-25")}),
              QStringLiteral("locked"));
    other.go();
    // The writer sleeps 300 ms after its line before it commits, so this call starts while the
    // write lock is held. It has to wait, and then finds the day already marked.
    EXPECT_FALSE(setHoliday(db, d(2024, 12, 25)));
    EXPECT_TRUE(setHoliday(db, d(2024, 12, 26)));
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(rows(), (QStringList{"2024-12-25", "2024-12-26"}));
}

TEST_F(HolidaysTest, EightWorkstationsMarkingAtOnceLoseNoDayAndDoubleNone) {
    constexpr int kStations = 8;
    for (int i = 0; i < 3; ++i)
        add({});
    const QString common = QStringLiteral("2024-12-25");
    // Held by pointer because a QProcess, and so a Writer, can be neither copied nor moved.
    std::vector<std::unique_ptr<Writer>> stations;
    // Each station marks the shared day and one of its own, 1 June for the first up to 8 June for
    // the last. None is released until all have said "ready", so that starting up does not spread
    // them out.
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(std::make_unique<Writer>());
        const QString own = d(2024, 6, 1 + i).toString(Qt::ISODate);
        ASSERT_EQ(stations.back()->start({QStringLiteral("race"), testsupport::entry(folder), common, own}),
                  QStringLiteral("ready"));
    }
    for (auto& s : stations)
        s->go();
    for (auto& s : stations)
        EXPECT_EQ(s->finish(), 0);

    QStringList held = rows();
    EXPECT_EQ(held.count(common), 1);
    for (int i = 0; i < kStations; ++i)
        EXPECT_EQ(held.count(d(2024, 6, 1 + i).toString(Qt::ISODate)), 1) << i;
    // Nine different days: three fill the slots and six are appended. With the slots passed over
    // there would be twelve rows, as rows() counts empty ones too.
    EXPECT_EQ(held.size(), 1 + kStations) << "the three free slots were taken first";
}

} // namespace
