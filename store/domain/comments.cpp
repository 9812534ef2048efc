#include "store/domain/comments.h"

#include <QStringList>
#include <array>

namespace store {

namespace {

struct Escape {
    QChar ch;
    QLatin1StringView upper;
    QLatin1StringView lower;
};

// In the order of encoding and of decoding.
const std::array<Escape, 4> kEscapes = {{
    {QChar(u'\r'), QLatin1StringView("%/C%"), QLatin1StringView("%/c%")},
    {QChar(u'\n'), QLatin1StringView("%/N%"), QLatin1StringView("%/n%")},
    {QChar(u'\''), QLatin1StringView("%/L%"), QLatin1StringView("%/l%")},
    {QChar(u'"'), QLatin1StringView("%/Q%"), QLatin1StringView("%/q%")},
}};
const QLatin1StringView kSlashEscape("%/S%");

bool isEscaped(QChar c) {
    return c == u'\r' || c == u'\n' || c == u'\'' || c == u'"';
}
bool isEscapeLetter(QChar c) {
    return c == u'C' || c == u'N' || c == u'L' || c == u'Q';
}
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isBlankLine(QStringView line) {
    for (QChar c : line)
        if (!isBlank(c))
            return false;
    return true;
}

QString plainEncode(const QString& text) {
    QString out = text;
    for (const Escape& e : kEscapes)
        out.replace(e.ch, e.upper);
    return out;
}

bool isDecodedLetter(QChar c) {
    return isEscapeLetter(c) || c == u'c' || c == u'n' || c == u'l' || c == u'q' || c == u'S';
}

// Where four characters of the plain encoding could be taken for an escape
// that is not there, the slash among them is written as an escape of its own:
// "%/X" before an escaped character, "/X" after one (X one of the escape
// letters), and a "%/X%" that the text itself holds (decoding "%/S%" can leave
// one behind, as in "%%/S%C%").
QString guardedEncode(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) { return k >= 0 && k < n ? text[k] : QChar(); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (isEscaped(c)) {
            for (const Escape& e : kEscapes)
                if (e.ch == c)
                    out += e.upper;
            continue;
        }
        if (c == u'/') {
            const QChar before = at(i - 1), next = at(i + 1), after = at(i + 2);
            const bool beforeEscape = before == u'%' && isEscapeLetter(next) && isEscaped(after);
            const bool afterEscape = isEscaped(before) && isEscapeLetter(next);
            const bool typedEscape = before == u'%' && isDecodedLetter(next) && after == u'%';
            if (beforeEscape || afterEscape || typedEscape) {
                out += kSlashEscape;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Splits one line (without line break) into pieces of at most kMemoWidth
// characters, breaking after the last blank that fits.
void wrapLine(QStringView line, QStringList& lines) {
    while (line.size() > kMemoWidth) {
        qsizetype cut = 0;
        if (isBlank(line[kMemoWidth]) && !isBlank(line[kMemoWidth - 1])) {
            cut = kMemoWidth; // the word ends exactly at the margin
        } else {
            for (qsizetype k = kMemoWidth; k > 0; --k)
                if (isBlank(line[k - 1])) {
                    cut = k;
                    break;
                }
        }
        if (cut == 0) // one word longer than the margin: break inside it
            cut = line[kMemoWidth - 1].isHighSurrogate() ? kMemoWidth - 1 : kMemoWidth;
        lines.append(line.left(cut).toString());
        line = line.mid(cut);
    }
    lines.append(line.toString());
}

} // namespace

QString uncodeText(const QString& stored) {
    QString out = stored;
    for (const Escape& e : kEscapes)
        out.replace(e.upper, QString(e.ch));
    for (const Escape& e : kEscapes)
        out.replace(e.lower, QString(e.ch));
    out.replace(kSlashEscape, QStringLiteral("/"));
    return out;
}

QString memoTrim(const QString& text) {
    const QString decoded = uncodeText(text);
    QStringList lines;
    const qsizetype n = decoded.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && decoded[i] != u'\r' && decoded[i] != u'\n')
            continue;
        wrapLine(QStringView(decoded).mid(start, i - start), lines);
        if (i + 1 < n && decoded[i] == u'\r' && decoded[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    qsizetype last = lines.size() - 1;
    while (last >= 0 && isBlankLine(lines[last]))
        --last;
    QString out;
    for (qsizetype k = 0; k <= last; ++k)
        out += lines[k] + QStringLiteral("\r\n");
    return out;
}

QString encodeText(const QString& text) {
    const QString trimmed = memoTrim(text);
    QString out = plainEncode(trimmed);
    if (uncodeText(out) != trimmed)
        out = guardedEncode(trimmed);
    return out;
}

} // namespace store
