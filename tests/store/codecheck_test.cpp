// Codes held twice by live rows, on either backend: clients, and time
// entries across the work in progress and the invoice lines (one code
// space), compared without their blanks; deleted rows not counted.
#include "store/maintenance/codecheck.h"
#include "store/engine/tables.h"
#include "store_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CodeCheck, DuplicateLiveCodesAreNamedWithTheirRecords) {
    QTemporaryDir tmp;
    store::Database db = storetest::makeDataSet(tmp.path());
    EXPECT_EQ(store::duplicateCodeFindings(db), QStringList());
    store::Table clients(db, store::dataSetTable("POPCLNT"));
    clients.append({{"CODE", "KESTRE01"}, {"DESC", "Kestrel"}});
    clients.append({{"CODE", "OTHER"}, {"DESC", "Other"}});
    clients.markDeleted(clients.append({{"CODE", "OTHER"}, {"DESC", "Gone"}}));
    clients.append({{"CODE", "KESTRE01"}, {"DESC", "Kestrel again"}});
    store::Table wip(db, store::dataSetTable("POPWIP"));
    store::Table lines(db, store::dataSetTable("POPINVD"));
    wip.append({{"CODE", "      8071"}});
    wip.append({{"CODE", "      8072"}});
    lines.append({{"CODE", "8071      "}});
    EXPECT_EQ(store::duplicateCodeFindings(db),
              (QStringList{"POPCLNT: the code KESTRE01 is held by records 1 and 4",
                           "POPWIP and POPINVD: the code 8071 is held by POPINVD record 1 and POPWIP record 1"}));
}

} // namespace
