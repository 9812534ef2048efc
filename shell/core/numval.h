#pragma once
// The numeric value of a text, read the way every typed number is read:
// leading blanks are skipped, an optional sign and the digits and decimals
// that follow are taken, and whatever comes after is ignored. A text that
// starts with no number is worth 0. The value is kept exactly (no binary
// floating point), because minutes, money and invoice numbers depend on it.

#include <QStringView>
#include <cstdint>

namespace shell {

struct NumericValue {
    // Integer part; saturates at kMaxWhole for absurdly long digit runs.
    std::int64_t whole = 0;
    // The first nine decimals as a whole number (0.5 -> 500000000); further
    // decimals are dropped, which never changes a rounding to 8 or fewer places.
    std::int32_t nanos = 0;
    bool negative = false;
    // Characters read, blanks and sign included; 0 when no number starts the text.
    int length = 0;

    static constexpr std::int64_t kMaxWhole = 999'999'999'999'999'999;
    static constexpr std::int32_t kNanosPerUnit = 1'000'000'000;

    bool found() const { return length > 0; }
    // The integer part with its sign (truncated toward zero).
    std::int64_t truncated() const { return negative ? -whole : whole; }
    // The value times 10^decimals (0 to 8), rounded half away from zero;
    // saturates instead of overflowing.
    std::int64_t scaled(int decimals = 0) const;
};

// Blanks are spaces and tabs. A sign must be followed at once by a digit or
// the decimal point; a number needs at least one digit ("." alone is no number).
NumericValue numericValue(QStringView text);

// Saturating int64 arithmetic for values built from typed text.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingMul(std::int64_t a, std::int64_t b);

} // namespace shell
