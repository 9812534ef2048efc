#pragma once
// An unexpected error, carrying what the general error report shows.

#include <QString>
#include <stdexcept>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace seams {
using SourceLocation = std::source_location;
}
#else
// Compilers without std::source_location (clang 14 with libstdc++ 12) still
// build; the report then names no procedure and line.
namespace seams {
struct SourceLocation {
    static constexpr SourceLocation current() noexcept { return {}; }
    constexpr const char* function_name() const noexcept { return ""; }
    constexpr unsigned line() const noexcept { return 0; }
};
} // namespace seams
#endif

namespace seams {

class Failure : public std::runtime_error {
public:
    Failure(int number, const QString& message, const QString& statement = {},
            SourceLocation where = SourceLocation::current())
        : std::runtime_error(message.toStdString()), number_(number), message_(message),
          statement_(statement), procedure_(QString::fromLatin1(where.function_name())),
          line_(static_cast<int>(where.line())) {}

    // A failure that left nothing done and nothing damaged (a server that
    // went away, with the change under way rolled back): the user is told
    // what happened and carries on, instead of the program ending.
    virtual bool userCanRetry() const { return false; }

    int number() const { return number_; }
    const QString& message() const { return message_; }
    const QString& statement() const { return statement_; }
    const QString& procedure() const { return procedure_; }
    int line() const { return line_; }

private:
    int number_;
    QString message_;
    QString statement_;
    QString procedure_;
    int line_;
};

// A wait for other workstations that passed its limit. The standing handler
// tells the user that the data set is busy and which operation gave up, and
// the user carries on where they were.
class Busy : public Failure {
public:
    Busy(int number, const QString& operation, const QString& message,
         const QString& statement = {}, SourceLocation where = SourceLocation::current())
        : Failure(number, message, statement, where), operation_(operation) {}

    // What was being done, as "reading POPWIP" or "saving to POPCLNT".
    const QString& operation() const { return operation_; }

private:
    QString operation_;
};

} // namespace seams
