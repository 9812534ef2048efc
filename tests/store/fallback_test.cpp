// Where open-file-description locks are refused, the classic process locks
// stand in with the same meaning; and mounts whose locks stay on one machine.
#include "platform/os/filelock.h"
#include "platform/os/files.h"
#include "store/datasets/dataset.h"
#include "store_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::FileLock;
using storetest::Holder;

namespace {

// Classic POSIX locks belong to the process: they do not conflict within it, and closing any
// descriptor of the file drops them all. These tests check that FileLock hides both traits.
struct ClassicLocksTest : ::testing::Test {
    QTemporaryDir tmp;
    QString file = tmp.filePath(QStringLiteral("Quillon.USE"));
    void SetUp() override { FileLock::forceClassicLocks(true); }
    // The switch is static and would carry over into later tests. A test's own locks are locals
    // and are gone by now, so they are released in the mode they were taken in.
    void TearDown() override { FileLock::forceClassicLocks(false); }

    // What another workstation sees: can it take the lock exclusively?
    bool freeForOthers() {
        // The question goes through Holder because a lock attempt from this process would not show
        // what the system grants to others.
        Holder other;
        return other.start({QStringLiteral("exclusive"), file}) == QStringLiteral("locked");
    }
};

TEST_F(ClassicLocksTest, HoldsOfOneProcessStillConflict) {
    auto first = FileLock::tryExclusive(file, true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FileLock::tryExclusive(file, false));
    EXPECT_FALSE(FileLock::tryShared(file, false));
    // "Other" means another hold, not another process: the hold reported here is this test's own.
    EXPECT_TRUE(FileLock::isLockedByOther(file));
    first->release();
    EXPECT_FALSE(FileLock::isLockedByOther(file));

    auto s1 = FileLock::tryShared(file, false);
    auto s2 = FileLock::tryShared(file, false);
    ASSERT_TRUE(s1 && s2);
    EXPECT_FALSE(FileLock::tryExclusive(file, false));
    s1.reset();
    // Dropping one of two shared holds must not give up the lock they share, so holds have to be
    // counted within the process.
    EXPECT_FALSE(FileLock::tryExclusive(file, false)) << "one shared hold is left";
    s2.reset();
    EXPECT_TRUE(FileLock::tryExclusive(file, false));
}

TEST_F(ClassicLocksTest, ClosingAnotherDescriptorOfTheFileKeepsTheHold) {
    auto held = FileLock::tryExclusive(file, true);
    ASSERT_TRUE(held);
    EXPECT_FALSE(FileLock::tryShared(file, false)); // a refused attempt, closed behind it
    EXPECT_TRUE(FileLock::isLockedByOther(file));   // a probe, closed behind it
    // After the refused attempt and the probe have closed their descriptors, the lock must still
    // exist for the system, not just in this process's own records.
    EXPECT_FALSE(freeForOthers());

    held->release();
    auto s1 = FileLock::tryShared(file, false);
    auto s2 = FileLock::tryShared(file, false);
    ASSERT_TRUE(s1 && s2);
    s1->release();
    EXPECT_FALSE(freeForOthers()) << "the second shared hold still stands";
    s2->release();
    EXPECT_TRUE(freeForOthers());
}

TEST_F(ClassicLocksTest, AHoldIsConvertedInPlaceOnlyWhenItIsTheOnlyOne) {
    auto held = FileLock::tryShared(file, true);
    ASSERT_TRUE(held);
    // True asks for exclusive and false for shared. A lone hold can change either way without
    // being let go in between.
    ASSERT_TRUE(held->convert(true));
    EXPECT_TRUE(held->isExclusive());
    EXPECT_FALSE(FileLock::tryShared(file, false));
    EXPECT_FALSE(freeForOthers());
    ASSERT_TRUE(held->convert(false));
    auto second = FileLock::tryShared(file, false);
    ASSERT_TRUE(second);
    EXPECT_FALSE(held->convert(true)) << "another hold of this process stands in the way";
    // A refused conversion leaves the hold as it was, still shared.
    EXPECT_FALSE(held->isExclusive());
    second.reset();
    held->release();
    EXPECT_TRUE(freeForOthers());
}

TEST(LockingProblemTest, MountsThatKeepLocksOnOneMachine) {
    // In the format of Linux's mountinfo: the fifth field is the mount point, and the file system
    // type and its options follow the lone dash. A space in a mount point is written \040, as in
    // the share with "ok" in its name.
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:40 / /srv/nfs rw,relatime shared:2 - nfs4 server:/x rw,vers=4.2,local_lock=none\n"
        "31 22 0:41 / /srv/nolock rw - nfs server:/y rw,vers=3,nolock,addr=1.2.3.4\n"
        "32 22 0:42 / /srv/local rw - nfs4 server:/z rw,vers=4.1,local_lock=all\n"
        "33 22 0:43 / /mnt/smb rw - cifs //srv/share rw,vers=3.0,nobrl,cache=strict\n"
        "34 22 0:44 / /mnt/smb\\040ok rw - cifs //srv/ok rw,vers=3.0,cache=strict\n"
        "35 31 0:45 / /srv/nolock/inner rw - ext4 /dev/sdb1 rw\n";
    // The deepest mount point that holds the folder decides, compared by whole path components.
    // /srv/nolock/inner/DATA/ therefore belongs to the ext4 mount and not to the NFS share above
    // it, and /srv/nolockx does not match /srv/nolock.
    const struct {
        const char* folder;
        const char* problem; // nullptr: nothing against it
    } cases[] = {
        {"/home/firm/DATA/", nullptr},
        {"/srv/nfs/DATA/", nullptr},
        {"/srv/nolock/DATA/", "an NFS share mounted with nolock"},
        {"/srv/nolockx/DATA/", nullptr}, // another folder, on the root file system
        {"/srv/nolock/inner/DATA/", nullptr},
        {"/srv/local/DATA", "an NFS share mounted with local locks"},
        {"/mnt/smb/DATA/", "a CIFS share mounted with nobrl"},
        {"/mnt/smb ok/DATA/", nullptr},
    };
    for (const auto& c : cases) {
        const auto problem = platform::lockUnsafeMount(QString::fromUtf8(c.folder), table);
        // A null QString equals an empty one in Qt, so a missing problem and a nullptr in the
        // table compare as equal.
        EXPECT_EQ(problem.value_or(QString()), QString::fromUtf8(c.problem ? c.problem : ""))
            << c.folder;
    }
}

TEST(LockingProblemTest, ALocalFolderHasNone) {
    QTemporaryDir tmp;
    EXPECT_EQ(store::lockingProblem(store::DataSetLocation::resolve(tmp.path())), std::nullopt);
    // Having to fall back to classic locks is not in itself a problem for a local folder.
    FileLock::forceClassicLocks(true);
    EXPECT_EQ(store::lockingProblem(store::DataSetLocation::resolve(tmp.path())), std::nullopt);
    FileLock::forceClassicLocks(false);
}

} // namespace
