/*
 * Masks passwords in free text, and builds store::Error from texts already masked, so that the
 * base class receives neither message nor statement as written. withoutPassword() makes two
 * passes, first over the values of password keywords, then over the user part of URLs. Each pass
 * copies the stretches between passwords to a new string and remembers in `copied` how far it has
 * come.
 */
#include "store/datasets/entry.h"

namespace store {

namespace {

const QString kMask = QStringLiteral("***");

// "%" belongs to a key so that an encoded name is collected whole: "pass%77ord" decodes to
// "password".
bool isKeyCharacter(QChar c) {
    return (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'_' || c == u'%';
}

QString percentDecoded(const QString& key) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(key.toUtf8())).toLower();
}

// Every password keyword's value: "password=...", "sslpassword = '...'",
// "?pass%77ord=...&".
QString maskKeywords(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype eq = text.indexOf(u'='); eq >= 0; eq = text.indexOf(u'=', eq + 1)) {
        qsizetype k = eq;
        while (k > 0 && text.at(k - 1).isSpace())
            --k;
        qsizetype start = k;
        while (start > 0 && isKeyCharacter(text.at(start - 1)))
            --start;
        // A key reaching back into a value already masked is skipped: in "password=abc =x" the
        // second "=" would find "abc".
        if (start == k || start < copied)
            continue;
        const QString key = percentDecoded(text.mid(start, k - start));
        if (key != QLatin1String("password") && key != QLatin1String("sslpassword"))
            continue;
        const bool query = start > 0 && (text.at(start - 1) == u'?' || text.at(start - 1) == u'&');
        qsizetype v = eq + 1;
        while (v < text.size() && text.at(v).isSpace() && text.at(v) != u'\n')
            ++v;
        qsizetype end = v;
        if (end < text.size() && text.at(end) == u'\'') {
            for (++end; end < text.size() && text.at(end) != u'\''; ++end)
                if (text.at(end) == u'\\')
                    ++end;
            // An unclosed quote masks to the end of the text. A final backslash can carry `end`
            // past that, hence the limit.
            end = std::min(end + 1, text.size());
        } else {
            while (end < text.size() && !text.at(end).isSpace() &&
                   !(query && (text.at(end) == u'&' || text.at(end) == u'#')))
                ++end;
        }
        out += QStringView(text).sliced(copied, v - copied);
        out += kMask;
        copied = end;
        eq = end - 1;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

// The password of every "scheme://user:password@": up to the last "@" before
// the line or the next "://" ends, as a password may hold "@" itself.
QString maskUserInfo(const QString& text) {
    QString out;
    qsizetype copied = 0;
    for (qsizetype s = text.indexOf(QLatin1String("://")); s >= 0;
         s = text.indexOf(QLatin1String("://"), s + 3)) {
        qsizetype p = s + 3;
        while (p < text.size() && !QStringLiteral(":@/?#").contains(text.at(p)) &&
               !text.at(p).isSpace())
            ++p;
        if (p >= text.size() || text.at(p) != u':')
            continue;
        qsizetype stop = text.indexOf(u'\n', p);
        if (stop < 0)
            stop = text.size();
        const qsizetype next = text.indexOf(QLatin1String("://"), p);
        if (next >= 0 && next < stop)
            stop = next;
        const qsizetype at = text.lastIndexOf(u'@', stop - 1);
        if (at <= p)
            continue;
        out += QStringView(text).sliced(copied, p + 1 - copied);
        out += kMask;
        copied = at;
        s = at;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace

Error::Error(int number, const QString& message, const QString& statement,
             seams::SourceLocation where)
    : seams::Failure(number, withoutPassword(message), withoutPassword(statement), where) {}

QString withoutPassword(const QString& text) {
    if (!text.contains(u'=') && !text.contains(QLatin1String("://")))
        return text;
    return maskUserInfo(maskKeywords(text));
}

} // namespace store
