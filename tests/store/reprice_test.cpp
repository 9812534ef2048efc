// Re-pricing unbilled time: the preview lists what the rates now give
// differently, applying writes exactly that for the ticked rows, billed time
// is never touched, and two workstations re-pricing at once re-price each
// entry once.
#include "store/domain/rates.h"
#include "store/domain/reference.h"
#include "store/domain/reprice.h"
#include "store/domain/timerec.h"
#include "store/engine/tables.h"
#include "store_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace store;
using shell::Money;
using storetest::makeDataSet;
using storetest::S;

namespace {

const QDate kDay(2027, 2, 1);

struct RepriceTest : ::testing::Test {
    QTemporaryDir tmp;
    QString folder = tmp.filePath(S("DATA/"));
    Database db = makeDataSet(folder);
    QList<SavedTimeEntry> saved;

    void SetUp() override {
        addEmployee(db, S("ANN"), S("Ann"), Money::fromCents(6000));
        addEmployee(db, S("BOB"), S("Bob"), Money::fromCents(3000));
        addClient(db, S("ACME"), S("Acme"));
        addClient(db, S("BETA"), S("Beta"));
        addActivity(db, S("LEGAL"), S("Legal"), true);
        addActivity(db, S("ADMIN"), S("Admin"), false);
        // Saved at the employees' own rates.
        saved = saveTimeEntries(db, {{kDay, S("ACME"), S("ANN"), S("LEGAL"), 90, S("")},
                                     {kDay, S("ACME"), S("BOB"), S("LEGAL"), 30, S("")},
                                     {kDay, S("ACME"), S("ANN"), S("ADMIN"), 60, S("")},
                                     {kDay, S("BETA"), S("ANN"), S("LEGAL"), 60, S("")},
                                     {kDay, S("ACME"), S("ANN"), S("LEGAL"), 15, S("")}});
        // The last one billed.
        Table(db, dataSetTable(S("POPWIP"))).replace(saved[4].recno, {{"INVOICENO", S("7")}});
    }
};

TEST_F(RepriceTest, ThePreviewIsWhatIsApplied) {
    EXPECT_TRUE(repricePreview(db).isEmpty()) << "saving a rate is what changes the price";
    setRate(db, {0, S("ACME"), {}, {}, QDate(2027, 1, 1), {}, Money::fromCents(12000)});
    const QList<Repricing> all = repricePreview(db);
    // ANN's and BOB's LEGAL for ACME, and the ADMIN entry whose rate changes
    // though its charge stays nothing; not BETA, not the billed one.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].recno, saved[0].recno);
    EXPECT_EQ(all[0].oldRate, Money::fromCents(6000));
    EXPECT_EQ(all[0].oldCharge, Money::fromCents(9000));
    EXPECT_EQ(all[0].newRate, Money::fromCents(12000));
    EXPECT_EQ(all[0].newCharge, Money::fromCents(18000));
    EXPECT_EQ(all[1].newCharge, Money::fromCents(6000));
    EXPECT_EQ(all[2].difference(), Money());
    EXPECT_EQ(totalDifference(all), Money::fromCents(9000 + 4500));
    EXPECT_EQ(repricePreview(db, {{}, S("BOB")}).size(), 1);
    EXPECT_EQ(repricePreview(db, {S("BETA"), {}}).size(), 0);

    // Only the ticked ones.
    const RepriceOutcome first = applyRepricing(db, {all[1]});
    EXPECT_EQ(first.applied, 1);
    EXPECT_EQ(first.difference, all[1].difference());
    const auto bob = timeEntryAt(db, saved[1].recno);
    EXPECT_EQ(bob->rate, all[1].newRate);
    EXPECT_EQ(bob->charge, all[1].newCharge);
    EXPECT_EQ(timeEntryAt(db, saved[0].recno)->rate, Money::fromCents(6000));

    // A row of an old preview is skipped: applied already, or billed since.
    Table(db, dataSetTable(S("POPWIP"))).replace(saved[2].recno, {{"INVOICENO", S("8")}});
    const RepriceOutcome rest = applyRepricing(db, all);
    EXPECT_EQ(rest.applied, 1);
    EXPECT_EQ(rest.skipped, 2);
    EXPECT_EQ(timeEntryAt(db, saved[0].recno)->charge, Money::fromCents(18000));
    EXPECT_EQ(timeEntryAt(db, saved[2].recno)->rate, Money::fromCents(6000)) << "billed";
    EXPECT_EQ(timeEntryAt(db, saved[4].recno)->rate, Money::fromCents(6000)) << "billed";
    EXPECT_TRUE(repricePreview(db).isEmpty());

    // The rates changed again after the preview: nothing of it is written.
    const QList<Repricing> stale = repricePreview(db, {});
    setRate(db, {0, S("BETA"), {}, {}, QDate(2027, 1, 1), {}, Money::fromCents(9000)});
    const QList<Repricing> beta = repricePreview(db);
    ASSERT_EQ(beta.size(), 1);
    setRate(db, {0, S("BETA"), {}, {}, QDate(2027, 1, 1), {}, Money::fromCents(9500)});
    EXPECT_EQ(applyRepricing(db, beta).skipped, 1);
    EXPECT_EQ(timeEntryAt(db, saved[3].recno)->rate, Money::fromCents(6000));
    EXPECT_TRUE(stale.isEmpty());
}

// Two workstations re-price everything at the same moment: each entry once,
// and the sum of what both applied is the preview.
TEST_F(RepriceTest, TwoWorkstationsRepriceEachEntryOnce) {
    setRate(db, {0, S("ACME"), {}, {}, QDate(2027, 1, 1), {}, Money::fromCents(12000)});
    const QList<Repricing> all = repricePreview(db);
    ASSERT_EQ(all.size(), 3);
    std::vector<std::unique_ptr<testsupport::Child>> stations;
    for (int i = 0; i < 2; ++i) {
        stations.push_back(std::make_unique<testsupport::Child>());
        ASSERT_TRUE(stations.back()->start(S(REPRICE_STATION), {testsupport::entry(folder)}));
    }
    for (auto& s : stations)
        ASSERT_EQ(s->line(), S("ready"));
    for (auto& s : stations)
        s->send();
    int applied = 0;
    for (auto& s : stations) {
        const QStringList parts = s->line(60000).split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 2);
        applied += parts.at(0).toInt();
        EXPECT_EQ(parts.at(0).toInt() + parts.at(1).toInt(), 3) << "each saw the same preview";
        EXPECT_EQ(s->finish(), 0);
    }
    EXPECT_EQ(applied, 3);
    for (const Repricing& r : all) {
        const auto e = timeEntryAt(db, r.recno);
        EXPECT_EQ(e->rate, r.newRate);
        EXPECT_EQ(e->charge, r.newCharge);
    }
}

} // namespace
