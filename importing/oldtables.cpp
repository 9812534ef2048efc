#include "importing/oldtables.h"

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/maintenance/codecheck.h"
#include "store/maintenance/importing.h"
#include "store/datasets/location.h"
#include "store/maintenance/maketables.h"
#include "store/maintenance/upgrade.h"
#include "store/engine/names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace importing {

namespace {

using store::FieldDef;
using store::FieldType;
using xbase::Value;

bool fills(FieldType type, char kind) {
    switch (type) {
    case FieldType::Character:
        return kind == 'C';
    case FieldType::Numeric:
        return QByteArrayView("NFIYB").contains(kind);
    case FieldType::Date:
        return kind == 'D' || kind == 'T';
    case FieldType::Logical:
        return kind == 'L';
    case FieldType::Memo:
        return kind == 'M' || kind == 'C';
    case FieldType::Picture:
        // A dialect without picture fields keeps the picture in a memo.
        return kind == 'P' || kind == 'G' || kind == 'M';
    }
    return false;
}

QString typeName(FieldType type) {
    switch (type) {
    case FieldType::Character:
        return QStringLiteral("character");
    case FieldType::Numeric:
        return QStringLiteral("numeric");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Logical:
        return QStringLiteral("logical");
    case FieldType::Memo:
        return QStringLiteral("memo");
    case FieldType::Picture:
        return QStringLiteral("picture");
    }
    return {};
}

// Names the table's current record, so it must be called while that record is being converted.
// `f.name` and `what` go in by one arg call, which keeps a percent sign in `what` from being taken
// as a place marker.
[[noreturn]] void refuse(const xbase::Table& t, const FieldDef& f, const QString& what) {
    throw xbase::Error(
        QStringLiteral("%1: record %2, field %3: %4").arg(t.fileName()).arg(t.recno()).arg(f.name, what));
}

// A number as written ("-12.5") in the field's decimals, exactly: digits past
// them must be zeros and the whole part must fit the field's width.
qint64 scaled(const xbase::Table& t, const FieldDef& f, const QString& text) {
    QStringView s(text);
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s = s.mid(1);
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    QStringView whole = point < 0 ? s : s.left(point);
    QStringView fraction = point < 0 ? QStringView() : s.mid(point + 1);
    // Leading zeros do not count against the width, but one digit stays: "007" becomes "7" and "0"
    // stays "0".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole = whole.mid(1);
    // The width includes the point and the decimals: width 8 with 2 decimals leaves 8 - 2 - 1 = 5
    // digits, so "123456.00" is refused. The minus sign is already off and does not count. The
    // limit of 15 digits holds however wide the field is, which leaves room in the qint64 for
    // decimals.
    const int room = f.decimals > 0 ? f.width - f.decimals - 1 : f.width;
    if (whole.size() > room || whole.size() > 15)
        refuse(t, f, QStringLiteral("%1 is too wide for its %2 digits").arg(text).arg(room));
    for (qsizetype i = f.decimals; i < fraction.size(); ++i)
        if (fraction[i] != QLatin1Char('0'))
            refuse(t, f, QStringLiteral("%1 has more decimals than its %2").arg(text).arg(f.decimals));
    // Built up in integers so that nothing is rounded: "-12.5" with 2 decimals gives 12, then 125,
    // then 1250 with a zero filled in, and returns -1250.
    qint64 v = 0;
    for (QChar c : whole)
        v = v * 10 + (c.unicode() - '0');
    for (int i = 0; i < f.decimals; ++i)
        v = v * 10 + (i < fraction.size() ? fraction[i].unicode() - '0' : 0);
    return negative ? -v : v;
}

QVariant converted(const xbase::Table& t, const FieldDef& f, const Value& v) {
    switch (f.type) {
    case FieldType::Character: {
        if (v.text.size() > f.width)
            refuse(t, f, QStringLiteral("\"%1\" is longer than its %2 characters")
                             .arg(v.text.left(60))
                             .arg(f.width));
        return v.text;
    }
    case FieldType::Numeric:
        // A blank number becomes 0 and cannot be told from a written zero afterwards.
        return v.kind == Value::Kind::Blank ? qint64(0) : scaled(t, f, v.text);
    case FieldType::Date:
        return v.date;
    case FieldType::Logical:
        return v.logical;
    case FieldType::Memo:
        // These literals are empty but not null, so a memo or picture without content is carried
        // on as empty rather than as a null value.
        return v.text.isNull() ? QStringLiteral("") : v.text;
    case FieldType::Picture:
        return v.bytes.isNull() ? QByteArray("", 0) : v.bytes;
    }
    return {};
}

// The old parameter table's structure version (row "0","-1"); "1.00" when
// it has none.
QString oldVersion(const QString& file, const xbase::Options& read) {
    xbase::Table t(file, read);
    const int designator = t.fieldIndex(QStringLiteral("DESIGNATOR"));
    const int code = t.fieldIndex(QStringLiteral("CODE"));
    const int descrip = t.fieldIndex(QStringLiteral("DESCRIP"));
    if (designator < 0 || code < 0 || descrip < 0)
        throw xbase::Error(QStringLiteral("%1: the parameter table lacks DESIGNATOR, CODE or "
                                          "DESCRIP")
                               .arg(t.fileName()));
    while (t.next()) {
        if (t.deleted())
            continue;
        if (t.value(designator).text == QLatin1String("0") &&
            t.value(code).text == QLatin1String("-1")) {
            const QString v = t.value(descrip).text.trimmed();
            static const QRegularExpression number(QStringLiteral("^\\d{1,3}(\\.\\d{1,4})?$"));
            if (!v.isEmpty() && !number.match(v).hasMatch())
                throw xbase::Error(QStringLiteral("%1: record %2, field DESCRIP: the structure "
                                                  "version row holds \"%3\", which is not a "
                                                  "version number such as 1.03")
                                       .arg(t.fileName())
                                       .arg(t.recno())
                                       .arg(v.left(30)));
            return v.isEmpty() ? store::kFirstVersion : v;
        }
    }
    return store::kFirstVersion;
}

QString fieldsOf(const xbase::Table& t) {
    QStringList names;
    for (const xbase::Field& f : t.fields())
        if (f.type != '0')
            names << f.name;
    return names.join(QLatin1Char(' '));
}

// The destination's building file and what was made for it, removed again
// unless the import completes.
struct Building {
    QString folder;
    bool madeFolder = false;
    std::optional<store::ExclusiveUse> hold;
    QString file;
    QString useFile;
    bool useFileExisted = false;

    ~Building() {
        if (!file.isEmpty()) {
            QFile::remove(file + QStringLiteral("-journal"));
            QFile::remove(file);
        }
        hold.reset();
        if (madeFolder) {
            if (!useFileExisted)
                QFile::remove(useFile);
            QDir().rmdir(folder);
        }
    }
};

} // namespace

QString oldTableFile(const QString& folder, const QString& table) {
    const QDir dir(folder);
    const QString wanted = table + QStringLiteral(".DBF");
    if (QFileInfo::exists(dir.filePath(wanted)))
        return dir.filePath(wanted);
    // A folder or a pipe of the name is found too: the reader then says
    // what it is, rather than the table being missing.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::System |
                                             QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

namespace {

// 1: a code that is a number, kept right-aligned (a time entry's, an
// invoice's); 2: a field pointing at such a code, which may also hold a word
// ("DELETED"); 0: neither.
int numberCodeKind(const QString& table, const QString& field) {
    namespace t = store::tables;
    namespace f = store::fields;
    const bool entries = table == t::kWip || table == t::kInvoiceLines;
    if ((entries || table == t::kInvoices) && field == f::kCode)
        return 1;
    if ((entries && field == f::kInvoiceNo) ||
        (table == t::kInvoices && field == QLatin1String("CREDITOF")) ||
        (table == t::kPayments && field == QLatin1String("INVOICE")))
        return 2;
    return 0;
}

// A number code as the program keeps it: "1001      " and "0001001" as
// "      1001". Blank stays blank; a word stays as it is where kind 2 allows it.
QString numberCode(const xbase::Table& t, const FieldDef& f, int kind, const QString& text) {
    // Mostly already so: blanks, then digits not starting with 0, to the width.
    if (text.size() == f.width && f.width <= 18) {
        qsizetype i = 0;
        while (i < text.size() && text.at(i) == QLatin1Char(' '))
            ++i;
        bool kept = i < text.size() && text.at(i) != QLatin1Char('0');
        for (qsizetype j = i; kept && j < text.size(); ++j)
            kept = text.at(j) >= QLatin1Char('0') && text.at(j) <= QLatin1Char('9');
        if (kept)
            return text;
    }
    const QString trimmed = text.trimmed();
    bool digits = !trimmed.isEmpty() && trimmed.size() <= 18;
    for (const QChar c : trimmed)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (digits)
        return QString::number(trimmed.toLongLong()).rightJustified(f.width, QLatin1Char(' '));
    if (trimmed.isEmpty() || kind == 2)
        return text;
    refuse(t, f,
           QStringLiteral("'%1' is not a number, as the codes of time entries and invoices are")
               .arg(trimmed));
}

} // namespace

FieldMapping::FieldMapping(const xbase::Table& table, const QList<FieldDef>& fields,
                           const QString& tableName)
    : fields_(fields) {
    for (const FieldDef& f : fields)
        numberCode_ << numberCodeKind(tableName, f.name);
    for (const FieldDef& f : fields) {
        const int at = table.fieldIndex(f.name);
        if (at >= 0 && !fills(f.type, table.fields().at(at).type))
            throw xbase::Error(QStringLiteral("%1: field %2 is of kind %3, which cannot fill a %4 "
                                              "field")
                                   .arg(table.fileName(), f.name,
                                        QChar(char16_t(table.fields().at(at).type)),
                                        typeName(f.type)));
        from_ << at;
    }
    for (const xbase::Field& old : table.fields()) {
        if (old.type == '0')
            continue;
        bool taken = false;
        for (const FieldDef& f : fields)
            taken = taken || f.name.compare(old.name, Qt::CaseInsensitive) == 0;
        if (!taken)
            leftOut_ << old.name;
    }
}

bool FieldMapping::has(const QString& field) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_.at(i).name.compare(field, Qt::CaseInsensitive) == 0)
            return from_.at(i) >= 0;
    return false;
}

QVariantList FieldMapping::values(const xbase::Table& table) const {
    QVariantList out;
    out.reserve(fields_.size());
    for (int i = 0; i < fields_.size(); ++i) {
        const FieldDef& f = fields_.at(i);
        if (from_.at(i) < 0)
            out << store::blankValue(f);
        else if (numberCode_.at(i) != 0)
            out << numberCode(table, f, numberCode_.at(i),
                              converted(table, f, table.value(from_.at(i))).toString());
        else if (f.type == FieldType::Picture)
            out << converted(table, f, table.memoBytes(from_.at(i)));
        else
            out << converted(table, f, table.value(from_.at(i)));
    }
    return out;
}

namespace {

// The old table file of each table of a data set, in their order; empty for a
// table of a later structure that the folder lacks. Gives why not when one of
// the older program's tables is missing.
QString findOldTables(const QString& folder, QStringList& files) {
    for (const store::TableDef& def : store::dataSetTables()) {
        const QString file = oldTableFile(folder, def.name);
        // The older program's tables must all be there; a table of a later
        // structure (payments) only when the old tables' structure has it.
        if (file.isEmpty() && def.since == store::kFirstVersion)
            return QStringLiteral("%1: the table %2.DBF is missing").arg(folder, def.name);
        // Added even when empty: importOldTables picks the file by the table's index in
        // dataSetTables(), and a gap would shift all tables after it.
        files << file;
    }
    return {};
}

// The destination folder, made when missing and held for this workstation
// alone, and the building file begun there. Gives why not.
QString startBuilding(const QString& destination, const store::DataSetLocation& where,
                      std::optional<Building>& building,
                      std::optional<store::ContainerBuilder>& builder) {
    building.emplace();
    building->folder = where.folder();
    const QFileInfo info(QDir::cleanPath(where.folder())); // without a closing slash
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1: is a file, not a folder").arg(destination);
    if (!info.exists()) {
        const QString above = info.absolutePath();
        if (!platform::makeFolders(above))
            return QStringLiteral("%1: cannot create the folder: %2 cannot be made")
                .arg(destination, above);
        // One mkdir: of several imports started at once into a missing
        // folder exactly one makes it, and only that one may remove it.
        if (QDir().mkdir(where.folder())) {
            platform::shareAsFolder(where.folder());
            building->madeFolder = true;
        }
        else if (!QFileInfo(where.folder()).isDir())
            return QStringLiteral("%1: cannot create the folder%2")
                .arg(destination, QFileInfo(above).isWritable()
                                      ? QString()
                                      : QStringLiteral(": %1 is read-only").arg(above));
    }
    building->useFile = where.useFile();
    building->useFileExisted = QFileInfo::exists(where.useFile());
    if (!building->useFileExisted && !QFileInfo(where.folder()).isWritable()) {
        building->madeFolder = false;
        return QStringLiteral("%1: the folder is read-only").arg(destination);
    }
    building->hold = store::ExclusiveUse::take(where);
    if (!building->hold) {
        // The folder and its lock file are the holder's now: nothing of
        // them is ours to remove.
        building->madeFolder = false;
        return QStringLiteral("%1: another workstation is at work there").arg(destination);
    }
    // Tried under the hold: a probe before it could make another import's
    // hold fail.
    if (const auto problem = store::lockingProblem(where))
        return QStringLiteral("%1: refused: %2").arg(destination, *problem);
    if (where.hasContainer()) {
        // Made by another import while this one waited for the hold.
        building->madeFolder = false;
        return QStringLiteral("%1: already holds a data set").arg(destination);
    }
    building->file = where.container() + QStringLiteral(".import");
    // Left by an import that was interrupted: ours to replace under the hold.
    QFile::remove(building->file + QStringLiteral("-journal"));
    QFile::remove(building->file);
    builder.emplace(building->file);
    return {};
}

// One old table into the building file (in a dry run a scratch file): the
// fields of `structure` and those of later structures the old table already
// has. False when the user stopped the import.
bool importTable(const OldTablesJob& job, const store::TableDef& def, const QString& file,
                 const QString& structure, store::ContainerBuilder& builder,
                 OldTablesResult& result) {
    xbase::Table old(file, job.read);
    // Fields of later structures that the old table has already come
    // along (a client list restored from an upgraded data set).
    QStringList extra;
    for (const FieldDef& f : def.fields)
        if (!store::belongsTo(f.since, structure) && old.fieldIndex(f.name) >= 0)
            extra << f.name;
    const QList<FieldDef> fields = builder.createTable(def, structure, extra);
    const FieldMapping mapping(old, fields, def.name);
    for (const QString& f : mapping.leftOut())
        result.notes << QStringLiteral("%1: the field %2 is not one of this program's and "
                                       "was left out")
                            .arg(old.fileName(), f);
    if (old.beyondCount() > 0)
        result.notes << QStringLiteral("%1: the header counts %2 records; the %3 after them were "
                                       "read as well")
                            .arg(old.fileName())
                            .arg(old.recordCount() - old.beyondCount())
                            .arg(old.beyondCount());
    TableSummary summary;
    summary.table = def.name;
    if (job.progress.table)
        job.progress.table(def.name, old.recordCount());
    while (old.next()) {
        const QVariantList values = mapping.values(old);
        ++summary.read;
        if (old.deleted())
            ++summary.deleted;
        builder.put(old.recno(), old.deleted(), values);
        ++summary.imported;
        if ((summary.read & 511) == 0 && job.progress.records &&
            !job.progress.records(summary.read))
            return false;
    }
    if (job.progress.records && !job.progress.records(summary.read))
        return false;
    if (job.dryRun)
        summary.imported = 0;
    result.tables << summary;
    return true;
}

// Codes the old tables hold twice (the older program did not always stop
// it), each with the old files and records that hold it; empty when none.
QString duplicatesRefusal(const store::Database& db, const QStringList& files) {
    const QList<store::DuplicateCode> found = store::duplicateCodes(db);
    if (found.isEmpty())
        return {};
    auto fileOf = [&](const QString& table) {
        for (int i = 0; i < store::dataSetTables().size(); ++i)
            if (store::dataSetTables().at(i).name == table && !files.at(i).isEmpty())
                return QFileInfo(files.at(i)).fileName();
        return table + QStringLiteral(".DBF");
    };
    constexpr int kListed = 50;
    QStringList listed;
    for (const store::DuplicateCode& d : found.first(std::min<qsizetype>(found.size(), kListed))) {
        QStringList holders;
        for (const store::CodeHolder& h : d.holders)
            holders << QStringLiteral("%1 record %2").arg(fileOf(h.table)).arg(h.recno);
        listed << QStringLiteral("%1 (%2)").arg(d.code, holders.join(QStringLiteral(", ")));
    }
    if (found.size() > kListed)
        listed << QStringLiteral("and %1 more").arg(found.size() - kListed);
    return QStringLiteral("the old tables hold %1 codes more than once, which this program keeps "
                          "unique; make them unique in the old tables first: %2")
        .arg(found.size())
        .arg(listed.join(QStringLiteral("; ")));
}

// The finished building file brought to this program's structure and
// checked. Gives why not.
QString checkBuilt(const QString& file, const QString& destination, const QStringList& files,
                   OldTablesResult& result) {
    store::Database db = store::Database::open(file);
    if (const QString why = duplicatesRefusal(db, files); !why.isEmpty())
        return why;
    // Every record read is stored, before the upgrade adds rows of its own.
    QList<std::pair<QString, qint64>> read;
    for (const TableSummary& t : std::as_const(result.tables))
        read.append({t.table, t.read});
    QStringList findings = store::rowCountProblems(db, read);
    // As on opening: a missing version row is stored as "1.00" first.
    result.reached = store::applyUpgradeSteps(db, store::versionRow(db).value_or(QString()), {});
    // SQLite's quick check and the structure check: the full integrity check
    // would only add matching every tag against its rows, which SQLite has
    // just built from them.
    findings << store::checkBuilt(db);
    if (!findings.isEmpty())
        return QStringLiteral("%1: the imported data set does not pass the check: %2")
            .arg(destination, findings.join(QStringLiteral("; ")));
    return {};
}

// The checked building file put in place as the data set. Gives why not.
QString placeDataSet(const QString& destination, const store::DataSetLocation& where,
                     Building& building) {
    const platform::MoveOutcome moved = platform::moveNoReplace(building.file, where.container());
    if (moved != platform::MoveOutcome::Moved)
        return QStringLiteral("%1: cannot put the data set in place: %2")
            .arg(destination, moved == platform::MoveOutcome::TargetExists
                                  ? QStringLiteral("a data set appeared there meanwhile")
                                  : QStringLiteral("the file system cannot move it there"));
    building.madeFolder = false; // the folder is the data set's now
    building.useFileExisted = true;
    return {};
}

// The same folder under two names ("old" and "old/", a link to it).
bool sameFolder(const QString& a, const QString& b) {
    const QFileInfo x(a), y(b);
    if (x.exists() && y.exists())
        return x.canonicalFilePath() == y.canonicalFilePath();
    return platform::absolutePath(a) == platform::absolutePath(b);
}

} // namespace

OldTablesResult importOldTables(const OldTablesJob& job) {
    OldTablesResult result;
    auto refused = [&](const QString& why) {
        result.outcome = Outcome::Refused;
        result.why = why;
        return result;
    };
    if (!QFileInfo(job.oldFolder).isDir())
        return refused(QStringLiteral("%1: no such folder").arg(job.oldFolder));
    QStringList files;
    if (const QString why = findOldTables(job.oldFolder, files); !why.isEmpty())
        return refused(why);

    try {
        result.version = oldVersion(oldTableFile(job.oldFolder, store::tables::kParams), job.read);
    } catch (const xbase::Error& e) {
        result.beyondCount = e.beyondCount() > 0;
        return refused(e.message());
    }
    if (store::isNewer(result.version, store::kCurrentVersion))
        return refused(QStringLiteral("%1: the old tables are of structure version %2, newer than "
                                      "this program's %3")
                           .arg(job.oldFolder, result.version, store::kCurrentVersion));
    // A version text the steps do not know ("0.90") is taken as it is: the
    // upgrade then leaves it, as it would on opening.
    const QString structure = store::compareVersions(result.version, store::kFirstVersion) < 0
                                  ? store::kFirstVersion
                                  : result.version;

    // A dry run builds where nothing of the user's is: all is checked as in
    // an import, and nothing is written at the destination or beside it.
    std::optional<QTemporaryDir> scratch;
    std::optional<Building> building;
    std::optional<store::ContainerBuilder> builder;
    std::optional<store::DataSetLocation> located;
    try {
        located = store::DataSetLocation::resolve(job.destination);
    } catch (const store::LocationError& e) {
        return refused(QStringLiteral("%1: refused: %2").arg(job.destination, e.message()));
    }
    const store::DataSetLocation& where = *located;
    if (!where.isServer() && sameFolder(job.oldFolder, where.folder()))
        return refused(QStringLiteral("%1: is the old folder itself; the old folder is only read, "
                                      "so give a folder of its own for the new data set")
                           .arg(job.destination));
    for (int i = 0; i < store::dataSetTables().size(); ++i) {
        const store::TableDef& def = store::dataSetTables().at(i);
        if (files.at(i).isEmpty() && store::belongsTo(def.since, structure))
            return refused(QStringLiteral("%1: the table %2.DBF is missing; the old tables are of "
                                          "structure version %3, which has it")
                               .arg(job.oldFolder, def.name, result.version));
    }
    try {
        if (where.isServer())
            return refused(QStringLiteral("%1: old tables are imported into a folder; copy the data "
                                          "set to the server afterwards")
                               .arg(job.destination));
        if (where.hasContainer())
            return refused(QStringLiteral("%1: already holds a data set").arg(job.destination));
        if (job.dryRun) {
            scratch.emplace();
            if (!scratch->isValid())
                return refused(QStringLiteral("cannot make a temporary folder for the check: %1")
                                   .arg(scratch->errorString()));
            builder.emplace(scratch->filePath(QStringLiteral("check.import")));
        } else if (const QString why = startBuilding(job.destination, where, building, builder);
                   !why.isEmpty()) {
            return refused(why);
        }

        for (int i = 0; i < store::dataSetTables().size(); ++i) {
            const store::TableDef& def = store::dataSetTables().at(i);
            if (!store::belongsTo(def.since, structure))
                continue; // made by the upgrade step that brings it
            if (!importTable(job, def, files.at(i), structure, *builder, result)) {
                result.outcome = Outcome::Stopped;
                result.why = QStringLiteral("The import was stopped; nothing was imported");
                return result;
            }
        }
        builder->buildTags();
        builder->finish();
        if (const QString why = checkBuilt(builder->file(), job.destination, files, result);
            !why.isEmpty())
            return refused(why);
        if (job.dryRun)
            return result;
        if (const QString why = placeDataSet(job.destination, where, *building); !why.isEmpty())
            return refused(why);
        return result;
    } catch (const xbase::Error& e) {
        builder.reset();
        result.beyondCount = e.beyondCount() > 0;
        return refused(e.message());
    }
}

// ---- the old data-set list and defaults -------------------------------------

namespace {

// "C:\Firms\" -> "c:/firms": the form folders are compared in.
QString comparable(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.trimmed().toLower();
}

} // namespace

std::optional<FolderMap> parseMap(const QString& text) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // No '=' gives -1 and an empty old folder gives 0; an '=' at the very end means an empty new
    // folder. The first '=' splits, so the new folder's name may hold others.
    if (eq <= 0 || eq == text.size() - 1)
        return std::nullopt;
    return FolderMap{text.left(eq), text.mid(eq + 1)};
}

QString mapProblem(const FolderMap& map) {
    const QString from = comparable(map.from);
    static const QRegularExpression drive(QStringLiteral("^[a-z]:$"));
    bool dots = false;
    for (const QString& part : from.split(QLatin1Char('/')))
        dots = dots || part == QLatin1String(".") || part == QLatin1String("..") ||
               part.endsWith(QLatin1String(":.."));
    if (from.isEmpty() || from == QLatin1String("/") || dots ||
        (from.contains(QLatin1Char(':')) && !drive.match(from.left(2)).hasMatch()))
        return QStringLiteral("the old folder %1 is not a folder as the old list writes them "
                              "(C:\\FIRMS, F:)")
            .arg(map.from);
    if (!QFileInfo(map.to).isDir())
        return QStringLiteral("the folder %1 does not exist here").arg(map.to);
    return {};
}

std::optional<QString> mapFolder(const QString& oldPath, const QList<FolderMap>& maps) {
    const QString path = comparable(oldPath);
    // `native` keeps the letter case for the result, while `path` serves for comparing. Both get
    // the same slashes and trimming, so that a length measured on one can cut the other.
    QString native = oldPath.trimmed();
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const FolderMap& m : maps) {
        const QString from = comparable(m.from);
        // A slash must follow the old folder, so "C:\FIRMS" does not take "C:\FIRMS2"; a bare
        // drive "F:" also takes "F:DATA". The first map that matches wins, so a narrower folder
        // must be given before the one that holds it.
        if (path == from || path.startsWith(from + QLatin1Char('/')) ||
            (from.endsWith(QLatin1Char(':')) && path.startsWith(from))) {
            // With C:\FIRMS=/srv/firms, "C:\FIRMS\Acme" has the native form "C:/FIRMS/Acme";
            // cutting the 8 characters of "c:/firms" leaves "/Acme", then "Acme", and the result
            // is "/srv/firms/Acme".
            QString rest = native.mid(from.size());
            while (rest.startsWith(QLatin1Char('/')))
                rest.remove(0, 1);
            QString to = m.to;
            if (!to.endsWith(QLatin1Char('/')))
                to += QLatin1Char('/');
            return platform::absolutePath(rest.isEmpty() ? to : to + rest);
        }
    }
    // A path with a colon is accepted through a map only, never as a folder already here.
    if (!path.contains(QLatin1Char(':')) && QFileInfo(native).isDir())
        return platform::absolutePath(native);
    return std::nullopt;
}

ListImport importOldList(const QString& oldList, const QList<FolderMap>& maps,
                         const QString& listFolder, const xbase::Options& read) {
    QString file = oldList;
    if (QFileInfo(oldList).isDir()) {
        file = oldTableFile(oldList, QStringLiteral("QlonFiles"));
        if (file.isEmpty())
            throw xbase::Error(QStringLiteral("%1: the list QlonFiles.DBF is missing").arg(oldList));
    }
    xbase::Table t(file, read);
    const int desc = t.fieldIndex(QStringLiteral("DESC"));
    const int path = t.fieldIndex(QStringLiteral("PATH"));
    if (desc < 0 || path < 0)
        throw xbase::Error(QStringLiteral("%1: the list has no DESC or PATH field; it holds %2")
                               .arg(t.fileName(), fieldsOf(t)));
    struct Entry {
        QString desc, path;
    };
    QList<Entry> entries;
    ListImport out;
    while (t.next()) {
        if (t.deleted())
            continue;
        const QString d = t.value(desc).text.trimmed();
        const QString p = t.value(path).text.trimmed();
        if (p.isEmpty() || d == store::kPlaceholderDesc)
            continue;
        const std::optional<QString> mapped = mapFolder(p, maps);
        if (!mapped) {
            out.skipped << QStringLiteral("%1 (%2): no such folder here; give it with --map").arg(d, p);
            continue;
        }
        entries << Entry{d.left(60), *mapped};
    }
    if (listFolder.isEmpty()) {
        out.added = int(entries.size());
        return out;
    }
    if (!platform::makeFolders(listFolder))
        throw xbase::Error(
            QStringLiteral("%1: cannot create the folder of the data-set list").arg(listFolder));
    const store::DataSetList list(listFolder);
    if (!list.containerExists() && !list.create())
        throw xbase::Error(QStringLiteral("%1: cannot create the data-set list").arg(listFolder));
    for (const Entry& e : entries) {
        store::AddOutcome added = store::AddOutcome::Added;
        try {
            added = list.add(e.desc.toUpper(), e.path);
        } catch (const std::exception& x) {
            // Each entry is one change of its own: those before it stay.
            throw xbase::Error(QStringLiteral("%1: the entry %2 cannot be added (%3 of %4 added "
                                              "before it): %5")
                                   .arg(listFolder, e.desc)
                                   .arg(out.added)
                                   .arg(entries.size())
                                   .arg(QString::fromLocal8Bit(x.what())));
        }
        switch (added) {
        case store::AddOutcome::Added:
            ++out.added;
            break;
        case store::AddOutcome::DescriptionTaken:
            out.skipped << QStringLiteral("%1: the list has that description already").arg(e.desc);
            break;
        case store::AddOutcome::PathTaken:
            out.skipped << QStringLiteral("%1 (%2): the list has that folder already").arg(e.desc, e.path);
            break;
        }
    }
    return out;
}

QStringList importOldDefaults(const QString& oldDefaults, const QString& whereami,
                              const xbase::Options& read) {
    if (!QFileInfo(oldDefaults).isDir())
        throw xbase::Error(QStringLiteral("%1: no such folder").arg(oldDefaults));
    QList<store::DefaultRows> tables;
    QStringList found;
    for (const QLatin1StringView name :
         {store::tables::kProjects, store::tables::kParams, store::tables::kHolidays,
          store::tables::kActivities, store::tables::kClients}) {
        const QString file = oldTableFile(oldDefaults, name);
        if (file.isEmpty())
            continue;
        const store::TableDef& def = store::dataSetTable(name);
        xbase::Table t(file, read);
        const FieldMapping mapping(t, def.fields, def.name);
        store::DefaultRows rows;
        rows.def = &def;
        while (t.next()) {
            const QVariantList values = mapping.values(t);
            if (!t.deleted())
                rows.rows << values;
        }
        tables << rows;
        found << name;
    }
    if (!whereami.isEmpty() && !tables.isEmpty())
        store::writeDefaults(QDir(whereami).filePath(QStringLiteral("DEFAULTS")), tables);
    return found;
}

} // namespace importing
