/*
 * Turns dates and minute counts into display, key and weekday text, and reads typed times and
 * dates back. An invalid date gives an empty result, blanks or false, so an unset field can be
 * passed without a test. isNonWorkingDay matches the name from weekdayName against a list such as
 * resolveInhibitDays picks. formatDate and readDate agree only when given the same order. Nothing
 * is kept between calls.
 */
#include "calendar/dates/dates.h"

#include "shell/core/numval.h"

#include <array>

namespace calendar {

// Wednesday 13 March 2024 moves by 1 - 3 = -2 days to the 11th; a Monday moves by 0.
QDate prevMonday(QDate date) {
    if (!date.isValid())
        return {};
    return date.addDays(1 - date.dayOfWeek()); // Qt: Monday = 1 .. Sunday = 7
}

QDate firstDay(QDate date) {
    if (!date.isValid())
        return {};
    return QDate(date.year(), date.month(), 1);
}

QString min2time(std::int64_t minutes) {
    const bool negative = minutes < 0;
    // Unsigned so that the smallest int64 has a magnitude too.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(minutes) : std::uint64_t(minutes);
    QString hours = QString::number(magnitude / 60);
    // The sign goes on the hours even when they are 0, so -30 gives "  -0:30".
    if (negative)
        hours.prepend(u'-');
    return hours.rightJustified(4, u' ') + u':' +
           QStringLiteral("%1").arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

std::int64_t time2min(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    const QStringView hoursText = colon < 0 ? QStringView() : text.left(colon);
    const QStringView minutesText = colon < 0 ? text : text.mid(colon + 1);
    const shell::NumericValue h = shell::numericValue(hoursText);
    const shell::NumericValue m = shell::numericValue(minutesText);
    const std::int64_t hs = h.negative ? -1 : 1;
    const std::int64_t ms = m.negative ? -1 : 1;
    constexpr std::int64_t unit = shell::NumericValue::kNanosPerUnit;

    // Whole minutes plus a fraction in billionths of a minute, both signed.
    std::int64_t whole = shell::saturatingAdd(shell::saturatingMul(hs * h.whole, 60), ms * m.whole);
    // The fraction of an hour is scaled to minutes here. "1.5:" gives whole 60 and frac 30 units,
    // which the next lines carry over to make 90.
    std::int64_t frac = hs * std::int64_t(h.nanos) * 60 + ms * std::int64_t(m.nanos);
    whole = shell::saturatingAdd(whole, frac / unit);
    frac %= unit;
    // Give both parts the same sign, then round the fraction half away from zero.
    if (whole > 0 && frac < 0) {
        // Example: whole 120 with frac at minus half a unit becomes 119 and plus half a unit,
        // which then rounds up to 120.
        --whole;
        frac += unit;
    } else if (whole < 0 && frac > 0) {
        ++whole;
        frac -= unit;
    }
    if (frac >= unit / 2)
        whole = shell::saturatingAdd(whole, 1);
    else if (frac <= -unit / 2)
        whole = shell::saturatingAdd(whole, -1);
    return whole;
}

QString weekdayName(QDate date) {
    static const std::array<QString, 7> names = {
        QStringLiteral("MON"), QStringLiteral("TUE"), QStringLiteral("WED"), QStringLiteral("THU"),
        QStringLiteral("FRI"), QStringLiteral("SAT"), QStringLiteral("SUN")};
    if (!date.isValid())
        return {};
    // The validity test must come first: an invalid date has weekday 0, which would index before
    // the array.
    return names[static_cast<std::size_t>(date.dayOfWeek() - 1)];
}

bool isNonWorkingDay(QDate date, const QString& inhibitdays) {
    const QString name = weekdayName(date);
    // The empty name needs its own test, because contains() finds an empty text in every string.
    return !name.isEmpty() && inhibitdays.contains(name, Qt::CaseSensitive);
}

QString resolveInhibitDays(const QString& fixdays, const QString& stored,
                           const QString& defaultText) {
    // Not trimmed, unlike the stored list: a fixdays of blanks alone still wins and leaves no day
    // non-working.
    if (!fixdays.isEmpty())
        return fixdays.startsWith(QStringLiteral("UKSTD")) ? kDefaultDaysReload : fixdays;
    if (!stored.trimmed().isEmpty())
        return stored;
    return defaultText;
}

QString formatDate(QDate date, shell::DateOrder order) {
    if (!date.isValid())
        return {};
    return date.toString(order == shell::DateOrder::MonthFirst ? QStringLiteral("MM/dd/yyyy")
                                                               : QStringLiteral("dd/MM/yyyy"));
}

namespace {

// A run of 1 to maxDigits digits with optional blanks around it; -1 otherwise.
int readPart(QStringView part, int maxDigits, int* digits) {
    part = part.trimmed();
    // The length limit also keeps value far from overflow. digits is set only on success.
    if (part.isEmpty() || part.size() > maxDigits)
        return -1;
    int value = 0;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    *digits = static_cast<int>(part.size());
    return value;
}

} // namespace

QDate readDate(QStringView text, shell::DateOrder order) {
    std::array<QStringView, 3> parts;
    int count = 0;
    qsizetype start = 0;
    // Runs one step past the end so that the last part, which no separator follows, is closed too.
    // A fourth part is refused.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'/' || text[i] == u'.' || text[i] == u'-') {
            if (count == 3)
                return {};
            parts[static_cast<std::size_t>(count++)] = text.mid(start, i - start);
            start = i + 1;
        }
    }
    if (count != 3)
        return {};
    int digits = 0;
    const int first = readPart(parts[0], 2, &digits);
    const int second = readPart(parts[1], 2, &digits);
    // Read last, so that digits holds the length of the year for the tests below. Three digits are
    // refused as ambiguous; 60 becomes 1960 and 59 becomes 2059.
    int year = readPart(parts[2], 4, &digits);
    if (first < 0 || second < 0 || year < 0 || digits == 3)
        return {};
    if (digits <= 2)
        year += year >= 60 ? 1900 : 2000;
    const int day = order == shell::DateOrder::MonthFirst ? second : first;
    const int month = order == shell::DateOrder::MonthFirst ? first : second;
    if (!QDate::isValid(year, month, day))
        return {};
    return QDate(year, month, day);
}

QString dateKey(QDate date) {
    // Eight blanks keep the key's width and sort before any digit, so undated entries come first.
    if (!date.isValid())
        return QString(8, u' ');
    return date.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace calendar
