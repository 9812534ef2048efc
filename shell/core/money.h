#pragma once
// Exact money: a whole number of cents. Rounding is half away from zero.

#include <QString>
#include <compare>
#include <cstdint>

namespace shell {

class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(std::int64_t c) { return Money(c); }
    // Parses "1234.5", "-0.05", " 12 "; text that is no amount gives nullopt-like
    // failure through ok (false) and zero.
    static Money parse(const QString& text, bool* ok = nullptr);
    // rate (per hour) x minutes / 60, rounded half away from zero to the cent.
    static Money charge(Money ratePerHour, std::int64_t minutes);

    constexpr std::int64_t cents() const { return cents_; }
    // "1234.50", "-0.05"
    QString toString() const;
    // "1,234,567.50", "-0.05": with thousands separators, for printing.
    QString grouped() const;
    // The stored numeric value as the database keeps it.
    double toStorage() const { return static_cast<double>(cents_) / 100.0; }
    static Money fromStorage(double stored);

    constexpr Money operator+(Money o) const { return Money(cents_ + o.cents_); }
    constexpr Money operator-(Money o) const { return Money(cents_ - o.cents_); }
    constexpr Money& operator+=(Money o) {
        cents_ += o.cents_;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(std::int64_t c) : cents_(c) {}
    std::int64_t cents_ = 0;
};

// Divides n by d (d > 0), rounding half away from zero.
constexpr std::int64_t divRound(std::int64_t n, std::int64_t d) {
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

} // namespace shell
