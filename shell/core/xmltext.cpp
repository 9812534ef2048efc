#include "shell/core/xmltext.h"

namespace shell {

namespace {

// The length of the character at `i` (1, or 2 for a surrogate pair); 0 when
// XML does not allow it.
qsizetype allowedAt(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return 2;
    return !c.isSurrogate() && xmlAllows(c.unicode()) ? 1 : 0;
}

} // namespace

QString xmlText(const QString& text) {
    qsizetype i = 0;
    for (qsizetype n; i < text.size() && (n = allowedAt(text, i)); i += n) {
    }
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size());
    while (i < text.size()) {
        const qsizetype n = allowedAt(text, i);
        if (n) {
            out.append(QStringView(text).mid(i, n));
            i += n;
        } else {
            out.append(QChar::ReplacementCharacter);
            ++i;
        }
    }
    return out;
}

} // namespace shell
