#pragma once
// Qt texts in failure output as text rather than as bytes. Every test program
// includes this in each of its files (tests/CMakeLists.txt), so that all of a
// program's files print a QString the same way.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
