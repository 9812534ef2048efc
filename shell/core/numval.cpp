/*
 * Turns typed text into an exact decimal held as whole units plus nanos, then scales it to an
 * integer without binary floating point. Parsing goes left to right in one pass: blanks, sign,
 * digits, decimals. Out-of-range values are clamped rather than wrapped, both while digits are
 * read and when the result is scaled.
 */
#include "shell/core/numval.h"

#include <limits>

namespace shell {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    // An addition overflows only when both operands share a sign, so the sign of b alone tells
    // which end was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? kMax : kMin;
    return r;
}

std::int64_t saturatingMul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return ((a < 0) != (b < 0)) ? kMin : kMax;
    return r;
}

NumericValue numericValue(QStringView text) {
    NumericValue v;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool anyDigit = false;
    std::int64_t whole = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        anyDigit = true;
        const int d = text[i].unicode() - u'0';
        // The test runs before multiplying, so the product cannot overflow; once at kMaxWhole,
        // further digits leave it there.
        whole =
            whole > (NumericValue::kMaxWhole - d) / 10 ? NumericValue::kMaxWhole : whole * 10 + d;
    }
    std::int32_t nanos = 0;
    qsizetype end = i;
    if (i < n && text[i] == u'.') {
        ++i;
        std::int32_t place = NumericValue::kNanosPerUnit / 10;
        for (; i < n && isDigit(text[i]); ++i) {
            anyDigit = true;
            // After nine decimals place has reached 0, so later digits are consumed and counted in
            // length but add nothing.
            nanos += (text[i].unicode() - u'0') * place;
            place /= 10;
        }
        end = i;
    }
    if (!anyDigit)
        return {};
    v.whole = whole;
    v.nanos = nanos;
    // "-0.00" comes back as plain zero, without a sign.
    v.negative = negative && (whole != 0 || nanos != 0);
    v.length = static_cast<int>(end);
    return v;
}

std::int64_t NumericValue::scaled(int decimals) const {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 8)
        decimals = 8;
    std::int64_t unit = 1;
    for (int k = 0; k < decimals; ++k)
        unit *= 10;
    const std::int64_t step = kNanosPerUnit / unit; // nanos per last kept decimal
    std::int64_t frac = nanos / step;
    // 2.345 at 2 decimals: step is 10,000,000, frac 34, remainder 5,000,000, so frac becomes 35
    // and the result 235. A carry needs no special case: 1.999 gives 100 + 100 = 200.
    if (nanos % step >= step / 2)
        ++frac; // half away from zero: the magnitude rounds up
    const std::int64_t magnitude = saturatingAdd(saturatingMul(whole, unit), frac);
    return negative ? -magnitude : magnitude;
}

} // namespace shell
