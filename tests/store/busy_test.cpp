// Reads while other workstations hold the data set: a long reader, and a
// writer waiting to commit behind it that keeps new readers out.
#include "shell/core/usual.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/engine/tables.h"
#include "tests/store/store_support.h"
#include "tests/support/folder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace store;

namespace {

// store_busy_neighbour, another program on the same container.
class Neighbour {
public:
    explicit Neighbour(const QStringList& args) {
        proc.start(QStringLiteral(STORE_BUSY_NEIGHBOUR), args);
        EXPECT_TRUE(proc.waitForStarted(10000));
    }
    bool says(const QString& wanted) {
        while (!proc.canReadLine())
            if (!proc.waitForReadyRead(30000))
                return false;
        return QString::fromLocal8Bit(proc.readLine()).trimmed() == wanted;
    }
    int finish() {
        EXPECT_TRUE(proc.waitForFinished(60000));
        return proc.exitCode();
    }
    ~Neighbour() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(10000);
        }
    }
    QProcess proc;
};

class BusyTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    std::optional<Neighbour> reader, writer;

    void SetUp() override {
        QDir().mkpath(data);
        ASSERT_EQ(makeTables({data, tmp.filePath(QStringLiteral("HOME/")), QDate(2024, 3, 11)}, {}),
                  MakeOutcome::Done);
    }
    void TearDown() override { Database::setWaitLimit(120000); }

    // A reader holds the container for `ms`; a writer then waits to commit,
    // which shuts out every new reader until the first one is done.
    void holdBusy(int ms) {
        reader.emplace(
            QStringList{QStringLiteral("read"), containerPath(data), QString::number(ms)});
        ASSERT_TRUE(reader->says(QStringLiteral("reading")));
        writer.emplace(QStringList{QStringLiteral("write"), containerPath(data)});
        ASSERT_TRUE(writer->says(QStringLiteral("committing")));
        QThread::msleep(300); // the writer's commit is now waiting for the reader
    }

    static std::optional<Row> lookUp(const Table& params) {
        return params.seek(QStringLiteral("POPPM"), {QStringLiteral("0"), QStringLiteral("-1")});
    }
};

TEST_F(BusyTest, ALookUpWaitsPastTheBusyTimeoutAndSucceeds) {
    Database db = testsupport::openDataSet(data);
    const Table params(db, dataSetTable(QStringLiteral("POPPM")));
    holdBusy(11500);
    QElapsedTimer waited;
    waited.start();
    std::optional<Row> version;
    ASSERT_NO_THROW(version = lookUp(params));
    EXPECT_GT(waited.elapsed(), 10000) << "it waited for the neighbours";
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(QStringLiteral("DESCRIP")).trimmed(), QStringLiteral("1.00"));
    EXPECT_EQ(writer->finish(), 0) << "the writer got its commit";
    EXPECT_EQ(reader->finish(), 0);
}

TEST_F(BusyTest, PastTheLimitAReadAndAnOpeningThrowBusyNamingWhatTheyDid) {
    Database::setWaitLimit(1000);
    Database db = testsupport::openDataSet(data);
    const Table params(db, dataSetTable(QStringLiteral("POPPM")));
    holdBusy(6000);
    QElapsedTimer waited;
    waited.start();
    try {
        lookUp(params);
        ADD_FAILURE() << "the look-up did not give up";
    } catch (const Busy& e) {
        EXPECT_EQ(e.operation(), QStringLiteral("reading POPPM"));
        EXPECT_LT(waited.elapsed(), 3500);
    }
    // A read handed over row by row waits and gives up alike.
    try {
        db.selectEach(QStringLiteral("SELECT CODE FROM POPWIP"), {}, [](const RawRow&) {});
        ADD_FAILURE() << "the read did not give up";
    } catch (const Busy& e) {
        EXPECT_EQ(e.operation(), QStringLiteral("reading POPWIP"));
    }
    try {
        testsupport::openDataSet(data);
        ADD_FAILURE() << "the opening did not give up";
    } catch (const Busy& e) {
        EXPECT_EQ(e.operation(), QStringLiteral("reading the data set"));
    }
    EXPECT_EQ(writer->finish(), 0);
    EXPECT_TRUE(lookUp(params)) << "the connection is usable once the neighbours are done";
}

TEST_F(BusyTest, AWriteOnItsOwnWaitsLikeOneInATransaction) {
    Database db = testsupport::openDataSet(data);
    holdBusy(2000);
    EXPECT_EQ(db.exec(QStringLiteral("UPDATE POPPM SET _DELETED = _DELETED WHERE 0")), 0);
    EXPECT_EQ(writer->finish(), 0);
}

} // namespace

namespace {

// In the program: the user is told which operation gave up, and goes on.
TEST_F(BusyTest, InTheProgramTheUserIsToldAndTheRunGoesOn) {
    holdBusy(4000);
    QProcess probe;
    probe.start(QStringLiteral(STORE_BUSY_PROBE), {data});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("TITLE:Busy\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("TEXT:") +
                             shell::busyMessage(QStringLiteral("reading the data set"))
                                 .replace(QStringLiteral("\r\n"), QStringLiteral("|")) +
                             QLatin1Char('\n')))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("OPENED")));
    EXPECT_TRUE(out.contains(QStringLiteral("ENDED:0\nWENT ON")));
    EXPECT_EQ(writer->finish(), 0);
}

} // namespace

namespace {

// SQLite's locks belong to the process: opening the container again while a
// change is under way here must not let them go.
TEST_F(BusyTest, OpeningTheContainerAgainKeepsTheLocksOfAChangeUnderWay) {
    Database db = testsupport::openDataSet(data);
    db.immediate([&] {
        const Database again = testsupport::openDataSet(data);
        EXPECT_TRUE(again.isOpen());
        Neighbour other({QStringLiteral("trywrite"), containerPath(data)});
        EXPECT_TRUE(other.says(QStringLiteral("refused")));
    });
}

} // namespace
