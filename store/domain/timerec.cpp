#include "store/domain/timerec.h"

#include "shell/core/numval.h"
#include "store/domain/comments.h"
#include "store/engine/dialect.h"
#include "store/domain/nextcode.h"
#include "store/domain/params.h"
#include "store/domain/rates.h"
#include "store/domain/reference.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QFile>

namespace store {

using dialect::quote;

namespace {

const QString kWip = QStringLiteral("POPWIP");
const QString kTmpWip = QStringLiteral("TMPWIP");
const QString kCode = QStringLiteral("CODE");
const QString kInvoice = QStringLiteral("INVOICENO");
const QString kRefTime = QStringLiteral("REFTIME");

// Only reading calls are made on a table built from a const database.
Table wipTable(const Database& db) {
    return Table(const_cast<Database&>(db), dataSetTable(kWip));
}

shell::Money money(const Row& r, const QString& field) {
    return shell::Money::fromCents(r.values.value(field).toLongLong());
}

// REFTIME has two decimals, so its program form is hundredths of a minute.
qint64 minutesOf(const Row& r) {
    return shell::divRound(r.values.value(kRefTime).toLongLong(), 100);
}

TimeEntry toEntry(const Row& r) {
    return {r.recno,
            r.text(kCode),
            r.text(QStringLiteral("CLIENT")),
            r.text(QStringLiteral("WORKER")),
            r.text(QStringLiteral("ACTTYPE")),
            r.values.value(QStringLiteral("REFDATE")).toDate(),
            minutesOf(r),
            money(r, QStringLiteral("CHGRATE")),
            money(r, QStringLiteral("CHGTOTAL")),
            r.text(QStringLiteral("COMMENTS")),
            r.text(kInvoice)};
}

QList<TimeEntry> toEntries(const QList<Row>& rows) {
    QList<TimeEntry> out;
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.append(toEntry(r));
    return out;
}

Values valuesOf(const TimeEntry& e) {
    return {{kCode, e.code},
            {QStringLiteral("CLIENT"), e.client},
            {QStringLiteral("WORKER"), e.worker},
            {QStringLiteral("ACTTYPE"), e.activity},
            {QStringLiteral("REFDATE"), e.date},
            {kRefTime, e.minutes * 100},
            {kInvoice, e.invoice},
            {QStringLiteral("CHGRATE"), qint64(e.rate.cents())},
            {QStringLiteral("CHGTOTAL"), qint64(e.charge.cents())},
            {QStringLiteral("COMMENTS"), e.comments},
            {QStringLiteral("FLAG"), false}};
}

// The record a save writes: the entry as given, its comment encoded, with
// the code, rate and charge the save found.
TimeEntry toWrite(const NewTimeEntry& entry, const SavedTimeEntry& saved) {
    TimeEntry e;
    e.code = saved.code;
    e.client = entry.client;
    e.worker = entry.worker;
    e.activity = entry.activity;
    e.date = entry.date;
    e.minutes = entry.minutes;
    e.rate = saved.rate;
    e.charge = saved.charge;
    e.comments = encodeText(entry.comments);
    return e;
}

void ensureIndex(Database& db, const QString& name, const QStringList& keys, int deleted) {
    // Looked up first: a change of structure, even one that changes nothing,
    // makes a connection to a server prepare every statement afresh, and each
    // save asks.
    if (db.selectOne(dialect::indexExistsSql(db.engine()), {name}))
        return;
    QStringList quoted;
    for (const QString& k : keys)
        quoted << quote(k);
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3) WHERE %4 = %5")
                .arg(quote(name), quote(kWip), quoted.join(QLatin1Char(',')), quote(kDeletedColumn),
                     QString::number(deleted)));
}

// What a save reads under the writer lock, in one statement: on a server
// each statement is a round trip that every other workstation's save waits
// behind. Both highest codes (store/domain/nextcode.h); the record to take over,
// with its key, and the highest key among visible records (freeSlot); the
// employee's rate; the activity's chargeable mark. Binds: a blank invoice
// number five times, the employee, the activity.
QString saveReadsSql() {
    static const QString sql = [] {
        const auto last = [](const QString& column, int deleted) {
            return QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = %4 AND %5 > ? "
                                  "ORDER BY %5 DESC, %6 DESC LIMIT 1) AS %7")
                .arg(column == QLatin1String("rowid") ? column : quote(column), quote(kWip),
                     quote(kDeletedColumn), QString::number(deleted), quote(kInvoice),
                     quote(kCode),
                     quote((deleted ? QStringLiteral("SLOT") : QStringLiteral("TOP")) +
                           (column == QLatin1String("rowid") ? QString() : column)));
        };
        const auto field = [](const QString& column, const QString& table, const QString& alias) {
            return QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = 0 AND %4 = ? LIMIT 1) AS %5")
                .arg(quote(column), quote(table), quote(kDeletedColumn), quote(kCode),
                     quote(alias));
        };
        return QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8")
            .arg(highestCodesColumns(),
                 last(QStringLiteral("rowid"), 1), last(kInvoice, 1), last(kCode, 1),
                 last(kInvoice, 0), last(kCode, 0),
                 field(QStringLiteral("CHGRATE"), QStringLiteral("POPEMP"), QStringLiteral("RATE")),
                 field(QStringLiteral("CHARGEABLE"), QStringLiteral("POPACT"),
                       QStringLiteral("CHARGEABLE")));
    }();
    return sql;
}

QVariantList saveReadsBinds(const NewTimeEntry& entry) {
    const QString blank(kCodeWidth, QLatin1Char(' '));
    return {blank,
            blank,
            blank,
            blank,
            blank,
            entry.worker.left(kPersonCodeWidth).leftJustified(kPersonCodeWidth),
            entry.activity.left(kActivityCodeWidth).leftJustified(kActivityCodeWidth)};
}

// The record a save takes over: the last record in POPWIP4 order (invoice
// number, then code) when it is deleted and its invoice number is not blank.
// Blank invoice numbers sort first, so the last record has one whenever any
// record has; the last deleted one is taken unless a visible record with an
// invoice number (which should not be) sorts after it.
std::optional<qint64> freeSlot(const Row& reads) {
    const QVariant slot = reads.values.value(QStringLiteral("SLOT"));
    if (slot.isNull())
        return std::nullopt;
    const auto key = [&](const QString& side) {
        return std::pair(reads.text(side + kInvoice), reads.text(side + kCode));
    };
    if (!reads.values.value(QStringLiteral("TOP") + kInvoice).isNull() &&
        key(QStringLiteral("TOP")) > key(QStringLiteral("SLOT")))
        return std::nullopt;
    return slot.toLongLong();
}

// The same, on its own.
std::optional<qint64> freeSlot(const Database& db) {
    return freeSlot(db.selectOne(saveReadsSql(), saveReadsBinds({})).value_or(Row{}));
}

// The row identified by record number and code, read inside the caller's
// transaction; nullopt when it has gone (deleted, or the slot holds another).
std::optional<Row> stillThere(const Table& t, qint64 recno, const QString& code) {
    auto r = t.get(recno);
    if (!r || r->text(kCode) != codeText(code.trimmed().toLongLong()))
        return std::nullopt;
    return r;
}

// The week's entries read raw, as the grid and the exports read: a row of
// values by name per entry costs more than the look-up itself.
const QStringList& weekColumns() {
    static const QStringList columns{kCode,
                                     QStringLiteral("CLIENT"),
                                     QStringLiteral("WORKER"),
                                     QStringLiteral("ACTTYPE"),
                                     QStringLiteral("REFDATE"),
                                     kRefTime,
                                     QStringLiteral("CHGRATE"),
                                     QStringLiteral("CHGTOTAL"),
                                     QStringLiteral("COMMENTS"),
                                     kInvoice};
    return columns;
}

QString weekSql() {
    static const QString sql = [] {
        QStringList quoted;
        for (const QString& c : weekColumns())
            quoted << quote(c);
        return QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 = 0 AND %4 = ? "
                              "AND %5 BETWEEN ? AND ? ORDER BY %6")
            .arg(quoted.join(QLatin1Char(',')), quote(kWip), quote(kDeletedColumn),
                 quote(QStringLiteral("WORKER")), quote(QStringLiteral("REFDATE")), quote(kCode));
    }();
    return sql;
}

// A character column as a table gives it: blank-filled or cut to its width.
QString characters(const RawRow& row, int column, int width) {
    int size = 0;
    const char* p = row.data(column, &size);
    return QString::fromUtf8(p, size).leftJustified(width, QLatin1Char(' '), true);
}

QDate isoDate(const RawRow& row, int column) {
    int size = 0;
    const char* p = row.data(column, &size);
    return QDate::fromString(QLatin1StringView(p, size), Qt::ISODate);
}

TimeEntry weekEntry(const RawRow& row) {
    static const TableDef& def = dataSetTable(kWip);
    static const QList<int> widths = [] {
        QList<int> out;
        for (const QString& c : weekColumns())
            out << def.field(c)->width;
        return out;
    }();
    TimeEntry e;
    e.recno = row.integer(0);
    e.code = characters(row, 1, widths.at(0));
    e.client = characters(row, 2, widths.at(1));
    e.worker = characters(row, 3, widths.at(2));
    e.activity = characters(row, 4, widths.at(3));
    e.date = isoDate(row, 5);
    // REFTIME has two decimals: read in hundredths of a minute.
    e.minutes = shell::divRound(centsOf(row, 6), 100);
    e.rate = shell::Money::fromCents(centsOf(row, 7));
    e.charge = shell::Money::fromCents(centsOf(row, 8));
    int size = 0;
    const char* p = row.data(9, &size);
    e.comments = QString::fromUtf8(p, size);
    e.invoice = characters(row, 10, widths.at(9));
    return e;
}

// The employee's rate and name, and whether the activity is chargeable, read
// straight by the tags' keys: the save and the week run on every keystroke
// and every press, and need one field each, not the whole record.
std::optional<Row> employeeRow(const Database& db, const QString& code) {
    static const QString sql =
        QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 = 0 AND %1 = ? LIMIT 1")
            .arg(quote(kCode), quote(QStringLiteral("NAME")), quote(QStringLiteral("CHGRATE")),
                 quote(QStringLiteral("POPEMP")), quote(kDeletedColumn));
    return db.selectOne(sql, {code.left(kPersonCodeWidth).leftJustified(kPersonCodeWidth)});
}

shell::Money rateOf(const Database& db, const QString& worker) {
    const auto r = employeeRow(db, worker);
    return r ? shell::Money::fromStorage(r->values.value(QStringLiteral("CHGRATE")).toDouble())
             : shell::Money();
}

bool chargeable(const Database& db, const QString& activity) {
    static const QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0 AND %4 = ? LIMIT 1")
            .arg(quote(QStringLiteral("CHARGEABLE")), quote(QStringLiteral("POPACT")),
                 quote(kDeletedColumn), quote(kCode));
    return db.scalar(sql, {activity.left(kActivityCodeWidth).leftJustified(kActivityCodeWidth)})
               .toLongLong() != 0;
}

} // namespace

void prepareTimeEntry(Database& db) {
    ensureIndex(db, QStringLiteral("SLOT_POPWIP"), {kInvoice, kCode}, 1);
    ensureIndex(db, QStringLiteral("WEEK_POPWIP"),
                {QStringLiteral("WORKER"), QStringLiteral("REFDATE")}, 0);
}

SavedTimeEntry saveTimeEntry(Database& db, const NewTimeEntry& entry,
                             std::optional<shell::Money> rate) {
    // Looked after once per connection, outside the lock: a pack (which
    // drops them) needs the data set to itself and changes the structure.
    const QString prepared = QStringLiteral("time entry indexes");
    if (!db.remembered(prepared).toBool()) {
        prepareTimeEntry(db);
        db.remember(prepared, true);
    }
    const QVariantList binds = saveReadsBinds(entry);
    SavedTimeEntry saved;
    db.immediate([&] {
        // Its columns read under the lock: on a shared folder a read outside
        // it waits for the other workstations' commits, in the queue again.
        Table t(db, dataSetTable(kWip));
        const Row reads = db.selectOne(saveReadsSql(), binds).value_or(Row{});
        saved.code = nextTimeEntryCode(reads);
        const auto slot = freeSlot(reads);
        if (rate)
            saved.rate = *rate;
        else if (const auto agreed =
                     agreedRate(db, entry.client, entry.worker, entry.activity, entry.date))
            saved.rate = agreed->rate;
        else
            saved.rate =
                shell::Money::fromStorage(reads.values.value(QStringLiteral("RATE")).toDouble());
        saved.charge = reads.values.value(QStringLiteral("CHARGEABLE")).toLongLong() != 0
                           ? shell::Money::charge(saved.rate, entry.minutes)
                           : shell::Money();
        const TimeEntry e = toWrite(entry, saved);
        if (slot) {
            t.recallWith(*slot, valuesOf(e));
            saved.recno = *slot;
            saved.tookOver = true;
        } else {
            saved.recno = t.append(valuesOf(e));
        }
    });
    return saved;
}

QList<SavedTimeEntry> saveTimeEntries(Database& db, const QList<NewTimeEntry>& entries,
                                      const QList<std::optional<shell::Money>>& rates) {
    QList<SavedTimeEntry> out;
    db.immediate([&] {
        out.clear();
        if (entries.isEmpty())
            return;
        prepareTimeEntry(db);
        qint64 next = nextTimeEntryCode(db).trimmed().toLongLong();
        std::optional<qint64> slot = freeSlot(db);
        QHash<QString, shell::Money> employeeRates;
        QHash<QString, bool> charged;
        const bool agreedRates = anyAgreedRate(db);
        Table t(db, dataSetTable(kWip));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const NewTimeEntry& entry = entries.at(i);
            SavedTimeEntry saved;
            saved.code = codeText(next++);
            if (const std::optional<shell::Money> recorded = rates.value(i)) {
                saved.rate = *recorded;
            } else if (const auto agreed =
                           agreedRates ? agreedRate(db, entry.client, entry.worker, entry.activity,
                                                    entry.date)
                                       : std::nullopt) {
                saved.rate = agreed->rate;
            } else {
                auto rate = employeeRates.constFind(entry.worker);
                if (rate == employeeRates.constEnd())
                    rate = employeeRates.insert(entry.worker, rateOf(db, entry.worker));
                saved.rate = *rate;
            }
            auto isCharged = charged.constFind(entry.activity);
            if (isCharged == charged.constEnd())
                isCharged = charged.insert(entry.activity, chargeable(db, entry.activity));
            saved.charge =
                *isCharged ? shell::Money::charge(saved.rate, entry.minutes) : shell::Money();
            const TimeEntry e = toWrite(entry, saved);
            if (slot) {
                t.replace(*slot, valuesOf(e));
                t.recall(*slot);
                saved.recno = *slot;
                saved.tookOver = true;
                slot = freeSlot(db);
            } else {
                saved.recno = t.append(valuesOf(e));
            }
            out.append(saved);
        }
    });
    return out;
}

std::optional<TimeEntry> timeEntryAt(const Database& db, qint64 recno) {
    const auto r = wipTable(db).get(recno);
    return r ? std::optional<TimeEntry>(toEntry(*r)) : std::nullopt;
}

Week employeeWeek(const Database& db, const QString& worker, const QDate& date) {
    Week w;
    if (const auto e = employeeRow(db, worker)) {
        w.worker = e->text(kCode);
        w.workerName = e->text(QStringLiteral("NAME")).trimmed();
    }
    if (!date.isValid())
        return w;
    w.monday = date.addDays(-(date.dayOfWeek() - 1));
    w.sunday = w.monday.addDays(6);
    const TableDef& def = dataSetTable(kWip);
    const QVariant code = toStorage(*def.field(QStringLiteral("WORKER")), worker);
    db.selectEach(weekSql(),
                  {code, w.monday.toString(Qt::ISODate), w.sunday.toString(Qt::ISODate)},
                  [&](const RawRow& row) {
                      w.entries.append(weekEntry(row));
                      w.minutes += w.entries.constLast().minutes;
                  });
    return w;
}

bool bookedClient(const Week& week, const QString& client) {
    const QString whole = client.left(kPersonCodeWidth).leftJustified(kPersonCodeWidth);
    for (const TimeEntry& e : week.entries)
        if (e.client == whole)
            return true;
    return false;
}

WeeklyLimit weeklyLimit(const Database& db) {
    WeeklyLimit limit;
    limit.text = getDescByRef(db, QStringLiteral("0"), QStringLiteral("MX")).trimmed();
    // Hundredths of an hour are the finest a typed limit is taken to: 37.5
    // hours are 2,250 minutes.
    limit.minutes =
        shell::divRound(shell::saturatingMul(shell::numericValue(limit.text).scaled(2), 60), 100);
    if (shell::numericValue(limit.text).negative)
        limit.minutes = 0;
    return limit;
}

bool overWeeklyLimit(const WeeklyLimit& limit, qint64 weekMinutes, qint64 minutes) {
    return limit.minutes <= 0 || weekMinutes + minutes > limit.minutes;
}

EntryOutcome deleteTimeEntry(Database& db, qint64 recno, const QString& code) {
    EntryOutcome outcome = EntryOutcome::Done;
    db.immediate([&] {
        Table t(db, dataSetTable(kWip));
        if (!stillThere(t, recno, code)) {
            outcome = EntryOutcome::Gone;
            return;
        }
        t.replace(recno, {{kInvoice, kDeletedInvoice}});
        t.markDeleted(recno);
    });
    return outcome;
}

EntryOutcome setTimeEntryComment(Database& db, qint64 recno, const QString& code,
                                 const QString& comment) {
    EntryOutcome outcome = EntryOutcome::Done;
    const QString stored = encodeText(comment);
    db.immediate([&] {
        Table t(db, dataSetTable(kWip));
        if (!stillThere(t, recno, code)) {
            outcome = EntryOutcome::Gone;
            return;
        }
        t.replace(recno, {{QStringLiteral("COMMENTS"), stored}});
    });
    return outcome;
}

namespace {

// Every visible entry in the tag's order whose leading key fields equal
// `keys`, read through raw rows as the week is: a report over them all holds
// no row of values on the way.
QList<TimeEntry> entriesInTagOrder(const Database& db, const QString& tagName,
                                   const QVariantList& keys) {
    const TableDef& def = dataSetTable(kWip);
    const TagDef& tag = *def.tag(tagName);
    QStringList quoted;
    for (const QString& c : weekColumns())
        quoted << quote(c);
    QString where = QStringLiteral("%1 = 0").arg(quote(kDeletedColumn));
    QVariantList binds;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        where += QStringLiteral(" AND %1 = ?").arg(quote(tag.keys.at(i)));
        binds << toStorage(*def.field(tag.keys.at(i)), keys.at(i));
    }
    QStringList order;
    for (const QString& k : tag.keys)
        order << quote(k);
    order << QStringLiteral("rowid");
    QList<TimeEntry> out;
    db.selectEach(
        QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY %4")
            .arg(quoted.join(QLatin1Char(',')), quote(kWip), where, order.join(QLatin1Char(','))),
        binds, [&](const RawRow& row) { out.append(weekEntry(row)); });
    return out;
}

} // namespace

QList<TimeEntry> wipEntries(const Database& db, WipOrder order, const QString& activity) {
    if (order == WipOrder::Code)
        return activity.isEmpty() ? entriesInTagOrder(db, QStringLiteral("POPWIP1"), {})
                                  : entriesInTagOrder(db, QStringLiteral("POPWIP5"), {activity});
    QList<TimeEntry> out = entriesInTagOrder(db, QStringLiteral("POPWIP2"), {});
    if (!activity.isEmpty()) {
        const QString whole =
            activity.left(kTimeEntryActivityWidth).leftJustified(kTimeEntryActivityWidth);
        out.removeIf([&](const TimeEntry& e) { return e.activity != whole; });
    }
    return out;
}

namespace {

Choices choices(const Database& db, const QString& table, const QString& nameField,
                const QString& stoppedField = {}) {
    Choices out;
    for (const Row& r : Table(const_cast<Database&>(db), dataSetTable(table)).rows(table))
        if (stoppedField.isEmpty() || !r.values.value(stoppedField).toBool())
            out.append({r.text(kCode), r.text(nameField)});
    return out;
}

} // namespace

Choices clientChoices(const Database& db) {
    return choices(db, QStringLiteral("POPCLNT"), QStringLiteral("DESC"),
                   QStringLiteral("STOPPED"));
}
Choices employeeChoices(const Database& db) {
    return choices(db, QStringLiteral("POPEMP"), QStringLiteral("NAME"));
}
Choices activityChoices(const Database& db) {
    return choices(db, QStringLiteral("POPACT"), QStringLiteral("DESC"));
}

QHash<QString, QString> clientNames(const Database& db) {
    QHash<QString, QString> out;
    for (const Row& r :
         Table(const_cast<Database&>(db), dataSetTable(QStringLiteral("POPCLNT"))).rows())
        out.insert(r.text(kCode), r.text(QStringLiteral("DESC")));
    return out;
}

Snapshot emptyWeekList(const Database& db, const QString& tempdir) {
    return makeEmptySnapshot(db, kWip, tempdir, kTmpWip);
}

void fillWeekList(const Database& db, const QString& tempdir, const QList<TimeEntry>& entries) {
    if (!QFile::exists(snapshotFile(tempdir, kTmpWip)))
        emptyWeekList(db, tempdir);
    Database to = openSnapshot(tempdir, kTmpWip);
    const TableDef def = snapshotDef(kWip, kTmpWip);
    to.immediate([&] {
        to.exec(QStringLiteral("DELETE FROM %1").arg(quote(kTmpWip)));
        Table t(to, def);
        for (const TimeEntry& e : entries)
            t.append(valuesOf(e));
    });
}

QList<TimeEntry> snapshotEntries(const QString& tempdir, const QString& activity) {
    Database from = openSnapshot(tempdir, kTmpWip);
    QList<TimeEntry> out = toEntries(Table(from, snapshotDef(kWip, kTmpWip)).rows(kTmpWip));
    if (!activity.isEmpty()) {
        const QString whole =
            activity.left(kTimeEntryActivityWidth).leftJustified(kTimeEntryActivityWidth);
        out.removeIf([&](const TimeEntry& e) { return e.activity != whole; });
    }
    return out;
}

} // namespace store
