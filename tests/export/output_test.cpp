// Where quillon-admin's exports and reports land: devices, FIFOs and standard
// output are written through, never replaced; the data set's own files are
// refused however they are named.
#include "tests/export/support.h"
#include "tests/support/fifo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace exporttest;

namespace {

class AdminOutput : public AdminFolder {
protected:
    // The command that writes `kind` (csv, xlsx, pdf) to `out`.
    QStringList writing(const QString& kind, const QString& out) const {
        if (kind == u"pdf")
            return {QStringLiteral("report"), data, QStringLiteral("ALLWIP"),
                    QStringLiteral("--pdf"), out};
        return {
            QStringLiteral("export"), data, QStringLiteral("wip"), QStringLiteral("--format"), kind,
            QStringLiteral("--out"),  out};
    }

    // Every kind written to each destination is refused in one line that
    // holds each of `says`.
    void expectRefused(const QStringList& destinations, const QStringList& says) {
        for (const QString& out : destinations)
            for (const QString& kind :
                 {QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("pdf")}) {
                SCOPED_TRACE((kind + u' ' + out).toStdString());
                const Result r = admin(writing(kind, out));
                EXPECT_EQ(r.code, 1);
                ASSERT_EQ(r.err.size(), 1) << r.err.join(u'\n').toStdString();
                for (const QString& part : says)
                    EXPECT_TRUE(r.err.first().contains(part)) << r.err.first().toStdString();
            }
    }
};

QByteArray hashOf(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

mode_t typeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

QByteArray startOf(const QString& kind) {
    if (kind == u"csv")
        return "\xEF\xBB\xBF";
    return kind == u"xlsx" ? "PK" : "%PDF";
}

} // namespace

// A FIFO streams to its reader; a copy of /dev/null takes everything and one
// of /dev/full fails with the system's words; /dev/stdout reaches the pipe.
// Every node is still itself afterwards and nothing is left beside it.
TEST_F(AdminOutput, NodesThatAreNotRegularFilesAreWrittenThroughNeverReplaced) {
    const bool root = ::geteuid() == 0;
    const QString nodes = tmp.filePath(QStringLiteral("nodes"));
    QDir().mkpath(nodes);
    for (const QString& kind :
         {QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("pdf")}) {
        SCOPED_TRACE(kind.toStdString());
        // A FIFO, drained by another process into a file.
        const QString fifo = QDir(nodes).filePath(QStringLiteral("fifo"));
        testsupport::FifoReader reader(fifo, tmp.filePath(QStringLiteral("drained")));
        ASSERT_TRUE(reader.made());
        Result r = admin(writing(kind, fifo));
        EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.join(u'\n').toStdString();
        EXPECT_TRUE(reader.read().startsWith(startOf(kind)));
        EXPECT_TRUE(testsupport::FifoReader::isFifo(fifo));

        // Standard output that is a pipe.
        r = admin(writing(kind, QStringLiteral("/dev/stdout")));
        EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
        EXPECT_TRUE(r.out.startsWith(startOf(kind)));

        if (!root)
            continue; // device nodes are made by root only
        struct Device {
            const char* name;
            unsigned minor; // of the memory devices: 3 null, 7 full
            int code;
            const char* says;
        };
        for (const Device& d :
             {Device{"null", 3, 0, nullptr}, Device{"full", 7, 1, "No space left on device"}}) {
            SCOPED_TRACE(d.name);
            const QString node = QDir(nodes).filePath(QString::fromLatin1(d.name));
            if (!QFile::exists(node)) {
                ASSERT_EQ(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666,
                                  makedev(1, d.minor)),
                          0);
            }
            r = admin(writing(kind, node));
            EXPECT_EQ(r.code, d.code) << r.err.join(u'\n').toStdString();
            if (d.says) {
                ASSERT_EQ(r.err.size(), 1) << r.err.join(u'\n').toStdString();
                EXPECT_TRUE(r.err.first().contains(QString::fromLatin1(d.says)))
                    << r.err.first().toStdString();
            }
            EXPECT_EQ(typeOf(node), mode_t(S_IFCHR));
        }
        EXPECT_EQ(
            QDir(nodes)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .size(),
            root ? 3 : 1);
    }
}

// The container, its journal, the use file and the lock marker, named
// straight, through a link, through "..", or through a linked folder: refused
// before anything is written, the data set as it was.
TEST_F(AdminOutput, TheDataSetsOwnFilesAreRefusedHoweverNamed) {
    const QString container = QDir(data).filePath(QStringLiteral("Quillon.DBC"));
    const QString before = hashOf(container).toHex();
    ASSERT_FALSE(before.isEmpty());
    const QString linkToContainer = tmp.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(container, linkToContainer));
    const QString alias = tmp.filePath(QStringLiteral("alias"));
    ASSERT_TRUE(QFile::link(data, alias));
    const QString use = QDir(data).filePath(QStringLiteral("Quillon.USE"));
    {
        QFile f(use); // as a workstation that has the data set open leaves it
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList destinations{
        container,
        container + QStringLiteral("-journal"),
        use,
        QDir(data).filePath(QStringLiteral("LOCKED.DCT")),
        linkToContainer,
        data + QStringLiteral("/../DATA/Quillon.DBC"),
        alias + QStringLiteral("/Quillon.DBC"),
    };
    expectRefused(destinations, {QStringLiteral("a file of the data set")});
    EXPECT_EQ(hashOf(container).toHex(), before);
    EXPECT_EQ(QFileInfo(use).size(), 0);
    EXPECT_FALSE(QFile::exists(container + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(QDir(data).filePath(QStringLiteral("LOCKED.DCT"))));
    // A file beside them is written as any other.
    const QString beside = QDir(data).filePath(QStringLiteral("wip.csv"));
    const Result r = admin(writing(QStringLiteral("csv"), beside));
    EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo(beside).isFile());
}

// Another data set's files, and the data-set list's container, are refused
// as the data set's own are: the containers known by their application id
// whatever their names, their journals and lock files by the container beside
// them. A file of the same name that is no container of ours is written.
TEST_F(AdminOutput, AnyDataSetsContainerJournalAndLockFilesAreRefused) {
    const QString other = tmp.filePath(QStringLiteral("OTHER"));
    ASSERT_EQ(admin({QStringLiteral("create"), other}).code, 0);
    const QString container = QDir(other).filePath(QStringLiteral("Quillon.DBC"));
    const QString before = hashOf(container).toHex();
    const QString hardLink = tmp.filePath(QStringLiteral("wip.csv"));
    ASSERT_EQ(
        ::link(QFile::encodeName(container).constData(), QFile::encodeName(hardLink).constData()),
        0);
    const QString link = tmp.filePath(QStringLiteral("link.xlsx"));
    ASSERT_TRUE(QFile::link(container, link));
    const QString lists = tmp.filePath(QStringLiteral("LISTS"));
    ASSERT_EQ(admin({QStringLiteral("demo"), tmp.filePath(QStringLiteral("DEMO")),
                     QStringLiteral("--list"), lists})
                  .code,
              0);
    const QString list = QDir(lists).filePath(QStringLiteral("QlonFiles.DBC"));
    const QString listBefore = hashOf(list).toHex();
    expectRefused(
        {container, other + QStringLiteral("/../OTHER/Quillon.DBC"), hardLink, link, list},
        {QStringLiteral(": refused: it is "), QStringLiteral(", a Quillon container")});
    expectRefused({container + QStringLiteral("-journal"), container + QStringLiteral("-wal"),
                   container + QStringLiteral("-shm")},
                  {QStringLiteral("the journal of the Quillon container ") + container});
    expectRefused({QDir(other).filePath(QStringLiteral("Quillon.USE")),
                   QDir(other).filePath(QStringLiteral("Quillon.QUE")),
                   QDir(other).filePath(QStringLiteral("LOCKED.DCT"))},
                  {QStringLiteral("a lock file of the data set in ") + other});
    EXPECT_EQ(hashOf(container).toHex(), before);
    EXPECT_EQ(hashOf(list).toHex(), listBefore);
    EXPECT_EQ(QDir(other).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Quillon.DBC", "Quillon.QUE", "Quillon.USE"}));
    EXPECT_EQ(QFileInfo(QDir(other).filePath(QStringLiteral("Quillon.USE"))).size(), 0);
    ASSERT_TRUE(QFile::remove(hardLink)); // a container with other names opens nowhere
    const Result checked = admin({QStringLiteral("check"), other});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString();

    // The names alone keep nothing off: a file that is no container of ours.
    const QString foreign = tmp.filePath(QStringLiteral("FOREIGN"));
    QDir().mkpath(foreign);
    const QString notOurs = QDir(foreign).filePath(QStringLiteral("Quillon.DBC"));
    {
        QFile f(notOurs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0'));
    }
    for (const QString& out : {notOurs, notOurs + QStringLiteral("-journal"),
                               QDir(foreign).filePath(QStringLiteral("Quillon.USE"))}) {
        SCOPED_TRACE(out.toStdString());
        const Result r = admin(writing(QStringLiteral("csv"), out));
        EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
        EXPECT_TRUE(hashOf(out).size() > 0);
    }
}

namespace {

// A small file system of its own, full; mounted by root only.
class FullFileSystem {
public:
    explicit FullFileSystem(const QString& at) : at_(at) {
        QDir().mkpath(at_);
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=256k"), QStringLiteral("tmpfs"), at_});
        mounted_ = mount.waitForFinished(10000) && mount.exitCode() == 0;
        if (!mounted_)
            return;
        QFile filler(QDir(at_).filePath(QStringLiteral("filler")));
        if (filler.open(QIODevice::WriteOnly)) {
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
    }
    ~FullFileSystem() {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {at_});
    }
    bool mounted() const { return mounted_; }

private:
    QString at_;
    bool mounted_ = false;
};

} // namespace

// On a full file system the system's words are said in one line of ours (no
// lines of the workbook library), and nothing is left behind.
TEST_F(AdminOutput, AFullFileSystemIsSaidInOneLineWithTheSystemsWords) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const QString at = tmp.filePath(QStringLiteral("full"));
    const FullFileSystem full(at);
    if (!full.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString runtime = tmp.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto run = [&](const QStringList& args, const QString& tmpdir) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_HOME"), home);
        env.insert(QStringLiteral("TMPDIR"), tmpdir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLON_ADMIN), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        Result r;
        r.code = p.exitCode();
        r.err = QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        r.err.removeIf([](const QString& l) { return l.startsWith(u"QStandardPaths:"); });
        return r;
    };
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    struct Case {
        QString kind;
        QString out;
        QString tmpdir;
    };
    const QList<Case> cases{
        {QStringLiteral("csv"), QDir(at).filePath(QStringLiteral("wip.csv")), elsewhere},
        {QStringLiteral("xlsx"), QDir(at).filePath(QStringLiteral("wip.xlsx")), elsewhere},
        {QStringLiteral("pdf"), QDir(at).filePath(QStringLiteral("wip.pdf")), elsewhere},
        // The workbook is made in the temporary folder first: that one is full.
        {QStringLiteral("xlsx"), QDir(elsewhere).filePath(QStringLiteral("wip.xlsx")), at},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind + u' ' + c.out).toStdString());
        const Result r = run(writing(c.kind, c.out), c.tmpdir);
        EXPECT_EQ(r.code, 1);
        ASSERT_EQ(r.err.size(), 1) << r.err.join(u'\n').toStdString();
        EXPECT_TRUE(r.err.first().contains(QStringLiteral("No space left on device")))
            << r.err.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.out));
    }
    EXPECT_EQ(QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("filler")});
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// What killed exports leave (a workbook being made in the temporary folder,
// a temporary beside the destination) is swept by the next export; the same
// of an export still at work, whose lock another process holds, is kept.
TEST_F(AdminOutput, LeftoversOfKilledExportsAreSweptAndALiveOnesAreKept) {
    const QString temp = tmp.filePath(QStringLiteral("temp"));
    const QString out = tmp.filePath(QStringLiteral("out"));
    for (const QString& run : {QStringLiteral("KILLED"), QStringLiteral("LIVE")}) {
        const QString work = temp + QStringLiteral("/quillon-xlsx-") + run;
        QDir().mkpath(work);
        for (const QString& f : {QStringLiteral("/.running"), QStringLiteral("/export.xlsx")}) {
            QFile file(work + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QDir().mkpath(out);
        QFile beside(out + QStringLiteral("/.quillon-out-") + run);
        ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
        beside.write("half a workbook");
    }
    // Another process holds the live run's locks.
    QProcess live;
    live.start(QStringLiteral(QUILLON_PYTHON),
               {QStringLiteral("-c"),
                QStringLiteral("import fcntl, sys\n"
                               "held = [open(p, 'r+') for p in sys.argv[1:]]\n"
                               "for f in held: fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                               "print('locked', flush=True)\n"
                               "sys.stdin.read()\n"),
                temp + QStringLiteral("/quillon-xlsx-LIVE/.running"),
                out + QStringLiteral("/.quillon-out-LIVE")});
    ASSERT_TRUE(live.waitForReadyRead(30000));
    ASSERT_EQ(live.readLine().trimmed(), QByteArray("locked"));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), temp);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLON_ADMIN),
            writing(QStringLiteral("xlsx"), out + QStringLiteral("/wip.xlsx")));
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    live.closeWriteChannel();
    live.waitForFinished(10000);

    const auto names = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    };
    QStringList inTemp = names(temp);
    inTemp.removeIf([](const QString& n) { return n.startsWith(u"runtime-"); });
    EXPECT_EQ(inTemp, QStringList{QStringLiteral("quillon-xlsx-LIVE")});
    EXPECT_EQ(names(out),
              (QStringList{QStringLiteral(".quillon-out-LIVE"), QStringLiteral("wip.xlsx")}));
}
