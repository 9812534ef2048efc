/*
 * Checks the store's locks from plain file locks up to the marker file of a data folder and the
 * use lock, which workstations share or one of them has alone. Conflicts are provoked both inside
 * the test process and from a child process run through Holder, whose start() hands back the first
 * line the child prints. Locks are objects, so a closing brace or the end of a statement is often
 * the release under test. The last test needs a server and repeats the main rules there.
 */
#include "platform/os/filelock.h"
#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store_support.h"
#include "tests/support/folder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::FileLock;
using namespace store;
using storetest::Holder;

namespace {

using storetest::S;

struct LocksTest : ::testing::Test {
    QTemporaryDir tmp;
    // Members are initialised in the order they are declared, so tmp must come before folder, and
    // folder before marker. The trailing slash lets a test append a subfolder name directly.
    QString folder = tmp.path() + QLatin1Char('/');
    QString file = tmp.filePath(S("Quillon.HDL"));
    QString marker = lockMarkerPath(folder);
};

TEST_F(LocksTest, LocksConflictBetweenOpenFilesOfOneProcess) {
    EXPECT_FALSE(FileLock::tryExclusive(file, false)); // missing, not created
    EXPECT_FALSE(QFileInfo::exists(file));
    // The second argument decides whether a missing file is created. This call makes the file, so
    // the later ones in this test can pass false and still reach the lock itself.
    auto first = FileLock::tryExclusive(file, true);
    ASSERT_TRUE(first);
    // These refusals come from the very process that holds the lock. Locks owned by a process,
    // such as classic POSIX fcntl locks, would be granted again here, so the test pins down that
    // the open file is what counts.
    EXPECT_FALSE(FileLock::tryExclusive(file, false));
    EXPECT_FALSE(FileLock::tryShared(file, false));
    EXPECT_TRUE(FileLock::isLockedByOther(file));
    // Moving keeps the lock; releasing frees it.
    FileLock moved = std::move(*first);
    // The optional still contains a FileLock after the move, so calling through first is valid;
    // what it contains no longer owns the lock.
    EXPECT_FALSE(first->isHeld());
    EXPECT_TRUE(FileLock::isLockedByOther(file));
    moved.release();
    EXPECT_FALSE(FileLock::isLockedByOther(file));

    auto s1 = FileLock::tryShared(file, false);
    auto s2 = FileLock::tryShared(file, false);
    EXPECT_TRUE(s1 && s2);
    EXPECT_FALSE(FileLock::tryExclusive(file, false));
    s1.reset();
    s2.reset();
    EXPECT_TRUE(FileLock::tryExclusive(file, false));
}

TEST_F(LocksTest, ALockHeldByAnotherProcessIsRefusedUntilThatProcessEnds) {
    Holder other;
    ASSERT_EQ(other.start({S("exclusive"), file}), S("locked"));
    EXPECT_TRUE(FileLock::isLockedByOther(file));
    EXPECT_FALSE(FileLock::tryExclusive(file, true));
    EXPECT_FALSE(FileLock::tryShared(file, true));
    // The holder gets no chance to release anything, so the lock has to vanish with its process.
    other.kill();
    EXPECT_TRUE(FileLock::tryExclusive(file, false));

    Holder reader;
    ASSERT_EQ(reader.start({S("shared"), file}), S("locked"));
    EXPECT_TRUE(FileLock::tryShared(file, false));
    EXPECT_FALSE(FileLock::tryExclusive(file, false));
}

TEST_F(LocksTest, MarkerIsCreatedHeldAndDeletedOnRelease) {
    EXPECT_FALSE(testsupport::markerPresent(folder));
    {
        auto m = LockMarker::create(folder);
        ASSERT_TRUE(m);
        EXPECT_TRUE(testsupport::markerPresent(folder));
        EXPECT_FALSE(LockMarker::create(folder)); // a second holder is refused
        EXPECT_FALSE(testsupport::removeStaleMarker(folder));  // and may not remove it
        EXPECT_TRUE(testsupport::markerPresent(folder));
    }
    EXPECT_FALSE(testsupport::markerPresent(folder));
    // The result tells whether the folder is free of a marker afterwards, not whether a file was
    // deleted: true with no file at all, false for a held one.
    EXPECT_TRUE(testsupport::removeStaleMarker(folder)); // nothing there: nothing left
}

TEST_F(LocksTest, StaleMarkerIsRemovedButAHeldOneStays) {
    // An ordinary file at the marker's path, closed and locked by nobody, makes a stale marker.
    // The presence of the file alone therefore does not mean that someone holds it.
    QFile stale(marker);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_TRUE(testsupport::markerPresent(folder));
    EXPECT_TRUE(testsupport::removeStaleMarker(folder));
    EXPECT_FALSE(testsupport::markerPresent(folder));

    Holder other;
    ASSERT_EQ(other.start({S("marker"), folder}), S("locked"));
    EXPECT_FALSE(LockMarker::create(folder));
    EXPECT_FALSE(testsupport::removeStaleMarker(folder));
    EXPECT_TRUE(testsupport::markerPresent(folder));
    // A workstation that dies leaves the file behind, unlocked.
    other.kill();
    EXPECT_TRUE(testsupport::markerPresent(folder));
    EXPECT_TRUE(testsupport::removeStaleMarker(folder));
    EXPECT_FALSE(testsupport::markerPresent(folder));
}

TEST_F(LocksTest, MarkerCannotBeCreatedInAMissingFolder) {
    EXPECT_FALSE(LockMarker::create(folder + S("nowhere/")));
}

TEST_F(LocksTest, AStaleMarkerIsTakenOverByTheNextHolder) {
    Holder other;
    ASSERT_EQ(other.start({S("marker"), folder}), S("locked"));
    other.kill();
    auto m = LockMarker::create(folder);
    ASSERT_TRUE(m);
    m->release();
    EXPECT_FALSE(testsupport::markerPresent(folder));
}

TEST_F(LocksTest, UseLockIsSharedByWorkstationsAndExclusiveOnlyAlone) {
    Holder a;
    Holder b;
    ASSERT_EQ(a.start({S("use-shared"), folder}), S("locked"));
    ASSERT_EQ(b.start({S("use-shared"), folder}), S("locked"));
    EXPECT_FALSE(DataSetUse::tryExclusive(folder));
    // This temporary shared hold ends with its statement, so a and b are again the two holds that
    // block an exclusive one. Finishing a leaves b, hence the second refusal.
    EXPECT_TRUE(DataSetUse::tryShared(folder));
    a.finish();
    EXPECT_FALSE(DataSetUse::tryExclusive(folder));
    b.finish();
    auto alone = DataSetUse::tryExclusive(folder);
    ASSERT_TRUE(alone);
    Holder c;
    EXPECT_EQ(c.start({S("use-shared"), folder}), S("failed"));
}

// The main menu's hold becomes exclusive for a maintenance step of this
// workstation and shared again afterwards, in place; another workstation's
// hold still refuses the step, and nobody gets in while the step runs.
TEST_F(LocksTest, ThisWorkstationsHoldIsTradedForTheExclusiveOneAndBack) {
    const DataSetLocation where = DataSetLocation::resolve(folder);
    // Stays open until it is released near the end of the test. ExclusiveUse::take is given the
    // location and not this object, yet it changes the state of this hold.
    auto hold = DataSetHold::open(where);
    ASSERT_TRUE(hold);
    EXPECT_FALSE(DataSetHold::open(where)) << "one hold per data set";
    EXPECT_FALSE(DataSetUse::tryExclusive(where)) << "a second hold conflicts with ours";
    {
        auto step = ExclusiveUse::take(where);
        ASSERT_TRUE(step);
        EXPECT_TRUE(hold->isExclusive());
        EXPECT_FALSE(ExclusiveUse::take(where)) << "one step at a time";
        Holder other;
        EXPECT_EQ(other.start({S("use-shared"), folder}), S("failed"));
    }
    EXPECT_TRUE(hold->isHeld());
    EXPECT_FALSE(hold->isExclusive());

    Holder reader;
    ASSERT_EQ(reader.start({S("use-shared"), folder}), S("locked"));
    EXPECT_FALSE(ExclusiveUse::take(where));
    EXPECT_TRUE(hold->isHeld()) << "a refused trade keeps the shared hold";
    Holder grabber;
    EXPECT_EQ(grabber.start({S("use-exclusive"), folder}), S("failed"));
    reader.finish();

    // Kept to the end: exclusive until the hold itself is let go.
    {
        auto step = ExclusiveUse::take(where);
        ASSERT_TRUE(step);
        // Turns off the trade back to shared at the end of the step, so the hold leaves the block
        // in its exclusive form.
        step->keepToTheEnd();
    }
    EXPECT_TRUE(hold->isExclusive());
    Holder late;
    EXPECT_EQ(late.start({S("use-shared"), folder}), S("failed"));
    hold->release();
    Holder after;
    EXPECT_EQ(after.start({S("use-shared"), folder}), S("locked"));
}

TEST_F(LocksTest, NoOtherWorkstationSlipsInWhileTheHoldIsTraded) {
    const DataSetLocation where = DataSetLocation::resolve(folder);
    auto hold = DataSetHold::open(where);
    ASSERT_TRUE(hold);
    Holder grabber;
    ASSERT_EQ(grabber.start({S("use-grab"), folder}), S("ready"));
    // Each pass trades the hold up and, at the end of the body, down again, while the other
    // process tries for the exclusive lock without pause. If a trade let go of the shared hold
    // before having the exclusive one, there would be an instant with no holder, and 2000 passes
    // give the grabber many chances to hit it.
    for (int i = 0; i < 2000; ++i) {
        auto step = ExclusiveUse::take(where);
        ASSERT_TRUE(step);
    }
    grabber.send();
    EXPECT_EQ(grabber.line(), S("never"));
}

// Without a hold of this workstation (quillon-admin, a new data set) the step
// takes a hold of its own and lets it go.
TEST_F(LocksTest, WithoutAHoldOfItsOwnAStepTakesAndLetsGoItsOwn) {
    const DataSetLocation where = DataSetLocation::resolve(folder);
    {
        auto step = ExclusiveUse::take(where);
        ASSERT_TRUE(step);
        step->keepToTheEnd(); // nothing to keep: the hold was its own
        Holder other;
        EXPECT_EQ(other.start({S("use-shared"), folder}), S("failed"));
    }
    // Getting the shared lock proves that the step's own hold ended with the block, in spite of
    // keepToTheEnd().
    Holder other;
    ASSERT_EQ(other.start({S("use-shared"), folder}), S("locked"));
    EXPECT_FALSE(ExclusiveUse::take(where));
}

} // namespace

namespace {

// On a server the holds are advisory locks of sessions of their own: they
// conflict within one process as between workstations, and end with the hold.
TEST(ServerHolds, UseAndMarkerKeepTheirMeaningsAsAdvisoryLocks) {
    if (!testsupport::onServer())
        GTEST_SKIP() << "server holds only";
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("DATA/"));
    testsupport::makeDataSet(folder).close();
    const DataSetLocation where = DataSetLocation::resolve(testsupport::entry(folder));
    ASSERT_TRUE(where.isServer());

    auto hold = DataSetHold::open(where);
    ASSERT_TRUE(hold);
    EXPECT_FALSE(DataSetUse::tryExclusive(where)) << "another workstation's hold refuses it";
    EXPECT_TRUE(DataSetUse::tryShared(where)) << "shared holds share";
    {
        auto step = ExclusiveUse::take(where); // this workstation's hold, traded
        ASSERT_TRUE(step);
        EXPECT_TRUE(hold->isExclusive());
        EXPECT_FALSE(DataSetUse::tryShared(where));
    }
    EXPECT_FALSE(hold->isExclusive());
    EXPECT_TRUE(DataSetUse::tryShared(where));
    hold->release();
    EXPECT_TRUE(DataSetUse::tryExclusive(where));

    EXPECT_FALSE(testsupport::markerPresent(where));
    auto marker = LockMarker::create(where);
    ASSERT_TRUE(marker);
    EXPECT_TRUE(testsupport::markerPresent(where));
    EXPECT_FALSE(LockMarker::create(where));
    // A held marker is reported and left alone; after the release the same call answers Gone,
    // although there is nothing left to clear.
    EXPECT_EQ(clearStaleMarker(where).state, StaleMarker::Held);
    marker->release();
    EXPECT_FALSE(testsupport::markerPresent(where));
    EXPECT_EQ(clearStaleMarker(where).state, StaleMarker::Gone);
}

} // namespace
