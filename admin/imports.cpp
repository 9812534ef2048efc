/*
 * Runs two admin commands: one makes a new data set from a folder of old tables, the other adds a
 * spreadsheet's rows to a list of an existing data set. Both read their arguments in full before
 * touching any data, and report a bad argument through wrongUsage or any other obstacle by
 * throwing Refused, inside the guarded call that wraps each command. The table import passes one
 * TablesImport through its steps: arguments fill it, the folder check rewrites the destination,
 * and a first read of the old list and defaults finds their paths. Only then are the tables
 * imported, and the list and defaults are saved last, so a late failure has to say what was
 * already done.
 */
#include "admin/imports.h"

#include "admin/common.h"
#include "importing/oldtables.h"
#include "importing/spreadsheet.h"
#include "platform/os/paths.h"
#include "store/datasets/dataset.h"
#include "store/datasets/entry.h"
#include "store/datasets/server.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <functional>

namespace admin {

namespace {

// A table refused for records past its header's count: how to take them.
QString withBeyondCountHint(const QString& why, bool beyondCount) {
    // Used both for a fault met while reading the list or defaults and for a refusal by the table
    // import itself, so either way the user learns of the option.
    return beyondCount ? why + QStringLiteral("; give --beyond-count to import them as well, each "
                                              "checked like the rest")
                       : why;
}

// A dry run leaves out the imported count, since it adds no records.
QString summaryLine(const importing::TableSummary& s, bool dryRun) {
    return dryRun ? QStringLiteral("%1: %2 records read, %3 deleted")
                        .arg(s.table)
                        .arg(s.read)
                        .arg(s.deleted)
                  : QStringLiteral("%1: %2 records read, %3 deleted, %4 imported")
                        .arg(s.table)
                        .arg(s.read)
                        .arg(s.deleted)
                        .arg(s.imported);
}

// The old list and defaults beside the old tables, whatever the case of
// their names.
QString oldDefaultsFolder(const QString& oldFolder) {
    // The whole name must match apart from case, so "Defaults" is found but "DEFAULTS2" is not.
    // Where the file system lets several spellings stand side by side, the first one listed is
    // taken.
    const QDir dir(oldFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.compare(QLatin1String("DEFAULTS"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    // Empty means there is no such folder; readListAndDefaults turns that into a refusal.
    return {};
}

namespace {

// What import-tables was asked to do.
struct TablesImport {
    // The folders and read options. The same job.read is handed to the list and defaults readers,
    // so --codepage and --beyond-count hold for them too.
    importing::OldTablesJob job;
    bool list = false;     // the old data-set list too
    bool defaults = false; // the old defaults too
    // Holds only pairs that passed both parseMap and mapProblem; stays empty unless --list was
    // given as well.
    QList<importing::FolderMap> maps;
    QString oldList; // found before the tables are imported
    QString oldDefaults;
};

// Turns the arguments into a TablesImport without looking at the disk. The two folders must come
// first and the options may follow in any order.
TablesImport tablesImportOf(const QStringList& args) {
    // A leading "--" in either place is taken for an option put too early, not for a folder. A
    // folder really named that way can still be given as ./--old.
    if (args.size() < 2 || args.at(0).startsWith(QLatin1String("--")) ||
        args.at(1).startsWith(QLatin1String("--")))
        wrongUsage(QStringLiteral("import-tables needs the old folder and the new data set's"));
    TablesImport t;
    importing::OldTablesJob& job = t.job;
    job.oldFolder = args.at(0);
    job.destination = args.at(1);
    // An option with a value takes the next argument by advancing i. When it is the last argument
    // its i + 1 test fails and it falls to the final branch, so a trailing --map is reported as an
    // argument the command does not take.
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--dry-run")) {
            job.dryRun = true;
        } else if (a == QLatin1String("--beyond-count")) {
            job.read.beyondCount = true;
        } else if (a == QLatin1String("--list")) {
            t.list = true;
        } else if (a == QLatin1String("--defaults")) {
            t.defaults = true;
        } else if (a == QLatin1String("--map") && i + 1 < args.size()) {
            const auto m = importing::parseMap(args.at(++i));
            if (!m)
                wrongUsage(QStringLiteral("--map takes OLD=NEW, not %1").arg(args.at(i)));
            // A pair can be well formed and still unusable: bad syntax is a usage error, while a
            // problem with the folders themselves is a refusal that gives the reason.
            if (const QString why = importing::mapProblem(*m); !why.isEmpty())
                throw Refused{QStringLiteral("--map %1: %2").arg(args.at(i), why)};
            t.maps << *m;
        } else if (a == QLatin1String("--codepage") && i + 1 < args.size()) {
            job.read.codePage = xbase::codePageNamed(args.at(++i));
            // A value that tests false stands for no code page chosen, which is also how an
            // unknown name shows itself here.
            if (!job.read.codePage)
                wrongUsage(QStringLiteral("--codepage takes 437, 850 or 1252, not %1").arg(args.at(i)));
        } else {
            wrongUsage(QStringLiteral("import-tables does not take %1").arg(a));
        }
    }
    // Tested after the loop so that --map may stand before --list on the command line.
    if (!t.maps.isEmpty() && !t.list)
        wrongUsage(QStringLiteral("--map goes with --list"));
    return t;
}

// The folders as the import needs them: the old one there, the new one a
// folder that holds no data set and that this workstation can lock.
void checkFolders(importing::OldTablesJob& job) {
    // Qt puts U+FFFD where bytes could not be decoded, so a name holding it may no longer lead to
    // the folder the user meant. It is refused before any path is used.
    if (job.destination.contains(QChar::ReplacementCharacter) ||
        job.oldFolder.contains(QChar::ReplacementCharacter))
        throw Refused{QStringLiteral("the folder name is not valid UTF-8")};
    // Has to come before absolutePath below, which is meant for folders and not for server
    // entries.
    if (store::server::isEntry(job.destination))
        throw Refused{QStringLiteral("%1: old tables are imported into a folder; copy the data set "
                                     "to the server afterwards with quillon-admin copy")
                          .arg(store::shownEntry(job.destination))};
    if (!QFileInfo(job.oldFolder).isDir())
        throw Refused{QStringLiteral("%1: no such folder").arg(job.oldFolder)};
    // Changes the job in place, so the import and the later messages all use the same absolute
    // path that is tested for a data set here.
    job.destination = platform::absolutePath(job.destination);
    if (store::hasContainer(job.destination))
        throw Refused{QStringLiteral("%1: already holds a data set").arg(job.destination)};
    // The folder's locks are tried by the import under its own hold: a probe
    // here could make a concurrent import's hold fail, and a dry run writes
    // no lock file.
}

// The list and the defaults are read in full before the tables, so a fault in
// them stops the import before anything is written.
void readListAndDefaults(TablesImport& t) {
    if (t.list) {
        // The path found is kept in t and used again when the list is really added; the same goes
        // for oldDefaults below.
        t.oldList = importing::oldTableFile(t.job.oldFolder, QStringLiteral("QlonFiles"));
        if (t.oldList.isEmpty())
            throw Refused{QStringLiteral("%1: the data-set list QlonFiles.DBF is missing")
                              .arg(t.job.oldFolder)};
    }
    if (t.defaults) {
        t.oldDefaults = oldDefaultsFolder(t.job.oldFolder);
        if (t.oldDefaults.isEmpty())
            throw Refused{
                QStringLiteral("%1: the folder DEFAULTS is missing").arg(t.job.oldFolder)};
    }
    try {
        // The empty target makes this a read without a write, just as a dry run does later in
        // importListAndDefaults. The result is dropped, because only a thrown fault matters at
        // this point.
        if (t.list)
            importing::importOldList(t.oldList, t.maps, {}, t.job.read);
        if (t.defaults)
            importing::importOldDefaults(t.oldDefaults, {}, t.job.read);
    } catch (const xbase::Error& e) {
        // The hint is added only when the error counts records past the header's count; for other
        // faults --beyond-count would not help.
        throw Refused{withBeyondCountHint(e.message(), e.beyondCount() > 0)};
    }
}

// Notes come first, then a line for each table, then the total. The total adds up records read,
// not records imported: tables of 120 and 30 records read give 150, even if some of them were
// deleted.
void reportTables(const Environment& env, const importing::OldTablesResult& r, bool dryRun) {
    for (const QString& note : r.notes)
        env.out(note);
    qint64 total = 0;
    for (const importing::TableSummary& s : r.tables) {
        env.out(summaryLine(s, dryRun));
        total += s.read;
    }
    if (dryRun) {
        env.out(QStringLiteral("Dry run: %1 records of structure version %2 read and checked; "
                               "nothing was written")
                    .arg(total)
                    .arg(r.version));
    } else {
        env.out(QStringLiteral("Import Completed: %1 records at structure version %2 (the old "
                               "tables' %3), checked")
                    .arg(total)
                    .arg(r.reached, r.version));
    }
}

// After the data set is made: a fault here says what was done and what not.
void importListAndDefaults(const Environment& env, const TablesImport& t) {
    // What has been finished so far, for use in failure messages. It is empty in a dry run, where
    // nothing was made and the bare reason is enough.
    QString done =
        t.job.dryRun
            ? QString()
            : QStringLiteral("the data set in %1 was made and checked").arg(t.job.destination);
    // Builds the refusal but leaves the throwing to the caller. It captures done by reference, so
    // a fault in the defaults also mentions list entries added before it. With --defaults given, a
    // list failure reads "the data set in DIR was made and checked; the data-set list was not
    // written in full and the defaults were not saved: reason".
    auto failed = [&](const QString& what, const QString& why) {
        QStringList notDone{what};
        // Compares the message text itself, so this wording must stay the same as in the defaults'
        // catch block below; otherwise a defaults failure would be named twice.
        if (t.defaults && what != QLatin1String("the defaults were not saved"))
            notDone << QStringLiteral("the defaults were not saved");
        // One arg call with all three strings replaces the markers in a single pass, so a "%2"
        // inside a path or reason is left as it is.
        return Refused{done.isEmpty() ? why
                                      : QStringLiteral("%1; %2: %3")
                                            .arg(done, notDone.join(QStringLiteral(" and ")), why)};
    };
    if (t.list) {
        // The name is joined on directly, so rootFolder has to end with a separator.
        const QString listFolder = platform::rootFolder() + QStringLiteral("$WorkStation/");
        importing::ListImport l;
        try {
            l = importing::importOldList(t.oldList, t.maps, t.job.dryRun ? QString() : listFolder,
                                         t.job.read);
        } catch (const std::exception& e) {
            throw failed(QStringLiteral("the data-set list was not written in full"),
                         QString::fromUtf8(e.what()));
        }
        for (const QString& s : l.skipped)
            env.out(QStringLiteral("List entry left out: %1").arg(s));
        env.out(t.job.dryRun ? QStringLiteral("Data-set list: %1 entries to add").arg(l.added)
                             : QStringLiteral("Data-set list: %1 entries added to %2")
                                   .arg(l.added)
                                   .arg(listFolder));
        // Extends the text for a later failure, giving for instance "..., 3 entries were added to
        // the data-set list".
        if (!done.isEmpty())
            done += QStringLiteral(", %1 entries were added to the data-set list").arg(l.added);
    }
    if (t.defaults) {
        QStringList found;
        try {
            found = importing::importOldDefaults(
                t.oldDefaults, t.job.dryRun ? QString() : env.whereami, t.job.read);
        } catch (const std::exception& e) {
            throw failed(QStringLiteral("the defaults were not saved"),
                         QString::fromUtf8(e.what()));
        }
        env.out(QStringLiteral("Defaults: %1 %2")
                    .arg(found.join(QLatin1Char(' ')),
                         t.job.dryRun ? QStringLiteral("read") : QStringLiteral("saved")));
    }
}

} // namespace

// The order matters: whatever can be refused without writing comes before importOldTables, and the
// list and defaults are saved only once the data set exists. A refused import throws before
// reportTables, so its notes and table lines are not printed.
int importTables(const QStringList& args, const Environment& env) {
    TablesImport t = tablesImportOf(args);
    checkFolders(t.job);
    readListAndDefaults(t);
    const importing::OldTablesResult r = importing::importOldTables(t.job);
    if (r.outcome != importing::Outcome::Done)
        throw Refused{withBeyondCountHint(r.why, r.beyondCount)};
    reportTables(env, r, t.job.dryRun);
    importListAndDefaults(env, t);
    return kOk;
}

} // namespace

int importTablesCommand(const QStringList& args, const Environment& env) {
    return guarded(env, {}, [&] { return importTables(args, env); });
}

// Takes DIR, the list's name, --from and FILE in fixed places, with options after them. The
// arguments are fully checked before the data set is opened, so a mistyped option never touches
// it.
int importSheetCommand(const QStringList& args, const Environment& env) {
    return guarded(env, {}, [&] {
        if (args.size() < 4 || args.at(2) != QLatin1String("--from"))
            wrongUsage(
                QStringLiteral("import takes DIR clients|employees|activities|wip --from FILE "
                               "[--dry-run] [--ignore COLUMN]... [--encoding utf-8|latin1|1252]"));
        const QString& dir = args.at(0);
        const auto kind = importing::listKindNamed(args.at(1));
        if (!kind)
            wrongUsage(QStringLiteral("import: %1 is none of clients, employees, activities, wip")
                           .arg(args.at(1)));
        importing::SheetJob job;
        job.kind = *kind;
        job.file = args.at(3);
        for (int i = 4; i < args.size(); ++i) {
            const QString& a = args.at(i);
            if (a == QLatin1String("--dry-run")) {
                job.dryRun = true;
            } else if (a == QLatin1String("--ignore") && i + 1 < args.size()) {
                // May be given several times, each adding one column; a repeated --encoding
                // instead replaces the earlier one.
                job.ignore << args.at(++i).trimmed();
            } else if (a == QLatin1String("--encoding") && i + 1 < args.size()) {
                const auto e = importing::textEncodingNamed(args.at(++i));
                if (!e)
                    wrongUsage(QStringLiteral("--encoding takes utf-8, latin1 or 1252, not %1")
                                   .arg(args.at(i)));
                job.encoding = *e;
            } else {
                wrongUsage(QStringLiteral("import does not take %1").arg(a));
            }
        }
        // db and where below are references into data, so data has to live until the import is
        // over.
        DataSetArgument data = openDataSetArgument(dir);
        store::Database& db = data.db;
        const store::DataSetLocation& where = data.where;
        // As a workstation: no pack or upgrade meanwhile.
        std::optional<store::DataSetHold> hold = store::DataSetHold::open(where);
        // No hold means another workstation has the data set to itself. Once taken, the hold lasts
        // to the end of this lambda and so covers the whole import.
        if (!hold)
            throw Refused{QStringLiteral("%1: another workstation is packing, upgrading or "
                                         "restoring the data set")
                              .arg(store::shownEntry(dir))};
        // A lambda called on the spot lets r be const while the importer's error is turned into a
        // refusal. --ignore is suggested only when the error names unknown columns, as it cannot
        // cure other faults.
        const importing::SheetResult r = [&] {
            try {
                return importing::importSheet(db, job);
            } catch (const importing::SheetError& e) {
                if (e.unknownColumns().isEmpty())
                    throw Refused{e.message()};
                throw Refused{e.message() +
                              QStringLiteral("; --ignore COLUMN leaves a column out")};
            }
        }();
        const QString name = QFileInfo(job.file).fileName();
        // refusedRows is the full count, while refused may list fewer. With 250 rows refused and
        // 100 listed, 100 lines are printed, then "150 more rows refused, not listed", and the
        // closing refusal gives 250 of all the rows.
        if (r.refusedRows > 0) {
            for (const importing::RowRefusal& refusal : r.refused)
                env.err(QStringLiteral("quillon-admin: %1: row %2: %3")
                            .arg(name)
                            .arg(refusal.row)
                            .arg(refusal.why));
            if (r.refusedRows > r.refused.size())
                env.err(QStringLiteral("quillon-admin: %1: %2 more rows refused, not listed")
                            .arg(name)
                            .arg(r.refusedRows - r.refused.size()));
            throw Refused{QStringLiteral("%1: %2 of %3 rows refused; nothing was added")
                              .arg(name)
                              .arg(r.refusedRows)
                              .arg(r.rows)};
        }
        // A dry run reports the rows checked, a real one the rows added.
        env.out(job.dryRun ? QStringLiteral("%1: %2 rows checked; nothing was added (dry run)")
                                 .arg(importing::listKindName(job.kind))
                                 .arg(r.rows)
                           : QStringLiteral("%1: %2 rows added")
                                 .arg(importing::listKindName(job.kind))
                                 .arg(r.added));
        return kOk;
    });
}

// Must be kept in step by hand with the options read in tablesImportOf and importSheetCommand. The
// doubled backslash in the --map example prints as one.
QString importUsage() {
    return QStringLiteral(
        "  import-tables OLDFOLDER DIR [--dry-run] [--codepage 437|850|1252]\n"
        "         [--beyond-count] [--list [--map OLD=NEW]...] [--defaults]\n"
        "                make a data set in DIR from the older program's tables in\n"
        "                OLDFOLDER (POPWIP.DBF and the rest, with their memo files);\n"
        "                all or nothing, and OLDFOLDER is only read; --codepage for\n"
        "                tables that carry no code page mark; a table holding whole\n"
        "                records past its header's count is refused unless\n"
        "                --beyond-count reads them as well (with a note); --list\n"
        "                adds the entries of OLDFOLDER/QlonFiles.DBF to this\n"
        "                workstation's list, each\n"
        "                old folder given again with --map (C:\\FIRMS=/srv/firms);\n"
        "                --defaults takes OLDFOLDER/DEFAULTS as the defaults for new\n"
        "                data sets; --dry-run reads and checks, and writes nothing\n"
        "  import DIR clients|employees|activities|wip --from FILE [--dry-run]\n"
        "         [--ignore COLUMN]... [--encoding utf-8|latin1|1252]\n"
        "                add the rows of a spreadsheet (.csv or .xlsx; the first row\n"
        "                names the columns, as the export writes them) to the list,\n"
        "                each checked as the add screens check it; nothing is added\n"
        "                unless every row passes; --dry-run checks and lists them all;\n"
        "                a column the list has none for is refused unless --ignore\n"
        "                leaves it out; --encoding for a CSV file not in UTF-8\n");
}

} // namespace admin
