#include "shell/core/money.h"

#include "shell/core/numval.h"

#include <cmath>

namespace shell {

namespace {
// Beyond any amount a screen accepts, and far inside what a double holds exactly.
constexpr double kMaxStored = 9e15;
} // namespace

Money Money::parse(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    const NumericValue v = numericValue(t);
    // An amount is the whole text: "12abc" or "1,200.00" is refused, not read as 12 or 1.
    const bool good = v.found() && v.length == t.size() && v.whole <= kMaxStored;
    if (ok)
        *ok = good;
    return good ? Money(v.scaled(2)) : Money();
}

Money Money::charge(Money ratePerHour, std::int64_t minutes) {
    // Quotient and remainder rather than divRound, so a saturated product cannot overflow.
    const std::int64_t n = saturatingMul(ratePerHour.cents_, minutes);
    std::int64_t q = n / 60;
    const std::int64_t r = n % 60;
    if (r >= 30)
        ++q;
    else if (r <= -30)
        --q;
    return Money(q);
}

QString Money::toString() const {
    // Built from the magnitude as unsigned so that the smallest int64 is safe too.
    const bool negative = cents_ < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(cents_) : std::uint64_t(cents_);
    QString s = QString::number(magnitude / 100) + u'.' +
                QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return negative ? u'-' + s : s;
}

QString Money::grouped() const {
    QString s = toString();
    const qsizetype start = s.startsWith(u'-') ? 1 : 0;
    for (qsizetype i = s.indexOf(u'.') - 3; i > start; i -= 3)
        s.insert(i, u',');
    return s;
}

Money Money::fromStorage(double stored) {
    if (!std::isfinite(stored))
        return Money();
    if (stored > kMaxStored)
        stored = kMaxStored;
    if (stored < -kMaxStored)
        stored = -kMaxStored;
    return Money(std::llround(stored * 100.0));
}

} // namespace shell
