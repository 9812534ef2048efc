// Files made in a folder a group shares are the group's to write, and a file
// that replaces another keeps its permissions, whatever the user's umask.
#include "platform/os/filelock.h"
#include "platform/os/files.h"
#include "platform/os/output.h"
#include "store/engine/database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return st.st_mode & 07777;
}

struct SharedFolderTest : ::testing::Test {
    QTemporaryDir tmp;
    mode_t saved = ::umask(022);
    ~SharedFolderTest() override { ::umask(saved); }

    QString folder(const QString& name, mode_t mode) {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
};

// What each kind of maker leaves in folders of each kind, under umask 022.
TEST_F(SharedFolderTest, MadeFilesAndFoldersTakeTheFolderGrants) {
    struct Case {
        mode_t folder;
        mode_t file;
        mode_t subfolder;
    };
    const Case cases[] = {
        {02770, 0664, 02775}, // the firm's setgid, group-writable folder
        {0755, 0644, 0755},   // a private folder: nothing added
        {0777, 0666, 0777},   // open to all
        {01777, 0664, 0775},  // sticky, as /tmp: never writable by others
        {0700, 0644, 0755},   // nothing is taken away
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString dir = folder(QStringLiteral("f%1").arg(n++), c.folder);
        const QString lock = dir + QStringLiteral("/QlonFiles.USE");
        ASSERT_TRUE(platform::FileLock::tryExclusive(lock, true));
        EXPECT_EQ(modeOf(lock), c.file);
        const QString container = dir + QStringLiteral("/Quillon.DBC");
        store::Database::create(container).close();
        EXPECT_EQ(modeOf(container), c.file);
        platform::OutputFile out(dir + QStringLiteral("/report.pdf"));
        ASSERT_TRUE(out.open()) << qPrintable(out.why());
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(modeOf(out.path()), c.file);
        const QString nested = dir + QStringLiteral("/QuillonDatabase/deeper");
        ASSERT_TRUE(platform::makeFolders(nested));
        EXPECT_EQ(modeOf(nested), c.subfolder);
        EXPECT_EQ(modeOf(dir + QStringLiteral("/QuillonDatabase")), c.subfolder);
        // An existing lock file is opened as it is.
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0600), 0);
        ASSERT_TRUE(platform::FileLock::tryExclusive(lock, true));
        EXPECT_EQ(modeOf(lock), 0600u);
    }
}

TEST_F(SharedFolderTest, AReplacementKeepsTheModeOfWhatItReplaces) {
    const QString plain = folder(QStringLiteral("plain"), 0755);
    const QString shared = folder(QStringLiteral("shared"), 02770);
    for (const auto& [dir, old, kept] : {std::tuple{plain, mode_t(0640), mode_t(0640)},
                                         std::tuple{plain, mode_t(0660), mode_t(0660)},
                                         std::tuple{shared, mode_t(0664), mode_t(0664)},
                                         std::tuple{shared, mode_t(0640), mode_t(0640)},
                                         std::tuple{plain, mode_t(06777), mode_t(0777)}}) {
        SCOPED_TRACE(qPrintable(dir + QString::number(old, 8)));
        const QString target = dir + QStringLiteral("/Quillon.DBC");
        QFile::remove(target);
        QFile(target).open(QIODevice::WriteOnly);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), old), 0);
        // Made elsewhere, with the umask's mode, as a restore's file is.
        const QString made = tmp.filePath(QStringLiteral("made"));
        QFile(made).open(QIODevice::WriteOnly);
        ASSERT_EQ(modeOf(made), 0644u);
        ASSERT_TRUE(platform::replaceFile(made, target));
        EXPECT_EQ(modeOf(target), kept);
    }
    // Where nothing is replaced, the file is shared as its new folder shares.
    const QString made = tmp.filePath(QStringLiteral("made"));
    QFile(made).open(QIODevice::WriteOnly);
    ASSERT_TRUE(platform::replaceFile(made, shared + QStringLiteral("/new.ZIP")));
    EXPECT_EQ(modeOf(shared + QStringLiteral("/new.ZIP")), 0664u);
}

} // namespace
