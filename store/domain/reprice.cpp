/*
 * Works out afresh what unbilled time entries would cost and writes the new figures back for the
 * rows chosen. Preview and apply price through the same class, so both reach a figure the same
 * way. A preview row carries the old and new figures together, and applying treats them as the
 * expected state: it reads the entry again, prices it again and writes only when both still agree.
 * Rows that fail this are counted and passed over, and the rest go on.
 */
#include "store/domain/reprice.h"

#include "store/domain/rates.h"
#include "store/domain/reference.h"
#include "store/domain/timerec.h"
#include "store/engine/names.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QHash>

namespace store {

namespace {

// The rate and charge a save would give the entry now.
struct Priced {
    shell::Money rate, charge;
};

// Remembers the chargeable mark per activity, so a long run looks each one up once. The marks are
// not refreshed, so an instance must not outlive the transaction it reads in.
class Pricer {
public:
    explicit Pricer(const Database& db) : db_(db) {}
    Priced operator()(const QString& client, const QString& worker, const QString& activity,
                      QDate date, qint64 minutes) {
        auto c = chargeable_.constFind(activity);
        if (c == chargeable_.constEnd()) {
            const auto a = findActivity(db_, activity);
            // An activity that is not found is remembered as not chargeable: its entries still get
            // a rate, but a zero charge.
            c = chargeable_.insert(activity, a && a->chargeable);
        }
        const shell::Money rate = rateFor(db_, client, worker, activity, date).rate;
        return {rate, *c ? shell::Money::charge(rate, minutes) : shell::Money()};
    }

private:
    const Database& db_;
    QHash<QString, bool> chargeable_;
};

// Both sides are trimmed because entries hold their codes blank-filled.
bool matches(const QString& wanted, const QString& held) {
    return wanted.trimmed().isEmpty() || wanted.trimmed() == held.trimmed();
}

} // namespace

QList<Repricing> repricePreview(const Database& db, const RepriceFilter& filter) {
    QList<Repricing> out;
    db.read([&] {
        out.clear();
        Pricer price(db);
        for (const TimeEntry& e : wipEntries(db, WipOrder::Code)) {
            // Billed time is in the invoice lines; an entry here with an
            // invoice number is on its way there (or a free record).
            if (!e.invoice.trimmed().isEmpty() || !matches(filter.client, e.client) ||
                !matches(filter.worker, e.worker))
                continue;
            const Priced now = price(e.client, e.worker, e.activity, e.date, e.minutes);
            // A change of rate alone is enough, so an entry that is not chargeable can be listed
            // with a difference of zero.
            if (now.rate == e.rate && now.charge == e.charge)
                continue;
            out.append({e.recno, e.code, e.client, e.worker, e.activity, e.date, e.minutes, e.rate,
                        e.charge, now.rate, now.charge});
        }
    });
    return out;
}

shell::Money totalDifference(const QList<Repricing>& rows) {
    shell::Money total;
    for (const Repricing& r : rows)
        total = total + r.difference();
    return total;
}

RepriceOutcome applyRepricing(Database& db, const QList<Repricing>& ticked) {
    RepriceOutcome outcome;
    db.immediate([&] {
        outcome = {};
        Table wip(db, dataSetTable(QString(tables::kWip)));
        Pricer price(db);
        for (const Repricing& r : ticked) {
            const auto e = timeEntryAt(db, r.recno);
            // Billed, deleted, its record reused, re-priced or edited since, or
            // the rates changed again: what was ticked is no longer what is.
            if (!e || e->code != r.code || !e->invoice.trimmed().isEmpty() ||
                e->rate != r.oldRate || e->charge != r.oldCharge || e->minutes != r.minutes) {
                ++outcome.skipped;
                continue;
            }
            // Priced from the entry as just read, so a changed client, worker, activity or date
            // shows through the figures it leads to.
            const Priced now = price(e->client, e->worker, e->activity, e->date, e->minutes);
            if (now.rate != r.newRate || now.charge != r.newCharge) {
                ++outcome.skipped;
                continue;
            }
            wip.replace(r.recno, {{QString(fields::kChgRate), qint64(r.newRate.cents())},
                                  {QString(fields::kChgTotal), qint64(r.newCharge.cents())}});
            ++outcome.applied;
            // The checks above proved the row's old and new charges, so its difference is what
            // this write changes.
            outcome.difference = outcome.difference + r.difference();
        }
    });
    return outcome;
}

} // namespace store
