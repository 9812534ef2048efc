// Files of other programs at the container's name are refused and left
// exactly as they were, byte for byte, whatever journal they keep.
#include "store/datasets/dataset.h"
#include "tests/store/store_support.h"
#include "tests/support/folder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace store;

namespace {

// Puts a file that is not the program's own at the container's name, tries to open it, and checks
// both the refusal and that the bytes stayed the same. ForeignTest prepares the folder,
// makeWalDatabase() puts a live WAL database there, and files() fingerprints it with its side
// files before and after. The second test writes plain bytes instead and calls Database::open
// directly. A file that cannot be opened reads as "<missing>", so an absent file differs from an
// empty one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ForeignTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    QString file = data + QStringLiteral("Quillon.DBC");
    // Stays open until TearDown, because closing the last connection would checkpoint the WAL and
    // delete it. sqlite3_close() accepts null, so the test that leaves this unset needs no check.
    sqlite3* other = nullptr;

    void SetUp() override { QDir().mkpath(data); }
    void TearDown() override { sqlite3_close(other); }

    // Another program's database in WAL mode, still open there, so that its
    // -wal file holds changes not yet checkpointed into the file.
    void makeWalDatabase() {
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
        // Auto-checkpointing goes off before the first write, so the table and its row stay in the
        // -wal file.
        for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0",
                                "CREATE TABLE notes(t TEXT)", "INSERT INTO notes VALUES('x')"})
            ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        ASSERT_GT(QFileInfo(file + QStringLiteral("-wal")).size(), 0);
        const QByteArray header = contents(file);
        // Byte 18 of an SQLite header is the write version: 1 for a rollback journal, 2 for WAL.
        ASSERT_EQ(header.at(18), 2) << "a WAL database";
    }

    QStringList files() const {
        QStringList out;
        for (const QString& f :
             {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            out << f + QLatin1Char(' ') +
                       QString::fromLatin1(
                           QCryptographicHash::hash(contents(f), QCryptographicHash::Md5).toHex());
        return out;
    }
};

TEST_F(ForeignTest, AWalDatabaseOfAnotherProgramIsRefusedUnchangedWithItsWal) {
    makeWalDatabase();
    const QStringList before = files();

    // The program's opening, behind its "It has been left as it is".
    try {
        testsupport::openDataSet(data);
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("is not a Quillon database")))
            << e.message().toStdString();
    }
    // Compared before the second opening as well, so a change can be put down to the right one.
    EXPECT_EQ(files(), before);

    QProcess admin;
    admin.start(QStringLiteral(QUILLON_ADMIN), {QStringLiteral("check"), data});
    ASSERT_TRUE(admin.waitForFinished(30000));
    EXPECT_EQ(admin.exitCode(), 1);
    EXPECT_TRUE(admin.readAllStandardError().contains("is not a Quillon database"));
    EXPECT_EQ(files(), before) << "journal mode, -wal and -shm as they were";
}

TEST_F(ForeignTest, FilesThatAreNoDatabaseAreJudgedFromTheirHeader) {
    // Zero bytes are a valid empty database to SQLite, hence the different reason. The last case
    // has just the 16-byte magic of a 100-byte header; the explicit length keeps its NUL.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"empty", QByteArray(), "is not a Quillon database"},
        {"text", QByteArray("hello, world\n"), "is corrupt or is not a database"},
        {"short header", QByteArray("SQLite format 3\0", 16), "is corrupt or is not a database"},
    };
    for (const auto& c : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        try {
            Database::open(file);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().endsWith(QLatin1String(c.why)))
                << c.name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(contents(file), c.bytes) << c.name;
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal"))) << c.name;
    }
}

} // namespace
