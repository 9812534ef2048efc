// Export rows kept packed and written as CSV and XLSX; one read transaction
// for a consistent picture while another workstation writes.
#include "export/write.h"
#include "store/domain/export.h"
#include "tests/export/support.h"
#include "tests/support/child.h"
#include "tests/support/folder.h"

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
        // Spreadsheets skip white space and invisible characters before a formula.
        {" =1+1", "\"' =1+1\""},
        {"\xC2\xA0"
         "=1",
         "\"'\xC2\xA0"
         "=1\""}, // no-break space
        {"\xE2\x80\x8B"
         "+1",
         "\"'\xE2\x80\x8B"
         "+1\""}, // zero-width space
        {"\xEF\xBB\xBF"
         "-1",
         "\"'\xEF\xBB\xBF"
         "-1\""}, // byte-order mark
        {"\xE3\x80\x80"
         "@A1",
         "\"'\xE3\x80\x80"
         "@A1\""}, // ideographic space
        {"\xEF\xBC\x9D"
         "1",
         "\"'\xEF\xBC\x9D"
         "1\""}, // full-width =
        {"\xEF\xBC\x8B"
         "1",
         "\"'\xEF\xBC\x8B"
         "1\""}, // full-width +
        {"\xEF\xBC\x8D"
         "1",
         "\"'\xEF\xBC\x8D"
         "1\""}, // full-width -
        {"\xEF\xBC\xA0"
         "A",
         "\"'\xEF\xBC\xA0"
         "A\""}, // full-width @
        {"\xE2\x88\x92"
         "5",
         "\"'\xE2\x88\x92"
         "5\""}, // minus sign
        {" a=1", " a=1"},
        {"\xC2\xA0"
         "x",
         "\xC2\xA0"
         "x"},
        {"x \xE2\x88\x92"
         "1",
         "x \xE2\x88\x92"
         "1"},
        {"   ", "   "},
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

// A stored text that is not valid UTF-8, or holds a character XML does not
// allow (NUL and the other control characters but tab, line feed and carriage
// return, U+FFFE, U+FFFF, a lone surrogate of a text), reaches both files as
// valid UTF-8: U+FFFD for each ill-formed sequence and each such character,
// the same in the CSV and in the workbook, which stays readable (its heading
// and sheet name too).
TEST(ExportText, DamagedUtf8AndWhatXmlRefusesBecomeReplacementCharactersInBothFormats) {
    struct Case {
        QByteArray stored;
        const char* shown;
    };
    const QList<Case> cases{
        {QByteArray("a\xFF"
                    "b"),
         "a\xEF\xBF\xBD"
         "b"},
        {QByteArray("a\0b", 3), "a\xEF\xBF\xBD"
                                "b"},
        {QByteArray("end\xC3"), "end\xEF\xBF\xBD"}, // cut off
        {QByteArray("\xE2\x82"
                    "x"),
         "\xEF\xBF\xBD"
         "x"},                                                                // one for the prefix
        {QByteArray("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {QByteArray("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {QByteArray("\xF4\x90\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {QByteArray("ok \xF0\x9F\x98\x80 \xC3\xA9"), "ok \xF0\x9F\x98\x80 \xC3\xA9"},
        // What XML 1.0 does not allow, though valid UTF-8.
        {QByteArray("a\x01"
                    "b\x0B\x0C\x1B\x1F"),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {QByteArray("x\xEF\xBF\xBE"
                    "y\xEF\xBF\xBF"),
         "x\xEF\xBF\xBD"
         "y\xEF\xBF\xBD"}, // U+FFFE, U+FFFF
        {QByteArray("\x7F"
                    "a\tb"),
         "\x7F"
         "a\tb"}, // DEL and tab are allowed
        {QByteArray("\xEF\xBF\xBD\xEF\xBF\xBC\xEE\x80\x80\xEF\xB7\x90\xF4\x8F\xBF\xBF"),
         "\xEF\xBF\xBD\xEF\xBF\xBC\xEE\x80\x80\xEF\xB7\x90\xF4\x8F\xBF\xBF"}, // their neighbours
    };
    const QList<std::pair<QString, const char*>> texts{
        {QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") + QChar(0xDC00),
         "x\xEF\xBF\xBD"
         "y\xEF\xBF\xBD"},
        {QStringLiteral("z") + QChar(0xFFFF) + QChar(0x0001) + QChar(0xD83D) + QChar(0xDE00),
         "z\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    Rows rows({{QStringLiteral("T") + QChar(0xFFFF), Type::Text}});
    QList<QByteArray> shown;
    for (const Case& c : cases) {
        rows.text(c.stored);
        rows.endRow();
        shown << c.shown;
    }
    for (const auto& [text, expected] : texts) {
        rows.text(text);
        rows.endRow();
        shown << expected;
    }
    QByteArray expected = "\xEF\xBB\xBFT\xEF\xBF\xBD\r\n";
    for (const QByteArray& s : shown)
        expected += s + "\r\n";
    EXPECT_EQ(csvOf(rows), expected);

    QTemporaryDir tmp;
    const QString book = tmp.filePath(QStringLiteral("t.xlsx"));
    Options options;
    options.sheetName = QStringLiteral("S") + QChar(0xFFFE) + QChar(0x0007);
    ASSERT_EQ(writeFile(rows, Format::Xlsx, book, options).written, Written::Done);
    const QJsonObject read = readBack(QStringLiteral("xlsx"), book);
    EXPECT_EQ(read[QStringLiteral("title")].toString(), QStringLiteral("S\uFFFD\uFFFD"));
    const QJsonArray back = read[QStringLiteral("rows")].toArray();
    ASSERT_EQ(back.size(), shown.size() + 1);
    EXPECT_EQ(back.at(0).toArray().at(0)[1].toString(), QStringLiteral("T\uFFFD"));
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(back.at(i + 1).toArray().at(0)[1].toString(), QString::fromUtf8(shown.at(i)))
            << i;
}

// A workbook cell holds 32,767 characters: a longer text is cut there with an
// ellipsis and its row named; shorter texts, multi-byte ones under the limit
// and one that would be a formula in a CSV (no mark added here) are kept whole.
TEST(ExportText, TextsPastTheCellLimitAreCutInTheWorkbookAndTheirRowsNamed) {
    struct Case {
        QByteArray text;
        bool cut;
    };
    QByteArray accented;
    for (int i = 0; i < 20000; ++i)
        accented += "\xC3\xA9"; // 40,000 bytes, 20,000 characters
    const QList<Case> cases{
        {QByteArray(32767, 'a'), false},
        {QByteArray(32768, 'b'), true},
        {"=" + QByteArray(32766, 'c'), false}, // no apostrophe in a workbook
        {accented, false},
        {accented + accented, true},
        {"short", false},
    };
    Rows rows({{"N", Type::Whole}, {"T", Type::Text}});
    for (int i = 0; i < cases.size(); ++i) {
        rows.whole(i);
        rows.text(cases.at(i).text);
        rows.endRow();
    }
    QTemporaryDir tmp;
    const QString book = tmp.filePath(QStringLiteral("t.xlsx"));
    const FileOutcome outcome = writeFile(rows, Format::Xlsx, book, {});
    ASSERT_EQ(outcome.written, Written::Done) << outcome.why.toStdString();
    QList<qint64> cutRows;
    for (int i = 0; i < cases.size(); ++i)
        if (cases.at(i).cut)
            cutRows << i + 2; // the sheet's row: the heading is row 1
    EXPECT_EQ(outcome.cutRows, cutRows);
    EXPECT_TRUE(cutRowsText(outcome.cutRows).contains(QStringLiteral("rows 3, 6")))
        << cutRowsText(outcome.cutRows).toStdString();
    const QJsonArray back =
        readBack(QStringLiteral("xlsx"), book)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(back.size(), cases.size() + 1);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QString cell = back.at(i + 1).toArray().at(1)[1].toString();
        const QString whole = QString::fromUtf8(cases.at(i).text);
        if (!cases.at(i).cut) {
            EXPECT_EQ(cell, whole);
            continue;
        }
        EXPECT_EQ(cell.toUcs4().size(), 32767);
        EXPECT_TRUE(cell.endsWith(QChar(0x2026)));
        EXPECT_TRUE(whole.startsWith(cell.chopped(1)));
    }
    // The CSV has no such limit.
    EXPECT_TRUE(csvOf(rows).contains(accented + accented));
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
    store::Database db = testsupport::openDataSet(data);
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
