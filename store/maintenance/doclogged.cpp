/*
 * Clears the log-on stamp of one workstation's row in a table kept by other programs, so nothing
 * about its layout is taken for granted. The declared column types decide what a blank looks like
 * and whether deleted rows can be told apart, and only then is a single row looked up and updated.
 */
#include "store/maintenance/doclogged.h"

#include "store/engine/dialect.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace store {

namespace {

const QString kTable = QStringLiteral("DOCLOGGED");

// The blank value of a column as its declared type wants it: a character
// column is blank-filled to its width, anything else is the empty text.
QString blankFor(const QString& declaredType) {
    // The bracket must follow the type name directly: "CHAR(8)" gives eight spaces, while
    // "VARCHAR(8)", "CHARACTER VARYING(8)" and "TEXT" do not match and give the empty text.
    static const QRegularExpression width(QStringLiteral("^\\s*(?:CHARACTER|CHAR)\\s*\\((\\d+)\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = width.match(declaredType);
    return m.hasMatch() ? QString(m.captured(1).toInt(), QLatin1Char(' ')) : QStringLiteral("");
}

} // namespace

QString networkIdentification() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return (QSysInfo::machineHostName() + QStringLiteral(" # ") + user).toUpper();
}

bool blankLogOn(Database& db, const QString& identification) {
    if (!hasTable(db, kTable))
        return false;
    QString dateBlank = QStringLiteral("");
    QString timeBlank = QStringLiteral("");
    bool hasDeletedMark = false;
    for (const Row& c : db.select(dialect::columnsSql(db.engine()), {kTable})) {
        const QString name = c.text(QStringLiteral("name")).toUpper();
        if (name == QStringLiteral("LOGDATE"))
            dateBlank = blankFor(c.text(QStringLiteral("type")));
        else if (name == QStringLiteral("LOGTIME"))
            timeBlank = blankFor(c.text(QStringLiteral("type")));
        else if (name == kDeletedColumn.toUpper())
            hasDeletedMark = true;
    }
    // The deleted mark is named in the query only when the table has that column.
    const QString visible =
        hasDeletedMark ? dialect::quote(kDeletedColumn) + QStringLiteral(" = 0 AND ") : QString();
    bool changed = false;
    db.immediate([&] {
        // Comparing a prefix lets a blank-padded name match: "PC # ANNE" takes the first 9
        // characters of "PC # ANNE   ". Unlike LIKE, it gives "_" and "%" no special meaning.
        const auto row = db.selectOne(
            QStringLiteral("SELECT rowid AS _RECNO FROM %1 WHERE %2substr(%3, 1, ?) = ? "
                           "ORDER BY rowid LIMIT 1")
                .arg(dialect::quote(kTable), visible, dialect::quote(QStringLiteral("USERNAME"))),
            {identification.size(), identification});
        if (!row)
            return;
        db.exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE rowid = ?")
                    .arg(dialect::quote(kTable), dialect::quote(QStringLiteral("LOGDATE")),
                         dialect::quote(QStringLiteral("LOGTIME"))),
                {dateBlank, timeBlank, row->recno});
        // Also set when both fields were blank already.
        changed = true;
    });
    return changed;
}

} // namespace store
