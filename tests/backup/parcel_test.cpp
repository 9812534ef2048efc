// The shipped archiver, run as the program runs it: what it packs comes back
// unchanged, and no archive can make it write outside the folder it extracts
// into, leave links or devices behind, fill the disk, or extract half of
// itself.
#include "tests/backup/archive_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using backuptest::Entry;
using backuptest::parcel;
using backuptest::writeZip;

// Each test gets a temporary folder of its own, which goes away with the fixture, so no test sees
// another's files. The tests tell outcomes apart by exit code: 0 for done, 1 for an archive
// refused, 2 for a wrong command line.
class ParcelTest : public ::testing::Test {
protected:
    QString path(const QString& rel) const { return tmp.filePath(rel); }
    // Creates missing parents too and accepts a folder that is already there, but does not empty
    // it.
    QString made(const QString& rel) const {
        QDir().mkpath(path(rel));
        return path(rel);
    }
    // Every name under the folder, relative to it.
    static QStringList contents(const QString& folder) {
        QStringList out;
        QDir d(folder);
        // Hidden and System bring in dot files, broken links and devices, so a stray one shows up
        // in the list. Sorting by name at each level lets two trees be compared as plain lists.
        const auto list = d.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& i : list) {
            out << i.fileName();
            // isDir() follows links, so without the second test a link to a folder would be walked
            // as if its files lay here. A link is listed by name and not entered.
            if (i.isDir() && !i.isSymLink())
                for (const QString& sub : contents(i.filePath()))
                    out << i.fileName() + QLatin1Char('/') + sub;
        }
        return out;
    }
    QTemporaryDir tmp;
};

TEST_F(ParcelTest, PacksAndExtractsAFolderWithItsPathsAndTheirCase) {
    const QString src = made(QStringLiteral("src"));
    QDir().mkpath(src + QStringLiteral("/Sub/Deeper"));
    backuptest::writeFile(src + QStringLiteral("/Quillon.DBC"), QByteArray(300000, 'x'));
    backuptest::writeFile(src + QStringLiteral("/Sub/MiXed Case.txt"), "one");
    // Differs from the file before it in case alone, so a name folded to one case would lose one
    // of the two. The test needs a file system that tells them apart.
    backuptest::writeFile(src + QStringLiteral("/Sub/mixed case.txt"), "two");
    backuptest::writeFile(src + QStringLiteral("/Sub/Deeper/empty"), "");
    const QString zip = path(QStringLiteral("ACME01(Quillon).ZIP"));
    ASSERT_EQ(parcel({"-a", zip, src}), 0);
    // The archive is built under a .part name; none may remain after success.
    ASSERT_FALSE(QFileInfo::exists(zip + QStringLiteral(".part")));

    const QString out = made(QStringLiteral("out"));
    ASSERT_EQ(parcel({"-e", "-p", zip, out}), 0);
    // Compares names, case and nesting, but not bytes. The empty file is covered by this alone;
    // the loop below compares the contents of the other three.
    EXPECT_EQ(contents(out), contents(src));
    for (const QString& f : {QStringLiteral("Quillon.DBC"), QStringLiteral("Sub/MiXed Case.txt"),
                             QStringLiteral("Sub/mixed case.txt")})
        EXPECT_EQ(backuptest::readFile(out + QLatin1Char('/') + f),
                  backuptest::readFile(src + QLatin1Char('/') + f))
            << f.toStdString();
    // Extracting again replaces the files.
    backuptest::writeFile(out + QStringLiteral("/Sub/MiXed Case.txt"), "changed");
    ASSERT_EQ(parcel({"-e", "-p", zip, out}), 0);
    EXPECT_EQ(backuptest::readFile(out + QStringLiteral("/Sub/MiXed Case.txt")), "one");
}

TEST_F(ParcelTest, AcceptsOnlyItsTwoCommandLines) {
    const QString src = made(QStringLiteral("src"));
    const QString zip = path(QStringLiteral("a.zip"));
    // In turn: no arguments, no folder to pack, -e without -p, an unknown option, and one argument
    // too many. The last begins like a valid pack command, so a program that ignored the extra
    // argument would leave an archive for the check after the loop to find.
    for (const QStringList& args :
         {QStringList{}, QStringList{"-a", zip}, QStringList{"-e", zip, src},
          QStringList{"-x", zip, src}, QStringList{"-a", zip, src, src}})
        EXPECT_EQ(parcel(args), 2) << args.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(zip));
}

// Each archive is refused whole: the good entry stored before the bad one is
// not extracted either, and nothing appears outside the target.
TEST_F(ParcelTest, RefusesEveryEntryThatCouldLeaveTheTargetOrIsNoPlainFile) {
    const QString outside = path(QStringLiteral("outside"));
    struct Case {
        const char* what;
        Entry bad;
    };
    // "sub/../../outside" goes one level down and two up, so a look at the start of the name would
    // miss it. A drive letter and backslashes are ordinary characters in a Unix file name, yet
    // they are refused there too. The last case repeats the name of the good entry.
    const Case cases[] = {
        {"parent folder", Entry::file("../outside", "evil")},
        {"parent folder deeper", Entry::file("sub/../../outside", "evil")},
        {"absolute path", Entry::file(outside.toStdString(), "evil")},
        {"drive letter", Entry::file("C:outside", "evil")},
        {"backslashes", Entry::file("..\\outside", "evil")},
        {"symbolic link", Entry::symlink("link", outside.toStdString())},
        {"character device", Entry::special("tty", AE_IFCHR)},
        {"block device", Entry::special("disk", AE_IFBLK)},
        {"the same name twice", Entry::file("good.txt", "again")},
    };
    for (const Case& c : cases) {
        const QString zip = path(QStringLiteral("%1.zip").arg(c.what));
        writeZip(zip, {Entry::file("good.txt", "fine"), c.bad});
        // The target sits one level below a folder named after the case, so an entry that climbs
        // one level lands where the next check looks, and cases cannot disturb each other.
        const QString out = made(QStringLiteral("out %1/target").arg(c.what));
        EXPECT_EQ(parcel({"-e", "-p", zip, out}), 1) << c.what;
        // One listing proves two things: the target is empty, since its files would appear as
        // "target/...", and nothing was put beside it.
        EXPECT_EQ(contents(QFileInfo(out).path()), QStringList{"target"}) << c.what;
        // Catches the absolute path, which would land in the fixture's folder. exists() follows
        // links and is false for a broken one, hence the separate link test.
        EXPECT_FALSE(QFileInfo(outside).exists() || QFileInfo(outside).isSymLink()) << c.what;
    }
}

TEST_F(ParcelTest, NeverWritesThroughALinkAlreadyInTheTarget) {
    const QString elsewhere = made(QStringLiteral("elsewhere"));
    const QString out = made(QStringLiteral("out"));
    ASSERT_TRUE(QFile::link(elsewhere, out + QStringLiteral("/sub")));
    // The file "victim" does not exist, so this link is broken. Writing through it would create
    // the file, which is what the test looks for later.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("victim")), out + QStringLiteral("/plain")));
    const QString zip = path(QStringLiteral("a.zip"));

    // The folder entry matches the name of the link, so accepting the link as that folder would
    // put "file" into "elsewhere".
    writeZip(zip, {Entry::dir("sub/"), Entry::file("sub/file", "evil")});
    EXPECT_EQ(parcel({"-e", "-p", zip, out}), 1);
    EXPECT_TRUE(contents(elsewhere).isEmpty());

    // A link at a file's name is replaced by the file, not followed.
    writeZip(zip, {Entry::file("plain", "data")});
    // The link "sub" is still in the target. It does no harm here because no entry of this archive
    // goes through it.
    EXPECT_EQ(parcel({"-e", "-p", zip, out}), 0);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("victim"))));
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/plain")).isSymLink());
    EXPECT_EQ(backuptest::readFile(out + QStringLiteral("/plain")), "data");
}

TEST_F(ParcelTest, RefusesAZipBombBeforeFillingTheDisk) {
    const QString zip = path(QStringLiteral("bomb.zip"));
    // 256 MiB of zeros pack into a quarter of a megabyte.
    writeZip(zip, {Entry::zeros("zeros", qint64(256) << 20)});
    // Checks the test's own input: 256 MiB in less than 1 MiB is a ratio above 256 to 1. Without
    // that the refusal below would prove nothing about bombs.
    ASSERT_LT(QFileInfo(zip).size(), 1 << 20);
    const QString out = made(QStringLiteral("out"));
    EXPECT_EQ(parcel({"-e", "-p", zip, out}), 1);
    EXPECT_TRUE(contents(out).isEmpty());
}

TEST_F(ParcelTest, RefusesADamagedArchiveWithNothingExtracted) {
    const QString src = made(QStringLiteral("src"));
    backuptest::writeFile(src + QStringLiteral("/first"), "small");
    // A second, large file beside a small one: damage to either must keep both from being
    // extracted.
    backuptest::writeFile(src + QStringLiteral("/second"), backuptest::noise(400000));
    const QString zip = path(QStringLiteral("a.zip"));
    ASSERT_EQ(parcel({"-a", zip, src}), 0);
    const QByteArray good = backuptest::readFile(zip);

    // Inverting 16 bytes in the middle changes each of them for certain, while the length and both
    // ends of the archive stay as they were.
    QByteArray flipped = good;
    for (qsizetype i = good.size() / 2; i < good.size() / 2 + 16; ++i)
        flipped[i] = char(~flipped[i]);
    // The shortened copies lose the end of the file, where a ZIP keeps its central directory.
    const QByteArray damaged[] = {flipped, good.left(good.size() / 2), good.left(30),
                                  QByteArray("not an archive at all")};
    for (const QByteArray& bytes : damaged) {
        backuptest::writeFile(zip, bytes);
        // The same folder in each round; the check that it is empty also holds for the rounds
        // before.
        const QString out = made(QStringLiteral("out"));
        EXPECT_EQ(parcel({"-e", "-p", zip, out}), 1) << bytes.size();
        EXPECT_TRUE(contents(out).isEmpty()) << bytes.size();
    }
}

} // namespace

// Names with letters beyond ASCII come back whole in any locale, and the
// archive marks them as UTF-8; an archive written inside the folder being
// packed, reached through a link, never holds its own part file.
TEST_F(ParcelTest, NonAsciiNamesAnyLocaleAndNeverItsOwnPartFile) {
    const QString src = made(QStringLiteral("src"));
    const QStringList names{QStringLiteral("Café"), QStringLiteral("Ærø/Ünïcödé ☃.txt")};
    QDir().mkpath(src + QStringLiteral("/Ærø"));
    // Skips "Café", which is written below with contents of its own, so that the later check can
    // tell its bytes from its name.
    for (const QString& n : names)
        if (!n.endsWith(u'é'))
            backuptest::writeFile(src + u'/' + n, n.toUtf8());
    backuptest::writeFile(src + QStringLiteral("/Café"), "coffee");
    for (const char* locale : {"C.UTF-8", "C", ""}) {
        SCOPED_TRACE(locale);
        const QString zip = path(QStringLiteral("names.zip"));
        // An archive left from the round before could hide a failure to write this one.
        QFile::remove(zip);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL takes precedence over LANG, so if it stayed set the rounds would not differ in
        // locale.
        env.remove(QStringLiteral("LC_ALL"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PARCEL), {QStringLiteral("-a"), zip, src});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // Every entry's general-purpose flags carry bit 11: the name is UTF-8.
        const QByteArray bytes = backuptest::readFile(zip);
        int headers = 0;
        // Walks the central directory headers by their signature. The flags are two bytes at
        // offset 8, low byte first: 00 08 gives 0x0800, which is bit 11.
        for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0;
             at = bytes.indexOf("PK\x01\x02", at + 4)) {
            ++headers;
            const auto flags = quint16(quint8(bytes.at(at + 8)) | quint8(bytes.at(at + 9)) << 8);
            EXPECT_TRUE(flags & 0x800) << "entry " << headers;
        }
        // "Café", "Ærø" and the file inside it make three. Without this, a scan that found no
        // header would pass with nothing checked.
        EXPECT_GE(headers, 3);
        const QString out = tmp.filePath(QStringLiteral("out"));
        // Starts from an empty folder, or files of the previous round could stand in for ones this
        // round failed to extract.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // The same process object keeps its environment, so extraction runs in the locale that
        // packing used.
        p.start(QStringLiteral(PARCEL), {QStringLiteral("-e"), QStringLiteral("-p"), zip, out});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(contents(out), contents(src));
        EXPECT_EQ(backuptest::readFile(out + QStringLiteral("/Café")), QByteArray("coffee"));
    }

    // Packing src through a link to it, the archive written into src itself.
    const QString link = path(QStringLiteral("alias"));
    ASSERT_TRUE(QFile::link(src, link));
    const QString inside = src + QStringLiteral("/self.zip");
    // The archive path goes through "alias" and the folder path does not, so comparing the two as
    // text would not show that the archive lies inside the folder being packed.
    ASSERT_EQ(parcel({"-a", link + QStringLiteral("/self.zip"), src}), 0);
    const QString out = made(QStringLiteral("self"));
    // Opens the same archive by its direct path; the link was needed for packing alone.
    ASSERT_EQ(parcel({"-e", "-p", inside, out}), 0);
    const QStringList got = contents(out);
    EXPECT_FALSE(got.contains(QStringLiteral("self.zip.part"))) << got.join(u' ').toStdString();
    EXPECT_FALSE(got.contains(QStringLiteral("self.zip")));
}
