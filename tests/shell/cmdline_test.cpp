// The command line: -P list folder, -I fixed weekdays, everything else ignored.

#include "shell/core/cmdline.h"

#include <gtest/gtest.h>

using platform::PathStyle;

namespace {

// The trailing blanks are part of the value: the tests below compare fixdays and inhibitdays with
// it exactly.
const QString ukstd = QStringLiteral("SAT,SUN,                ");

// One command line and what must come out of it. No listFolder means that no -P was given, which
// differs from -P with nothing after it: that one yields a lone separator.
struct Case {
    PathStyle style;
    QStringList words;
    std::optional<QString> listFolder;
    QString fixdays;
};

// A later list line replaces an earlier one, so an empty one at the end takes the setting back.
// Only the key list followed by an equals sign counts. Blanks around the value and a comment
// behind it go, blanks inside it stay, and a separator is added only where none stands: "/srv/q"
// becomes "/srv/q/", while "/srv/firm list/" is unchanged.
TEST(CommandLine, TheListFolderSetting) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"", std::nullopt},
        {"# list = /old\n", std::nullopt},
        {"list=/srv/q", QStringLiteral("/srv/q/")},
        {"  list = /srv/firm list/  # shared\r\n", QStringLiteral("/srv/firm list/")},
        {"lists = /x\nlist /y\n", std::nullopt},
        {"list = /a\nlist = /b\n", QStringLiteral("/b/")},
        {"list = /a\nlist =\n", std::nullopt},
    };
    for (const auto& [text, folder] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shell::listFolderSetting(QByteArray(text)), folder);
    }
    // A file that cannot be found and an empty file name both count as no setting.
    EXPECT_EQ(shell::systemListFolder(QStringLiteral("/nonexistent/quillon.conf")), std::nullopt);
    EXPECT_EQ(shell::systemListFolder(QString()), std::nullopt);
    EXPECT_EQ(platform::systemSettingsFileOf(QStringLiteral("/opt/build/app")), QString())
        << "a program that is not installed reads none";
}

// The words are joined with single blanks before the switch is looked at, so the first switch
// takes everything behind it: "-PC:\X\" and "-ISAT," give one folder and no fixed days. The switch
// letter may be in either case but must follow a dash at the very start. UKSTD is matched in
// capitals and by its beginning, so "UKSTDX" is expanded and "ukstd" is handed on as typed.
TEST(CommandLine, Cases) {
    const Case cases[] = {
        {PathStyle::Windows, {}, std::nullopt, {}},
        {PathStyle::Windows,
         {QStringLiteral("-pD:\\Shared"), QStringLiteral("Data")},
         QStringLiteral("D:\\Shared Data\\"),
         {}},
        {PathStyle::Windows, {QStringLiteral("-P'D:\\X'")}, QStringLiteral("D:\\X\\"), {}},
        {PathStyle::Windows,
         {QStringLiteral("-PC:\\X\\"), QStringLiteral("-ISAT,")},
         QStringLiteral("C:\\X\\ -ISAT,\\"),
         {}},
        // Only a backslash ends a folder here, so a bare drive gets one too.
        {PathStyle::Windows, {QStringLiteral("-PD:")}, QStringLiteral("D:\\"), {}},
        {PathStyle::Windows, {QStringLiteral("-P")}, QStringLiteral("\\"), {}},
        // One apostrophe at each end only.
        {PathStyle::Windows, {QStringLiteral("-P''D:\\X''")}, QStringLiteral("'D:\\X'\\"), {}},
        {PathStyle::Windows, {QStringLiteral("-P'D:\\X")}, QStringLiteral("D:\\X\\"), {}},
        {PathStyle::Posix,
         {QStringLiteral("-p/srv/Shared"), QStringLiteral("Data")},
         QStringLiteral("/srv/Shared Data/"),
         {}},
        {PathStyle::Posix, {QStringLiteral("-P'/srv/x'")}, QStringLiteral("/srv/x/"), {}},
        {PathStyle::Posix,
         {QStringLiteral("-P/x/"), QStringLiteral("-ISAT,")},
         QStringLiteral("/x/ -ISAT,/"),
         {}},
        {PathStyle::Posix, {QStringLiteral("-IUKSTD")}, std::nullopt, ukstd},
        {PathStyle::Posix, {QStringLiteral("-iUKSTDX")}, std::nullopt, ukstd},
        {PathStyle::Posix, {QStringLiteral("-ISUN,")}, std::nullopt, QStringLiteral("SUN,")},
        {PathStyle::Posix, {QStringLiteral("-iukstd")}, std::nullopt, QStringLiteral("ukstd")},
        {PathStyle::Posix,
         {QStringLiteral("-ISAT,"), QStringLiteral("SUN,")},
         std::nullopt,
         QStringLiteral("SAT, SUN,")},
        {PathStyle::Posix, {QStringLiteral("-I")}, std::nullopt, {}},
        {PathStyle::Posix, {QStringLiteral("-X/tmp")}, std::nullopt, {}},
        {PathStyle::Posix, {QStringLiteral("-")}, std::nullopt, {}},
        {PathStyle::Posix, {QStringLiteral(" -P/x")}, std::nullopt, {}},
        {PathStyle::Posix, {QStringLiteral("P-/x")}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // The bar shows in a failure where one word ends and the next begins.
        SCOPED_TRACE(c.words.join(u'|').toStdString());
        const shell::CommandLine line = shell::parseCommandLine(c.words, c.style);
        EXPECT_EQ(line.listFolder, c.listFolder);
        EXPECT_EQ(line.fixdays, c.fixdays);
    }
}

TEST(CommandLine, AtMostNineWordsCount) {
    // This makes twelve words. The switch itself is the first of the nine that count, so the text
    // ends at 9, and 10 to 12 are dropped.
    QStringList words{QStringLiteral("-P/a")};
    for (int i = 2; i <= 12; ++i)
        words << QString::number(i);
    EXPECT_EQ(shell::joinCommandWords(words), QStringLiteral("-P/a 2 3 4 5 6 7 8 9"));
    EXPECT_EQ(shell::parseCommandLine(words, PathStyle::Posix).listFolder,
              QStringLiteral("/a 2 3 4 5 6 7 8 9/"));
}

TEST(CommandLine, ApplyingSetsGlobals) {
    shell::Globals g;
    g.doclocation = QStringLiteral("/root/$WorkStation/");
    // An empty command line must leave the folder and its default mark as they were.
    shell::applyCommandLine(g, {});
    EXPECT_EQ(g.doclocation, "/root/$WorkStation/");
    EXPECT_TRUE(g.docdefault);
    EXPECT_EQ(g.fixdays, "");
    EXPECT_EQ(g.inhibitdays, "");

    shell::applyCommandLine(
        g, shell::parseCommandLine({QStringLiteral("-P/lists")}, PathStyle::Posix));
    EXPECT_EQ(g.doclocation, "/lists/");
    EXPECT_FALSE(g.docdefault);

    // Fresh globals, because g has already lost its default mark to -P above.
    shell::Globals fixed;
    shell::applyCommandLine(fixed, shell::parseCommandLine({QStringLiteral("-IUKSTD")}));
    EXPECT_TRUE(fixed.docdefault);
    EXPECT_EQ(fixed.fixdays, ukstd);
    EXPECT_EQ(fixed.inhibitdays, ukstd); // in force before any data set opens
}

} // namespace
