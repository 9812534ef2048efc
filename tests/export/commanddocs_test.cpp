// The manual page and the README name every command, report and list that
// quillon-admin's own usage text (built from its tables) names.
#include "admin/commands.h"
#include "report/sources/table.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The path is relative to the source tree, whose place the build supplies as a string literal. A
// file that cannot be opened fails the test and reads as empty.
QString readSource(const char* path) {
    QFile f(QStringLiteral(QUILLON_SOURCE_DIR "/") + QLatin1String(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return QString::fromUtf8(f.readAll());
}

// The commands, as the usage lists them: "  NAME ..." in its first column.
QStringList commands() {
    QStringList out;
    // Exactly two spaces and then a lower-case name, so deeper indented lines and options such as
    // --help do not count. The multiline option lets ^ and $ match at every line of the usage.
    static const QRegularExpression line(QStringLiteral("^  ([a-z][a-z-]+)( |$)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(admin::usage()); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

QStringList exportLists() {
    // Joins the wrapped lines with single spaces, so the list can be matched and split wherever
    // the usage breaks it.
    const QString usage = admin::usage().simplified();
    static const QRegularExpression lists(QStringLiteral("WHAT is one of ([a-z, ]+) \\("));
    const QRegularExpressionMatch m = lists.match(usage);
    EXPECT_TRUE(m.hasMatch());
    // Without a match this gives one empty name and not an empty list; the caller's check for
    // "receivables" stops the test then.
    return m.captured(1).split(QStringLiteral(", "));
}

QStringList reportNames() {
    QStringList out;
    for (const report::sources::Source& s : report::sources::sources())
        out << s.layout;
    return out;
}

// The page's sections by their .SH titles, as text without font escapes.
QMap<QString, QString> manSections() {
    QString page = readSource("packaging/man/quillon-admin.1");
    static const QRegularExpression fonts(QStringLiteral(R"(\\f[BIRP]|\\c)"));
    // Font escapes go first, then escaped hyphens become plain ones: \fB\-\-vat\fR ends as --vat,
    // which the tests can search for.
    page.replace(fonts, QString()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    QMap<QString, QString> out;
    QString title;
    for (const QString& l : page.split(u'\n')) {
        if (l.startsWith(QLatin1String(".SH ")))
            title = l.mid(4).trimmed();
        else
            out[title] += l + u'\n';
    }
    return out;
}

// The README's block of command lines under "Administration".
QString readmeCommands() {
    const QString readme = readSource("README.md");
    const qsizetype section = readme.indexOf(QLatin1String("\n## Administration\n"));
    EXPECT_GE(section, 0);
    // The opening fence must carry no language tag, as its newline is part of the search.
    const qsizetype open = readme.indexOf(QLatin1String("```\n"), section);
    const qsizetype close = readme.indexOf(QLatin1String("```"), open + 4);
    // The opening fence, four characters with its newline, stays in the result, so even the first
    // command follows a line break.
    return readme.mid(open, close - open);
}

// A hyphen counts as part of a word, so "export" is not found inside "export-all". The name is
// escaped to be matched literally.
bool hasWord(const QString& text, const QString& word) {
    return text.contains(QRegularExpression(QStringLiteral("(^|[^A-Za-z-])") +
                                            QRegularExpression::escape(word) +
                                            QStringLiteral("($|[^A-Za-z-])")));
}

TEST(CommandDocs, TheManualPageAndTheReadmeNameEveryCommand) {
    const QStringList names = commands();
    // This check and the next keep the test from passing on an empty or shortened list, should the
    // usage change its layout and the pattern stop matching.
    ASSERT_TRUE(names.contains(QStringLiteral("einvoice"))) << names.join(u' ').toStdString();
    ASSERT_GE(names.size(), 14);
    const QMap<QString, QString> man = manSections();
    const QString readme = readmeCommands();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(hasWord(man.value(QStringLiteral("SYNOPSIS")), name)) << "man page synopsis";
        // An entry of its own: ".TP" then the command in bold.
        EXPECT_TRUE(man.value(QStringLiteral("COMMANDS"))
                        .contains(QRegularExpression(QStringLiteral("\\.TP\n\\.BI? ") +
                                                     QRegularExpression::escape(name) +
                                                     QStringLiteral("( |\n)"))))
            << "man page command entry";
        // The command must begin a line after the program's name; a mention elsewhere in the block
        // is not enough.
        EXPECT_TRUE(readme.contains(QRegularExpression(QStringLiteral("(^|\n)quillon-admin ") +
                                                       QRegularExpression::escape(name) +
                                                       QStringLiteral("( |\n)"))))
            << "README's Administration";
    }
}

TEST(CommandDocs, TheManualPageAndTheReadmeNameEveryReportAndList) {
    const QString man = manSections().value(QStringLiteral("COMMANDS"));
    const QString readme = readmeCommands();
    QStringList names = reportNames();
    // A lower bound, so new reports need no change here but an empty table is noticed.
    ASSERT_GE(names.size(), 10);
    const QStringList lists = exportLists();
    ASSERT_TRUE(lists.contains(QStringLiteral("receivables"))) << lists.join(u' ').toStdString();
    for (const QString& name : names + lists) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(hasWord(man, name)) << "man page";
        EXPECT_TRUE(hasWord(readme, name)) << "README's Administration";
    }
}

// How an invoice raised before its VAT was recorded is read: an option the
// usage, the manual page and the README all name with its values.
TEST(CommandDocs, TheVatReadingOptionIsNamedWithItsValues) {
    const QString usage = admin::usage();
    EXPECT_TRUE(usage.contains(QStringLiteral("[--vat net|gross|none]"))) << usage.toStdString();
    const QMap<QString, QString> man = manSections();
    EXPECT_TRUE(man.value(QStringLiteral("SYNOPSIS")).contains(QStringLiteral("--vat")));
    EXPECT_TRUE(man.value(QStringLiteral("COMMANDS")).contains(QStringLiteral("--vat net|gross|none")));
    EXPECT_TRUE(readmeCommands().contains(QStringLiteral("--vat net|gross|none")));
    // Comparing the two truths checks both directions: INVOICE has to take the option, and a
    // report with any other layout, INVOICEDETLS included, must not.
    for (const report::sources::Source& s : report::sources::sources())
        EXPECT_EQ(s.takes.contains(QStringLiteral("--vat")), s.layout == QLatin1String("INVOICE"))
            << s.layout.toStdString();
}

} // namespace
