#pragma once
// "Today" and "now" for the whole program; tests set it.

#include <QDate>
#include <QDateTime>

namespace seams {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

} // namespace seams
