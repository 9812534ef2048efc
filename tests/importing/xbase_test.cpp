// The reader of the older program's tables, on tables written by python3-dbf
// in each of its dialects.
#include "tests/importing/support.h"
#include "xbase/table.h"

#include <QTemporaryDir>

namespace {

using importtest::row;
using importtest::table;
using importtest::writeTables;
using xbase::Value;

struct Read {
    qint64 recno;
    bool deleted;
    QStringList values; // "kind:text" per field
};

QString shown(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Blank:
        return QStringLiteral("blank");
    case Value::Kind::Text:
        return QStringLiteral("text:") + v.text;
    case Value::Kind::Number:
        return QStringLiteral("number:") + v.text;
    case Value::Kind::Date:
        return QStringLiteral("date:") + v.date.toString(Qt::ISODate);
    case Value::Kind::Logical:
        return v.logical ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::Bytes:
        return QStringLiteral("bytes:") + QString::fromLatin1(v.bytes.toHex());
    }
    return {};
}

QList<Read> readAll(const QString& file, const xbase::Options& options = {}) {
    xbase::Table t(file, options);
    QList<Read> out;
    while (t.next()) {
        Read r{t.recno(), t.deleted(), {}};
        for (int i = 0; i < t.fields().size(); ++i)
            if (t.fields().at(i).type != '0')
                r.values << shown(t.value(i));
        out << r;
    }
    return out;
}

class XbaseKinds : public ::testing::TestWithParam<const char*> {};

// Every dialect: texts with their blanks on the left kept, numbers as
// written, dates, logicals, memos from .DBT or .FPT, the deleted flag, and a
// record whose memo is empty.
TEST_P(XbaseKinds, ReadsEveryFieldOfEveryRecord) {
    const QString kind = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    const QString memo = QString(300, QLatin1Char('x')) + QStringLiteral("%/C%%/N%end"); // past one block
    QString fields = QStringLiteral("CODE C(10); RATE N(12,2); WHEN D; OK L; COMMENTS M");
    QJsonObject first{{"CODE", "         7"}, {"RATE", "-12.50"}, {"WHEN", "2024-02-29"},
                      {"OK", true}, {"COMMENTS", memo}};
    QStringList expected{QStringLiteral("text:         7"), QStringLiteral("number:-12.50"),
                         QStringLiteral("date:2024-02-29"), QStringLiteral("true"),
                         QStringLiteral("text:") + memo};
    if (importtest::holdsPictures(kind)) {
        fields += QStringLiteral("; LOGO P");
        first.insert("LOGO", QJsonObject{{"hex", "424d00ff1a1a00"}});
        expected << QStringLiteral("bytes:424d00ff1a1a00");
    }
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", dir.path()},
        {"kind", kind},
        {"tables", QJsonArray{table("T", fields,
                                    {row(first), row({{"CODE", "B"}}, true),
                                     row({{"CODE", "C"}, {"COMMENTS", "second"}})})}}}));
    const QList<Read> got = readAll(dir.filePath("T.DBF"));
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got.at(0).values, expected);
    EXPECT_FALSE(got.at(0).deleted);
    EXPECT_TRUE(got.at(1).deleted);
    EXPECT_EQ(got.at(1).recno, 2);
    EXPECT_EQ(got.at(1).values.at(0), QStringLiteral("text:B"));
    EXPECT_EQ(got.at(1).values.at(1), QStringLiteral("blank"));
    EXPECT_EQ(got.at(1).values.at(2), QStringLiteral("blank"));
    EXPECT_EQ(got.at(1).values.at(4), QStringLiteral("blank")); // no memo block
    EXPECT_EQ(got.at(2).values.at(4), QStringLiteral("text:second"));
}

INSTANTIATE_TEST_SUITE_P(Dialects, XbaseKinds, ::testing::Values("db3", "clp", "fp", "vfp"));

// Memos are read wherever they lie, whatever the order the records point at
// them in: after years of edits a table's memos are far from the file's
// order. Here the first and last records' pointers are swapped, and a record
// past them points back at the first memo again.
TEST_P(XbaseKinds, MemosAreReadInAnyOrderOfTheFile) {
    const QString kind = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    const QString first = QString(700, QLatin1Char('a')) + QStringLiteral("end"); // two blocks
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", dir.path()},
        {"kind", kind},
        {"tables", QJsonArray{table("T", QStringLiteral("CODE C(4); COMMENTS M"),
                                    {row({{"CODE", "A"}, {"COMMENTS", first}}),
                                     row({{"CODE", "B"}, {"COMMENTS", "middle"}}),
                                     row({{"CODE", "C"}, {"COMMENTS", "last"}}),
                                     row({{"CODE", "D"}})})}}}));
    QFile dbf(dir.filePath("T.DBF"));
    ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
    QByteArray bytes = dbf.readAll();
    const int header = uchar(bytes[8]) | uchar(bytes[9]) << 8;
    const int length = uchar(bytes[10]) | uchar(bytes[11]) << 8;
    const int width = length - 1 - 4;
    auto pointer = [&](int record) { return header + record * length + 1 + 4; };
    const QByteArray a = bytes.mid(pointer(0), width), c = bytes.mid(pointer(2), width);
    bytes.replace(pointer(0), width, c);
    bytes.replace(pointer(2), width, a);
    bytes.replace(pointer(3), width, a);
    dbf.seek(0);
    dbf.write(bytes);
    dbf.close();
    const QList<Read> got = readAll(dir.filePath("T.DBF"));
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got.at(0).values.at(1), QStringLiteral("text:last"));
    EXPECT_EQ(got.at(1).values.at(1), QStringLiteral("text:middle"));
    EXPECT_EQ(got.at(2).values.at(1), QStringLiteral("text:") + first);
    EXPECT_EQ(got.at(3).values.at(1), QStringLiteral("text:") + first);
}

// Visual FoxPro's binary kinds: integer, currency (four decimals, exact),
// double, date and time (the date taken), and a general field.
TEST(Xbase, ReadsVisualFoxProBinaryKinds) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", dir.path()},
        {"kind", "vfp"},
        {"tables", QJsonArray{table("T", "N I; Y Y; B B; T T; G G",
                                    {row({{"N", "-42"}, {"Y", "-1234.5678"}, {"B", "0.1"},
                                          {"T", "2024-03-01T10:30:00"}, {"G", QJsonObject{{"hex", "00ff"}}}}),
                                     row({{"N", "0"}})})}}}));
    const QList<Read> got = readAll(dir.filePath("T.DBF"));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got.at(0).values,
              (QStringList{"number:-42", "number:-1234.5678", "number:0.1", "date:2024-03-01",
                           "bytes:00ff"}));
    EXPECT_EQ(got.at(1).values.at(3), QStringLiteral("blank"));
}

// A memo's length as its block gives it decides nothing: past the limit of
// what a memo may hold it is refused before it is read, and a dBase III memo
// without its end mark is read no further than that limit.
TEST(Xbase, MemosAreBoundedByTheirLimitWhateverTheFileClaims) {
    for (const char* kind : {"fp", "db3"}) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        ASSERT_TRUE(writeTables(QJsonObject{
            {"folder", dir.path()},
            {"kind", kind},
            {"tables", QJsonArray{table("T", "NOTE M", {row({{"NOTE", "marker text"}})})}}}));
        const bool fox = QByteArrayView(kind) == "fp";
        QFile memo(dir.filePath(fox ? "T.FPT" : "T.DBT"));
        ASSERT_TRUE(memo.open(QIODevice::ReadWrite));
        QByteArray bytes = memo.readAll();
        const qsizetype text = bytes.indexOf("marker text");
        ASSERT_GT(text, 8);
        if (fox) {
            const quint32 claimed = 256u << 20;
            for (int i = 0; i < 4; ++i)
                bytes[text - 4 + i] = char(claimed >> (24 - 8 * i));
        } else {
            bytes.replace(text + 11, 2, "..");
        }
        memo.seek(0);
        memo.write(bytes);
        ASSERT_TRUE(memo.resize(300 << 20)); // sparse: nothing but the claim is written
        memo.close();
        try {
            readAll(dir.filePath("T.DBF"));
            FAIL() << "the memo was read";
        } catch (const xbase::Error& e) {
            EXPECT_EQ(e.message(), fox ? QStringLiteral("T.DBF: record 1, field NOTE: the memo at block %1 holds "
                                                        "268435456 bytes, more than the 1048576 a memo text may hold")
                                             .arg((text - 8) / (uchar(bytes[6]) << 8 | uchar(bytes[7])))
                                       : QStringLiteral("T.DBF: record 1, field NOTE: the memo at block 1 has no end "
                                                        "mark within the 1048576 bytes a memo text may hold"));
        }
    }
}

// Accented names in the DOS and Windows pages come out as the letters they
// were; a table without a mark is read as ASCII until the user names its page.
TEST(Xbase, ConvertsTheCodePagesToUnicode) {
    const QString name = QStringLiteral("Zoë Ångström-Façade, Müller & Señor");
    for (const char* page : {"cp437", "cp850", "cp1252"}) {
        QTemporaryDir dir;
        ASSERT_TRUE(writeTables(QJsonObject{
            {"folder", dir.path()},
            {"kind", "fp"},
            {"codepage", page},
            {"tables", QJsonArray{table("T", "DESC C(40); NOTE M", {row({{"DESC", name}, {"NOTE", name}})})}}}));
        const QList<Read> got = readAll(dir.filePath("T.DBF"));
        ASSERT_EQ(got.size(), 1) << page;
        EXPECT_EQ(got.at(0).values, (QStringList{"text:" + name, "text:" + name})) << page;
    }
}

TEST(Xbase, ATableWithoutAMarkNeedsItsCodePageForLettersBeyondAscii) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", dir.path()},
        {"kind", "db3"},
        {"codepage", "cp850"},
        {"tables", QJsonArray{table("T", "DESC C(20)", {row({{"DESC", "plain"}}), row({{"DESC", "Zoë"}})})}}}));
    // The mark wiped, as tables of programs that never wrote one have it.
    QFile f(dir.filePath("T.DBF"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(29);
    f.write(QByteArray(1, '\0'));
    f.close();
    xbase::Table t(dir.filePath("T.DBF"));
    ASSERT_TRUE(t.next());
    EXPECT_EQ(t.value(0).text, QStringLiteral("plain"));
    ASSERT_TRUE(t.next());
    try {
        t.value(0);
        FAIL() << "a letter beyond ASCII was read without a code page";
    } catch (const xbase::Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("T.DBF: record 2, field DESC: the text holds letters outside ASCII "
                                 "and the table carries no code page mark; give its code page "
                                 "(437, 850 or 1252)"));
    }
    const QList<Read> got = readAll(dir.filePath("T.DBF"), {xbase::CodePage::Dos850});
    EXPECT_EQ(got.at(1).values, QStringList{"text:Zoë"});
}

// Tables whose first byte does not say they have memos (0x03, as some
// programs wrote them), and memo files without their version byte, are read
// by the memo file found beside them.
TEST(Xbase, MemosAreReadWhateverTheVersionBytesSay) {
    struct Case {
        const char* kind;
        int tableVersion; // -1: as written
        bool wipeMemoVersion;
    };
    const Case cases[] = {{"db3", 0x03, false}, {"db3", -1, true}, {"db3", 0x03, true},
                          {"fp", 0x03, false},  {"fp", 0x03, true}, {"clp", 0x03, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 0x%2 %3")
                         .arg(c.kind)
                         .arg(c.tableVersion, 0, 16)
                         .arg(c.wipeMemoVersion)
                         .toStdString());
        QTemporaryDir dir;
        const QString memo = QString(600, QLatin1Char('m')) + QStringLiteral("end");
        ASSERT_TRUE(writeTables(QJsonObject{
            {"folder", dir.path()},
            {"kind", c.kind},
            {"tables", QJsonArray{table("T", "CODE C(4); NOTE M",
                                        {row({{"CODE", "A"}, {"NOTE", memo}}),
                                         row({{"CODE", "B"}, {"NOTE", "short"}})})}}}));
        if (c.tableVersion >= 0) {
            QFile f(dir.filePath("T.DBF"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(1, char(c.tableVersion)));
        }
        if (c.wipeMemoVersion) {
            const QString name = QByteArrayView(c.kind) == "fp" ? "T.FPT" : "T.DBT";
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(16));
            f.write(QByteArray(1, '\0'));
        }
        const QList<Read> got = readAll(dir.filePath("T.DBF"));
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got.at(0).values, (QStringList{"text:A", "text:" + memo}));
        EXPECT_EQ(got.at(1).values, (QStringList{"text:B", "text:short"}));
    }
}

// A dBase IV memo file (blocks of 1,024 bytes, each with its length) beside
// a table whose first byte says only dBase III.
TEST(Xbase, ADBaseFourMemoFileIsKnownByItsStatedBlockSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeTables(QJsonObject{
        {"folder", dir.path()},
        {"kind", "db3"},
        {"tables", QJsonArray{table("T", "CODE C(4); NOTE M",
                                    {row({{"CODE", "A"}, {"NOTE", "first"}}),
                                     row({{"CODE", "B"}, {"NOTE", "second"}})})}}}));
    QFile t(dir.filePath("T.DBF"));
    ASSERT_TRUE(t.open(QIODevice::ReadWrite));
    t.write(QByteArray(1, '\x03'));
    t.close();
    const int block = 1024;
    QByteArray memo(block, '\0');
    memo[0] = 3; // the next free block
    memo[20] = char(block & 0xff);
    memo[21] = char(block >> 8);
    for (const QByteArray& text : {QByteArray("first"), QByteArray("second")}) {
        QByteArray b(block, '\0');
        const quint32 length = quint32(text.size() + 8);
        b.replace(0, 8, QByteArray("\xff\xff\x08\x00", 4) +
                            QByteArray(1, char(length)) + QByteArray(3, '\0'));
        b.replace(8, text.size(), text);
        memo += b;
    }
    QFile m(dir.filePath("T.DBT"));
    ASSERT_TRUE(m.open(QIODevice::WriteOnly | QIODevice::Truncate));
    m.write(memo);
    m.close();
    const QList<Read> got = readAll(dir.filePath("T.DBF"));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got.at(0).values, (QStringList{"text:A", "text:first"}));
    EXPECT_EQ(got.at(1).values, (QStringList{"text:B", "text:second"}));
}

} // namespace
