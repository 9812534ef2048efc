// Path, file and text procedures.

#include "platform/os/paths.h"
#include "shell/core/procedures.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>

using platform::PathStyle;

namespace {

// One path with the expected results of both functions. The style is part of the case, so the
// Windows and the Posix rules are both tested on whatever system runs this.
struct PathCase {
    PathStyle style;
    const char* path;
    const char* fullPath;
    const char* above;
};

TEST(PathProcedures, FullPathAndPathAbove) {
    // myFullPath keeps everything up to the last separator. myPathAbove first drops a separator at
    // the end and then does the same: "C:\DATA\SET1\" loses its last "\" and is cut back to
    // "C:\DATA\". A path ending in a file name gives the same result for both. On Windows the
    // colon also ends a folder part, so "C:\" leads up to "C:", whereas "/" leads up to nothing.
    const PathCase cases[] = {
        {PathStyle::Windows, "C:\\DATA\\SET1\\", "C:\\DATA\\SET1\\", "C:\\DATA\\"},
        {PathStyle::Windows, "C:\\APPS\\PROG.EXE", "C:\\APPS\\", "C:\\APPS\\"},
        {PathStyle::Windows, "C:\\", "C:\\", "C:"},
        {PathStyle::Windows, "C:PROG.EXE", "C:", "C:"},
        {PathStyle::Windows, "PROG.EXE", "", ""},
        {PathStyle::Windows, "\\\\SERVER\\SHARE\\", "\\\\SERVER\\SHARE\\", "\\\\SERVER\\"},
        {PathStyle::Windows, "", "", ""},
        // A "/" is no separator on Windows, a "\" or ":" none elsewhere.
        {PathStyle::Windows, "C:/A/B", "C:", "C:"},
        {PathStyle::Posix, "/data/set1/", "/data/set1/", "/data/"},
        {PathStyle::Posix, "/apps/prog", "/apps/", "/apps/"},
        {PathStyle::Posix, "/", "/", ""},
        {PathStyle::Posix, "prog", "", ""},
        {PathStyle::Posix, "/a\\b:c", "/", "/"},
        {PathStyle::Posix, "", "", ""},
    };
    for (const PathCase& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(shell::myFullPath(path, c.style), QString::fromUtf8(c.fullPath));
        EXPECT_EQ(shell::myPathAbove(path, c.style), QString::fromUtf8(c.above));
    }
}

TEST(PathProcedures, VolumeName) {
    EXPECT_EQ(shell::myVolName(QStringLiteral("D:\\DATA\\"), PathStyle::Windows), "D:");
    EXPECT_EQ(shell::myVolName(QStringLiteral("D:"), PathStyle::Windows), "D:");
    // A network path has no drive of its own: the current folder's counts.
    const QString current = shell::myVolName(QString(), PathStyle::Windows);
    // Compared with the result for an empty path and not with a fixed letter, because the current
    // drive depends on where the test runs.
    EXPECT_EQ(shell::myVolName(QStringLiteral("\\\\SERVER\\SHARE\\"), PathStyle::Windows), current);
#ifndef Q_OS_WIN
    EXPECT_EQ(current, QString()); // the current folder here carries no drive
#endif
    EXPECT_EQ(shell::myVolName(QStringLiteral("/srv/data/"), PathStyle::Posix), "/");
    // Posix has a single root, so even a relative path belongs to "/".
    EXPECT_EQ(shell::myVolName(QStringLiteral("relative"), PathStyle::Posix), "/");
}

TEST(PathProcedures, TrailingSeparator) {
    using platform::withTrailingSeparator;
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("C:\\X"), PathStyle::Windows), "C:\\X\\");
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("C:\\X\\"), PathStyle::Windows), "C:\\X\\");
    // A bare "C:" means the current folder on that drive; adding "\" would turn it into the
    // drive's root.
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("C:"), PathStyle::Windows), "C:");
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("/x"), PathStyle::Posix), "/x/");
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("/x/"), PathStyle::Posix), "/x/");
    // Outside Windows the colon is an ordinary character, so this is a folder name and gets its
    // separator.
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("x:"), PathStyle::Posix), "x:/");
    // Empty stays empty, since a lone "/" would name the root folder.
    EXPECT_EQ(withTrailingSeparator(QString(), PathStyle::Posix), "");
}

TEST(DosFile, ReplacesUnsafeCharactersKeepingLength) {
    // Each unsafe character gives one replacement, so the length stays: "AB" with eight blanks
    // becomes "AB" with eight underscores. If the outcome holds nothing but replacements, it is
    // turned into blanks of the same length, as "..." shows.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("AB        "), QStringLiteral("AB________")},
        {QStringLiteral("A.B/C"), QStringLiteral("A_B_C")},
        {QStringLiteral("..."), QStringLiteral("   ")},
        {QStringLiteral("  , "), QStringLiteral("    ")},
        {QString(), QString()},
        {QStringLiteral("a,b\\c|d>e<f"), QStringLiteral("a_b_c_d_e_f")},
        {QStringLiteral("A-B_C"), QStringLiteral("A-B_C")},
        // Already-underscored text counts as nothing but replacements.
        {QStringLiteral("__"), QStringLiteral("  ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(shell::dosFile(c.text), c.expected);
    }
    // The replacement character can be chosen by the caller; here the blank becomes a hyphen.
    EXPECT_EQ(shell::dosFile(QStringLiteral("A B"), u'-'), "A-B");
}

TEST(WorksOut, Modes) {
    const QString smith = QStringLiteral("Smith LTD     ");
    // Case is ignored throughout. Mode 1 looks at the beginning and mode 2 at the end, while modes
    // 3 and 7 find the target anywhere. For mode 2 the trailing blanks of the searched text are
    // dropped first: "ltd" ends "Smith LTD", but "ltd " with its own blank does not. An empty
    // target matches in both of the first two modes, even in empty text.
    const struct {
        int mode;
        QString target;
        QString searched;
        bool expected;
    } cases[] = {
        {2, QStringLiteral("ltd"), smith, true},
        {2, QStringLiteral("Smith"), smith, false},
        {1, QStringLiteral("smith"), smith, true},
        {1, QStringLiteral("Smith LTD      and more"), smith, false},
        {1, QStringLiteral("LTD"), smith, false},
        {3, QStringLiteral("h l"), smith, true},
        {0, QStringLiteral("xyz"), smith, false},
        {7, QStringLiteral("TD"), smith, true},
        {1, QString(), QString(), true},
        {2, QString(), smith, true},
        // The target is taken as given: its own blanks must match.
        {2, QStringLiteral("ltd "), smith, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 [%2]").arg(c.mode).arg(c.target).toStdString());
        EXPECT_EQ(shell::worksOut(c.mode, c.target, c.searched), c.expected);
    }
}

class MyFile : public testsupport::ScreenTest {};

TEST_F(MyFile, CountsOnlyVisibleFiles) {
    // Names are simply appended to this path, so it has to end with a separator.
    const QString dir = folder(QStringLiteral("files"));
    // Creates an empty file, closed at the end of the call. A failed ASSERT leaves only the
    // lambda, and the test goes on.
    auto touch = [&](const QString& name) {
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("PKZIP25.EXE"));
    touch(QStringLiteral(".hidden.INI"));
    touch(QStringLiteral("a[1].txt"));
    // A folder with a file-like name, so both the exact name and "*.DBC" have something to find
    // that must not count.
    QDir().mkpath(dir + QStringLiteral("FOLDER.DBC"));

    EXPECT_TRUE(shell::myFile(dir + QStringLiteral("PKZIP25.EXE")));
    EXPECT_TRUE(shell::myFile(dir + QStringLiteral("PK*.EXE")));
    EXPECT_TRUE(shell::myFile(dir + QStringLiteral("PKZIP2?.EXE")));
    EXPECT_TRUE(shell::myFile(dir + QStringLiteral("*")));
    EXPECT_TRUE(shell::myFile(dir + QStringLiteral("a[1].*"))); // brackets are plain text
    // In the usual wildcard syntax "[1]" would mean the single character 1; together with the line
    // above, this shows that only * and ? are special.
    EXPECT_FALSE(shell::myFile(dir + QStringLiteral("a1.*")));
    // The pattern has to cover the whole name, so the missing final "E" is enough to fail.
    EXPECT_FALSE(shell::myFile(dir + QStringLiteral("PKZIP2?.EX")));
    EXPECT_FALSE(shell::myFile(dir + QStringLiteral("MISSING.EXE")));
    EXPECT_FALSE(shell::myFile(dir + QStringLiteral("FOLDER.DBC")));
    EXPECT_FALSE(shell::myFile(dir + QStringLiteral("*.DBC")));
    // A hidden file does not count even when its exact name is given, and not only under a
    // wildcard.
    EXPECT_FALSE(shell::myFile(dir + QStringLiteral(".hidden.INI")));
    EXPECT_FALSE(shell::myFile(dir + QStringLiteral("*.INI")));
    // A path that ends in a separator has no file name to look for, although the folder exists and
    // contains files.
    EXPECT_FALSE(shell::myFile(dir));
    EXPECT_FALSE(shell::myFile(QString()));
}

TEST_F(MyFile, NameWithoutFolderLooksInCurrentFolder) {
    const QString dir = folder(QStringLiteral("current"));
    QFile f(dir + QStringLiteral("LOCKED.DCT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end; later tests would otherwise resolve relative names in this test's folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    // EXPECT and not ASSERT from here on: a failed check must not skip the line that restores the
    // folder.
    EXPECT_TRUE(shell::myFile(QStringLiteral("LOCKED.DCT")));
    EXPECT_TRUE(shell::myFile(QStringLiteral("*.DCT")));
    EXPECT_FALSE(shell::myFile(QStringLiteral("*.DBC")));
    QDir::setCurrent(before);
}

} // namespace
