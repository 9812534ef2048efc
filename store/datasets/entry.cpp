#include "store/datasets/entry.h"

#include <QByteArray>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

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

// ---- the parts of a server entry ------------------------------------------------

using Ranges = QList<std::pair<qsizetype, qsizetype>>;

// The keywords libpq knows whose values it shows (all but the hidden ones:
// password, sslpassword). An empty text parses to every keyword, with no
// default looked up in the environment.
const QSet<QString>& shownKeywords() {
    static const QSet<QString> keywords = [] {
        QSet<QString> out{QStringLiteral("ssl")}; // a URI's alias of sslmode
        char* error = nullptr;
        PQconninfoOption* all = PQconninfoParse("", &error);
        PQfreemem(error);
        if (all) {
            for (PQconninfoOption* o = all; o->keyword; ++o)
                if (!o->dispchar || !std::strchr(o->dispchar, '*'))
                    out.insert(QString::fromUtf8(o->keyword));
            PQconninfoFree(all);
        }
        return out;
    }();
    return keywords;
}

bool libpqReads(const QString& entry) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(entry.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return false;
    PQconninfoFree(options);
    return true;
}

QString decodedKey(QStringView key) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(key.toUtf8()));
}

// A URI's secrets when its user part ends at `at` (-1: it has none): the
// password after the user's ":", and the value of every query parameter
// whose key is not a shown keyword (the whole parameter when it has no "=").
void uriSecrets(const QString& e, qsizetype start, qsizetype at, Ranges& out) {
    qsizetype p = start;
    if (at >= 0) {
        const qsizetype colon = e.indexOf(u':', start);
        if (colon >= 0 && colon + 1 < at)
            out.append({colon + 1, at});
        p = at + 1;
    }
    const qsizetype query = e.indexOf(u'?', p);
    if (query < 0)
        return;
    for (qsizetype k = query + 1; k < e.size();) {
        qsizetype amp = e.indexOf(u'&', k);
        if (amp < 0)
            amp = e.size();
        const QStringView param = QStringView(e).sliced(k, amp - k);
        const qsizetype eq = param.indexOf(u'=');
        if (eq < 0) {
            if (!param.isEmpty() && !shownKeywords().contains(decodedKey(param)))
                out.append({k, amp});
        } else if (!shownKeywords().contains(decodedKey(param.left(eq))) && eq + 1 < param.size()) {
            out.append({k + eq + 1, amp});
        }
        k = amp + 1;
    }
}

// The keyword/value form as libpq reads it: blanks around "=", values quoted
// with '...' or bare up to a blank, a backslash escaping the next character.
// A word without "=" that names no keyword is a secret; the reading goes on
// after it, as what follows may hold a password.
void keywordSecrets(const QString& e, Ranges& out) {
    const qsizetype n = e.size();
    qsizetype p = 0;
    const auto blanks = [&] {
        while (p < n && e.at(p).isSpace())
            ++p;
    };
    for (;;) {
        blanks();
        if (p >= n)
            return;
        const qsizetype keyStart = p;
        while (p < n && !e.at(p).isSpace() && e.at(p) != u'=')
            ++p;
        const QString key = e.mid(keyStart, p - keyStart);
        blanks();
        if (p >= n || e.at(p) != u'=') {
            if (!shownKeywords().contains(key))
                out.append({keyStart, keyStart + key.size()});
            continue;
        }
        ++p;
        blanks();
        const qsizetype valueStart = p;
        if (p < n && e.at(p) == u'\'') {
            for (++p; p < n && e.at(p) != u'\''; ++p)
                if (e.at(p) == u'\\')
                    ++p;
            p = std::min(p + 1, n);
        } else {
            for (; p < n && !e.at(p).isSpace(); ++p)
                if (e.at(p) == u'\\')
                    ++p;
            p = std::min(p, n);
        }
        if (!shownKeywords().contains(key) && p > valueStart)
            out.append({valueStart, p});
    }
}

Ranges merged(Ranges ranges) {
    std::sort(ranges.begin(), ranges.end());
    Ranges out;
    for (const auto& r : ranges) {
        if (!out.isEmpty() && r.first <= out.last().second)
            out.last().second = std::max(out.last().second, r.second);
        else
            out.append(r);
    }
    return out;
}

// A secret as libpq may quote it: as typed, percent-decoded, unquoted and
// unescaped.
QStringList formsOf(const QString& raw) {
    QStringList forms{raw};
    forms << QString::fromUtf8(QByteArray::fromPercentEncoding(raw.toUtf8()));
    QString plain = raw;
    if (plain.size() >= 2 && plain.startsWith(u'\'') && plain.endsWith(u'\''))
        plain = plain.mid(1, plain.size() - 2);
    else if (plain.startsWith(u'\''))
        plain = plain.mid(1);
    QString unescaped;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain.at(i) == u'\\' && i + 1 < plain.size())
            ++i;
        unescaped += plain.at(i);
    }
    forms << plain << unescaped;
    forms.removeDuplicates();
    forms.removeAll(QString());
    // The longest first, so that a form inside another does not split it.
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return forms;
}

// Runs of the entry shorter than this are taken for chance in a message.
constexpr qsizetype kShortestRun = 3;

} // namespace

EntryMask::EntryMask(const QString& entry) : entry_(entry), shown_(entry) {
    if (!server::isEntry(entry))
        return;
    Ranges found;
    if (entry.startsWith(QLatin1String("service="))) {
        keywordSecrets(entry, found);
    } else {
        const qsizetype start = entry.indexOf(QLatin1String("://")) + 3;
        // libpq's reading: a user part ends at the first "@" before any "/".
        qsizetype first = start;
        while (first < entry.size() && entry.at(first) != u'@' && entry.at(first) != u'/')
            ++first;
        const qsizetype libpqAt = first < entry.size() && entry.at(first) == u'@' ? first : -1;
        uriSecrets(entry, start, libpqAt, found);
        // An entry libpq cannot read may have meant its password to run up
        // to the last "@".
        if (!libpqReads(entry)) {
            const qsizetype last = entry.lastIndexOf(u'@');
            if (last >= start && last != libpqAt)
                uriSecrets(entry, start, last, found);
        }
    }
    ranges_ = merged(found);
    secretBefore_.resize(entry.size() + 1);
    qsizetype count = 0;
    qsizetype r = 0;
    for (qsizetype i = 0; i < entry.size(); ++i) {
        secretBefore_[i] = count;
        while (r < ranges_.size() && ranges_.at(r).second <= i)
            ++r;
        if (r < ranges_.size() && ranges_.at(r).first <= i)
            ++count;
    }
    secretBefore_[entry.size()] = count;
    shown_.clear();
    qsizetype copied = 0;
    for (const auto& [from, to] : std::as_const(ranges_)) {
        shown_ += QStringView(entry).sliced(copied, from - copied);
        shown_ += kMask;
        copied = to;
        secretForms_ << formsOf(entry.mid(from, to - from));
    }
    shown_ += QStringView(entry).sliced(copied);
    secretForms_.removeDuplicates();
    std::sort(secretForms_.begin(), secretForms_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString EntryMask::apply(const QString& text) const {
    if (!hasSecrets())
        return text;
    QString out = text;
    out.replace(entry_, shown_);
    for (const QString& form : secretForms_) {
        // A short one only where it stands quoted, as libpq quotes a token.
        if (form.size() >= kShortestRun)
            out.replace(form, kMask);
        else
            out.replace(u'"' + form + u'"', u'"' + kMask + u'"');
    }
    // The longest run of the entry at each place of the text, and whether
    // the entry holds it anywhere outside its secrets.
    const qsizetype n = out.size();
    const qsizetype m = entry_.size();
    QList<qsizetype> longest(n, 0);
    QList<bool> outside(n, true);
    QList<qsizetype> next(m + 1, 0);
    QList<qsizetype> here(m + 1, 0);
    for (qsizetype i = n - 1; i >= 0; --i) {
        qsizetype best = 0;
        for (qsizetype j = m - 1; j >= 0; --j) {
            here[j] = out.at(i) == entry_.at(j) ? next[j + 1] + 1 : 0;
            best = std::max(best, here[j]);
        }
        here[m] = 0;
        longest[i] = best;
        if (best >= kShortestRun) {
            bool clear = false;
            for (qsizetype j = 0; j + best <= m && !clear; ++j)
                clear = here[j] == best && secretBefore_[j + best] == secretBefore_[j];
            outside[i] = clear;
        }
        std::swap(here, next);
    }
    QString masked;
    masked.reserve(n);
    for (qsizetype i = 0; i < n;) {
        if (longest[i] >= kShortestRun && !outside[i]) {
            if (!masked.endsWith(kMask))
                masked += kMask;
            i += longest[i];
        } else {
            masked += out.at(i);
            ++i;
        }
    }
    return masked;
}

Error::Error(int number, const QString& message, const QString& statement,
             seams::SourceLocation where)
    : seams::Failure(number, withoutPassword(message), withoutPassword(statement), where) {}

QString withoutPassword(const QString& text) {
    if (!text.contains(u'=') && !text.contains(QLatin1String("://")))
        return text;
    return maskUserInfo(maskKeywords(text));
}

} // namespace store
