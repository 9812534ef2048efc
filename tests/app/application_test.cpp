// An exception escaping an event handler reaches the general error handler.
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs the program named by APP_ERROR_PROBE with kind as its single argument and returns what it
// wrote to standard output. Both checks are EXPECTs, so after a timeout or a crash the function
// still returns whatever was captured. An exception that gets out ends only the child process, not
// the test run.
QString probe(const QString& kind) {
    QProcess p;
    p.start(QStringLiteral(APP_ERROR_PROBE), {kind});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit)
        << "the exception escaped: " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ApplicationTest, AnEscapedFailureIsReportedInTheUsualFormAndEndsTheProgram) {
    const QString out = probe(QStringLiteral("failure"));
    EXPECT_TRUE(out.contains(QStringLiteral("NAME:Quillon\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("TITLE:Error\n")));
    // Each "|" is a CR LF pair that the probe rewrote, which keeps a message of several lines on
    // one TEXT line. The match stops at "Procedure:", so any text after it is left open.
    EXPECT_TRUE(out.contains(QStringLiteral("TEXT:Sorry! An Error Has Occurred: |Error No.: 42|"
                                            "Nature: Boom|Details:SELECT 1|Procedure:")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ENDED:1")));
}

TEST(ApplicationTest, OtherExceptionsAndPrinterErrors) {
    const QString other = probe(QStringLiteral("other"));
    EXPECT_TRUE(other.contains(QStringLiteral("Nature: bad thing|"))) << other.toStdString();
    EXPECT_TRUE(other.contains(QStringLiteral("ENDED:1")));

    // A printer error is explained and the run goes on.
    const QString printer = probe(QStringLiteral("printer"));
    EXPECT_TRUE(printer.contains(QStringLiteral("TITLE:Problem\n"))) << printer.toStdString();
    EXPECT_TRUE(printer.contains(QStringLiteral("TEXT:Quillon is unable to print|")));
    EXPECT_TRUE(printer.contains(QStringLiteral("ENDED:0")));
}

} // namespace
