// The configuration file: reading, validation on reading, rewriting, and a
// line reader that takes any bytes.

#include "seams/interfaces/failure.h"
#include "platform/os/output.h"
#include "shell/core/inifile.h"
#include "shell/core/usual.h"
#include "tests/support/fixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Helpers around the file that g.inifile names. The tests write raw bytes into it, read it through
// the shell, and look at g and at the messages shown.
class IniFile : public testsupport::ScreenTest {
protected:
    // The ASSERT macros return from the function they stand in and so need one that returns
    // nothing. A failure here leaves only this helper; the test itself goes on.
    void writeIni(const QByteArray& content) {
        QFile f(g.inifile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(content), content.size());
    }
    // A file that cannot be opened gives the same empty result as an empty one.
    QByteArray readIni() {
        QFile f(g.inifile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The default list holds the printer named in the sample, so the sample passes the printer
    // check unchanged.
    bool read(const QStringList& printers = {QStringLiteral("HP LaserJet 4")}) {
        return shell::readIniFile(g, messages, printers);
    }
};

// Thirteen values separated by twelve line breaks, with none after the last. The write-back test
// compares byte for byte, so this is the exact form the writer must produce.
const QByteArray sample =
    "MULTIPLE\r\n/media/backup/\r\n/srv/import/\r\nHP LaserJet 4\r\nG:\\\r\n/data/set1/\r\n"
    "/data/\r\n/opt/parcel/\r\nPARCEL.EXE\r\nSet one\r\nprog\r\nserver\r\n"
    "name";

TEST_F(IniFile, MissingFileKeepsDefaultsSilently) {
    // Emptied first, so that the MULTIPLE expected below can only have been set by the reading.
    g.datalocation = QString();
    const shell::Globals before = g;
    EXPECT_FALSE(read());
    EXPECT_EQ(g.datalocation, "MULTIPLE");
    EXPECT_EQ(g.printername, before.printername);
    EXPECT_EQ(g.base_path, before.base_path);
    EXPECT_EQ(g.export_path, "A:\\");
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(IniFile, ReadsThirteenLinesAndWritesThemBack) {
    writeIni(sample);
    ASSERT_TRUE(read());
    EXPECT_EQ(g.datalocation, "MULTIPLE");
    EXPECT_EQ(g.export_path, "/media/backup/");
    EXPECT_EQ(g.import_path, "/srv/import/");
    EXPECT_EQ(g.printername, "HP LaserJet 4");
    EXPECT_EQ(g.graph_path, "G:\\");
    EXPECT_EQ(g.lastlocation, "/data/set1/");
    EXPECT_EQ(g.base_path, "/data/");
    EXPECT_EQ(g.zippath, "/opt/parcel/");
    EXPECT_EQ(g.zipexe, "PARCEL.EXE");
    EXPECT_EQ(g.lastproject, "Set one");
    EXPECT_EQ(g.smtpprog, "prog");
    EXPECT_EQ(g.smtpserver, "server");
    EXPECT_EQ(g.smtpname, "name");

    // Inside the data-set loop, after a pick: line 1 never holds the folder.
    g.multidata = true;
    g.datalocation = QStringLiteral("/data/set1/");
    EXPECT_TRUE(shell::updateIniFile(g, g.datalocation));
    EXPECT_EQ(readIni(), sample);
    g.multidata = false;
    EXPECT_TRUE(shell::updateIniFile(g, g.datalocation));
    EXPECT_TRUE(readIni().startsWith("/data/set1/\r\n/media/backup/\r\n"));
}

TEST_F(IniFile, ShortFileLeavesTheRestEmptyAndIsWrittenWhole) {
    // The file below ends at its tenth line. A value left over from before must be emptied, not
    // kept.
    g.smtpname = QStringLiteral("before");
    writeIni("MULTIPLE\r\nE:\\\r\nI:\\\r\n\r\nG:\\\r\n/d/s/\r\n\r\n/z/\r\nPKZIP25.EXE\r\nlast");
    ASSERT_TRUE(read());
    EXPECT_EQ(g.printername, ""); // an empty name counts as found
    EXPECT_EQ(g.base_path, g.whereami + "QlonData/");
    EXPECT_EQ(g.zipexe, "PARCEL.EXE");
    EXPECT_EQ(g.lastproject, "last");
    EXPECT_EQ(g.smtpprog, "");
    EXPECT_EQ(g.smtpserver, "");
    EXPECT_EQ(g.smtpname, "");
    g.multidata = true;
    shell::updateIniFile(g, g.datalocation);
    const QByteArray written = readIni();
    EXPECT_EQ(written.count("\r\n"), 12);
    EXPECT_TRUE(written.endsWith("PARCEL.EXE\r\nlast\r\n\r\n\r\n")); // no break after 13
    EXPECT_EQ(shell::splitIniLines(written)[8], "PARCEL.EXE");
}

// The old name is recognised by the beginning of the line and in capitals only. The whole line is
// then replaced, so the "/X" behind it goes as well, while a name one letter short is left alone.
TEST_F(IniFile, ArchiverNameBeginningWithOldArchiver) {
    const struct {
        QByteArray line;
        QString expected;
    } cases[] = {{"PKZIP25.EXE /X", "PARCEL.EXE"},
                 {"pkzip25.exe", "pkzip25.exe"},
                 {"PKZIP25.EX", "PKZIP25.EX"},
                 {"7Z.EXE", "7Z.EXE"}};
    for (const auto& c : cases) {
        writeIni("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + c.line);
        ASSERT_TRUE(read());
        EXPECT_EQ(g.zipexe, c.expected) << c.line.constData();
    }
}

// A stored name passes if an installed name begins with it, in the same case. It does not work the
// other way round: "Brother HL-2" is longer than "Brother HL" and falls back to DEFAULT. With no
// printers installed the result is empty, even for DEFAULT.
TEST_F(IniFile, PrinterValidatedAgainstInstalledPrinters) {
    const QStringList installed{QStringLiteral("HP LaserJet 4"), QStringLiteral("Brother HL")};
    const struct {
        QByteArray stored;
        QStringList printers;
        QString expected;
    } cases[] = {
        {"HP LaserJet 4", installed, "HP LaserJet 4"},
        {"HP Laser", installed, "HP Laser"}, // the beginning of a name is found
        {"Brother HL-2", installed, "DEFAULT"},
        {"brother hl", installed, "DEFAULT"},
        {"DEFAULT", installed, "DEFAULT"},
        {"", installed, ""},
        {"HP LaserJet 4", {}, ""},
        {"DEFAULT", {}, ""},
    };
    for (const auto& c : cases) {
        writeIni("MULTIPLE\r\n\r\n\r\n" + c.stored + "\r\n");
        ASSERT_TRUE(read(c.printers));
        EXPECT_EQ(g.printername, c.expected) << c.stored.constData();
    }
}

TEST_F(IniFile, LongLineGoesOnAsTheNextLine) {
    // 300 characters, which the writer puts on one line. The reader ends a value after 255, so the
    // other 45 become the next value and every later line moves down by one.
    const QString longPath = QStringLiteral("/") + QString(299, u'p');
    g.export_path = longPath;
    g.multidata = true;
    shell::updateIniFile(g, g.datalocation);
    ASSERT_TRUE(read());
    EXPECT_EQ(g.export_path, longPath.left(255));
    EXPECT_EQ(g.import_path, longPath.mid(255));
    EXPECT_EQ(g.import_path.size(), 45);
    EXPECT_EQ(g.printername, "DEFAULT"); // the old line 3 ("A:\") is no printer
}

// Where there are no drive letters, "A:\" and its like are relative paths
// that would lie inside the data folder; an empty line names no folder.
// Either leaves the start-up folder in place.
TEST_F(IniFile, BackUpFoldersThatNameADriveOrNothingKeepTheStartUpFolder) {
    const struct {
        QByteArray line;
        QString kept;
    } cases[] = {
        {"A:\\", "/home/ann/"},
        {"e:/BACK/", "/home/ann/"},
        {"", "/home/ann/"},
        {"  B:\\", "/home/ann/"},
        {"/media/ann/USB/", "/media/ann/USB/"},
        {"backups/", "backups/"}, // relative, but chosen: left as it is
    };
    for (const auto& c : cases) {
        // Set again in each round, because a folder accepted in one case would otherwise still be
        // there in the next.
        g.export_path = g.import_path = QStringLiteral("/home/ann/");
        writeIni("MULTIPLE\r\n" + c.line + "\r\n" + c.line + "\r\nHP LaserJet 4\r\n");
        ASSERT_TRUE(read());
        EXPECT_EQ(g.export_path, c.kept) << c.line.constData();
        EXPECT_EQ(g.import_path, c.kept) << c.line.constData();
    }
}

TEST_F(IniFile, UnreadableFileIsReportedAndDefaultsStay) {
    writeIni(sample);
    // Taking away the right to read makes the opening fail. The link used for the superuser can be
    // opened, but reading from its start fails, so both ways lead to the same message.
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(g.inifile, QFileDevice::WriteOwner));
    } else {
        // Permissions do not stop the superuser: a file whose reading fails does.
        QFile::remove(g.inifile);
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), g.inifile));
    }
    messages.expect(QStringLiteral("Unable to create or read CONFIG file"));
    // The result is false, as for a missing file, but here the user is told. The values below show
    // that nothing from the sample was taken over.
    EXPECT_FALSE(read());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].title, "Error");
    EXPECT_EQ(messages.shown[0].buttons, seams::Buttons::Ok);
    EXPECT_EQ(g.export_path, "A:\\");
    EXPECT_EQ(g.printername, "DEFAULT");
    EXPECT_EQ(g.datalocation, "MULTIPLE");
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(IniFile, UnwritableFileGoesToTheGeneralHandler) {
    // The folder does not exist, so the file cannot be created.
    g.inifile = path(QStringLiteral("missing/folder/Quillon.INI"));
    EXPECT_THROW(shell::updateIniFile(g, g.datalocation), seams::Failure);
    messages.expectContaining(QStringLiteral("Nature: Unable to write ") + g.inifile);
    // The failure is raised a second time in order to catch it and pass it to the general handler,
    // which shows the message scripted above and ends the program.
    try {
        shell::updateIniFile(g, g.datalocation);
    } catch (const seams::Failure& f) {
        shell::usual(ctx, f);
    }
    EXPECT_TRUE(app.ended());
    EXPECT_ALL_ANSWERED(*this);
}

// The configuration file goes through the one output writer: a FIFO of that
// name is written into, never renamed over, and a data set's own file is
// refused with nothing written.
TEST_F(IniFile, AFifoIsWrittenIntoAndADataSetsOwnFileIsRefused) {
    g.inifile = path(QStringLiteral("Quillon.INI"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(g.inifile).constData(), 0600), 0);
    // The reading end is opened before anything is written. With O_NONBLOCK this succeeds without
    // a writer, whereas a writer that opened a FIFO with no reader would wait. What is written
    // stays in the pipe until it is read below.
    const int reader = ::open(QFile::encodeName(g.inifile).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(shell::updateIniFile(g, g.datalocation));
    QByteArray got(4096, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    got.truncate(n);
    EXPECT_EQ(got, shell::iniFileContent(g, g.datalocation));
    struct stat st {};
    // Replacing the file by renaming another over it would have left a regular file here.
    ASSERT_EQ(::stat(QFile::encodeName(g.inifile).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO itself stays";

    const QString container = path(QStringLiteral("DATA.QDB"));
    {
        QFile f(container);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data set");
    }
    // The name has to be registered before the attempt to write, since this is what makes the
    // writer refuse it.
    platform::keepFromOutput({container});
    g.inifile = container;
    EXPECT_THROW(shell::updateIniFile(g, g.datalocation), seams::Failure);
    QFile f(container);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("data set"));
}

// CR, LF and CR LF each count as one break, but LF CR counts as two, so "a\n\rb" has an empty line
// in the middle. Bytes that are not UTF-8 become replacement characters, and a zero byte is kept
// as part of the line.
TEST(IniLines, LineBreaksAndLimits) {
    const QString full(255, u'x');
    const struct {
        QByteArray bytes;
        QStringList first;
    } cases[] = {
        {"", {"", ""}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b", ""}},
        // A break right after a full line ends that line, not an empty one.
        {full.toUtf8() + "\r\nnext", {full, "next"}},
        {full.toUtf8() + "yz\r\nnext", {full, "yz", "next"}},
        {QByteArray("caf\xc3\xa9\r\n\xff\xfe"), {QStringLiteral("caf\u00e9"), "\ufffd\ufffd"}},
        {QByteArray("a\0b\r\nc", 6), {QString::fromUtf8("a\0b", 3), "c"}},
    };
    for (const auto& c : cases) {
        const QStringList lines = shell::splitIniLines(c.bytes);
        // There are thirteen values however short the input is. Only the first few are written out
        // in each case.
        ASSERT_EQ(lines.size(), 13);
        EXPECT_EQ(lines.mid(0, c.first.size()), c.first) << c.bytes.toStdString();
    }
    // A character outside the basic plane is never cut in two.
    const QString wide = QString(254, u'x') + QStringLiteral("\U0001F600");
    const QStringList lines = shell::splitIniLines(wide.toUtf8());
    EXPECT_EQ(lines[0], QString(254, u'x'));
    EXPECT_EQ(lines[1], QStringLiteral("\U0001F600"));
}

// Random bytes and random line structures: the reader always gives thirteen
// values of at most 255 characters, and lines that fit come back unchanged.
TEST(IniLines, RandomInputProperty) {
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    QRandomGenerator rng(20240311);
    // The length is given because the bytes include a zero, at which the array would otherwise
    // end. CR and LF are listed twice to make line breaks frequent.
    const QByteArray alphabet = QByteArray("ab \\/:.\r\n\r\n\xc3\xa9\xff\x00", 16);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int length = rng.bounded(0, 5000);
        // Even rounds draw from the alphabet above, odd ones from all 256 byte values.
        const bool structured = round % 2 == 0;
        for (int i = 0; i < length; ++i)
            bytes += structured ? alphabet[rng.bounded(alphabet.size())]
                                : static_cast<char>(rng.bounded(256));
        const QStringList lines = shell::splitIniLines(bytes);
        ASSERT_EQ(lines.size(), 13);
        for (const QString& line : lines) {
            ASSERT_LE(line.size(), 255);
            ASSERT_FALSE(line.contains(u'\r') || line.contains(u'\n'));
        }
    }
    for (int round = 0; round < 500; ++round) {
        QStringList values;
        for (int i = 0; i < 13; ++i) {
            QString v;
            // The upper bound is exclusive, so lengths run from 0 to 255 and each value fits on
            // one line. A value of exactly 255 followed by a break also tests that no empty line
            // appears after a full one.
            const int length = rng.bounded(0, 256);
            for (int k = 0; k < length; ++k)
                v += QChar(static_cast<char16_t>(rng.bounded(0x20, 0x7f)));
            values << v;
        }
        ASSERT_EQ(shell::splitIniLines(values.join(QStringLiteral("\r\n")).toUtf8()), values);
    }
}

} // namespace
