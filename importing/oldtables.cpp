#include "importing/oldtables.h"

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/maintenance/importing.h"
#include "store/datasets/location.h"
#include "store/maintenance/maketables.h"
#include "store/maintenance/upgrade.h"
#include "store/engine/names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        return kind == 'P' || kind == 'G';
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
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole = whole.mid(1);
    const int room = f.decimals > 0 ? f.width - f.decimals - 1 : f.width;
    if (whole.size() > room || whole.size() > 15)
        refuse(t, f, QStringLiteral("%1 is too wide for its %2 digits").arg(text).arg(room));
    for (qsizetype i = f.decimals; i < fraction.size(); ++i)
        if (fraction[i] != QLatin1Char('0'))
            refuse(t, f, QStringLiteral("%1 has more decimals than its %2").arg(text).arg(f.decimals));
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
        return v.kind == Value::Kind::Blank ? qint64(0) : scaled(t, f, v.text);
    case FieldType::Date:
        return v.date;
    case FieldType::Logical:
        return v.logical;
    case FieldType::Memo:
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
        QFile::remove(file + QStringLiteral("-journal"));
        QFile::remove(file);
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
    if (QFileInfo(dir.filePath(wanted)).isFile())
        return dir.filePath(wanted);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

FieldMapping::FieldMapping(const xbase::Table& table, const QList<FieldDef>& fields)
    : fields_(fields) {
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
        // structure (payments) may be missing and is then made empty.
        if (file.isEmpty() && def.since == store::kFirstVersion)
            return QStringLiteral("%1: the table %2.DBF is missing").arg(folder, def.name);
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
    const QFileInfo info(where.folder());
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1: not a folder").arg(destination);
    if (!info.exists()) {
        if (!platform::makeFolders(where.folder()))
            return QStringLiteral("%1: cannot create the folder").arg(destination);
        building->madeFolder = true;
    }
    building->useFile = where.useFile();
    building->useFileExisted = QFileInfo::exists(where.useFile());
    building->hold = store::ExclusiveUse::take(where);
    if (!building->hold)
        return QStringLiteral("%1: another workstation is at work there").arg(destination);
    building->file = where.container() + QStringLiteral(".import");
    // Left by an import that was interrupted: ours to replace under the hold.
    QFile::remove(building->file + QStringLiteral("-journal"));
    QFile::remove(building->file);
    builder.emplace(building->file);
    return {};
}

// One old table into the building file (without a builder, a dry run, only
// read): the fields of `structure` and those of later structures the old
// table already has. False when the user stopped the import.
bool importTable(const OldTablesJob& job, const store::TableDef& def, const QString& file,
                 const QString& structure, store::ContainerBuilder* builder,
                 OldTablesResult& result) {
    xbase::Table old(file, job.read);
    // Fields of later structures that the old table has already come
    // along (a client list restored from an upgraded data set).
    QStringList extra;
    for (const FieldDef& f : def.fields)
        if (!store::belongsTo(f.since, structure) && old.fieldIndex(f.name) >= 0)
            extra << f.name;
    QList<FieldDef> fields = def.fieldsAt(structure);
    for (const FieldDef& f : def.fields)
        if (extra.contains(f.name))
            fields << f;
    if (builder)
        fields = builder->createTable(def, structure, extra);
    const FieldMapping mapping(old, fields);
    for (const QString& f : mapping.leftOut())
        result.notes << QStringLiteral("%1: the field %2 is not one of this program's and "
                                       "was left out")
                            .arg(old.fileName(), f);
    TableSummary summary;
    summary.table = def.name;
    if (job.progress.table)
        job.progress.table(def.name, old.recordCount());
    while (old.next()) {
        const QVariantList values = mapping.values(old);
        ++summary.read;
        if (old.deleted())
            ++summary.deleted;
        if (builder)
            builder->put(old.recno(), old.deleted(), values);
        ++summary.imported;
        if ((summary.read & 511) == 0 && job.progress.records &&
            !job.progress.records(summary.read))
            return false;
    }
    if (job.progress.records && !job.progress.records(summary.read))
        return false;
    if (!builder)
        summary.imported = 0;
    result.tables << summary;
    return true;
}

// The finished building file brought to this program's structure, checked and
// put in place as the data set. Gives why not.
QString placeDataSet(const QString& destination, const store::DataSetLocation& where,
                     Building& building, OldTablesResult& result) {
    {
        store::Database db = store::Database::open(building.file);
        // As on opening: a missing version row is stored as "1.00" first.
        result.reached =
            store::applyUpgradeSteps(db, store::versionRow(db).value_or(QString()), {});
        QStringList findings = store::integrityProblems(db);
        findings << store::checkDataSet(db);
        if (!findings.isEmpty())
            return QStringLiteral("%1: the imported data set does not pass the check: %2")
                .arg(destination, findings.join(QStringLiteral("; ")));
    }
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

    std::optional<Building> building;
    std::optional<store::ContainerBuilder> builder;
    std::optional<store::DataSetLocation> located;
    try {
        located = store::DataSetLocation::resolve(job.destination);
    } catch (const store::LocationError& e) {
        return refused(QStringLiteral("%1: refused: %2").arg(job.destination, e.message()));
    }
    const store::DataSetLocation& where = *located;
    try {
        if (where.isServer())
            return refused(QStringLiteral("%1: old tables are imported into a folder; copy the data "
                                          "set to the server afterwards")
                               .arg(job.destination));
        if (where.hasContainer())
            return refused(QStringLiteral("%1: already holds a data set").arg(job.destination));
        if (!job.dryRun)
            if (const QString why = startBuilding(job.destination, where, building, builder);
                !why.isEmpty())
                return refused(why);

        for (int i = 0; i < store::dataSetTables().size(); ++i) {
            const store::TableDef& def = store::dataSetTables().at(i);
            if (!store::belongsTo(def.since, structure))
                continue; // made by the upgrade step that brings it
            if (files.at(i).isEmpty()) {
                // Not among the old tables: made empty.
                if (builder)
                    builder->createTable(def, structure, {});
                continue;
            }
            if (!importTable(job, def, files.at(i), structure, builder ? &*builder : nullptr,
                             result)) {
                result.outcome = Outcome::Stopped;
                result.why = QStringLiteral("The import was stopped; nothing was imported");
                return result;
            }
        }
        if (!builder) {
            result.reached = result.version;
            return result;
        }
        builder->buildTags();
        builder->finish();
        if (const QString why = placeDataSet(job.destination, where, *building, result);
            !why.isEmpty())
            return refused(why);
        return result;
    } catch (const xbase::Error& e) {
        builder.reset();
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
    if (eq <= 0 || eq == text.size() - 1)
        return std::nullopt;
    return FolderMap{text.left(eq), text.mid(eq + 1)};
}

std::optional<QString> mapFolder(const QString& oldPath, const QList<FolderMap>& maps) {
    const QString path = comparable(oldPath);
    QString native = oldPath.trimmed();
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const FolderMap& m : maps) {
        const QString from = comparable(m.from);
        if (path == from || path.startsWith(from + QLatin1Char('/')) ||
            (from.endsWith(QLatin1Char(':')) && path.startsWith(from))) {
            QString rest = native.mid(from.size());
            while (rest.startsWith(QLatin1Char('/')))
                rest.remove(0, 1);
            QString to = m.to;
            if (!to.endsWith(QLatin1Char('/')))
                to += QLatin1Char('/');
            return platform::absolutePath(rest.isEmpty() ? to : to + rest);
        }
    }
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
    platform::makeFolders(listFolder);
    const store::DataSetList list(listFolder);
    if (!list.containerExists() && !list.create())
        throw xbase::Error(QStringLiteral("%1: cannot create the data-set list").arg(listFolder));
    for (const Entry& e : entries) {
        switch (list.add(e.desc.toUpper(), e.path)) {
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
        const FieldMapping mapping(t, def.fields);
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
