// Typed text that reaches the date, time and comment procedures: none may
// crash, and a stored comment must always decode to its trimmed form.
#include "calendar/dates/dates.h"
#include "shell/core/money.h"
#include "store/domain/comments.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    (void)calendar::time2min(text);
    (void)shell::Money::parse(text);
    // A text that reads as a date must survive being formatted and read again in the same order. A
    // null date means the text is no date and is passed over.
    for (shell::DateOrder order : {shell::DateOrder::DayFirst, shell::DateOrder::MonthFirst}) {
        const QDate date = calendar::readDate(text, order);
        if (!date.isNull() && calendar::readDate(calendar::formatDate(date, order), order) != date)
            __builtin_trap();
    }

    // The same first bytes also serve as a number of minutes, copied with memcpy because `data`
    // need not be aligned for an int32_t; negative numbers are skipped.
    if (size >= sizeof(std::int32_t)) {
        std::int32_t minutes = 0;
        std::memcpy(&minutes, data, sizeof minutes);
        if (minutes >= 0 && calendar::time2min(calendar::min2time(minutes)) != minutes)
            __builtin_trap();
    }

    const QString stored = store::encodeText(text);
    if (store::uncodeText(stored) != store::memoTrim(text))
        __builtin_trap();
    // Encoding a text that is already encoded must change nothing, so storing a comment twice is
    // harmless.
    if (store::encodeText(stored) != stored)
        __builtin_trap();
    for (QChar c : stored)
        if (c == u'\r' || c == u'\n' || c == u'\'' || c == u'"')
            __builtin_trap();
    return 0;
}
