#include "store/maintenance/upgrade.h"

#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store/domain/params.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QRegularExpression>

namespace store {

namespace {

const QString kParams = QStringLiteral("POPPM");
const QString kClients = QStringLiteral("POPCLNT");

// 1.00 -> 1.01: clients can be stopped, and are listed by name.
void addStopped(Database& db) {
    const TableDef& def = dataSetTable(kClients);
    // A table that already has the field is left alone, as a column cannot be added twice; case is
    // ignored because SQLite column names ignore it.
    if (columns(db, kClients).contains(QStringLiteral("STOPPED"), Qt::CaseInsensitive))
        return;
    addField(db, def, QStringLiteral("STOPPED"));
    buildTag(db, def, QStringLiteral("POPCLNT2"));
}

// 1.01 -> 1.02: the firm's details, the client's details for invoicing, and
// the VAT and due date stored with an invoice. Every field added is blank in
// the rows already there, which the program reads as it did before: an
// invoice without a stored treatment, a client of the standard rate.
void addInvoicingDetails(Database& db) {
    for (const char* name : {"POPPJ", "POPCLNT", "POPINV"}) {
        const TableDef& def = dataSetTable(QLatin1String(name));
        // The schema's `since` mark selects the fields. A field marked "1.02" later on would reach
        // only data sets still below that version, so new fields need a new mark and a new step.
        for (const FieldDef& f : def.fields)
            if (f.since == QLatin1String("1.02"))
                addField(db, def, f.name);
    }
}

// 1.02 -> 1.03: payments against invoices, and credit notes. The amounts
// received and credited are 0 on the invoices already there, which are owed
// in full until a payment is recorded.
void addPayments(Database& db) {
    const TableDef& inv = dataSetTable(QStringLiteral("POPINV"));
    for (const FieldDef& f : inv.fields)
        if (f.since == QLatin1String("1.03"))
            addField(db, inv, f.name);
    const TableDef& pay = dataSetTable(QStringLiteral("POPPAY"));
    if (!hasTable(db, pay.name)) {
        // Created as of the version that introduced the table, not the newest one, so that later
        // steps can add later fields to it.
        createTable(db, pay, pay.since);
        buildTags(db, pay, pay.since);
    }
}

// 1.03 -> 1.04: a client's and an employee's postcode widened to the firm's
// 10 characters; what they hold is kept as it was.
void widenPostcodes(Database& db) {
    for (const char* name : {"POPCLNT", "POPEMP"})
        widenField(db, dataSetTable(QLatin1String(name)), QStringLiteral("POSTCODE"));
}

// 1.04 -> 1.05: the electronic addresses the e-invoicing networks route by,
// the firm's contact name, a client's usual e-invoice format; blank in the
// rows already there.
void addEInvoiceRouting(Database& db) {
    for (const char* name : {"POPPJ", "POPCLNT"}) {
        const TableDef& def = dataSetTable(QLatin1String(name));
        for (const FieldDef& f : def.fields)
            if (f.since == QLatin1String("1.05"))
                addField(db, def, f.name);
    }
}

// 1.05 -> 1.06: agreed rates, how time is billed and running timers, tables
// of their own; with none on file every entry is charged at its employee's
// rate for the time as worked, as before.
void addRates(Database& db) {
    for (QLatin1StringView name : {tables::kRates, tables::kRounding, tables::kTimers}) {
        const TableDef& def = dataSetTable(QString(name));
        if (!hasTable(db, def.name)) {
            createTable(db, def, def.since);
            buildTags(db, def, def.since);
        }
    }
}

} // namespace

std::optional<QString> versionRow(const Database& db) {
    // Table wants a non-const database; the cast keeps to the const promise because the table is
    // only searched here.
    const Table t(const_cast<Database&>(db), dataSetTable(kParams));
    const auto row = t.seek(kParams, {QStringLiteral("0"), QStringLiteral("-1")});
    if (!row)
        return std::nullopt;
    QString v = row->text(QStringLiteral("DESCRIP"));
    // Only trailing blanks go: "1.01  " gives "1.01". A row with a blank text gives "", which
    // stays distinct from the nullopt of a missing row.
    while (v.endsWith(QLatin1Char(' ')))
        v.chop(1);
    return v;
}

bool versionDiffers(const std::optional<QString>& stored, const QString& programVersion) {
    // Compared as text, not as numbers: "1.1" and "1.10" count as different.
    return !stored || stored->trimmed() != programVersion.trimmed();
}

bool isNewer(const QString& stored, const QString& programVersion) {
    return compareVersions(stored, programVersion) > 0;
}

QString nextVersion(const QString& version) {
    // In hundredths, exactly: "1.00" is 100.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d*)(?:\\.(\\d*))?\\s*$"));
    const auto m = re.match(version);
    qint64 hundredths = 0;
    // The fraction is cut or filled to two digits: "1.5" is read as 150 and gives "1.51", "1.99"
    // gives "2.00". Text that is no number counts as 0 and gives "0.01".
    if (m.hasMatch())
        hundredths = m.captured(1).toLongLong() * 100 +
                     m.captured(2).left(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    hundredths += 1;
    return QStringLiteral("%1.%2")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

const QList<UpgradeStep>& upgradeSteps() {
    static const QList<UpgradeStep> steps{{QStringLiteral("1.00"), addStopped},
                                          {QStringLiteral("1.01"), addInvoicingDetails},
                                          {QStringLiteral("1.02"), addPayments},
                                          {QStringLiteral("1.03"), widenPostcodes},
                                          {QStringLiteral("1.04"), addEInvoiceRouting},
                                          {QStringLiteral("1.05"), addRates}};
    return steps;
}

QString applyUpgradeSteps(Database& db, const QString& stored, const UpgradeProgress& progress) {
    QString version = stored.trimmed();
    if (version.isEmpty()) {
        updateStpm(db, kFirstVersion);
        version = kFirstVersion;
    }
    for (const UpgradeStep& step : upgradeSteps()) {
        // Checked against the running version, so "1.01" skips the first step, then runs the other
        // two and ends at "1.03". A version that matches no step is returned unchanged.
        if (compareVersions(version, step.from) != 0)
            continue;
        const QString next = nextVersion(step.from);
        if (progress.step)
            progress.step(next);
        db.immediate([&] {
            step.change(db);
            if (progress.changed)
                progress.changed(next);
            updateStpm(db, next);
        });
        // Moves on only after the transaction has returned; the next step is matched against this
        // value.
        version = next;
    }
    return version;
}

UpgradeOutcome upgradeDataSet(const DataSetLocation& where, const UpgradeProgress& progress) {
    if (markerPresent(where))
        return UpgradeOutcome::MarkerPresent;
    std::optional<LockMarker> marker = LockMarker::create(where);
    if (!marker)
        return UpgradeOutcome::MarkerNotCreatable;
    std::optional<ExclusiveUse> use = ExclusiveUse::take(where);
    if (!use)
        return UpgradeOutcome::InUse;
    Database db = openDataSet(where);
    // Read under exclusive use, since another workstation may have upgraded the data set before it
    // was obtained.
    const QString stored = versionRow(db).value_or(QString());
    if (progress.started)
        progress.started(stored);
    applyUpgradeSteps(db, stored, progress);
    // Closed before the use lock is released, so that no other workstation gets in while this
    // connection is still open.
    db.close();
    use->release();
    marker->release();
    return UpgradeOutcome::Done;
}

} // namespace store
