#pragma once
// The demo data set: a small firm's year of work, made through the same store
// procedures as the screens (reference lists, time entry, invoice header and
// wizard, credit notes, holidays, project details), so every rule they keep
// holds in it.

#include "shell/core/money.h"
#include "store/engine/database.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>

namespace admin {

inline constexpr quint32 kDefaultDemoSeed = 1;
inline const QString kDemoProject = QStringLiteral("DEMO");

struct DemoSettings {
    quint32 seed = kDefaultDemoSeed;
    QDate today;     // the year of work ends the day before
    QString tempdir; // the wizard's and the invoice views' snapshots
    // Told as each month's work is done: its last working day, and which
    // month of how many that was.
    std::function<void(const QDate& day, int month, int months)> progress;
};

struct DemoSummary {
    int employees = 0;
    int clients = 0;
    int stopped = 0;
    int activities = 0;
    int holidays = 0;
    int entries = 0;
    int invoices = 0;
    int creditNotes = 0;
    shell::Money charged;  // every entry's charge as saved
    shell::Money invoiced; // the amounts billed
};

// Fills the fresh data set `db` (tables made, no project yet).
DemoSummary fillDemo(store::Database& db, const QString& whereami, const DemoSettings& settings);

// The firm's logo: a small PNG drawn with shapes only, so that it comes out
// the same on every machine.
QByteArray demoLogo();

} // namespace admin
