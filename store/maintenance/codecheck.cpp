#include "store/maintenance/codecheck.h"

#include "store/engine/dialect.h"
#include "store/engine/names.h"
#include "store/engine/schema.h"

namespace store {

namespace {

using dialect::quote;

// The groups of tables that share one code space, each with its code field.
struct CodeSpace {
    QStringList tables;
    QString field;
};

QList<CodeSpace> codeSpaces() {
    const QString code = fields::kCode;
    return {{{tables::kClients}, code},
            {{tables::kEmployees}, code},
            {{tables::kActivities}, code},
            {{tables::kInvoices}, code},
            {{tables::kWip, tables::kInvoiceLines}, code}};
}

// Rows whose code another live row of the space holds too, ordered by code.
// A credit note's line keeps the code of the invoice line it credits (the
// way back to that line and its time entry), so credit notes' lines are left
// out when the structure has credit notes.
QString duplicatesSql(const CodeSpace& space, bool creditNotes) {
    QStringList parts;
    for (const QString& t : space.tables) {
        QString part = QStringLiteral(
                           "SELECT TRIM(%1) AS %2, '%3' AS %4, rowid AS %5 FROM %6 WHERE %7 = 0 "
                           "AND TRIM(%1) <> ''")
                           .arg(quote(space.field), quote(QStringLiteral("K")), t,
                                quote(QStringLiteral("T")), quote(QStringLiteral("R")), quote(t),
                                quote(kDeletedColumn));
        if (creditNotes && t == tables::kInvoiceLines)
            part += QStringLiteral(" AND TRIM(%1) NOT IN (SELECT TRIM(%2) FROM %3 WHERE %4 = 0 "
                                   "AND TRIM(%5) <> '')")
                        .arg(quote(fields::kInvoiceNo), quote(fields::kCode),
                             quote(tables::kInvoices), quote(kDeletedColumn),
                             quote(QStringLiteral("CREDITOF")));
        parts << part;
    }
    return QStringLiteral("WITH u AS (%1) SELECT %2, %3, %4 FROM u WHERE %2 IN (SELECT %2 FROM u "
                          "GROUP BY %2 HAVING count(*) > 1) ORDER BY %2, %3, %4")
        .arg(parts.join(QStringLiteral(" UNION ALL ")), quote(QStringLiteral("K")),
             quote(QStringLiteral("T")), quote(QStringLiteral("R")));
}

} // namespace

QList<DuplicateCode> duplicateCodes(const Database& db) {
    QList<DuplicateCode> out;
    for (const CodeSpace& space : codeSpaces()) {
        bool present = true;
        for (const QString& t : space.tables)
            present =
                present && db.selectOne(dialect::tableExistsSql(db.engine()), {t}).has_value();
        if (!present)
            continue; // the structure check names a missing table
        const bool lines = space.tables.contains(tables::kInvoiceLines);
        QList<Row> rows;
        try {
            rows = db.select(duplicatesSql(space, lines));
        } catch (const Error&) {
            if (!lines)
                throw;
            rows = db.select(duplicatesSql(space, false)); // from before credit notes were kept
        }
        QList<DuplicateCode> found;
        for (const Row& r : std::as_const(rows)) {
            const QString code = r.text(QStringLiteral("K"));
            if (found.isEmpty() || found.last().code != code)
                found << DuplicateCode{space.tables, code, {}};
            found.last().holders << CodeHolder{r.text(QStringLiteral("T")),
                                               r[QStringLiteral("R")].toLongLong()};
        }
        out << found;
    }
    return out;
}

QStringList duplicateCodeFindings(const Database& db) {
    QStringList out;
    for (const DuplicateCode& d : duplicateCodes(db)) {
        const bool shared = d.tables.size() > 1;
        QStringList holders;
        for (const CodeHolder& h : d.holders)
            holders << (shared ? QStringLiteral("%1 record %2").arg(h.table).arg(h.recno)
                               : QString::number(h.recno));
        const QString last = holders.takeLast();
        out << QStringLiteral("%1: the code %2 is held by %3%4 and %5")
                   .arg(d.tables.join(QStringLiteral(" and ")), d.code,
                        shared ? QString() : QStringLiteral("records "),
                        holders.join(QStringLiteral(", ")), last);
    }
    return out;
}

} // namespace store
