/*
 * Answers questions about file names and paths mostly by working on the text; only the file check
 * and the search for a current drive ask the system. The path functions share one backward scan
 * for a folder end and differ in where it starts. The file check builds on the same split: what
 * precedes the last folder end is listed, what follows it is the pattern.
 */
#include "shell/core/procedures.h"

#include <QDir>
#include <QFileInfo>

namespace shell {

namespace {

constexpr Qt::CaseSensitivity fileNameCase =
    platform::nativeStyle() == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;

// Matches the DOS wildcards only: * any run of characters, ? any one. Other
// characters (brackets included) stand for themselves.
bool wildcardMatch(QStringView pattern, QStringView name) {
    // starP and starN remember the latest * and where its run ends in the name, which allows
    // backtracking without recursion.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' ||
                    QStringView(pattern.mid(p, 1)).compare(name.mid(n, 1), fileNameCase) == 0)) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // On a mismatch the latest * swallows one more character and matching resumes behind
            // it. With "*.ini" and "a.b.ini" the first dot matches, "b" fails against "i", and the
            // star grows until it covers "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may match nothing, can be left over in the
    // pattern.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool countsAsFile(const QFileInfo& info) {
    return info.isFile() && !info.isHidden();
}

qsizetype lastFolderEnd(const QString& text, qsizetype from, PathStyle style) {
    for (qsizetype i = from; i >= 0; --i)
        if (platform::isFolderEnd(text[i], style))
            return i;
    // With -1 for "none", callers can take left(result + 1) and get an empty text without a
    // special case.
    return -1;
}

} // namespace

bool myFile(const QString& name) {
    if (name.isEmpty())
        return false;
    const QString folder = myFullPath(name);
    // folder is a prefix of name, so this leaves the last component; it is empty when the name
    // ends in a folder end.
    const QString pattern = name.mid(folder.size());
    if (pattern.isEmpty())
        return false;
    if (!pattern.contains(u'*') && !pattern.contains(u'?'))
        return countsAsFile(QFileInfo(name));
    // Without QDir::Hidden and QDir::System the listing leaves those out.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files);
    for (const QFileInfo& f : files)
        if (wildcardMatch(pattern, f.fileName()) && countsAsFile(f))
            return true;
    return false;
}

QString myFullPath(const QString& name, PathStyle style) {
    return name.left(lastFolderEnd(name, name.size() - 1, style) + 1);
}

QString myPathAbove(const QString& path, PathStyle style) {
    // Starting at size - 2 steps over a trailing separator: "C:\Data\" has 8 characters, the scan
    // starts at index 6, stops at 2 and gives "C:\". Texts shorter than two characters start below
    // 0 and give an empty result.
    return path.left(lastFolderEnd(path, path.size() - 2, style) + 1);
}

QString myVolName(const QString& path, PathStyle style) {
    if (style == PathStyle::Posix)
        return QStringLiteral("/");
    if (const qsizetype colon = path.indexOf(u':'); colon >= 0)
        return path.left(colon + 1);
    const QString current = QDir::toNativeSeparators(QDir::currentPath());
    const qsizetype colon = current.indexOf(u':');
    return colon >= 0 ? current.left(colon + 1) : QString();
}

QString dosFile(const QString& text, QChar replacement) {
    static const QString unsafe = QStringLiteral(" .,\\/|><");
    QString result = text;
    bool onlyReplacements = true;
    for (QChar& c : result) {
        if (unsafe.contains(c))
            c = replacement;
        // Tested after the substitution, so replacement characters already in the text count as
        // well: "a.b" gives "a_b", while "._" gives two blanks.
        if (c != replacement)
            onlyReplacements = false;
    }
    return onlyReplacements ? QString(text.size(), u' ') : result;
}

QString withoutTrailingBlanks(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    return text.left(n);
}

bool worksOut(int mode, const QString& target, const QString& searched) {
    if (target.isEmpty())
        return true;
    switch (mode) {
    case 1:
        return searched.startsWith(target, Qt::CaseInsensitive);
    case 2:
        // Stored fields are blank-filled, so without the trim the padding would hide the real
        // ending.
        return withoutTrailingBlanks(searched).endsWith(target, Qt::CaseInsensitive);
    default:
        return searched.contains(target, Qt::CaseInsensitive);
    }
}

} // namespace shell
