/*
 * Carries an error number, the message, an optional statement and the place of origin from the
 * throw to whoever reports it. The message is held twice: as UTF-8 for what() and as a QString for
 * display.
 */
#pragma once
// An unexpected error, carrying what the general error report shows.

#include <QString>
#include <source_location>
#include <stdexcept>

namespace seams {

class Failure : public std::runtime_error {
public:
    // The default for `where` is evaluated at the call, so procedure and line name the code that
    // built the failure, not this constructor.
    Failure(int number, const QString& message, const QString& statement = {},
            std::source_location where = std::source_location::current())
        : std::runtime_error(message.toStdString()), number_(number), message_(message),
          statement_(statement), procedure_(QString::fromLatin1(where.function_name())),
          line_(static_cast<int>(where.line())) {}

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

} // namespace seams
