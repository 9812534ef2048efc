/*
 * Rewrites the project number inside a data set and, separately, moves its folder. The first job
 * finds its fields in the container's own list of tables and columns, so it needs no table names
 * here; the marker comes first, then exclusive use, and only then is the database opened. The
 * second renames the folder, checks what arrived and then corrects the list of data sets.
 */
#include "store/maintenance/renumber.h"

#include "platform/os/files.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/engine/dialect.h"
#include "store/datasets/locks.h"

#include <QDir>
#include <QRegularExpression>

namespace store {

using dialect::quote;

namespace {

// The width of a character column from its declared type; 0 when it is none.
int characterWidth(const QString& declared) {
    // Anchored at the start: "CHAR(8)" gives 8, while "VARCHAR(8)" gives 0 and the column is
    // passed over.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:CHARACTER|CHAR)\\s*\\((\\d+)\\)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declared);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

RenumberOutcome changeProjectNumber(const DataSetLocation& where, const QString& number,
                                    const RenumberProgress& progress) {
    if (markerPresent(where))
        return RenumberOutcome::MarkerPresent;
    std::optional<LockMarker> marker = LockMarker::create(where);
    if (!marker)
        return RenumberOutcome::MarkerNotCreatable;
    std::optional<ExclusiveUse> use = ExclusiveUse::take(where);
    if (!use)
        return RenumberOutcome::InUse;
    use->keepToTheEnd();

    Database db = openDataSet(where);
    db.immediate([&] {
        for (const Row& t : db.select(dialect::listTablesSql(db.engine()))) {
            const QString table = t.text(QStringLiteral("name"));
            if (progress)
                progress(table);
            for (const Row& c : db.select(dialect::columnsSql(db.engine()), {table})) {
                const QString name = c.text(QStringLiteral("name"));
                const int width = characterWidth(c.text(QStringLiteral("type")));
                // compare() returns 0 for equal names, so both results are non-zero only when the
                // name is neither of the two.
                if (width == 0 || (name.compare(QLatin1String("PROJECTNO"), Qt::CaseInsensitive) &&
                                   name.compare(QLatin1String("JOBNO"), Qt::CaseInsensitive)))
                    continue;
                // Cut or filled with blanks to the column's own width: at width 6, "12345678"
                // becomes "123456" and "A12" gets three blanks.
                db.exec(QStringLiteral("UPDATE %1 SET %2 = ?").arg(quote(table), quote(name)),
                        {number.left(width).leftJustified(width, QLatin1Char(' '))});
            }
        }
    });
    db.close();
    marker->release();
    return RenumberOutcome::Done;
}

FolderMove moveDataFolder(const QString& from, const QString& to, const QString& listFolder,
                          const QString& dtafile, const QString& systemname) {
    const auto bare = [](QString p) {
        // "/data/job/" becomes "/data/job"; a path of one character is kept, so "/" never turns
        // empty.
        while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
            p.chop(1);
        return p;
    };
    if (platform::moveNoReplace(bare(from), bare(to)) != platform::MoveOutcome::Moved)
        return FolderMove::Failed;
    // The folder has already been renamed here and is not moved back; the list keeps its old
    // entries.
    if (!hasContainer(to, systemname))
        return FolderMove::NoDataSet;
    const DataSetList list(listFolder, dtafile);
    if (list.containerExists())
        list.repoint(from, to);
    return FolderMove::Moved;
}

} // namespace store
