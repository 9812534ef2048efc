/*
 * Reads and writes the POPPJ row that names a data set, with the parameter rows set up or saved
 * beside it. Reads build a Table for the call and turn the row found into a Project. Writes look
 * the row up again inside an immediate transaction and report through a variable set in the
 * lambda, so a row that has gone ends in a refusal. Only createProject opens a second container,
 * and it does so before its transaction starts.
 */
#include "store/domain/project.h"

#include "store/domain/params.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QFileInfo>

namespace store {

namespace {

// The tag has the table's name too, so this constant names both the table and the order its rows
// are read and sought in.
const QString kTable = QStringLiteral("POPPJ");
const QString kNumber = QStringLiteral("PROJECTNO");
const QString kTitle = QStringLiteral("PROJTITLE");
const QString kLogo = QStringLiteral("LOGO");

Table projects(const Database& db) {
    // Only reading calls are made on a table built from a const database.
    return Table(const_cast<Database&>(db), dataSetTable(kTable));
}

Project toProject(const Row& r) {
    return {r.recno, r.text(kNumber), r.text(kTitle), r.values.value(kLogo).toByteArray()};
}

bool hasParam(const Database& db, const QString& designator, const QString& code) {
    const Table t(const_cast<Database&>(db), dataSetTable(QStringLiteral("POPPM")));
    return t.seek(QStringLiteral("POPPM"), {designator, code}).has_value();
}

// The default rows, read in full before anything is written.
QList<Values> defaultRows(const QString& container) {
    if (container.isEmpty() || !QFileInfo::exists(container))
        return {};
    std::optional<Database> defaults = Database::tryOpen(container, Database::Access::ReadOnly);
    // A container that cannot be opened or lacks the table counts as no defaults, and
    // createProject then starts from a blank row.
    if (!defaults || !hasTable(*defaults, kTable))
        return {};
    QList<Values> out;
    for (const Row& r : projects(*defaults).rows())
        out.append(r.values);
    return out;
}

} // namespace

std::optional<Project> firstProject(const Database& db) {
    const QList<Row> rows = projects(db).rows(kTable);
    if (rows.isEmpty())
        return std::nullopt;
    return toProject(rows.first());
}

std::optional<Project> findProject(const Database& db, const QString& number) {
    const auto row = projects(db).seek(kTable, {number});
    if (!row)
        return std::nullopt;
    return toProject(*row);
}

CreateOutcome createProject(Database& db, const QString& number, const QString& title,
                            const QString& defaultsContainer, bool backupwarning) {
    QList<Values> rows = defaultRows(defaultsContainer);
    // An empty default table would leave no row to become the project.
    if (rows.isEmpty())
        rows.append(Values{});
    CreateOutcome outcome = CreateOutcome::Created;
    db.immediate([&] {
        Table t(db, dataSetTable(kTable));
        // This test has to come before the count: a row with the same number also makes the count
        // positive and would be reported as OtherProject.
        if (t.seek(kTable, {number})) {
            outcome = CreateOutcome::AlreadyExists;
            return;
        }
        // A data set holds one project: another workstation may have saved
        // one under a different number since this one looked.
        if (t.count() > 0) {
            outcome = CreateOutcome::OtherProject;
            return;
        }
        // Only the last row gets the number and title; its other fields, such as a default logo,
        // stay. Of three default rows, the first two are stored as they came.
        rows.last().insert(kNumber, number);
        rows.last().insert(kTitle, title);
        for (const Values& v : rows)
            t.append(v);
        const QString zero = QStringLiteral("0");
        // A parameter row already there keeps its value, and backupwarning is then ignored.
        if (!hasParam(db, zero, QStringLiteral("BK")))
            setFlagByRef(db, zero, QStringLiteral("BK"), backupwarning);
        if (!hasParam(db, zero, QStringLiteral("DT")))
            setDescByRef(db, zero, QStringLiteral("DT"), QStringLiteral("UK"));
    });
    return outcome;
}

bool setProjectTitle(Database& db, const QString& number, const QString& title) {
    bool found = false;
    db.immediate([&] {
        Table t(db, dataSetTable(kTable));
        if (const auto row = t.seek(kTable, {number})) {
            t.replace(row->recno, {{kTitle, title}});
            found = true;
        }
    });
    return found;
}

bool setProjectLogo(Database& db, const QString& number, const QByteArray& picture) {
    bool found = false;
    db.immediate([&] {
        Table t(db, dataSetTable(kTable));
        if (const auto row = t.seek(kTable, {number})) {
            t.replace(row->recno, {{kLogo, picture}});
            found = true;
        }
    });
    return found;
}

bool saveProjectSettings(Database& db, const QString& number, const ProjectSettings& s) {
    bool found = false;
    db.immediate([&] {
        // The title goes first because its result tells whether the project row exists; returning
        // here leaves the parameters untouched. The call opens its own immediate block inside this
        // one, so both must work as one transaction.
        if (!setProjectTitle(db, number, s.title))
            return;
        found = true;
        const QString zero = QStringLiteral("0");
        setDescByRef(db, zero, QStringLiteral("-2"), s.nonWorkingDays);
        setFlagByRef(db, zero, QStringLiteral("BK"), s.backupWarning);
        setDescByRef(db, zero, QStringLiteral("DT"), s.dateFormat);
        setDescByRef(db, zero, QStringLiteral("MX"), s.maxHours);
    });
    return found;
}

QString defaultsContainerPath(const QString& whereami, const QString& systemname) {
    QString folder = whereami;
    // Either separator is accepted at the end: "C:/APP" and "C:/APP/" both give
    // "C:/APP/DEFAULTS/". An empty folder stays empty, which makes the path relative.
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder + QStringLiteral("DEFAULTS/") + systemname + QStringLiteral(".DBC");
}

} // namespace store
