/*
 * Checks how a data set's container file is named, found and refused. The fixture works out the
 * container's path inside a temporary folder, and its helpers overwrite that file or take its
 * digest. The refusal test puts three unusable files at that path in turn, and compares digests
 * from before and after the opening attempt, so a refusal that altered a single byte would fail.
 */
#include "store/datasets/dataset.h"
#include "store_support.h"
#include "tests/support/folder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

namespace {

using storetest::S;

// The members depend on their order: folder is built from tmp, and file from folder.
struct DataSetTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.path() + QLatin1Char('/');
    QString file = containerPath(folder);

    QByteArray digest() {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    // Opening with WriteOnly truncates, so nothing of the earlier file remains behind the new
    // bytes.
    void write(const QByteArray& bytes) {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

TEST_F(DataSetTest, ContainerIsNamedAfterTheSystemWithOrWithoutSeparator) {
    QUILLON_SQLITE_ONLY(); // about container files
    EXPECT_EQ(containerPath(S("/data/set/")), S("/data/set/Quillon.DBC"));
    EXPECT_EQ(containerPath(S("/data/set")), S("/data/set/Quillon.DBC"));
    EXPECT_EQ(DataSetUse::path(S("/data/set/")), S("/data/set/Quillon.USE"));
    EXPECT_FALSE(hasContainer(folder));
    EXPECT_THROW(testsupport::openDataSet(testsupport::entry(folder)), Error);
    storetest::makeDataSet(folder).close();
    EXPECT_TRUE(hasContainer(folder));
    EXPECT_TRUE(testsupport::openDataSet(testsupport::entry(folder)).isOpen());
}

TEST_F(DataSetTest, ForeignAndCorruptFilesAreRefusedAndLeftUnchanged) {
    QUILLON_SQLITE_ONLY(); // about container files
    // Another program's SQLite database.
    {
        QTemporaryDir other;
        const QString otherFile = other.filePath(S("x.db"));
        {
            Database db = Database::create(otherFile);
            // Zero is SQLite's default application id, so the file is a valid database that
            // carries no program's mark.
            db.exec(S("PRAGMA application_id = 0"));
            db.exec(S("CREATE TABLE T (A)"));
        }
        QFile::copy(otherFile, file);
    }
    const QByteArray foreign = digest();
    try {
        testsupport::openDataSet(testsupport::entry(folder));
        ADD_FAILURE() << "a foreign database was opened";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
    }
    EXPECT_EQ(digest(), foreign);

    write(QByteArray("This is a memo file, not a database.\n").repeated(200));
    const QByteArray text = digest();
    EXPECT_THROW(testsupport::openDataSet(testsupport::entry(folder)), Error);
    EXPECT_EQ(digest(), text);

    // A real container whose pages after the header were overwritten.
    QFile::remove(file);
    storetest::makeDataSet(folder).close();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // SQLite's file header takes the first 100 bytes. It is kept, so the file still looks like a
    // database until its pages are read.
    for (qsizetype i = 100; i < bytes.size(); ++i)
        bytes[i] = char(0xA5);
    f.seek(0);
    f.write(bytes);
    // Closing flushes the buffered bytes; digest() reads through a handle of its own and could
    // otherwise miss them.
    f.close();
    const QByteArray damaged = digest();
    EXPECT_THROW(testsupport::openDataSet(testsupport::entry(folder)), Error);
    EXPECT_EQ(digest(), damaged);
}

} // namespace
