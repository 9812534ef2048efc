// Export rows kept packed and written as CSV and XLSX; one read transaction
// for a consistent picture while another workstation writes.
#include "export/write.h"
#include "store/export.h"
#include "tests/export/support.h"
#include "tests/support/child.h"

#include <QFile>
#include <QThread>

using namespace exporting;
using namespace exporttest;

namespace {

QByteArray csvOf(const Rows& rows, shell::DateOrder order = shell::DateOrder::DayFirst) {
    QByteArray out;
    Options o;
    o.dateOrder = order;
    EXPECT_EQ(writeCsv(
                  rows, [&](QByteArrayView b) { return out.append(b), true; }, o),
              Written::Done);
    return out;
}

} // namespace

// Texts past the dictionary's limit and long ones, extreme numbers and the
// empty date come back as given, row by row.
TEST(ExportRows, EveryCellComesBackAsGiven) {
    Rows rows({{"T", Type::Text},
               {"W", Type::Whole},
               {"M", Type::Money},
               {"D", Type::Date},
               {"N", Type::Minutes},
               {"L", Type::Text}});
    const qint64 n = 70000; // more distinct short texts than the dictionary holds
    const QByteArray longText(5000, 'x');
    auto dateOf = [](qint64 i) { return i % 7 ? QDate(2024, 1, 1).addDays(i % 900) : QDate(); };
    for (qint64 i = 0; i < n; ++i) {
        rows.text(QByteArray::number(i));
        rows.whole(i % 3 ? std::numeric_limits<qint64>::min() + i
                         : std::numeric_limits<qint64>::max() - i);
        rows.money(Money::fromCents(-i * 37));
        rows.date(dateOf(i));
        rows.minutes(i % 2 ? -i : i);
        rows.text(i % 1000 ? QByteArrayView("same") : QByteArrayView(longText));
        rows.endRow();
    }
    ASSERT_EQ(rows.count(), n);
    qint64 i = 0;
    bool same = true;
    rows.forEach([&](const Cell* c) {
        same = same && c[0].text == QByteArray::number(i) &&
               c[1].number == (i % 3 ? std::numeric_limits<qint64>::min() + i
                                     : std::numeric_limits<qint64>::max() - i) &&
               c[2].number == -i * 37 && c[3].date() == dateOf(i) &&
               c[4].number == (i % 2 ? -i : i) &&
               c[5].text == (i % 1000 ? QByteArrayView("same") : QByteArrayView(longText));
        EXPECT_TRUE(same) << "row " << i;
        ++i;
        return same;
    });
    EXPECT_EQ(i, n);
    EXPECT_EQ(rows.widest(5), 5000);
    EXPECT_LT(rows.bytesHeld(), 8 << 20);
}

TEST(ExportRows, ACellOfTheWrongKindOrACountThatDiffersIsAProgramFault) {
    Rows rows({{"T", Type::Text}, {"W", Type::Whole}});
    EXPECT_THROW(rows.whole(1), seams::Failure);
    rows.text(QByteArrayView("a"));
    EXPECT_THROW(rows.endRow(), seams::Failure);
}

TEST(ExportCsv, QuotesGuardsAndFormatsCellsAsSpreadsheetsReadThem) {
    Rows rows({{"Name, full", Type::Text},
               {"Date", Type::Date},
               {"Amount", Type::Money},
               {"Time", Type::Minutes},
               {"N", Type::Whole}});
    struct Case {
        const char* text;
        const char* field;
    };
    const QList<Case> cases{
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+1", "\"'=1+1\""},
        {"+44 20", "\"'+44 20\""},
        {"-2", "\"'-2\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"=\"a\",b", "\"'=\"\"a\"\",b\""},
        {"a=1", "a=1"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        rows.text(QByteArrayView(c.text));
        rows.date(QDate(2024, 3, 9));
        rows.money(Money::fromCents(-5));
        rows.minutes(605);
        rows.whole(-12);
        rows.endRow();
    }
    QByteArray expected = "\xEF\xBB\xBF\"Name, full\",Date,Amount,Time,N\r\n";
    for (const Case& c : cases)
        expected += QByteArray(c.field) + ",09/03/2024,-0.05,10:05,-12\r\n";
    EXPECT_EQ(csvOf(rows), expected);
    EXPECT_TRUE(csvOf(rows, shell::DateOrder::MonthFirst).contains(",03/09/2024,"));
}

TEST(ExportCsv, EmptyDatesLargeAmountsAndLongDurationsKeepEveryDigit) {
    Rows rows({{"D", Type::Date}, {"M", Type::Money}, {"T", Type::Minutes}});
    rows.date(QDate());
    rows.money(Money::fromCents(std::numeric_limits<qint64>::max()));
    rows.minutes(-61);
    rows.endRow();
    rows.date(QDate(987, 6, 5));
    rows.money(Money::fromCents(100));
    rows.minutes(60 * 100000 + 1);
    rows.endRow();
    EXPECT_EQ(csvOf(rows), QByteArray("\xEF\xBB\xBF"
                                      "D,M,T\r\n"
                                      ",92233720368547758.07,-1:01\r\n"
                                      "05/06/0987,1.00,100000:01\r\n"));
}

// Stopped half-way or failing, a file is never left half-written: what was
// there stays, and no temporary file remains beside it.
TEST(ExportFile, StoppingOrFailingLeavesWhatWasThere) {
    QTemporaryDir tmp;
    Rows rows({{"N", Type::Whole}});
    for (int i = 0; i < 5000; ++i) {
        rows.whole(i);
        rows.endRow();
    }
    for (const Format f : {Format::Csv, Format::Xlsx}) {
        const QString file = tmp.filePath(QStringLiteral("out.") + extensionOf(f));
        {
            QFile before(file);
            ASSERT_TRUE(before.open(QIODevice::WriteOnly));
            before.write("before");
        }
        Options o;
        qint64 told = 0;
        o.progress = [&](qint64 done, qint64 total) {
            EXPECT_EQ(total, 5000);
            told = done;
            return done < 3000;
        };
        EXPECT_EQ(writeFile(rows, f, file, o).written, Written::Stopped);
        EXPECT_EQ(told, 3000);
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), QByteArray("before"));
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  f == Format::Csv ? 1 : 2);
        // Done: the progress ends at the last row, and the file is replaced.
        o.progress = [&](qint64 done, qint64) { return told = done, true; };
        EXPECT_EQ(writeFile(rows, f, file, o).written, Written::Done);
        EXPECT_EQ(told, 5000);
        after.close();
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_NE(after.readAll(), QByteArray("before"));
    }
    const FileOutcome failed =
        writeFile(rows, Format::Csv, tmp.filePath(QStringLiteral("no/such.csv")), {});
    EXPECT_EQ(failed.written, Written::Failed);
    EXPECT_TRUE(failed.why.contains(QStringLiteral("no such folder"))) << failed.why.toStdString();
}

// Two reads inside one read transaction see the same data set although
// another workstation commits between them; its commit waits for the end.
TEST(ExportRead, OneReadTransactionIsOnePictureWhileAnotherWorkstationWrites) {
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("DATA"));
    fill(data);
    store::Database db = store::openDataSet(data);
    testsupport::Child station;
    ASSERT_TRUE(station.start(QStringLiteral(EXPORT_STATION), {data}));
    ASSERT_EQ(station.line(), QStringLiteral("ready"));
    qint64 first = -1;
    qint64 second = -1;
    db.read([&] {
        first = store::countWipEntries(db, {});
        station.send(); // it records an entry now
        QThread::msleep(500);
        second = store::countWipEntries(db, {});
    });
    EXPECT_EQ(first, wipEntries().size());
    EXPECT_EQ(second, first);
    EXPECT_EQ(station.line(30000), QStringLiteral("committed"));
    EXPECT_EQ(store::countWipEntries(db, {}), first + 1);
    EXPECT_EQ(station.finish(), 0);
}
