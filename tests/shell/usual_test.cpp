// The general error handler, the printing message and tolerated failures.

#include "shell/core/usual.h"
#include "tests/support/fixture.h"

#include <stdexcept>

namespace {

TEST(UsualReport, WithAndWithoutProcedureAndLine) {
    EXPECT_EQ(shell::usualReport(1705, QStringLiteral("File access is denied."),
                                 QStringLiteral("DELETE FILE X"), QStringLiteral("MAKETABL"), 42),
              QStringLiteral("Sorry! An Error Has Occurred: \r\n"
                             "Error No.: 1705\r\n"
                             "Nature: File access is denied.\r\n"
                             "Details:DELETE FILE X\r\n"
                             "Procedure:MAKETABL\r\n"
                             "Line No.:42\r\n"
                             "\r\n"
                             "It would be very helpful if you wrote down the \r\n"
                             "details above when calling for assistance.\r\n"));
    // Without a procedure and a line number their two lines vanish altogether, while "Details:"
    // stays even when it is empty.
    EXPECT_EQ(shell::usualReport(12, QStringLiteral("Variable not found."), QString()),
              QStringLiteral("Sorry! An Error Has Occurred: \r\n"
                             "Error No.: 12\r\n"
                             "Nature: Variable not found.\r\n"
                             "Details:\r\n"
                             "\r\n"
                             "It would be very helpful if you wrote down the \r\n"
                             "details above when calling for assistance.\r\n"));
    // The two optional parts are independent: a line number without a procedure is still printed,
    // straight after the details.
    EXPECT_TRUE(shell::usualReport(1, QString(), QString(), std::nullopt, 7)
                    .contains(QStringLiteral("Details:\r\nLine No.:7\r\n\r\n")));
}

TEST(PrintingMessage, NamesTheSystemThreeTimes) {
    const QString text = shell::printingMessage(QStringLiteral("Quillon"));
    EXPECT_EQ(text.count(QStringLiteral("Quillon")), 3);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Quillon is unable to print\r\nTHERE ARE")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\nIF NONE OF THE ABOVE WORK, CONTACT YOUR IT "
                                             "SUPPORT")));
    // No placeholder may remain, which would mean that a spot for the system name was not filled
    // in.
    EXPECT_FALSE(text.contains(QStringLiteral("%1")));
}

TEST(PrinterError, RecognisedByItsBeginningInAnyCase) {
    EXPECT_TRUE(shell::isPrinterError(QStringLiteral("Error loading printer driver.")));
    EXPECT_TRUE(shell::isPrinterError(QStringLiteral("error accessing printer spooler")));
    // The words are there but not at the beginning, so this is no printer error. Matching them
    // anywhere would let unrelated failures be passed over as printer trouble.
    EXPECT_FALSE(shell::isPrinterError(QStringLiteral("Unexpected error loading printer")));
    EXPECT_FALSE(shell::isPrinterError(QStringLiteral("File access is denied.")));
    EXPECT_FALSE(shell::isPrinterError(QString()));
}

class Usual : public testsupport::ScreenTest {};

TEST_F(Usual, UnexpectedFailureIsReportedAndEndsTheProgram) {
    messages.expectContaining(QStringLiteral("Nature: disk full\r\nDetails:write POPWIP\r\n"));
    // A Failure records the line on which it is constructed, so this must stay directly above the
    // construction. Even a comment or blank line between the two would make the expected number
    // wrong.
    const int line = __LINE__ + 1;
    const seams::Failure failure(28, QStringLiteral("disk full"), QStringLiteral("write POPWIP"));
    shell::usual(ctx, failure);
    ASSERT_EQ(messages.shown.size(), 1);
    const seams::Message& m = messages.shown.front();
    EXPECT_EQ(m.title, "Error");
    EXPECT_EQ(m.buttons, seams::Buttons::Ok);
    EXPECT_EQ(m.icon, seams::Icon::Exclamation);
    EXPECT_TRUE(m.text.contains(QStringLiteral("Error No.: 28\r\n")));
    EXPECT_TRUE(m.text.contains(QStringLiteral("\r\nProcedure:") + failure.procedure() +
                                QStringLiteral("\r\nLine No.:%1\r\n").arg(line)));
    // The end is only recorded in app, with exit code 1, so the test itself carries on and can
    // look at it.
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(Usual, PrinterErrorIsExplainedAndPassedOver) {
    g.systemname = QStringLiteral("Quillon");
    // Expected twice, once for a Failure and once for a plain standard exception in capitals: the
    // text alone decides, not the type or the number. Neither may end the program.
    messages.expect(shell::printingMessage(QStringLiteral("Quillon")));
    messages.expect(shell::printingMessage(QStringLiteral("Quillon")));
    shell::usual(ctx, seams::Failure(1958, QStringLiteral("Error loading printer driver.")));
    shell::usual(ctx, std::runtime_error("ERROR ACCESSING PRINTER"));
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(messages.shown[0].title, "Problem");
    EXPECT_EQ(messages.shown[0].icon, seams::Icon::Exclamation);
    EXPECT_FALSE(app.ended());
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(Usual, AFailureTheUserCanRetryIsToldAndTheRunGoesOn) {
    // The inherited constructors keep number, text and details as in any Failure; the override
    // alone changes the outcome from ending the program to a plain message holding just the text.
    struct Gone : seams::Failure {
        using seams::Failure::Failure;
        bool userCanRetry() const override { return true; }
    };
    messages.expect(QStringLiteral("The connection was lost."));
    messages.expect(QStringLiteral("The connection was lost."));
    const Gone gone(10, QStringLiteral("The connection was lost."), QStringLiteral("COMMIT"));
    shell::usual(ctx, gone);
    // The cast hides the type from the compiler, so usual() has to find the Failure behind the
    // reference at run time to learn that a retry is possible.
    shell::usual(ctx, static_cast<const std::exception&>(gone)); // as the event level catches it
    EXPECT_EQ(messages.shown.front().title, "Error");
    EXPECT_FALSE(app.ended());
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(Usual, OtherExceptionsReportTheHandlersPlace) {
    messages.expectContaining(QStringLiteral("Error No.: 0\r\nNature: bad thing\r\nDetails:\r\n"
                                             "Procedure:"));
    // A standard exception has no number, details or place of its own. The report therefore shows
    // 0 and empty details, and still fills in a procedure and a line.
    shell::usual(ctx, std::runtime_error("bad thing"));
    EXPECT_TRUE(messages.shown.front().text.contains(QStringLiteral("Line No.:")));
    EXPECT_TRUE(app.ended());
    // A Failure caught as std::exception keeps its own details.
    app.reset();
    messages.expectContaining(QStringLiteral("Error No.: 5\r\nNature: gone\r\nDetails:open X\r\n"));
    // Binding the temporary to a const reference keeps it alive to the end of the test, and no
    // part of the Failure is cut off as a copy into std::exception would do.
    const std::exception& e = seams::Failure(5, QStringLiteral("gone"), QStringLiteral("open X"));
    shell::usual(ctx, e);
    EXPECT_TRUE(app.ended());
    EXPECT_ALL_ANSWERED(*this);
}

TEST(Tolerate, SwallowsFailureAndTellsTheOutcome) {
    int after = 0;
    // Whatever is thrown gives false: a Failure, another standard exception, even a bare int that
    // has no common base class to catch.
    EXPECT_FALSE(shell::tolerate([] { throw seams::Failure(1, QStringLiteral("no")); }));
    EXPECT_FALSE(shell::tolerate([]() -> int { throw std::logic_error("no"); }));
    EXPECT_FALSE(shell::tolerate([] { throw 3; }));
    // When nothing is thrown, a callable that returns bool decides the outcome itself, while one
    // that returns nothing counts as successful. The counter shows that it ran exactly once.
    EXPECT_FALSE(shell::tolerate([] { return false; }));
    EXPECT_TRUE(shell::tolerate([] { return true; }));
    EXPECT_TRUE(shell::tolerate([&] { ++after; }));
    EXPECT_EQ(after, 1);
}

} // namespace
