#include "store/domain/comments.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

using store::encodeText;
using store::memoTrim;
using store::uncodeText;

namespace {

TEST(CommentEncoding, StoresTypedCommentsAsTheEscapesSay) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        // Two lines followed by three empty lines keep only the two lines.
        {"first\r\nsecond\r\n\r\n\r\n\r\n", "first%/C%%/N%second%/C%%/N%"},
        {"it's \"done\"", "it%/L%s %/Q%done%/Q%%/C%%/N%"},
        {"  \r\n \t \r\n\r\n", ""},
        {"", ""},
        {"one", "one%/C%%/N%"},
        // Lone CR and lone LF are line breaks too; the stored form always has CR LF.
        {"a\rb\nc", "a%/C%%/N%b%/C%%/N%c%/C%%/N%"},
        // Blank lines inside and blanks at line ends stay.
        {"a\r\n\r\n  b  \r\n  ", "a%/C%%/N%%/C%%/N%  b  %/C%%/N%"},
        // An escape typed by the user is a character once saved, lower case too.
        {"say %/q%hi%/Q%", "say %/Q%hi%/Q%%/C%%/N%"},
        {"50% off", "50% off%/C%%/N%"},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        const QString stored = encodeText(typed);
        EXPECT_EQ(stored, QString::fromLatin1(c.stored)) << c.typed;
        for (QChar ch : {u'\r', u'\n', u'\'', u'"'})
            EXPECT_FALSE(stored.contains(ch)) << c.typed;
        EXPECT_EQ(encodeText(stored), stored) << "encoding twice: " << c.typed;
    }
    EXPECT_EQ(uncodeText(encodeText(QStringLiteral("it's \"done\""))),
              QStringLiteral("it's \"done\"\r\n"));
}

TEST(CommentEncoding, UncodeReplacesOnlyTheEscapes) {
    EXPECT_EQ(uncodeText(QStringLiteral("%/C%%/N%%/L%%/Q%")), QStringLiteral("\r\n'\""));
    EXPECT_EQ(uncodeText(QStringLiteral("%/c%%/n%%/l%%/q%")), QStringLiteral("\r\n'\""));
    EXPECT_EQ(uncodeText(QStringLiteral("%/X% %/ % 100%  \r\n")),
              QStringLiteral("%/X% %/ % 100%  \r\n"));
    EXPECT_EQ(uncodeText(QStringLiteral("%/C%/N%")), QStringLiteral("\r/N%"));
    // The slash escape is decoded last, after every other.
    EXPECT_EQ(uncodeText(QStringLiteral("50%%/S%C%/C%%/N%")), QStringLiteral("50%/C\r\n"));
}

TEST(CommentEncoding, LongLinesWrapAtWordsWithinTheMemoWidth) {
    // A line of 300 characters comes back as two lines.
    const QString words = QString(QStringLiteral("abcdefghi ")).repeated(30); // 300 characters
    const QString back = uncodeText(encodeText(words));
    const QStringList lines = back.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3); // two lines and what follows the last break
    EXPECT_EQ(lines[0], QString(QStringLiteral("abcdefghi ")).repeated(28));
    EXPECT_EQ(lines[1], QString(QStringLiteral("abcdefghi ")).repeated(2));
    EXPECT_TRUE(lines[2].isEmpty());

    // No blank at all: cut at the margin.
    const QString word(700, u'x');
    const QStringList cut = memoTrim(word).split(QStringLiteral("\r\n"));
    ASSERT_EQ(cut.size(), 4);
    EXPECT_EQ(cut[0].size(), 280);
    EXPECT_EQ(cut[1].size(), 280);
    EXPECT_EQ(cut[2].size(), 140);

    // A word ending exactly at the margin stays on the first line.
    const QString exact = QString(280, u'y') + QStringLiteral(" tail");
    EXPECT_EQ(memoTrim(exact), QString(280, u'y') + QStringLiteral("\r\n tail\r\n"));
    // Exactly the width is not wrapped.
    EXPECT_EQ(memoTrim(QString(280, u'z')), QString(280, u'z') + QStringLiteral("\r\n"));
}

TEST(CommentEncoding, TypedEscapeLookalikesNextToSpecialCharactersSurvive) {
    // With only the four escapes these would come back changed ("%/C" then a
    // line break decodes as a carriage return and "/C%").
    const char* texts[] = {"50%/C", "x%/N'",        "%/L\"q", "'/C%",     "\"/Q\"", "%/Q\"",
                           "%/%/C", "ab%/C\r\n%/N", "%/S%/C", "%%/S%C%'", "%/S%/C%"};
    for (const char* t : texts) {
        const QString typed = QString::fromLatin1(t);
        const QString stored = encodeText(typed);
        EXPECT_EQ(uncodeText(stored), memoTrim(typed)) << t;
        EXPECT_EQ(encodeText(stored), stored) << t;
    }
}

// Random texts from pieces of escapes, escapes, and the blanks and breaks that
// MEMOTRIM works on.
QString randomText(QRandomGenerator& rng, int maxPieces) {
    static const QStringList pieces = {
        QStringLiteral("%"),    QStringLiteral("/"),     QStringLiteral("%/"),
        QStringLiteral("%/S%"), QStringLiteral("%/C%"),  QStringLiteral("%/q%"),
        QStringLiteral("C"),    QStringLiteral("N"),     QStringLiteral("L"),
        QStringLiteral("Q"),    QStringLiteral("c"),     QStringLiteral("S"),
        QStringLiteral("x"),    QStringLiteral(" "),     QStringLiteral("\t"),
        QStringLiteral("\r"),   QStringLiteral("\n"),    QStringLiteral("'"),
        QStringLiteral("\""),   QStringLiteral("\u00e9")};
    QString s;
    for (int k = rng.bounded(0, maxPieces); k > 0; --k)
        s += pieces[rng.bounded(static_cast<int>(pieces.size()))];
    return s;
}

TEST(CommentEncoding, RandomTextsDecodeToTheirTrimmedForm) {
    QRandomGenerator rng(2101);
    for (int i = 0; i < 10000; ++i) {
        const QString text = randomText(rng, i % 100 == 0 ? 600 : 12);
        const QString stored = encodeText(text);
        const QString trimmed = memoTrim(text);
        ASSERT_EQ(uncodeText(stored), trimmed) << text.toStdString();
        ASSERT_EQ(encodeText(stored), stored) << text.toStdString();
        for (QChar ch : {u'\r', u'\n', u'\'', u'"'})
            ASSERT_FALSE(stored.contains(ch)) << text.toStdString();
        if (!trimmed.isEmpty()) {
            ASSERT_TRUE(trimmed.endsWith(QStringLiteral("\r\n")));
        }
        for (const QString& line : trimmed.split(QStringLiteral("\r\n")))
            ASSERT_LE(line.size(), store::kMemoWidth);
    }
}

TEST(CommentEncoding, PlainTextsAreStoredWithTheFourEscapesOnly) {
    // Only a slash before an escape letter can need the slash escape; every other
    // text, "%/" next to special characters included, is stored as the four escapes give it.
    QRandomGenerator rng(2102);
    const QString alphabet = QStringLiteral("ab/%C \r\n'\"");
    for (int i = 0; i < 2000; ++i) {
        QString text;
        for (int k = rng.bounded(0, 30); k > 0; --k)
            text += alphabet[rng.bounded(static_cast<int>(alphabet.size()))];
        if (text.contains(QStringLiteral("/C")))
            continue;
        QString expected = memoTrim(text);
        expected.replace(u'\r', QStringLiteral("%/C%"))
            .replace(u'\n', QStringLiteral("%/N%"))
            .replace(u'\'', QStringLiteral("%/L%"))
            .replace(u'"', QStringLiteral("%/Q%"));
        ASSERT_EQ(encodeText(text).toStdString(), expected.toStdString()) << text.toStdString();
    }
}

} // namespace
