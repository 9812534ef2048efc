#pragma once
// A new data set filled from rows read elsewhere (the tables of an older
// program): the container is made under a name of its own beside the
// destination, every table filled with the record numbers and deleted marks
// given, its tags built, and only then put in place, so an import that stops
// at any point leaves no data set behind.
//
// The rows go in through SQLite's own interface in one transaction without a
// journal: the file is ours alone until it is moved into place, and a fault
// removes it whole.

#include "store/engine/database.h"
#include "store/engine/schema.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace store {

class ContainerBuilder {
public:
    // Makes `file` (nothing may have the name) as an empty container of ours.
    // Throws Error.
    explicit ContainerBuilder(const QString& file);
    ~ContainerBuilder(); // an unfinished container is removed
    ContainerBuilder(const ContainerBuilder&) = delete;
    ContainerBuilder& operator=(const ContainerBuilder&) = delete;

    const QString& file() const;

    // Makes the table with the fields of structure `version` and any later
    // fields named in `extra` (the older table had them already). Returns
    // the fields in the order put() takes their values.
    QList<FieldDef> createTable(const TableDef& def, const QString& version,
                                const QStringList& extra = {});
    // One row of the table last created: its record number, its deleted mark
    // and its values in program form (store/engine/tables.h), one per field.
    void put(qint64 recno, bool deleted, const QVariantList& values);
    // Builds the tags of the tables made, as their structure has them (a
    // table made with fields of a later structure: as that one has them).
    void buildTags();
    // Commits and closes; the file is complete. The builder no longer removes it.
    void finish();
    // Removes the file now.
    void abandon();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The check of a container just built, before it is put in place: SQLite's
// quick check of every page and record (all that the full integrity check
// adds is matching each tag against its table, and SQLite itself has just
// built the tags from those rows), then the structure check of the data set
// (checkDataSet). Empty when it passes; otherwise one line per finding.
QStringList checkBuilt(const Database& db);
// Each table's rows, deleted ones included, against the counts given.
QStringList rowCountProblems(const Database& db, const QList<std::pair<QString, qint64>>& rows);

// Copies the tables given, as plain tables without tags, into the DEFAULTS
// container in `defaultsFolder` (made when missing), each replacing an
// earlier table of that name; the rows come as put() takes them. One
// transaction.
struct DefaultRows {
    const TableDef* def = nullptr;
    QList<QVariantList> rows; // one value per field of def, program form
};
void writeDefaults(const QString& defaultsFolder, const QList<DefaultRows>& tables,
                   const QString& systemname = QStringLiteral("Quillon"));

} // namespace store
