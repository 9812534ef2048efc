/*
 * Checks how a data set is brought from an older version to the program's, one hundredth at a
 * time. The fixture builds a data set on disk, and its tests run the steps through short-lived
 * connections, then open the set again to look at the version row, the columns and the rows. Two
 * later tests instead build a set at a chosen older version and follow a single step's effect on
 * stored values. The callbacks of UpgradeProgress serve as probes: they record what ran, or throw
 * in the middle of a step. The expected end version is written out as 1.06 in most tests, so a new
 * step means changing those too.
 */
#include "store/maintenance/upgrade.h"

#include "shell/core/globals.h"
#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store/maintenance/maketables.h"
#include "store/domain/billing.h"
#include "store/domain/params.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/store/store_support.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

namespace {

// Versions are text with two decimals, and the hundredth carries: 1.09 gives 1.10 and 1.99 gives
// 2.00. A single decimal is read as a number, so 1.0 counts as 1.00 and gives 1.01.
TEST(Versions, NextVersionAddsOneHundredth) {
    const QList<std::pair<QString, QString>> cases{
        {"1.00", "1.01"}, {"0.90", "0.91"}, {"1.09", "1.10"}, {"1.99", "2.00"}, {"1.0", "1.01"}};
    for (const auto& [from, to] : cases)
        EXPECT_EQ(nextVersion(from), to) << from.toStdString();
}

// The program's version is blank-padded, and the padding must not count as a difference. A missing
// or empty stored version differs from the program's, yet an empty one is not newer. As numbers
// 1.1 is 1.10, which is above 1.01.
TEST(Versions, DifferAndNewer) {
    const QString program = QStringLiteral("1.01      ");
    EXPECT_TRUE(versionDiffers(std::nullopt, program));
    EXPECT_FALSE(versionDiffers(QStringLiteral("1.01"), program));
    EXPECT_TRUE(versionDiffers(QStringLiteral("1.00"), program));
    EXPECT_TRUE(versionDiffers(QStringLiteral(""), program));
    EXPECT_TRUE(isNewer(QStringLiteral("1.02"), program));
    EXPECT_TRUE(isNewer(QStringLiteral("1.1"), program)) << "compared as numbers, not as text";
    EXPECT_FALSE(isNewer(QStringLiteral("0.90"), program));
    EXPECT_FALSE(isNewer(QStringLiteral(""), program));
}

// Every test starts from a data set at version 1.00 with two clients, and without the STOPPED
// field that the first step adds.
class UpgradeTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    // Collects the version each step leads to, in order; nothing clears it, so a second upgrade in
    // the same test would append to it.
    QStringList steps;

    void SetUp() override {
        QDir().mkpath(data);
        ASSERT_EQ(makeTables({data, tmp.filePath(QStringLiteral("HOME/")), QDate(2024, 3, 11)}, {}),
                  MakeOutcome::Done);
        // This connection closes at the end of SetUp, so the tests see the two rows through
        // connections of their own.
        Database db = testsupport::openDataSet(data);
        Table clients(db, dataSetTable(QStringLiteral("POPCLNT")));
        clients.append({{QStringLiteral("CODE"), QStringLiteral("ACME")}});
        clients.append({{QStringLiteral("CODE"), QStringLiteral("BETA")}});
    }

    // The callback holds a pointer to the fixture, so the returned object must not outlive the
    // test.
    UpgradeProgress recording() {
        UpgradeProgress p;
        p.step = [this](const QString& v) { steps << v; };
        return p;
    }

    // The stored version is passed in by the caller and not read here, so it should match the
    // version row. The result is the version reached, and the connection is closed by the time it
    // is returned.
    QString upgradeFrom(const QString& stored) {
        Database db = testsupport::openDataSet(data);
        return applyUpgradeSteps(db, stored, recording());
    }

    // Changes the version row alone; the tables keep the structure they had.
    void setVersion(const QString& v) {
        Database db = testsupport::openDataSet(data);
        updateStpm(db, v);
    }
};

TEST_F(UpgradeTest, FirstVersionGetsStoppedClientsAndTheNameTag) {
    EXPECT_EQ(upgradeFrom(QStringLiteral("1.00")), QStringLiteral("1.06"));
    EXPECT_EQ(steps, (QStringList{"1.01", "1.02", "1.03", "1.04", "1.05", "1.06"}));
    Database db = testsupport::openDataSet(data);
    EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.06"));
    const QList<Row> clients = Table(db, dataSetTable(QStringLiteral("POPCLNT"))).rows();
    ASSERT_EQ(clients.size(), 2);
    // Rows that were there before the field was added must hold a real false, not a null.
    for (const Row& r : clients)
        EXPECT_EQ(r.values.value(QStringLiteral("STOPPED")), QVariant(false));
    EXPECT_TRUE(checkDataSet(db).isEmpty())
        << checkDataSet(db).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(versionDiffers(testsupport::versionRow(db), QStringLiteral("1.06      ")));
}

// The structure check compares with the program's version while the steps
// stop at the last one: a program version without its step would show the
// structure screen at every opening.
TEST_F(UpgradeTest, TheStepsLeadFromTheFirstVersionToTheProgramVersion) {
    // Each step is keyed by the version it starts from, so the chain is whole when every step
    // starts where the previous one ends: after the step from 1.00 comes the one from 1.01.
    const QList<UpgradeStep>& all = upgradeSteps();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first().from, kFirstVersion);
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_EQ(all.at(i).from, nextVersion(all.at(i - 1).from)) << "gap before step " << i;

    const shell::Globals g;
    EXPECT_EQ(upgradeFrom(kFirstVersion), g.version.trimmed());
    EXPECT_EQ(kCurrentVersion, g.version.trimmed()) << "the tables defined are the program's";
    Database db = testsupport::openDataSet(data);
    EXPECT_FALSE(versionDiffers(testsupport::versionRow(db), g.version));
}

TEST_F(UpgradeTest, MissingVersionIsRecordedAsFirstAndUpgradedInTheSameRun) {
    {
        Database db = testsupport::openDataSet(data);
        Table pm(db, dataSetTable(QStringLiteral("POPPM")));
        // The version is kept in a POPPM row. Marking that row deleted is enough for it to count
        // as absent, as the next check confirms.
        pm.markDeleted(pm.seek(QStringLiteral("POPPM"), {"0", "-1"})->recno);
        ASSERT_EQ(testsupport::versionRow(db), std::nullopt);
    }
    // An empty stored version stands for the missing row. The run then goes through all the steps,
    // just as it does from 1.00.
    EXPECT_EQ(upgradeFrom(QString()), QStringLiteral("1.06"));
    EXPECT_EQ(steps, (QStringList{"1.01", "1.02", "1.03", "1.04", "1.05", "1.06"}));
    Database db = testsupport::openDataSet(data);
    EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.06"));
}

// No step starts at 0.90, so the version comes back as it was given. The steps are not entered at
// a later point, and the tables stay untouched.
TEST_F(UpgradeTest, UnknownOlderVersionRunsNoStep) {
    setVersion(QStringLiteral("0.90"));
    EXPECT_EQ(upgradeFrom(QStringLiteral("0.90")), QStringLiteral("0.90"));
    EXPECT_TRUE(steps.isEmpty());
    Database db = testsupport::openDataSet(data);
    EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("0.90"));
    EXPECT_FALSE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("STOPPED")));
}

TEST_F(UpgradeTest, ExistingStoppedFieldIsKeptButTheVersionRises) {
    {
        Database db = testsupport::openDataSet(data);
        addField(db, dataSetTable(QStringLiteral("POPCLNT")), QStringLiteral("STOPPED"));
        Table clients(db, dataSetTable(QStringLiteral("POPCLNT")));
        // The value true tells a kept field from one added afresh, which would hold false.
        clients.replace(clients.seek(QStringLiteral("POPCLNT"), {"ACME"})->recno,
                        {{QStringLiteral("STOPPED"), true}});
    }
    EXPECT_EQ(upgradeFrom(QStringLiteral("1.00")), QStringLiteral("1.06"));
    Database db = testsupport::openDataSet(data);
    EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.06"));
    const auto acme = Table(db, dataSetTable(QStringLiteral("POPCLNT")))
                          .seek(QStringLiteral("POPCLNT"), {"ACME"});
    EXPECT_EQ(acme->values.value(QStringLiteral("STOPPED")), QVariant(true));
    EXPECT_FALSE(hasTag(db, QStringLiteral("POPCLNT2"))) << "the step leaves such a table alone";
}

TEST_F(UpgradeTest, FailedStepLeavesTheVersionAtTheLastCompletedStep) {
    UpgradeProgress p;
    // The callback runs once the step's change is made but before its version is stored, so
    // throwing here interrupts the step between the two.
    p.changed = [](const QString&) { throw Error(1, QStringLiteral("interrupted")); };
    {
        Database db = testsupport::openDataSet(data);
        EXPECT_THROW(applyUpgradeSteps(db, QStringLiteral("1.00"), p), Error);
    }
    {
        Database db = testsupport::openDataSet(data);
        EXPECT_EQ(testsupport::versionRow(db), QStringLiteral("1.00"));
        // The added field is gone along with the version, so a step's change and its version are
        // kept or undone together. That is what lets a later run start again from 1.00.
        EXPECT_FALSE(columns(db, QStringLiteral("POPCLNT")).contains(QStringLiteral("STOPPED")));
    }
    EXPECT_EQ(upgradeFrom(QStringLiteral("1.00")), QStringLiteral("1.06")) << "resumes";
}

TEST_F(UpgradeTest, WholeUpgradeRefusedWhileMarkedOrInUse) {
    // Shared by all three attempts: it must stay empty through both refusals and then hold one
    // entry, the version the successful upgrade started from.
    QStringList started;
    UpgradeProgress p;
    p.started = [&](const QString& v) { started << v; };
    {
        storetest::Holder marker;
        ASSERT_EQ(marker.start({QStringLiteral("marker"), data}), QStringLiteral("locked"));
        EXPECT_EQ(testsupport::upgradeDataSet(data, p), UpgradeOutcome::MarkerPresent);
        marker.finish();
    }
    {
        storetest::Holder user;
        ASSERT_EQ(user.start({QStringLiteral("use-shared"), data}), QStringLiteral("locked"));
        EXPECT_EQ(testsupport::upgradeDataSet(data, p), UpgradeOutcome::InUse);
        // A refusal because of another user must not leave a marker behind, or the next attempt
        // would be refused for that instead.
        EXPECT_FALSE(testsupport::markerPresent(data));
    }
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.00"));

    EXPECT_EQ(testsupport::upgradeDataSet(data, p), UpgradeOutcome::Done);
    EXPECT_EQ(started, QStringList{"1.00"});
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.06"));
    EXPECT_FALSE(testsupport::markerPresent(data));
}

// 1.03 -> 1.04 widens the client's and the employee's postcode. A data set
// not yet upgraded reads and writes it 7 wide, as it did; the step keeps every
// row (deleted ones too) under its record number with its tags, and the field
// then holds a whole "EC1A 1BB". On the server too (the suite's second run).
TEST(PostcodeStep, OlderDataSetKeepsItsRowsAndThenHoldsAWholePostcode) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("DATA/"));
    // The tables are built as they were at 1.03, and the version row is then set to match, so the
    // set looks like one that was never upgraded.
    Database db = storetest::makeDataSet(folder, QStringLiteral("1.03"));
    updateStpm(db, QStringLiteral("1.03"));
    Table clients(db, dataSetTable(QStringLiteral("POPCLNT")));
    const qint64 acme =
        clients.append({{"CODE", "ACME"}, {"DESC", "Acme Ltd"}, {"POSTCODE", "EC1A 1BB"}});
    // Seven characters, so this postcode fits the old width whole, unlike the eight of "EC1A 1BB".
    const qint64 gone = clients.append({{"CODE", "GONE"}, {"POSTCODE", "LS1 4AP"}});
    clients.markDeleted(gone);
    const qint64 jo = Table(db, dataSetTable(QStringLiteral("POPEMP")))
                          .append({{"CODE", "JS"}, {"POSTCODE", "SW1A 2AA"}});
    EXPECT_EQ(clients.get(acme)->text(QStringLiteral("POSTCODE")), QStringLiteral("EC1A 1B"))
        << "cut to the 7 it holds, as before";
    EXPECT_EQ(checkDataSet(db), QStringList{});

    EXPECT_EQ(applyUpgradeSteps(db, QStringLiteral("1.03"), {}), QStringLiteral("1.06"));
    EXPECT_EQ(checkDataSet(db), QStringList{});
    Table after(db, dataSetTable(QStringLiteral("POPCLNT")));
    // Looking the client up by its description goes through the POPCLNT2 tag, which shows that the
    // tag still finds the row after the widening.
    const auto a = after.seek(QStringLiteral("POPCLNT2"), {"Acme Ltd"});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->recno, acme);
    // The letter cut off earlier does not come back: the seven stored characters are followed by
    // three blanks to fill the new width of 10.
    EXPECT_EQ(a->text(QStringLiteral("POSTCODE")), QStringLiteral("EC1A 1B   "));
    EXPECT_TRUE(after.isDeleted(gone));
    // Reads the column directly by rowid, which is the record number, to see the stored text of a
    // deleted row.
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT \"POSTCODE\" FROM \"POPCLNT\" WHERE rowid = ?"), {gone})
            .toString(),
        QStringLiteral("LS1 4AP   "))
        << "every stored value blank-filled to the new width";
    after.replace(acme, {{"POSTCODE", "EC1A 1BB"}});
    EXPECT_EQ(after.get(acme)->text(QStringLiteral("POSTCODE")).trimmed(),
              QStringLiteral("EC1A 1BB"));
    // A row added without a postcode reads as ten blanks, the same full width as the converted
    // rows.
    EXPECT_EQ(after.get(after.append({{"CODE", "NEW"}}))->text(QStringLiteral("POSTCODE")),
              QString(10, QLatin1Char(' ')));
    Table employees(db, dataSetTable(QStringLiteral("POPEMP")));
    EXPECT_EQ(employees.get(jo)->text(QStringLiteral("POSTCODE")), QStringLiteral("SW1A 2A   "));
    employees.replace(jo, {{"POSTCODE", "SW1A 2AA"}});
    EXPECT_EQ(employees.get(jo)->text(QStringLiteral("POSTCODE")).trimmed(),
              QStringLiteral("SW1A 2AA"));
    // Run again (a step that stopped before storing its version), it changes nothing.
    EXPECT_FALSE(
        widenField(db, dataSetTable(QStringLiteral("POPCLNT")), QStringLiteral("POSTCODE")));
    EXPECT_EQ(Table(db, dataSetTable(QStringLiteral("POPCLNT")))
                  .get(acme)
                  ->text(QStringLiteral("POSTCODE"))
                  .trimmed(),
              QStringLiteral("EC1A 1BB"));
}

// 1.04 -> 1.05 adds the firm's contact name and electronic address, and a
// client's electronic address and usual format, blank in the rows there;
// the details then keep what is saved.
TEST(EInvoiceRoutingStep, OlderDataSetGainsTheFieldsBlankAndThenKeepsThem) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("DATA/"));
    Database db = storetest::makeDataSet(folder, QStringLiteral("1.04"));
    updateStpm(db, QStringLiteral("1.04"));
    Table(db, dataSetTable(QStringLiteral("POPCLNT")))
        .append({{"CODE", "ACME"}, {"DESC", "Acme Ltd"}, {"BUYERREF", "991-01"}});
    // The check finds nothing to report both here and after the upgrade, so an older set is
    // measured against its own version's structure.
    EXPECT_EQ(checkDataSet(db), QStringList{});
    ASSERT_TRUE(clientDetails(db, QStringLiteral("ACME")));
    EXPECT_EQ(clientDetails(db, QStringLiteral("ACME"))->electronicAddress, QString())
        << "read as blank before the step";

    EXPECT_EQ(applyUpgradeSteps(db, QStringLiteral("1.04"), {}), QStringLiteral("1.06"));
    EXPECT_EQ(checkDataSet(db), QStringList{});
    for (const char* table : {"POPPJ", "POPCLNT"})
        EXPECT_TRUE(columns(db, QLatin1String(table)).contains(QStringLiteral("EADDRESS"))) << table;
    // This is a copy of the details; changes to it reach the data set only through
    // saveClientDetails, and the values are then read afresh to prove they were stored.
    auto acme = clientDetails(db, QStringLiteral("ACME"));
    ASSERT_TRUE(acme);
    EXPECT_EQ(acme->buyerRef, QStringLiteral("991-01"));
    EXPECT_EQ(acme->einvoiceFormat, QString());
    acme->electronicAddress = QStringLiteral("0088:4012345000009");
    acme->einvoiceFormat = QStringLiteral("peppol");
    ASSERT_TRUE(saveClientDetails(db, *acme));
    EXPECT_EQ(clientDetails(db, QStringLiteral("ACME"))->electronicAddress,
              QStringLiteral("0088:4012345000009"));
    EXPECT_EQ(clientDetails(db, QStringLiteral("ACME"))->einvoiceFormat, QStringLiteral("peppol"));
}

} // namespace
