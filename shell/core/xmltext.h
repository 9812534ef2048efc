#pragma once
// The characters an XML 1.0 document may hold (tab, line feed, carriage
// return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF): every
// text written into a workbook or an e-invoice passes this one rule, anything
// else being replaced by U+FFFD as ill-formed UTF-8 is.

#include <QString>

namespace shell {

constexpr bool xmlAllows(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// `text` with every character XML does not allow, and every lone surrogate,
// replaced by U+FFFD (`text` itself, not copied, when there is none).
QString xmlText(const QString& text);

} // namespace shell
