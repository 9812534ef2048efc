#pragma once
// Re-pricing unbilled time: saving a rate changes no entry, so the entries
// saved before it keep their rate until they are re-priced here, explicitly.
// The preview lists each unbilled entry whose charge the rates now give
// differently; applying takes the ticked ones in one immediate transaction,
// each only if it is still unbilled, as the preview saw it, and the rates
// still give what the preview showed, which is what it writes. Billed time is never touched.

#include "shell/core/money.h"
#include "store/engine/database.h"

#include <QDate>
#include <QList>
#include <QString>

namespace store {

struct RepriceFilter {
    QString client; // empty: every client
    QString worker; // empty: every employee
};

struct Repricing {
    qint64 recno = 0;
    QString code; // as stored
    QString client;
    QString worker;
    QString activity;
    QDate date;
    qint64 minutes = 0;
    shell::Money oldRate, oldCharge;
    shell::Money newRate, newCharge;
    shell::Money difference() const { return newCharge - oldCharge; }
};

// In code order.
QList<Repricing> repricePreview(const Database& db, const RepriceFilter& filter = {});
shell::Money totalDifference(const QList<Repricing>& rows);

struct RepriceOutcome {
    int applied = 0;
    int skipped = 0; // billed, deleted or changed since the preview
    shell::Money difference; // of those applied
};
RepriceOutcome applyRepricing(Database& db, const QList<Repricing>& ticked);

} // namespace store
