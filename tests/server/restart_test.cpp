// A server stopped at once (as by a power cut) and started again under a
// workstation that is saving: the workstation gets a clear error within the
// wait limit, no save is left half-written, and it saves again afterwards.
// The test runs a server of its own, so that the others' stays up.
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/server/ops_support.h"
#include "tests/support/child.h"
#include "tests/support/folder.h"

#include <QMap>
#include <QRegularExpression>
#include <QThread>

namespace {

class ServerRestart : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Short and under /tmp: the server's user must reach it, and the socket's
    // path has a length limit.
    QString dir = QStringLiteral("/tmp/qpg-restart-%1").arg(QCoreApplication::applicationPid());
    QString entry;

    static QString pgserver(const QString& command, const QString& folder) {
        QProcess p;
        p.start(QStringLiteral(QUILLON_PGSERVER), {command, folder});
        p.waitForFinished(120000);
        EXPECT_EQ(p.exitCode(), 0)
            << qPrintable(command) << ": " << p.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    void SetUp() override {
        QUILLON_NEEDS_SERVER();
        pgserver(QStringLiteral("start"), dir);
        const QString uri =
            pgserver(QStringLiteral("env"), dir).section(QLatin1Char('='), 1); // after the name
        store::server::createDatabase(uri, QStringLiteral("firm"));
        entry = store::server::withDatabase(uri, QStringLiteral("firm"));
        store::Database::createServer(store::server::parse(entry));
        ASSERT_EQ(store::makeTables({entry, tmp.path(), QDate(2024, 3, 11)}, {}),
                  store::MakeOutcome::Done);
        ASSERT_EQ(testsupport::upgradeDataSet(entry, {}), store::UpgradeOutcome::Done);
    }
    void TearDown() override {
        if (!entry.isEmpty())
            pgserver(QStringLiteral("stop"), dir);
    }
};

TEST_F(ServerRestart, TheWorkstationIsToldLosesNoHalfSaveAndWorksAgain) {
    testsupport::Child station;
    ASSERT_TRUE(
        station.start(QStringLiteral(SERVER_RESTART_STATION), {entry, QStringLiteral("5")}));
    ASSERT_EQ(station.line(), QStringLiteral("ready"));
    QStringList before;
    while (before.size() < 10) {
        const QString l = station.line();
        ASSERT_TRUE(l.startsWith(QStringLiteral("saved "))) << qPrintable(l);
        before << l;
    }
    pgserver(QStringLiteral("crash"), dir);
    QString lost;
    for (int i = 0; i < 10000 && !lost.startsWith(QStringLiteral("lost ")); ++i) {
        lost = station.line();
        ASSERT_FALSE(lost.startsWith(QStringLiteral("no answer"))) << qPrintable(lost);
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^lost (\\d+) (\\w+) (.*)$")).match(lost);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(lost);
    EXPECT_LT(m.captured(1).toInt(), 5000) << "the failing save ended within the wait limit";
    EXPECT_EQ(m.captured(2), QStringLiteral("ServerError"));
    EXPECT_TRUE(m.captured(3).contains(QStringLiteral("was lost")) ||
                m.captured(3).contains(QStringLiteral("cannot be reached")))
        << qPrintable(m.captured(3));

    QThread::msleep(300); // the station tries meanwhile, and fails
    pgserver(QStringLiteral("start"), dir);
    EXPECT_TRUE(station.waitFor(QStringLiteral("reconnected"), 60000));
    EXPECT_EQ(station.finish(), 0);

    // Every batch is whole: five entries or none, and the codes run on
    // without a gap or a repeat.
    store::Database db = testsupport::openDataSet(entry);
    QMap<QString, int> lines;
    QList<qint64> codes;
    for (const store::Row& r :
         store::Table(db, store::dataSetTable(QStringLiteral("POPWIP"))).rows()) {
        ++lines[r.text(QStringLiteral("COMMENTS")).trimmed()];
        codes << r.text(QStringLiteral("CODE")).trimmed().toLongLong();
    }
    ASSERT_GE(lines.size(), 15) << "ten batches before, five after";
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        EXPECT_EQ(it.value(), 5) << qPrintable(it.key());
    std::sort(codes.begin(), codes.end());
    for (int i = 0; i < codes.size(); ++i)
        ASSERT_EQ(codes.at(i), i + 1);
}

} // namespace
