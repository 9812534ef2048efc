#include "export/text.h"

#include "shell/core/xmltext.h"

namespace exporting {

namespace {

// The length of the well-formed sequence at p (1..4) of a character XML
// allows, or 0 with `bad` set to the length of its longest ill-formed prefix
// (at least 1), or of the whole sequence of a character XML does not allow.
int sequence(const unsigned char* p, const unsigned char* end, int& bad) {
    const unsigned char b = *p;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
        bad = 1;
        return shell::xmlAllows(b) ? 1 : 0;
    }
    if (b >= 0xC2 && b <= 0xDF)
        need = 1;
    else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (int i = 1; i <= need; ++i) {
        if (p + i >= end || p[i] < (i == 1 ? lo : 0x80) || p[i] > (i == 1 ? hi : 0xBF)) {
            bad = i;
            return 0;
        }
    }
    // U+FFFE and U+FFFF: surrogates are ill-formed above, four bytes all allowed.
    if (need == 2 &&
        !shell::xmlAllows(char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F))) {
        bad = 3;
        return 0;
    }
    return need + 1;
}

} // namespace

QByteArrayView cleanUtf8(QByteArrayView utf8, QByteArray& scratch) {
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = begin + utf8.size();
    const auto* p = begin;
    int bad = 0;
    // Most texts are ASCII or valid: nothing is copied for them.
    while (p < end) {
        if (*p >= 0x20 && *p < 0x80) {
            ++p;
            continue;
        }
        const int n = sequence(p, end, bad);
        if (!n)
            break;
        p += n;
    }
    if (p == end)
        return utf8;
    scratch.clear();
    scratch.reserve(utf8.size() + 8);
    scratch.append(utf8.data(), p - begin);
    while (p < end) {
        const int n = sequence(p, end, bad);
        if (n) {
            scratch.append(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            scratch.append("\xEF\xBF\xBD");
            p += bad;
        }
    }
    return QByteArrayView(scratch);
}

qsizetype characters(QByteArrayView utf8) {
    qsizetype n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

qsizetype prefixOf(QByteArrayView utf8, qsizetype n) {
    // With n = 2, the bytes 61 C3 A9 62 give 3: the cut falls before the third character.
    qsizetype seen = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8.at(i)) & 0xC0) != 0x80 && seen++ == n)
            return i;
    return utf8.size();
}

} // namespace exporting
