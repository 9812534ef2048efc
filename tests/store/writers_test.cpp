// Writers of a folder's data set wait for their turn at a side file's lock
// before SQLite's: one kept from it gives up within the wait limit as a writer
// kept from SQLite's lock does, readers never wait for it, and a workstation
// that dies holding it holds up no one.
#include "platform/os/turnlock.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store_support.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace store;
using platform::TurnLock;
using storetest::Holder;
using storetest::S;

namespace {

class WritersTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString data = tmp.filePath(S("DATA/"));

    void SetUp() override {
        QDir().mkpath(data);
        ASSERT_EQ(makeTables({data, tmp.filePath(S("HOME/")), QDate(2024, 3, 11)}, {}),
                  MakeOutcome::Done);
    }
    void TearDown() override { Database::setWaitLimit(120000); }

    static void change(Database& db) {
        db.immediate([&] { db.exec(S("UPDATE POPPM SET DESCRIP = 'turned'")); });
    }
};

TEST_F(WritersTest, AWriterKeptFromItsTurnGivesUpAsFromSqlitesLockAndGoesOnOnceTheHolderDies) {
    Holder other;
    ASSERT_EQ(other.start({S("turn"), data}), S("locked"));
    Database::setWaitLimit(800);
    Database db = testsupport::openDataSet(data);
    EXPECT_NO_THROW(db.scalar(S("SELECT count(*) FROM POPPM"))) << "readers take no turn";
    QElapsedTimer waited;
    waited.start();
    try {
        change(db);
        ADD_FAILURE() << "the change did not give up";
    } catch (const Busy& e) {
        EXPECT_GE(waited.elapsed(), 800);
        EXPECT_EQ(e.operation(), S("starting a change"));
        EXPECT_EQ(e.message(),
                  S("The data set is busy: starting a change waited too long for another "
                    "workstation"));
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar(S("SELECT count(*) FROM POPPM WHERE DESCRIP = 'turned'")).toInt(), 0);

    other.kill(); // as a crash: the system lets its locks go
    Database::setWaitLimit(120000);
    ASSERT_NO_THROW(change(db));
    EXPECT_GT(db.scalar(S("SELECT count(*) FROM POPPM WHERE DESCRIP = 'turned'")).toInt(), 0);
}

TEST_F(WritersTest, AWaiterThatGaveUpLeavesTheTurnFreeForTheNext) {
    const QString file = DataSetLocation::resolve(data).writersFile();
    TurnLock first = TurnLock::wait(file, 1000);
    ASSERT_TRUE(first.isHeld());
    // Open-file-description locks: a second hold of this process waits too.
    const TurnLock second = TurnLock::wait(file, 200);
    EXPECT_EQ(second.outcome(), TurnLock::Outcome::TimedOut);
    EXPECT_FALSE(second.isHeld());
    first.release();
    QElapsedTimer waited;
    waited.start();
    const TurnLock third = TurnLock::wait(file, 60000);
    EXPECT_TRUE(third.isHeld());
    EXPECT_LT(waited.elapsed(), 30000) << "the gate of the one that gave up was let go";

    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a shared folder's writers all open it";
}

TEST_F(WritersTest, ASideFileThatCannotBeMadeLeavesSqlitesLockToKeepWritersApart) {
    QDir().mkpath(DataSetLocation::resolve(data).writersFile()); // a folder of its name
    EXPECT_EQ(TurnLock::wait(DataSetLocation::resolve(data).writersFile(), 100).outcome(),
              TurnLock::Outcome::Unavailable);
    Database db = testsupport::openDataSet(data);
    ASSERT_NO_THROW(change(db));
}

} // namespace
