/*
 * Looks up, adds and deletes the records of three code lists through one set of helpers that take
 * the table name, and for reads the converter, as parameters. The public functions only pair a
 * list with its names, fields and delete rules. Adding and deleting each check and write inside
 * one immediate transaction, while the look-ups take no lock of their own. A delete needs the
 * record number and code of the row that was shown, so callers keep the record they read.
 */
#include "store/domain/reference.h"

#include "store/engine/schema.h"
#include "store/engine/tables.h"

namespace store {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kEmp = QStringLiteral("POPEMP");
const QString kClnt = QStringLiteral("POPCLNT");
const QString kAct = QStringLiteral("POPACT");

// Only reading calls are made on a table built from a const database.
Table table(const Database& db, const QString& name) {
    return Table(const_cast<Database&>(db), dataSetTable(name));
}

// Money fields arrive as whole cents, so a rate of 12.50 is read as 1250; a missing value gives
// zero.
shell::Money money(const Row& r, const QString& field) {
    return shell::Money::fromCents(r.values.value(field).toLongLong());
}

Employee toEmployee(const Row& r) {
    return {r.recno, r.text(kCode), r.text(QStringLiteral("NAME")),
            money(r, QStringLiteral("CHGRATE"))};
}
Client toClient(const Row& r) {
    return {r.recno, r.text(kCode), r.text(QStringLiteral("DESC")),
            r.values.value(QStringLiteral("STOPPED")).toBool()};
}
Activity toActivity(const Row& r) {
    return {r.recno, r.text(kCode), r.text(QStringLiteral("DESC")),
            r.values.value(QStringLiteral("CHARGEABLE")).toBool()};
}

// The tag of each list is named after its table and keyed on CODE alone.
template <class T, T (*convert)(const Row&)>
std::optional<T> at(const Database& db, const QString& name, qint64 recno) {
    const auto r = table(db, name).get(recno);
    return r ? std::optional<T>(convert(*r)) : std::nullopt;
}
template <class T, T (*convert)(const Row&)>
std::optional<T> byCode(const Database& db, const QString& name, const QString& code) {
    const auto r = table(db, name).seek(name, {code});
    return r ? std::optional<T>(convert(*r)) : std::nullopt;
}
template <class T, T (*convert)(const Row&)>
std::optional<T> first(const Database& db, const QString& name) {
    // With no key fields to match, the seek stops at the first visible row in code order.
    const auto r = table(db, name).seek(name, {});
    return r ? std::optional<T>(convert(*r)) : std::nullopt;
}

AddResult add(Database& db, const QString& name, const Values& values) {
    AddResult result;
    db.immediate([&] {
        Table t(db, dataSetTable(name));
        // The key comes out of the values themselves, so each caller has to put CODE among them.
        // Seek and append share the transaction, which keeps another workstation from adding the
        // same code between the two.
        if (t.seek(name, {values.value(kCode)})) {
            result.outcome = CodeOutcome::AlreadyExists;
            return;
        }
        result.recno = t.append(values);
    });
    return result;
}

// The row identified by record number and code, read inside the caller's
// transaction; nullopt when it has gone (deleted, or the slot holds another).
std::optional<Row> stillThere(const Table& t, qint64 recno, const QString& code) {
    auto r = t.get(recno);
    // The row's code is blank-filled, so the caller's is brought to storage form before comparing;
    // a trimmed "AB" would otherwise never equal "AB" followed by blanks. The record number alone
    // is not enough, because a deleted slot can be taken over by another record.
    if (!r || r->text(kCode) != toStorage(*t.def().field(kCode), code).toString())
        return std::nullopt;
    return r;
}

using Rule = std::pair<QString, DeleteRefusal>; // tag of a dependant table, refusal

// The dependant tags are named after their table plus a digit.
DeleteRefusal firstRefusal(const Database& db, const QList<Rule>& rules, const QString& code) {
    for (const Rule& rule : rules) {
        // "POPINVD3" gives the table POPINVD. Just one character is cut, so a tag ending in two
        // digits would lead to a wrong table name.
        const QString tableName = rule.first.chopped(1);
        if (table(db, tableName).seek(rule.first, {code}))
            return rule.second;
    }
    return DeleteRefusal::None;
}

const QList<Rule>& employeeRules() {
    // The order decides which reason is given when several apply: an employee with both invoice
    // lines and time entries is refused for InvoiceLines.
    static const QList<Rule> rules{{QStringLiteral("POPINVD3"), DeleteRefusal::InvoiceLines},
                                   {QStringLiteral("POPWIP3"), DeleteRefusal::WorkInProgress}};
    return rules;
}

const QList<Rule>& clientRules() {
    static const QList<Rule> rules{{QStringLiteral("POPINVD2"), DeleteRefusal::InvoiceLines},
                                   {QStringLiteral("POPWIP2"), DeleteRefusal::WorkInProgress},
                                   {QStringLiteral("POPINV2"), DeleteRefusal::InvoiceHeaders}};
    return rules;
}

DeleteResult remove(Database& db, const QString& name, qint64 recno, const QString& code,
                    const QList<Rule>& rules) {
    DeleteResult result;
    db.immediate([&] {
        Table t(db, dataSetTable(name));
        // Tested before the rules, so that a record already gone is reported as Gone even when
        // rows with its code remain; the refusal then stays None.
        if (!stillThere(t, recno, code)) {
            result.outcome = DeleteOutcome::Gone;
            return;
        }
        result.refusal = firstRefusal(db, rules, code);
        if (result.refusal != DeleteRefusal::None) {
            result.outcome = DeleteOutcome::Refused;
            return;
        }
        // The row is marked, not removed, and visible look-ups pass over it from then on. Its code
        // is therefore free for add to use again.
        t.markDeleted(recno);
    });
    return result;
}

} // namespace

Employee employeeOf(const Row& r) {
    return toEmployee(r);
}
Client clientOf(const Row& r) {
    return toClient(r);
}
Activity activityOf(const Row& r) {
    return toActivity(r);
}

std::optional<Employee> employeeAt(const Database& db, qint64 recno) {
    // Converter and table name must belong together: every converter takes a plain Row, so the
    // compiler would accept a client converter on the employee table.
    return at<Employee, toEmployee>(db, kEmp, recno);
}
std::optional<Employee> findEmployee(const Database& db, const QString& code) {
    return byCode<Employee, toEmployee>(db, kEmp, code);
}
std::optional<Employee> firstEmployee(const Database& db) {
    return first<Employee, toEmployee>(db, kEmp);
}
std::optional<Client> clientAt(const Database& db, qint64 recno) {
    return at<Client, toClient>(db, kClnt, recno);
}
std::optional<Client> findClient(const Database& db, const QString& code) {
    return byCode<Client, toClient>(db, kClnt, code);
}
std::optional<Client> firstClient(const Database& db) {
    return first<Client, toClient>(db, kClnt);
}
std::optional<Activity> activityAt(const Database& db, qint64 recno) {
    return at<Activity, toActivity>(db, kAct, recno);
}
std::optional<Activity> findActivity(const Database& db, const QString& code) {
    return byCode<Activity, toActivity>(db, kAct, code);
}

AddResult addEmployee(Database& db, const QString& code, const QString& name, shell::Money rate) {
    // The rate is written as a 64-bit count of cents, the form in which money() reads it back.
    return add(db, kEmp,
               {{kCode, code},
                {QStringLiteral("NAME"), name},
                {QStringLiteral("CHGRATE"), qint64(rate.cents())}});
}

AddResult addClient(Database& db, const QString& code, const QString& name) {
    return add(db, kClnt, {{kCode, code}, {QStringLiteral("DESC"), name}});
}

AddResult addActivity(Database& db, const QString& code, const QString& description,
                      bool chargeable) {
    return add(db, kAct,
               {{kCode, code},
                {QStringLiteral("DESC"), description},
                {QStringLiteral("CHARGEABLE"), chargeable}});
}

DeleteRefusal employeeDeleteRefusal(const Database& db, const QString& code) {
    // Takes no lock, so the answer can be out of date by the time the user confirms;
    // deleteEmployee does not rely on it.
    return firstRefusal(db, employeeRules(), code);
}

DeleteRefusal clientDeleteRefusal(const Database& db, const QString& code) {
    return firstRefusal(db, clientRules(), code);
}

DeleteResult deleteEmployee(Database& db, const Employee& shown) {
    // Only the record number and code of the shown record count. A name or rate changed meanwhile
    // does not stop the delete.
    return remove(db, kEmp, shown.recno, shown.code, employeeRules());
}

DeleteResult deleteClient(Database& db, const Client& shown) {
    return remove(db, kClnt, shown.recno, shown.code, clientRules());
}

DeleteResult deleteActivity(Database& db, const Activity& shown) {
    // With an empty rule list firstRefusal gives None, so the outcome here is Deleted or Gone,
    // never Refused.
    return remove(db, kAct, shown.recno, shown.code, {});
}

Snapshot employeeWipSnapshot(const Database& db, const QString& tempdir, const QString& code) {
    // The tag is the one employeeRules uses for time entries, so the list shows the entries that
    // hold the delete back. The client's time entries go under the same name TMPWIP, whereas the
    // invoice headers have their own and can stand beside either.
    return makeSnapshot(db, QStringLiteral("POPWIP"), QStringLiteral("POPWIP3"), {code}, tempdir,
                        QStringLiteral("TMPWIP"), QStringLiteral("CHGTOTAL"));
}

Snapshot clientWipSnapshot(const Database& db, const QString& tempdir, const QString& code) {
    return makeSnapshot(db, QStringLiteral("POPWIP"), QStringLiteral("POPWIP2"), {code}, tempdir,
                        QStringLiteral("TMPWIP"), QStringLiteral("CHGTOTAL"));
}

Snapshot clientInvoiceSnapshot(const Database& db, const QString& tempdir, const QString& code) {
    return makeSnapshot(db, QStringLiteral("POPINV"), QStringLiteral("POPINV2"), {code}, tempdir,
                        QStringLiteral("TMPINV"), QStringLiteral("CHGACTUAL"));
}

} // namespace store
