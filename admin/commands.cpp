/*
 * Carries out one command line that creates, checks, changes, copies or archives a data set. run()
 * masks secrets in the output functions, picks a command by its word and argument count, and runs
 * the ones handled here inside guarded(), which turns a thrown refusal or error into one line and
 * an exit code. Settings and output travel down in the Environment reference. Commands that change
 * an existing data set first open it, then check that locks work there, and then begin the work.
 * The require functions throw instead of returning a status, so reaching the next line means the
 * check passed.
 */
#include "admin/commands.h"

#include "admin/common.h"
#include "admin/demo.h"
#include "admin/exports.h"
#include "admin/imports.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "seams/system/system.h"
#include "shell/core/inifile.h"
#include "store/maintenance/archive.h"
#include "store/maintenance/codecheck.h"
#include "store/maintenance/copy.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/datasets/entry.h"
#include "store/datasets/locks.h"
#include "store/maintenance/maketables.h"
#include "store/domain/payments.h"
#include "store/domain/project.h"
#include "store/engine/schema.h"
#include "store/datasets/server.h"
#include "store/maintenance/upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <optional>

namespace admin {

namespace {

// A server entry is kept as entered; a folder ends with a separator.
QString folderOf(const QString& dir) {
    // A slash added to an entry such as service=NAME would become part of that name.
    if (store::server::isEntry(dir))
        return dir;
    QString f = dir;
    // "/data/firm" becomes "/data/firm/", while "/data/firm/" stays as it is. An empty string
    // would come out as "/", the root folder; run() turns blank arguments away before they get
    // here.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

// As initdb and git init do: a missing folder is made with its parents.
void makeFolder(const QString& dir) {
    // This comes before the disk is touched: the replacement character stands for bytes that could
    // not be decoded, so the folder made would have another name than the one typed.
    if (dir.contains(QChar::ReplacementCharacter))
        throw Refused{QStringLiteral("%1: the folder name is not valid UTF-8").arg(dir)};
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir())
        throw Refused{QStringLiteral("%1: not a folder").arg(dir)};
    // A folder that exists already is accepted as it is; whether it holds a data set is for the
    // caller to find out.
    if (!info.exists() && !platform::makeFolders(dir))
        throw Refused{QStringLiteral("%1: cannot create the folder").arg(dir)};
}

// Locks between workstations must reach the other workstations.
void requireLocking(const QString& dir, const store::DataSetLocation& where) {
    if (where.isServer())
        return; // the server's own locks
    // The value is the reason itself, so a result without one means that locking works.
    if (const auto problem = store::lockingProblem(where))
        throw Refused{QStringLiteral("%1: refused: %2").arg(shown(dir), *problem)};
}

// As the program does when it opens a data set: a marker left by a
// workstation that ended without removing it goes; a held one refuses.
void requireNoWorkInProgress(const QString& dir, const store::DataSetLocation& where) {
    // The call does the removal itself and reports how it went. Each caller in this file has
    // passed requireLocking() for the same place first.
    const store::StaleMarker marker = store::clearStaleMarker(where);
    // Held and Stuck are the two states that refuse; any other lets the caller go on.
    if (marker.state == store::StaleMarker::Held)
        throw Refused{QStringLiteral("%1: another workstation is creating, packing or upgrading "
                                     "the data set (LOCKED.DCT is held)")
                          .arg(shown(dir))};
    if (marker.state == store::StaleMarker::Stuck)
        throw Refused{QStringLiteral("%1: LOCKED.DCT was left by a workstation that ended, and "
                                     "it cannot be removed: %2")
                          .arg(shown(dir), marker.why)};
}

// Refuses a structure from a later program. Equal and older versions pass, and so does a data set
// without a version row. The database opened here is a temporary, gone at the end of the
// statement, so it is not still open when the caller goes on to pack or upgrade.
void requireNotNewer(const QString& dir, const store::DataSetLocation& where) {
    const auto stored = store::versionRow(store::openDataSet(where));
    if (stored && store::isNewer(*stored, store::kCurrentVersion))
        throw Refused{QStringLiteral("%1: structure version %2 is newer than this program's %3")
                          .arg(shown(dir), *stored, store::kCurrentVersion)};
}

// Words the refusal for an operation that did not get its lock. With both flags false the text
// blames the creation of the marker, so that is what a caller reports for any outcome it has not
// ruled out before or named by a flag.
QString lockRefusal(const QString& dir, bool markerPresent, bool inUse) {
    if (inUse)
        return QStringLiteral("%1: another workstation has the data set open").arg(shown(dir));
    if (markerPresent)
        return QStringLiteral("%1: another workstation is at work on the data set (LOCKED.DCT)")
            .arg(shown(dir));
    return QStringLiteral("%1: cannot create the lock marker LOCKED.DCT").arg(shown(dir));
}

// Runs makeTables() on the folder or entry, for a new data set from create() and for an existing
// one from pack(). Messages meant for boxes on a screen are printed as lines, and any outcome but
// Done becomes a refusal.
void make(const QString& dir, const Environment& env) {
    const store::MakeOutcome outcome = store::makeTables(
        {folderOf(dir), env.whereami, env.today}, [&](const QString& box, const QString& text) {
            // An empty text has nothing to say and would print as a blank line or as a bare box
            // name with a colon.
            if (text.isEmpty())
                return;
            // Text for the message box stands alone; for another box its name goes first, so box
            // "Tag" with text "Done" prints "Tag: Done".
            env.out(box == store::kMessageBox ? text : box + QStringLiteral(": ") + text);
        });
    // This outcome needs its own test, since lockRefusal() would call it a marker problem. The
    // text has line breaks for a screen; they become blanks so that the refusal stays one line on
    // the error channel.
    if (outcome == store::MakeOutcome::NoSpace)
        throw Refused{store::noSpaceText(dir, store::packSpace(locate(dir)))
                          .replace(shell::crlf, QStringLiteral(" "))};
    if (outcome != store::MakeOutcome::Done)
        throw Refused{lockRefusal(dir, outcome == store::MakeOutcome::MarkerPresent,
                                  outcome == store::MakeOutcome::InUse)};
}

// Upgrades the structure and prints each step as it is reported. It does not compare versions
// itself: create() calls it straight after make(), while upgradeCommand() calls it only when the
// versions differ.
void upgrade(const QString& dir, const store::DataSetLocation& where, const Environment& env) {
    // The callbacks refer to env, which is the caller's and so outlives this local object.
    store::UpgradeProgress progress;
    progress.started = [&](const QString& stored) {
        env.out(QStringLiteral("Updating Database Structure from %1 to %2")
                    .arg(stored, store::kCurrentVersion));
    };
    progress.step = [&](const QString& v) {
        env.out(QStringLiteral("Updating structure to: %1").arg(v));
    };
    const store::UpgradeOutcome outcome = store::upgradeDataSet(where, progress);
    if (outcome != store::UpgradeOutcome::Done)
        throw Refused{lockRefusal(dir, outcome == store::UpgradeOutcome::MarkerPresent,
                                  outcome == store::UpgradeOutcome::InUse)};
    env.out(QStringLiteral("Update Completed"));
}

// As a missing folder is made: the database named is made on its server when
// it is not there yet (an existing empty one is used as it is).
void makeServerDatabase(const QString& entry) {
    // Parsing inside a lambda lets the address be const and still turns a malformed entry into a
    // refusal that shows the entry through shown().
    const store::server::Address where = [&] {
        try {
            return store::server::parse(entry);
        } catch (const store::LocationError& e) {
            throw Refused{QStringLiteral("%1: %2").arg(shown(entry), e.message())};
        }
    }();
    if (const auto why = store::server::unusableDatabase(entry))
        throw Refused{*why};
    try {
        // This open is a probe: if it succeeds, a data set is there already, and the next line
        // refuses. Failing is the expected way on.
        store::Database::openServer(where);
        throw Refused{QStringLiteral("%1: already holds a data set").arg(shown(entry))};
    } catch (const store::ServerError&) {
        // ServerError is caught ahead of Error and passed on, so that it is not mistaken for a
        // database without a data set.
        throw;
    } catch (const store::Error& e) {
        // An unfinished copy is the one numbered error that stops here, with its own message; the
        // others fall through to the creation.
        if (e.number() == store::Database::kUnfinishedCopy)
            throw Refused{e.message()};
        // Not a data set of ours: made below, or refused by the creation.
    }
    // An entry that names no database gives nothing to create, so the data set goes straight into
    // the one the server connects to.
    if (!where.database.isEmpty()) {
        try {
            // PostgreSQL creates a database only over a connection to another one that exists, so
            // the same entry is used with the standard "postgres" database in its place.
            store::server::createDatabase(
                store::server::withDatabase(entry, QStringLiteral("postgres")), where.database);
        } catch (const store::Error&) {
            // It exists already: marked below when it is empty.
        }
    }
    try {
        // This step decides. A failure to create the database was passed over above, and a
        // database that is still not there makes this call fail and be reported.
        store::Database::createServer(where);
    } catch (const store::ServerError&) {
        throw;
    } catch (const store::Error& e) {
        // The message for an unusable database is printed as it is; other errors get "refused: "
        // in front.
        if (e.number() == store::Database::kUnusableDatabase)
            throw Refused{e.message()};
        throw Refused{QStringLiteral("refused: %1").arg(e.message())};
    }
}

// Makes the place, the tables and then the current structure, in that order. Each step throws when
// it fails, so the return value is kOk whenever there is one.
int create(const QString& dir, const Environment& env) {
    // The place has to exist before locate(), which refuses a folder that is not there.
    if (store::server::isEntry(dir))
        makeServerDatabase(dir);
    else
        makeFolder(dir);
    const store::DataSetLocation where = locate(dir);
    // This must come before make(), which pack() also uses on a data set that exists: without the
    // test, create on a filled folder would work on the data in it.
    if (where.hasContainer())
        throw Refused{QStringLiteral("%1: already holds a data set").arg(shown(dir))};
    requireLocking(dir, where);
    requireNoWorkInProgress(dir, where);
    make(dir, env);
    upgrade(dir, where, env);
    return kOk;
}

// Packing runs the same make() as create() does, but on a data set that must exist and open, and
// no upgrade follows it.
int pack(const QString& dir, const Environment& env) {
    const store::DataSetLocation where = requireDataSet(dir);
    requireLocking(dir, where);
    requireNoWorkInProgress(dir, where);
    // This comes last because it opens the data set, which should wait until a left-over marker is
    // gone or has refused the command.
    requireNotNewer(dir, where);
    make(dir, env);
    return kOk;
}

// Upgrades only when the stored version differs from the program's. The version is read after the
// lock checks, so it is the one found once no other workstation holds the marker.
int upgradeCommand(const QString& dir, const Environment& env) {
    const store::DataSetLocation where = requireDataSet(dir);
    requireLocking(dir, where);
    requireNoWorkInProgress(dir, where);
    requireNotNewer(dir, where);
    const auto stored = store::versionRow(store::openDataSet(where));
    // The line below reads *stored, so versionDiffers() has to be true for a missing version row;
    // such a data set then goes on to upgrade().
    if (!store::versionDiffers(stored, store::kCurrentVersion)) {
        env.out(QStringLiteral("Structure version %1 is up to date").arg(*stored));
        return kOk;
    }
    upgrade(dir, where, env);
    return kOk;
}

// What every invoice has received and been credited, proved against its
// payments and credit notes. A structure from before they were kept has no
// such fields, and nothing to prove.
QStringList balanceFindings(const store::Database& db) {
    // An error while reading ends here and not in guarded(), so that check() still prints what its
    // other tests found.
    try {
        return store::balanceProblems(db);
    } catch (const store::Error&) {
        return {};
    }
}

// Collects the findings of all tests, prints one per line on the output channel and returns
// kFailed if there is one. Problems found are a result and not a refusal, so nothing is thrown for
// them and the error channel stays quiet.
int check(const QString& dir, const Environment& env) {
    const store::Database db = openDataSetArgument(dir).db;
    QStringList findings = store::integrityProblems(db);
    findings << store::checkDataSet(db);
    // Read the tables the structure check has vouched for.
    if (findings.isEmpty())
        findings << store::duplicateCodeFindings(db);
    // These two run even when earlier tests found something, so one run shows as much as it can.
    // Only the duplicate-code test depends on a clean structure.
    findings << store::valuesBeyondWidth(db);
    findings << balanceFindings(db);
    for (const QString& f : findings)
        env.out(f);
    if (findings.isEmpty()) {
        env.out(QStringLiteral("ok"));
        return kOk;
    }
    return kFailed;
}

// ---- the demo data set ------------------------------------------------------

// This workstation's configuration file names `description` as the data set
// used last, so that the program opens with its row current and Enter opens
// it. Every other line of an existing file stays as it was.
void makeLastDataSet(const QString& whereami, const QString& description) {
    // The paths are set for iniFileContent(), which gives the content used when there is no file
    // yet. The names are joined without a separator, so whereami has to end with one.
    shell::Globals g;
    g.whereami = whereami;
    g.inifile = whereami + g.systemname + QStringLiteral(".INI");
    g.base_path = whereami + QStringLiteral("QlonData/");
    g.export_path = g.import_path = platform::firstBackupFolder();
    QByteArray content = shell::iniFileContent(g, g.datalocation);
    QFile existing(g.inifile);
    if (existing.exists()) {
        // A file that exists but cannot be read is refused; going on would write the default
        // content over the user's settings.
        if (!existing.open(QIODevice::ReadOnly))
            throw Refused{QStringLiteral("%1: %2").arg(g.inifile, existing.errorString())};
        content = existing.read(16 * 1024);
    }
    QStringList lines = shell::splitIniLines(content);
    lines[9] = description;
    // The program folder may not exist yet when no program has run from it; writing the file needs
    // it.
    QDir().mkpath(whereami);
    if (const auto why = shell::writeIniFile(g.inifile, lines.join(shell::crlf).toUtf8()))
        throw Refused{*why};
}

// The data set is created as `create` does, then filled; with --list it is
// also registered in the data-set list in that folder and made the data set
// this workstation used last.
int demoCommand(const QString& dir, const DemoSettings& settings, const QString& listFolder,
                const Environment& env) {
    // Started before anything else, so the time printed at the end covers creating the data set as
    // well as filling it.
    QElapsedTimer timer;
    timer.start();
    // A list that already names the folder is refused before anything is made.
    if (!listFolder.isEmpty() && store::DataSetList(listFolder).containerExists()) {
        // Both paths are made absolute and cleaned before they are compared: with /home as the
        // current folder, "a/../b/" and "/home/b" are the same entry. The comparison is by text,
        // so a symbolic link counts as another folder.
        const QString wanted = QDir::cleanPath(QDir(dir).absolutePath());
        for (const store::ListEntry& e : store::DataSetList(listFolder).entries())
            if (QDir::cleanPath(QDir(e.path.trimmed()).absolutePath()) == wanted)
                throw Refused{QStringLiteral("%1: the data-set list already has an entry for %2")
                                  .arg(listFolder, dir)};
    }
    // create() either returns kOk or throws, so its result needs no test. The location is taken
    // after it because the folder may not have existed before.
    create(dir, env);
    const store::DataSetLocation where = locate(dir);
    // Hundreds of snapshots are made and thrown away: in memory they never
    // wait for the disk.
    QTemporaryDir tempdir(
        QDir(platform::memoryFolder()).filePath(QStringLiteral("quillon-demo-XXXXXX")));
    // The folder and all in it are removed when tempdir goes out of scope, also when filling the
    // data set throws.
    if (!tempdir.isValid())
        throw Refused{QStringLiteral("cannot create a temporary folder")};
    // The settings come in as const, so the folder and the progress callback go into a copy. The
    // path gets its closing slash here because QTemporaryDir gives it without one.
    DemoSettings s = settings;
    s.tempdir = tempdir.path() + QLatin1Char('/');
    // A line a month for whoever watches; nothing in a log or a pipe.
    if (env.errIsTerminal)
        s.progress = [&env](const QDate& day, int month, int months) {
            // The C locale keeps month names in English on every system: 31 March 2024 as month 3
            // of 12 prints "March 2024 done (month 3 of 12)".
            env.err(QStringLiteral("%1 done (month %2 of %3)")
                        .arg(QLocale::c().toString(day, QStringLiteral("MMMM yyyy")))
                        .arg(month)
                        .arg(months));
        };
    // Declared outside the block so that the totals outlive the database, which is closed at the
    // end of the block, before the list is touched.
    DemoSummary made;
    {
        store::Database db = store::openDataSet(where);
        made = fillDemo(db, env.whereami, s);
    }
    const QLocale c = QLocale::c();
    // The C locale gives a decimal point whatever the user's settings: 12345 ms prints as "12.3".
    env.out(QStringLiteral("Demo data set made in %1 s: %2 employees, %3 clients (%4 stopped), "
                           "%5 activity types, %6 holidays")
                .arg(c.toString(double(timer.elapsed()) / 1000.0, 'f', 1))
                .arg(made.employees)
                .arg(made.clients)
                .arg(made.stopped)
                .arg(made.activities)
                .arg(made.holidays));
    env.out(QStringLiteral("%1 time entries charged %2; %3 invoices billed %4; %5 credit notes")
                .arg(made.entries)
                .arg(made.charged.toString())
                .arg(made.invoices)
                .arg(made.invoiced.toString())
                .arg(made.creditNotes));
    // The list comes last, so a data set whose creation or filling failed is never entered in it.
    if (!listFolder.isEmpty()) {
        makeFolder(listFolder);
        const store::DataSetList list(QDir(listFolder).absolutePath());
        // create() runs only when there is no list yet; an existing list is added to.
        if (!list.containerExists() && !list.create())
            throw Refused{QStringLiteral("%1: cannot create the data-set list").arg(listFolder)};
        // Each demo in the list under a description of its own.
        QString description;
        // Starting from DescriptionTaken lets the loop run at least once.
        store::AddOutcome added = store::AddOutcome::DescriptionTaken;
        // The first try has no number and the next ones count from 2: with "(demo)" and "(demo 2)"
        // taken, the third try adds "(demo 3)". Any outcome other than a taken description ends
        // the loop.
        for (int n = 1; added == store::AddOutcome::DescriptionTaken; ++n) {
            description = n == 1 ? QStringLiteral("Harrow & Finch (demo)")
                                 : QStringLiteral("Harrow & Finch (demo %1)").arg(n);
            added = list.add(description, where.folder());
        }
        // The list was searched for this folder at the start, but filling takes a while and the
        // list is shared, so the folder can have been entered since then.
        if (added != store::AddOutcome::Added)
            throw Refused{QStringLiteral("%1: the data-set list already has an entry for %2")
                              .arg(listFolder, dir)};
        // The loop leaves description at the text the list accepted; the configuration file and
        // the suggestion must both carry exactly that one.
        makeLastDataSet(env.whereami, description);
        if (!list.suggest(description))
            throw Refused{QStringLiteral("%1: cannot be written").arg(list.suggestionFile())};
    }
    return kOk;
}

// demo DIR [--seed N] [--today YYYY-MM-DD] [--list FOLDER]; nullopt: wrong usage.
std::optional<int> demo(const QStringList& args, const Environment& env) {
    // An option in first place means the folder was left out; without this test "--seed" would be
    // taken as the folder's name.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return std::nullopt;
    DemoSettings settings;
    settings.today = env.today;
    QString listFolder;
    // Options come in pairs of name and value from index 1: in "DIR --seed 5 --list L" the names
    // are at 1 and 3. An option given twice keeps its last value.
    for (qsizetype i = 1; i < args.size(); i += 2) {
        // The last name has no value after it.
        if (i + 1 >= args.size())
            return std::nullopt;
        const QString& value = args.at(i + 1);
        if (args.at(i) == QLatin1String("--seed")) {
            bool ok = false;
            // toUInt() takes 0 to 4294967295; "-1", "4294967296" and "abc" all leave ok false.
            settings.seed = value.toUInt(&ok);
            if (!ok)
                return std::nullopt;
        } else if (args.at(i) == QLatin1String("--today")) {
            // A date that does not exist, such as 2023-02-30, comes out invalid and counts as
            // wrong usage.
            settings.today = QDate::fromString(value, Qt::ISODate);
            if (!settings.today.isValid())
                return std::nullopt;
        } else if (args.at(i) == QLatin1String("--list")) {
            listFolder = value;
        } else {
            return std::nullopt;
        }
    }
    const QString& dir = args.first();
    // From here on failures are refusals with an exit code, so nullopt is left to mean wrong usage
    // alone.
    return guarded(env, dir, [&] { return demoCommand(dir, settings, listFolder, env); });
}

// copy SRC DEST: folders and server entries in any pairing.
int copyCommand(const QString& from, const QString& to, const Environment& env) {
    // The source must exist, as locate() demands of a folder; whether it can be copied is left to
    // copyDataSet().
    const store::DataSetLocation source = locate(from);
    // The destination does not go through locate(), because its folder may still be missing; so
    // the name check that requireFolder() would make is done here.
    if (!store::server::isEntry(to) && to.contains(QChar::ReplacementCharacter))
        throw Refused{QStringLiteral("%1: the folder name is not valid UTF-8").arg(to)};
    const store::DataSetLocation destination = [&] {
        try {
            return store::DataSetLocation::resolve(to);
        } catch (const store::LocationError& e) {
            throw Refused{QStringLiteral("%1: refused: %2").arg(shown(to), e.message())};
        }
    }();
    requireLocking(from, source);
    // Locking can be tried only in a folder that is there. A missing one is left to the copy.
    if (!destination.isServer() && destination.folderExists())
        requireLocking(to, destination);
    store::CopyProgress progress;
    progress.copied = [&](const QString& table, qint64 rows) {
        env.out(QStringLiteral("%1: %2 rows copied").arg(table).arg(rows));
    };
    const store::CopyResult r = store::copyDataSet(source, destination, progress);
    // The reason is used as the whole message, so it has to name the place itself where that
    // matters.
    if (r.outcome != store::CopyOutcome::Done)
        throw Refused{r.why};
    env.out(QStringLiteral("Copy Completed: %1 rows at structure version %2, checked against "
                           "the source")
                .arg(r.rows)
                .arg(r.version));
    return kOk;
}

// ---- back-up and restore -----------------------------------------------------

// As the program resolves it: the archiver named in the configuration file
// when it exists, else the one installed beside the program.
QString archiver(const Environment& env) {
    // A missing or unreadable configuration file is no error here; the search beside the program
    // follows.
    QFile ini(QDir(env.whereami).filePath(QStringLiteral("Quillon.INI")));
    if (ini.open(QIODevice::ReadOnly)) {
        const QStringList lines = shell::splitIniLines(ini.readAll());
        const QString configured = lines.at(7) + lines.at(8);
        // An empty file name means that no archiver is configured; without this test the folder
        // alone would be looked up. A configured path that is not a file falls through to the
        // search.
        if (!lines.at(8).isEmpty() && QFileInfo(configured).isFile())
            return configured;
    }
    // The program folder is tried first, then the folder of the running executable, which can be
    // another one.
    for (const QString& folder : {env.whereami, QCoreApplication::applicationDirPath()}) {
        const QString beside = QDir(folder).filePath(store::kArchiverName);
        if (QFileInfo(beside).isFile())
            return beside;
    }
    throw Refused{
        QStringLiteral("no archiver: %1 is not beside the program").arg(store::kArchiverName)};
}

// Does the checks that back-up and restore share and fills in the job. The job keeps only a
// pointer to processes, so the caller must declare that object before the job and keep it until
// the archiver has finished; both callers do.
store::ArchiveJob archiveJob(const QString& dir, const QString& backupFolder,
                             const Environment& env, seams::Processes& processes) {
    const store::DataSetLocation where = requireDataSet(dir);
    requireLocking(dir, where);
    // The back-up folder must exist already: unlike the data folder of create(), it is not made
    // here.
    requireFolder(backupFolder);
    const QString data = where.folder();
    const QString target = QDir(backupFolder).absolutePath() + QLatin1Char('/');
    // canonicalPath() follows symbolic links, so a link that leads back into the data folder is
    // found too. It is empty for a missing folder, which requireFolder() has ruled out above.
    if (store::backupInsideData(QDir(target).canonicalPath() + QLatin1Char('/'), data))
        throw Refused{QStringLiteral("%1: the back-up folder is the data folder or inside it")
                          .arg(backupFolder)};
    if (store::hasContainer(target))
        throw Refused{QStringLiteral("%1: holds a data set itself").arg(backupFolder)};
    // The archive is named after the number of the first project, so without a project there is no
    // name to write or to look for. Back-up and restore get the same name this way.
    const auto project = store::firstProject(store::openDataSet(where));
    if (!project)
        throw Refused{QStringLiteral("%1: the data set has no project").arg(shown(dir))};
    store::ArchiveJob job;
    job.dataFolder = data;
    job.backupFolder = target;
    job.archiveName = store::archiveName(project->number);
    job.archiver = archiver(env);
    // Staging goes into the system's temporary folder, apart from both the data and the back-ups.
    job.stagingRoot = QDir::tempPath();
    job.processes = &processes;
    return job;
}

// Words the refusal for an outcome other than Done; both callers test for Done first. The two lock
// outcomes share the texts of lockRefusal() with create, pack and upgrade.
QString archiveRefusal(const QString& dir, const store::ArchiveResult& r) {
    switch (r.outcome) {
    case store::ArchiveOutcome::MarkerPresent:
    case store::ArchiveOutcome::InUse:
        return lockRefusal(dir, r.outcome == store::ArchiveOutcome::MarkerPresent,
                           r.outcome == store::ArchiveOutcome::InUse);
    case store::ArchiveOutcome::NotADataSet:
        return QStringLiteral("%1: the archive holds no sound data set: %2").arg(shown(dir), r.why);
    default:
        return QStringLiteral("%1: %2").arg(shown(dir), r.why);
    }
}

// Needs no call to requireNoWorkInProgress(): a marker in the way comes back as an outcome of
// backUpDataSet(), and archiveRefusal() words it.
int backupCommand(const QString& dir, const QString& to, const Environment& env) {
    seams::SystemProcesses processes;
    store::ArchiveJob job = archiveJob(dir, to, env, processes);
    // Set only for a back-up, which is why the job is not const here as it is in restoreCommand().
    job.today = env.today;
    const store::ArchiveResult r = store::backUpDataSet(job);
    if (r.outcome != store::ArchiveOutcome::Done)
        throw Refused{archiveRefusal(dir, r)};
    env.out(QStringLiteral("Back-Up Completed: %1").arg(job.backupFolder + job.archiveName));
    return kOk;
}

int restoreCommand(const QString& dir, const QString& from, const Environment& env) {
    seams::SystemProcesses processes;
    const store::ArchiveJob job = archiveJob(dir, from, env, processes);
    // Restoring replaces the data set, so a marker left by a workstation that ended is cleared
    // first and a held one refuses. The path comes from the job, which archiveJob() has already
    // checked.
    requireNoWorkInProgress(dir, store::DataSetLocation::resolve(job.dataFolder));
    const store::ArchiveResult r = store::restoreDataSet(job);
    if (r.outcome != store::ArchiveOutcome::Done)
        throw Refused{archiveRefusal(dir, r)};
    env.out(QStringLiteral("Restore Completed: %1").arg(job.backupFolder + job.archiveName));
    return kOk;
}

// backup DIR --to FOLDER | restore DIR --from FOLDER
int archiveCommand(const QStringList& args, const Environment& env) {
    // run() has checked that there are four arguments with the right option at index 2, so indexes
    // up to 3 can be read here.
    const QString& dir = args.at(1);
    return guarded(env, dir, [&] {
        // A server data set is no folder to archive: copy names both ways.
        if (store::server::isEntry(dir))
            throw Refused{
                args.at(0) == QLatin1String("backup")
                    ? QStringLiteral("%1: a data set on a server is backed up into a folder with "
                                     "quillon-admin copy ENTRY FOLDER")
                          .arg(shown(dir))
                    : QStringLiteral("%1: a data set on a server is restored from a folder with "
                                     "quillon-admin copy FOLDER ENTRY (into a new database)")
                          .arg(shown(dir))};
        return args.at(0) == QLatin1String("backup") ? backupCommand(dir, args.at(3), env)
                                                     : restoreCommand(dir, args.at(3), env);
    });
}

} // namespace

// Both usage texts are filled in by one arg() call, so a "%1" inside the first is not replaced by
// the second. Each has to end with a line break, since the --help line follows them directly.
QString usage() {
    return QStringLiteral(
               "Usage: quillon-admin COMMAND DIR [--to|--from FOLDER]\n"
               "       quillon-admin copy SOURCE DESTINATION\n"
               "Maintains the Quillon data set in the folder DIR, or on a PostgreSQL server\n"
               "when DIR is a connection URI (postgresql://host:port/database?...) or a\n"
               "service name (service=NAME); create, pack, upgrade, check and copy take either.\n"
               "\n"
               "Commands:\n"
               "  create DIR    create the data set in the folder DIR (made with its parents\n"
               "                when missing) and bring it to the program's structure version\n"
               "  pack DIR      purge old invoices, remove deleted rows for good and rebuild\n"
               "                the index tags; needs every workstation out of the data set;\n"
               "                the purge deletes for good every invoice and invoice line\n"
               "                dated more than six years (6 x 365 days) before today, with\n"
               "                the payments of the invoices it deletes\n"
               "  upgrade DIR   upgrade the data set's structure to the program's version\n"
               "  check DIR     check the container's integrity and its tables against the\n"
               "                definition, and every invoice's amounts received and credited\n"
               "                against its payments and credit notes; prints one line per\n"
               "                problem, or \"ok\"\n"
               "  backup DIR --to FOLDER\n"
               "                back the data set up into FOLDER as {number}(Quillon).ZIP\n"
               "  restore DIR --from FOLDER\n"
               "                replace the data set by its back-up in FOLDER; needs every\n"
               "                workstation out of the data set\n"
               "  demo DIR [--seed N] [--today YYYY-MM-DD] [--list FOLDER]\n"
               "                create a data set in DIR with a small firm's year of work\n"
               "                up to the day before today (one seed, one data set), a line\n"
               "                a month on a terminal; --list also enters it in the data-set\n"
               "                list in FOLDER and makes it the data set used last in the\n"
               "                program folder's configuration file and the list's\n"
               "                suggestion for its users who have used none of its data sets\n"
               "  copy SOURCE DESTINATION\n"
               "                copy the data set between folders and servers, in either\n"
               "                direction, and compare every row with the source; refused\n"
               "                when DESTINATION holds a data set already; the back-up of a\n"
               "                data set on a server is a copy into a folder\n"
               "%1%2"
               "  --help        show this text\n"
               "\n"
               "The default tables come from DEFAULTS/Quillon.DBC in the program folder:\n"
               "QUILLON_HOME when set, else the folder of this program, or for an installed\n"
               "one ~/.local/share/Quillon/Program/ (under QUILLON_ROOT when that is set).\n"
               "Exit status: 0 success, 1 refused or failed (one line on stderr; check: problems\n"
               "found), 2 wrong usage.")
        .arg(exportUsage(), importUsage());
}

// Tests the special argument shapes first and the plain "COMMAND DIR" form last. A known word in
// the wrong shape, such as backup without its option, matches nothing on the way and ends in the
// wrong-usage message.
int run(const QStringList& args, const Environment& given) {
    // Whatever a line repeats of the command line or of a server's answer, a
    // password typed into an entry is never printed: each line is masked by
    // every entry on the command line (what its secrets hold goes, however
    // quoted), then by the form of any password keyword left.
    QList<store::EntryMask> masks;
    // Both the text as typed and its trimmed form get a mask, since a message may repeat either
    // one.
    for (const QString& a : args)
        if (store::server::isEntry(a.trimmed()))
            for (const QString& e : {a, a.trimmed()})
                if (store::EntryMask m(e); m.hasSecrets())
                    masks << m;
    // The masks are copied into the function, so the output functions made from it do not depend
    // on the local list.
    const auto masked = [masks](const QString& line) {
        QString text = line;
        for (const store::EntryMask& m : masks)
            text = m.apply(text);
        return store::withoutPassword(text);
    };
    Environment env = given;
    // The new function captures the given one by copy; calling env.out inside it would make it
    // call itself.
    env.out = [out = given.out, masked](const QString& line) { out(masked(line)); };
    env.err = [err = given.err, masked](const QString& line) { err(masked(line)); };
    if (args.size() == 1 &&
        (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        // out takes one line at a time, so the text is split at its line breaks.
        for (const QString& line : usage().split(QLatin1Char('\n')))
            env.out(line);
        return kOk;
    }
    // An empty folder or entry would stand for the current or the root folder.
    for (const QString& a : args)
        if (a.trimmed().isEmpty()) {
            env.err(QStringLiteral(
                "quillon-admin: wrong usage: an empty argument; see quillon-admin --help"));
            return kUsage;
        }
    // The option must fit the command: "backup DIR --from FOLDER" is not accepted and goes on to
    // the wrong-usage message.
    if (args.size() == 4 &&
        ((args.at(0) == QLatin1String("backup") && args.at(2) == QLatin1String("--to")) ||
         (args.at(0) == QLatin1String("restore") && args.at(2) == QLatin1String("--from"))))
        return archiveCommand(args, env);
    // The commands from here to credit-note get their arguments without the command word and check
    // the count and options themselves; their result is the exit code.
    if (!args.isEmpty() && args.first() == QLatin1String("export"))
        return exportCommand(args.mid(1), env);
    if (!args.isEmpty() && args.first() == QLatin1String("import-tables"))
        return importTablesCommand(args.mid(1), env);
    if (!args.isEmpty() && args.first() == QLatin1String("import"))
        return importSheetCommand(args.mid(1), env);
    if (!args.isEmpty() && args.first() == QLatin1String("report"))
        return reportCommand(args.mid(1), env);
    if (!args.isEmpty() && args.first() == QLatin1String("einvoice"))
        return einvoiceCommand(args.mid(1), env);
    if (!args.isEmpty() && args.first() == QLatin1String("payment"))
        return paymentCommand(args.mid(1), env);
    if (!args.isEmpty() && args.first() == QLatin1String("rates"))
        return ratesCommand(args.mid(1), env);
    if (!args.isEmpty() && args.first() == QLatin1String("credit-note"))
        return creditNoteCommand(args.mid(1), env);
    if (!args.isEmpty() && args.first() == QLatin1String("demo")) {
        // A value is the exit code of a demo that ran or was refused, already reported; only
        // nullopt is left to report here.
        if (const auto code = demo(args.mid(1), env))
            return *code;
        env.err(QStringLiteral("quillon-admin: wrong usage: %1; see quillon-admin --help")
                    .arg(args.join(QLatin1Char(' '))));
        return kUsage;
    }
    // guarded() gets the source as the place to name, so an error that does not say where it arose
    // is reported under SOURCE.
    if (args.size() == 3 && args.first() == QLatin1String("copy"))
        return guarded(env, args.at(1), [&] { return copyCommand(args.at(1), args.at(2), env); });
    // These are the commands that take exactly one argument, the folder or entry.
    static const QStringList commands{"create", "pack", "upgrade", "check"};
    if (args.size() != 2 || !commands.contains(args.first())) {
        env.err(args.isEmpty()
                    ? QStringLiteral("quillon-admin: a command is needed; see quillon-admin --help")
                    : QStringLiteral("quillon-admin: wrong usage: %1; see quillon-admin --help")
                          .arg(args.join(QLatin1Char(' '))));
        return kUsage;
    }
    const QString& command = args.at(0);
    const QString& dir = args.at(1);
    return guarded(env, dir, [&] {
        if (command == QLatin1String("create"))
            return create(dir, env);
        if (command == QLatin1String("pack"))
            return pack(dir, env);
        if (command == QLatin1String("upgrade"))
            return upgradeCommand(dir, env);
        // check is what remains, since the list above let only four words through. A word added to
        // that list without a branch here would run check.
        return check(dir, env);
    });
}

} // namespace admin
