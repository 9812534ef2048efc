/*
 * Tests the database layer directly on a container file: what creating and opening set up, how
 * nested transactions end, which files are refused, and what an error carries. Most tests create
 * the container, let it close at the end of a scope, and then look at the file through a new
 * opening. The last one puts its own VFS in front of SQLite's default to imitate openings that are
 * granted for reading only.
 */
#include "store/engine/database.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using store::Database;

namespace {

struct DatabaseTest : ::testing::Test {
    QTemporaryDir tmp;
    // Only a path at first; no file exists until a test makes one, and the test for a missing file
    // relies on that.
    QString file = tmp.filePath(QStringLiteral("Quillon.DBC"));
};

TEST_F(DatabaseTest, CreatedContainerOpensAgainAndRunsBoundStatements) {
    {
        Database db = Database::create(file);
        db.exec(QStringLiteral("CREATE TABLE T (A TEXT NOT NULL, B INTEGER NOT NULL)"));
        // The quote in the bound value would end a literal if it were pasted into the statement.
        // Bound, it comes back unchanged below.
        db.insert(QStringLiteral("INSERT INTO T VALUES (?, ?)"), {QStringLiteral("x'; DROP"), 2});
    }
    Database db = Database::open(file);
    // The column named _RECNO is lifted out into recno and does not appear among the values. It is
    // 1 for the first row of a new table.
    auto row = db.selectOne(QStringLiteral("SELECT rowid AS _RECNO, A, B FROM T WHERE B = ?"), {2});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->recno, 1);
    EXPECT_EQ(row->text(QStringLiteral("A")), QStringLiteral("x'; DROP"));
    EXPECT_FALSE(row->values.contains(QStringLiteral("_RECNO")));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
              QStringLiteral("delete"));
    // 2 is SQLite's FULL setting.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
}

TEST_F(DatabaseTest, ImmediateRollsBackEverythingWhenTheStepFails) {
    Database db = Database::create(file);
    db.exec(QStringLiteral("CREATE TABLE T (A INTEGER NOT NULL)"));
    // The inner step finishes normally, but its row belongs to the outer transaction. The later
    // throw takes both rows away, so the count is 0.
    EXPECT_THROW(db.immediate([&] {
        db.insert(QStringLiteral("INSERT INTO T VALUES (1)"));
        db.immediate([&] { db.insert(QStringLiteral("INSERT INTO T VALUES (2)")); });
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
    EXPECT_FALSE(db.inTransaction());

    db.immediate([&] {
        db.insert(QStringLiteral("INSERT INTO T VALUES (1)"));
        // Here the inner step fails and the exception is caught inside the outer one. Only row 2
        // is undone; row 1 is committed, so the count is 1.
        EXPECT_THROW(db.immediate([&] {
            db.insert(QStringLiteral("INSERT INTO T VALUES (2)"));
            throw std::runtime_error("inner");
        }),
                     std::runtime_error);
    });
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
}

TEST_F(DatabaseTest, ForeignCorruptAndMissingFilesAreRefusedUntouched) {
    EXPECT_THROW(Database::open(file), store::Error);
    EXPECT_FALSE(QFile::exists(file)) << "opening must not create the file";

    QFile garbage(file);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    EXPECT_THROW(Database::open(file), store::Error);
    // tryOpen reports the same refusal through its result instead of an exception.
    EXPECT_FALSE(Database::tryOpen(file));
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray(4096, '\x5a'));
    again.close();
    // The path must be free again, because a real database is created there next.
    QFile::remove(file);

    { // a SQLite file that is not one of ours
        Database other = Database::create(file);
        // Overwrites the mark by which a container is recognised, leaving a valid SQLite file that
        // is not ours.
        other.exec(QStringLiteral("PRAGMA application_id=0"));
        other.exec(QStringLiteral("CREATE TABLE X (A)"));
    }
    try {
        Database::open(file);
        FAIL() << "a foreign database was opened";
    } catch (const store::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not a Quillon database")));
    }
    // create does not replace a database that is already there, not even a foreign one.
    EXPECT_THROW(Database::create(file), store::Error);
}

TEST_F(DatabaseTest, FailedStatementReportsNumberTextAndStatement) {
    Database db = Database::create(file);
    try {
        db.exec(QStringLiteral("SELECT * FROM NOSUCH"));
        FAIL();
    } catch (const store::Error& e) {
        EXPECT_EQ(e.statement(), QStringLiteral("SELECT * FROM NOSUCH"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOSUCH")));
        EXPECT_NE(e.number(), 0);
    }
}

// The usual VFS, except that the next `times` openings of a database file
// (all of them when negative) are for reading only: what the unix VFS does,
// without a word, when opening the file for writing fails.
class ReadOnlyOpenings {
public:
    explicit ReadOnlyOpenings(int times) {
        remaining = times;
        // Looked up before the substitute is registered as the default; afterwards the same call
        // would return the substitute, and open would end up calling itself.
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = "quillon-read-only-openings";
        vfs.xOpen = &ReadOnlyOpenings::open;
        sqlite3_vfs_register(&vfs, 1);
    }
    // The default is put back for later tests. Databases declared after this object are destroyed
    // first, so they are closed by now.
    ~ReadOnlyOpenings() {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(base, 1);
    }
    // Static because SQLite calls open as a plain function with no object of this class, so only
    // one instance may be in use at a time.
    static inline int remaining = 0;

private:
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        // Journals and other files pass through unchanged. A negative count is never reduced, so
        // it lasts as long as the object.
        if ((flags & SQLITE_OPEN_MAIN_DB) && remaining != 0) {
            if (remaining > 0)
                --remaining;
            // The create flag has to go as well, since SQLite allows it only together with
            // writing.
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
        return base->xOpen(base, name, file, flags, out);
    }
    static inline sqlite3_vfs* base = nullptr;
    static inline sqlite3_vfs vfs{};
};

TEST_F(DatabaseTest, AReadOnlyOpeningIsMadeAgainAndOneThatStaysIsRefusedAtOnce) {
    Database::create(file).exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    {
        // A passing refusal: the container is opened again, and writes.
        ReadOnlyOpenings openings(2);
        Database db = Database::open(file);
        // Both read-only openings were used up inside open, and the insert that follows proves
        // that the connection it returned can write.
        EXPECT_EQ(ReadOnlyOpenings::remaining, 0);
        EXPECT_NO_THROW(db.immediate([&] { db.exec(QStringLiteral("INSERT INTO T VALUES (1)")); }));
    }
    {
        // One that stays is refused by the opening, not by a later save.
        ReadOnlyOpenings openings(-1);
        try {
            Database::open(file);
            FAIL() << "a read-only container was opened for writing";
        } catch (const store::Error& e) {
            EXPECT_EQ(e.number(), 8); // SQLITE_READONLY
            EXPECT_TRUE(e.message().contains(QStringLiteral("reading only"))) << qPrintable(e.message());
        }
        // A container that is only read (the defaults beside the program) opens.
        Database defaults = Database::open(file, Database::Access::ReadOnly);
        // Every opening is still read-only at this point, which is enough for a reader. The one
        // row is the insert from the first block.
        EXPECT_EQ(defaults.scalar(QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
    }
}

} // namespace
