#pragma once
// The older program's tables written for a test by Python's dbf module
// (Debian's python3-dbf, so the system's Python), from a description the test
// builds: a data set's rows, or rows of its own.

#include "store/engine/database.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "shell/core/money.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace importtest {

// db3: dBase III with .DBT memos; clp: Clipper; fp: FoxPro 2 with .FPT
// memos; vfp: Visual FoxPro.
inline bool holdsPictures(const QString& kind) {
    return kind == QLatin1String("fp") || kind == QLatin1String("vfp");
}

// Writes the tables; the description's "folder", "kind" and "codepage" say where and how.
inline ::testing::AssertionResult writeTables(const QJsonObject& spec) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("spec.json"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return ::testing::AssertionFailure() << "cannot write the tables' description";
    f.write(QJsonDocument(spec).toJson());
    f.close();
    QProcess p;
    p.start(QStringLiteral(QUILLON_PYTHON), {QStringLiteral(QUILLON_WRITE_TABLES), file});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ::testing::AssertionFailure() << p.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

inline QJsonObject table(const QString& name, const QString& fields, const QJsonArray& rows) {
    return QJsonObject{{"name", name}, {"fields", fields}, {"rows", rows}};
}
inline QJsonObject row(const QJsonObject& values, bool deleted = false) {
    return QJsonObject{{"values", values}, {"deleted", deleted}};
}

// The xBase field list of a table as the older program had it.
inline QString fieldList(const QList<store::FieldDef>& fields, const QString& kind) {
    QStringList out;
    for (const store::FieldDef& f : fields) {
        switch (f.type) {
        case store::FieldType::Character:
            out << QStringLiteral("%1 C(%2)").arg(f.name).arg(f.width);
            break;
        case store::FieldType::Numeric:
            out << QStringLiteral("%1 N(%2,%3)").arg(f.name).arg(f.width).arg(f.decimals);
            break;
        case store::FieldType::Date:
            out << f.name + QStringLiteral(" D");
            break;
        case store::FieldType::Logical:
            out << f.name + QStringLiteral(" L");
            break;
        case store::FieldType::Memo:
            out << f.name + QStringLiteral(" M");
            break;
        case store::FieldType::Picture:
            if (holdsPictures(kind))
                out << f.name + QStringLiteral(" P");
            break;
        }
    }
    return out.join(QStringLiteral("; "));
}

inline QJsonValue jsonValue(const store::FieldDef& f, const QVariant& v) {
    switch (f.type) {
    case store::FieldType::Character:
    case store::FieldType::Memo:
        return v.toString();
    case store::FieldType::Numeric:
        return f.decimals == 0 ? QString::number(v.toLongLong())
                               : shell::Money::fromCents(v.toLongLong()).toString().remove(QLatin1Char(','));
    case store::FieldType::Date:
        return v.toDate().isValid() ? v.toDate().toString(Qt::ISODate) : QString();
    case store::FieldType::Logical:
        return v.toBool();
    case store::FieldType::Picture:
        return QJsonObject{{"hex", QString::fromLatin1(v.toByteArray().toHex())}};
    }
    return {};
}

// Every table of the data set as the older program would hold it: its
// fields, its rows in record order with their deleted marks.
inline QJsonObject specOf(const store::Database& db, const QString& folder, const QString& kind,
                          const QString& codepage = QStringLiteral("cp1252")) {
    QJsonArray tables;
    const QString version = testsupport::versionRow(db).value_or(store::kFirstVersion);
    for (const store::TableDef& def : store::dataSetTables()) {
        if (!store::belongsTo(def.since, version)) // the older program had only the first nine
            continue;
        const store::Table t(const_cast<store::Database&>(db), def);
        QList<store::FieldDef> fields = t.presentFields();
        if (!holdsPictures(kind))
            fields.removeIf([](const store::FieldDef& f) { return f.type == store::FieldType::Picture; });
        QJsonArray rows;
        qint64 expected = 1;
        for (const store::Row& r :
             db.select(QStringLiteral("SELECT rowid AS _RECNO, * FROM %1 ORDER BY rowid").arg(def.name))) {
            EXPECT_EQ(r.recno, expected++) << "the fixture's records are numbered without gaps";
            QJsonObject values;
            for (const store::FieldDef& f : fields) {
                const QVariant v = store::fromStorage(f, r[f.name]);
                values.insert(f.name, jsonValue(f, v));
            }
            rows.append(row(values, r[store::kDeletedColumn].toLongLong() != 0));
        }
        tables.append(table(def.name, fieldList(fields, kind), rows));
    }
    return QJsonObject{{"folder", folder}, {"kind", kind}, {"codepage", codepage}, {"tables", tables}};
}

} // namespace importtest
