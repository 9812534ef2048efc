/*
 * Turns failures and other exceptions into a message for the user and decides whether the program
 * goes on. Both usual overloads end in the same choice: busy data sets, failures the user can
 * retry and printer errors show a message and return, while everything else shows the full report
 * and ends the program.
 */
#include "shell/core/usual.h"

namespace shell {

QString usualReport(int number, const QString& message, const QString& statement,
                    const std::optional<QString>& procedure, std::optional<int> line) {
    QString r;
    r += QStringLiteral("Sorry! An Error Has Occurred: ") + crlf;
    r += QStringLiteral("Error No.: ") + QString::number(number) + crlf;
    r += QStringLiteral("Nature: ") + message + crlf;
    r += QStringLiteral("Details:") + statement + crlf;
    // Presence is tested, not content: a procedure that is set but empty still gets its line, as
    // does line number 0.
    if (procedure)
        r += QStringLiteral("Procedure:") + *procedure + crlf;
    if (line)
        r += QStringLiteral("Line No.:") + QString::number(*line) + crlf;
    r += crlf;
    r += QStringLiteral("It would be very helpful if you wrote down the ") + crlf;
    r += QStringLiteral("details above when calling for assistance.") + crlf;
    return r;
}

QString printingMessage(const QString& systemName) {
    // The one arg call fills all three %1 places with the system name.
    return QStringLiteral("%1 is unable to print\r\n"
                          "THERE ARE A NUMBER OF POSSIBLE REASONS FOR THIS:\r\n"
                          "\r\n"
                          "A) THE PRINTER MAY NOT BE CONNECTED, OR MAY BE OUT OF PAPER.\r\n"
                          "B) THE DRIVER MAY BE CORRUPTED, ON LOCATED ON ANOTHER MACHINE.\r\n"
                          "C) YOU MAY HAVE A DEFAULT PRINTER SET FOR %1 which conflicts with "
                          "your current selection.\r\n"
                          "\r\n"
                          "PLEASE CHECK OR TRY ANOTHER PRINTER - OR RESET YOUR %1 default and "
                          "try again.\r\n"
                          "\r\n"
                          "IF NONE OF THE ABOVE WORK, CONTACT YOUR IT SUPPORT")
        .arg(systemName);
}

bool isPrinterError(const QString& message) {
    // Case is ignored, but the words must open the message: "Error loading printer X" matches,
    // "Fatal: error loading printer" does not.
    const QString upper = message.toUpper();
    return upper.startsWith(QStringLiteral("ERROR LOADING PRINTER")) ||
           upper.startsWith(QStringLiteral("ERROR ACCESSING PRINTER"));
}

namespace {

void report(Context& ctx, const QString& message, const QString& text) {
    // A printer error drops the prepared report and returns before endProgram, so the run
    // continues.
    if (isPrinterError(message)) {
        ctx.messages.ok(printingMessage(ctx.g.systemname), QStringLiteral("Problem"),
                        seams::Icon::Exclamation);
        return;
    }
    ctx.messages.ok(text, QStringLiteral("Error"), seams::Icon::Exclamation);
    ctx.app.endProgram(1);
}

} // namespace

QString busyMessage(const QString& operation) {
    return QStringLiteral("The data set is busy: another workstation has held it up for too "
                          "long while %1.\r\nNothing has been changed; please try again in a "
                          "moment.")
        .arg(operation);
}

void usual(Context& ctx, const seams::Failure& failure) {
    // Tested before userCanRetry, so a busy data set gets its own wording whatever that call would
    // answer.
    if (const auto* busy = dynamic_cast<const seams::Busy*>(&failure)) {
        ctx.messages.ok(busyMessage(busy->operation()), QStringLiteral("Busy"),
                        seams::Icon::Exclamation);
        return;
    }
    if (failure.userCanRetry()) {
        ctx.messages.ok(failure.message(), QStringLiteral("Error"), seams::Icon::Exclamation);
        return;
    }
    report(ctx, failure.message(),
           usualReport(failure.number(), failure.message(), failure.statement(),
                       failure.procedure(), failure.line()));
}

void usual(Context& ctx, const std::exception& error, seams::SourceLocation where) {
    // A Failure caught as a plain std::exception is sent to the other overload, which keeps its
    // number, statement, procedure and line and its busy and retry handling.
    if (const auto* failure = dynamic_cast<const seams::Failure*>(&error)) {
        usual(ctx, *failure);
        return;
    }
    const QString message = QString::fromLocal8Bit(error.what());
    // Other exceptions carry no number or statement, so the report shows 0 and an empty "Details:"
    // line, with the function and line taken from `where`.
    report(ctx, message,
           usualReport(0, message, QString(), QString::fromLatin1(where.function_name()),
                       static_cast<int>(where.line())));
}

} // namespace shell
