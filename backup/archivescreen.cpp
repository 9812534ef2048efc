/*
 * Archives the current data set into a folder or restores it from one, behind one form whose
 * button and handler are picked at construction. Both operations pass the same gates: a server
 * data set is turned away, then the folder is trimmed and checked. An ArchiveJob is then filled
 * from the globals and the context and handed to the store, and the outcome it returns decides
 * what the user is told. The folder is remembered in the globals and the configuration file
 * whether or not the job succeeded, and a completed restore ends the program.
 */
#include "backup/archivescreen.h"

#include "platform/os/paths.h"
#include "shell/core/inifile.h"
#include "shell/core/usual.h"
#include "store/maintenance/archive.h"
#include "store/datasets/dataset.h"
#include "store/datasets/handle.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace backup {

namespace {

// Read-only, so the back-up folder changes through the chooser and not by typing.
QLineEdit* display(QWidget* parent, const QString& name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

// Strips spaces at the end only: "/mnt/b  " becomes "/mnt/b", and a field of nothing but spaces
// becomes empty, which the callers take as the current folder.
QString withoutTrailingBlanks(QString s) {
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

} // namespace

ArchiveScreen::ArchiveScreen(shell::Context& context, Use use, QWidget* parent)
    : Screen(context, use == Use::BackUp ? QStringLiteral("BACKUP") : QStringLiteral("RESTORE"),
             use == Use::BackUp ? QStringLiteral("Back-Up Data") : QStringLiteral("Restore Data"),
             parent),
      use_(use) {
    // The fields show the values as they are now. Only the folder and the message line are kept as
    // members, because the handlers read or change them later; the project is read from the
    // globals again when a job starts.
    const bool backingUp = use == Use::BackUp;
    auto* jobNo = display(this, QStringLiteral("JobNo"), ctx.g.project);
    auto* pathToData = display(this, QStringLiteral("PathToData"), ctx.dataset->chosen());
    pathToExpt_ = display(this, QStringLiteral("PathToExpt"), ctx.g.export_path);
    auto* choose = button(QStringLiteral("GetPathToExpt"), QStringLiteral("..."));
    choose->setAccessibleName(QStringLiteral("Choose the folder"));
    auto* run = backingUp ? button(QStringLiteral("BackUp"), QStringLiteral("&Back-Up Data"))
                          : button(QStringLiteral("Restore"), QStringLiteral("&Restore Data"));
    message_ = messageLine();
    auto* quit = closeButton();

    auto* fields = new QGridLayout;
    fields->addWidget(labelFor(QStringLiteral("Project Ref."), jobNo), 0, 0);
    fields->addWidget(jobNo, 0, 1);
    fields->addWidget(labelFor(QStringLiteral("Path To Data"), pathToData), 1, 0);
    fields->addWidget(pathToData, 1, 1);
    fields->addWidget(labelFor(backingUp ? QStringLiteral("&Where to Back-Up to:")
                                         : QStringLiteral("&Where to Restore From:"),
                               pathToExpt_),
                      2, 0);
    fields->addWidget(pathToExpt_, 2, 1);
    fields->addWidget(choose, 2, 2);
    pathToData->setMinimumWidth(320);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(message_);
    layout->addLayout(buttonRow({run}, quit));

    setTabOrder(jobNo, pathToData);
    setTabOrder(pathToData, pathToExpt_);
    setTabOrder(pathToExpt_, choose);
    setTabOrder(choose, run);
    setTabOrder(run, quit);

    connect(choose, &QPushButton::clicked, this, &ArchiveScreen::chooseFolder);
    // The handler is fixed here, so one screen object can never switch between backing up and
    // restoring.
    connect(run, &QPushButton::clicked, this,
            backingUp ? &ArchiveScreen::backUp : &ArchiveScreen::restore);
    run->setFocus();
}

// The present text is passed to the chooser along with the title. A chosen folder is stored with
// its trailing separator, which the "can't find" message in restore() relies on to join folder and
// file name.
void ArchiveScreen::chooseFolder() {
    const QString chosen =
        ctx.choosers.chooseFolder(QStringLiteral("Path To Export"), pathToExpt_->text());
    // Cancelling empties the field, as the answer always replaces it.
    pathToExpt_->setText(chosen.isEmpty() ? QString() : platform::withTrailingSeparator(chosen));
}

void ArchiveScreen::error(const QString& text) {
    ctx.messages.ok(text, QStringLiteral("Error"), seams::Icon::Exclamation);
}

// Two separate refusals: a folder that backupInsideData reports against the data folder, and a
// folder that already holds a container of this system's name. An empty folder skips the first
// test, but the second then looks in the current folder, so with the data set's container there it
// is still refused.
bool ArchiveScreen::pathsAllowed(const QString& backupFolder) {
    if (!backupFolder.isEmpty() && store::backupInsideData(backupFolder, ctx.dataset->chosen())) {
        error(QStringLiteral("Current and Back-Up Paths are the same!"));
        return false;
    }
    // An empty folder stands for the current folder, which is the data folder.
    if (store::hasContainer(backupFolder.isEmpty() ? QDir::currentPath() : backupFolder,
                            ctx.g.systemname)) {
        error(QStringLiteral("%1 Database Exists in Back-Up Path").arg(ctx.g.systemname));
        return false;
    }
    return true;
}

// A data set on a server has no folder to archive or to restore into: the
// server's own back-up keeps it, and quillon-admin copies it to and from a
// folder, row by row, checked afterwards. The user is told so; nothing is done.
bool ArchiveScreen::onServer() {
    // True means the operation must stop, and the user has been told why; both handlers test this
    // before they look at any path.
    if (ctx.dataset->hasFolder())
        return false;
    const QString br = shell::crlf;
    ctx.messages.ok(
        use_ == Use::BackUp
            ? QStringLiteral("This data set is kept on a server: it is backed up there, or "
                             "copied into a folder with") +
                  br + QStringLiteral("quillon-admin copy \"%1\" FOLDER").arg(ctx.dataset->entry())
            : QStringLiteral("This data set is kept on a server: it is restored there, or a "
                             "copy in a folder is copied into a new database with") +
                  br + QStringLiteral("quillon-admin copy FOLDER \"NEW ENTRY\""),
        windowTitle(), seams::Icon::Information);
    return true;
}

// Works from start to end inside the button's click, with no return to the event loop unless a
// message box opens. The steps are the gates, the job, the remembered folder and the final text.
void ArchiveScreen::backUp() {
    if (onServer())
        return;
    const QString b = withoutTrailingBlanks(pathToExpt_->text());
    if (!pathsAllowed(b))
        return;
    message_->setText(QStringLiteral("** Zipping Up Data **"));
    // Painted at once, since a normal update would wait for the event loop and the text would
    // appear only after the work was over.
    message_->repaint();
    store::ArchiveJob job;
    job.dataFolder = ctx.dataset->chosen();
    job.backupFolder = b;
    job.archiveName = store::archiveName(ctx.g.project, ctx.g.systemname);
    // Plain joining, so zippath has to end with its separator: "/usr/bin/" and "zip" give
    // "/usr/bin/zip". ZIPLOC splits its choice to suit.
    job.archiver = ctx.g.zippath + ctx.g.zipexe;
    job.stagingRoot = ctx.g.tempdir;
    job.processes = &ctx.processes;
    job.today = ctx.clock.today();
    job.systemname = ctx.g.systemname;
    job.pause = [this](const QString& text) { ctx.messages.ok(text, windowTitle()); };
    // Starts as a failure, so if the call throws and tolerate swallows the error, the user still
    // reads "Back-Up Unsuccessful".
    store::ArchiveResult result{store::ArchiveOutcome::NotCopied, {}};
    // Whatever fails on the way, the outcome is what the user is told.
    shell::tolerate([&] { result = store::backUpDataSet(job); });
    // The trimmed folder goes into the globals first, because the configuration file is written
    // from them.
    ctx.g.export_path = b;
    shell::updateIniFile(ctx.g, ctx.dataset->chosen());
    message_->setText(result.outcome == store::ArchiveOutcome::Done
                          ? QStringLiteral("Back-Up Completed")
                          : QStringLiteral("Back-Up Unsuccessful"));
}

// The archive must be found and the user must agree before any job is made, so leaving early
// changes neither the data set nor the remembered folder.
void ArchiveScreen::restore() {
    if (onServer())
        return;
    const QString b = withoutTrailingBlanks(pathToExpt_->text());
    if (!pathsAllowed(b))
        return;
    // The same derivation as in backUp(), so a back-up is found only under the project and system
    // name that give the same file name.
    const QString a = store::archiveName(ctx.g.project, ctx.g.systemname);
    if (!QFileInfo(QDir(b.isEmpty() ? QDir::currentPath() : b).filePath(a)).isFile()) {
        // All four values go into one arg call, so a "%1" within a folder name is not taken for a
        // place to fill. With an empty folder the brackets hold the file name alone.
        error(QStringLiteral("%1 Can't find the Back-Up File %2[%3%4]")
                  .arg(ctx.g.systemname, shell::crlf, b, a));
        return;
    }
    if (!ctx.messages.yes(QStringLiteral("Restore Data from Back-up"),
                          QStringLiteral("Are You Sure")))
        return;
    message_->setText(QStringLiteral("** Copying Data **"));
    message_->repaint();
    store::ArchiveJob job;
    job.dataFolder = ctx.dataset->chosen();
    job.backupFolder = b;
    job.archiveName = a;
    job.archiver = ctx.g.zippath + ctx.g.zipexe;
    job.processes = &ctx.processes;
    job.systemname = ctx.g.systemname;
    // Set for a restore only, and matched by the endProgram call that follows success.
    job.endsProgram = true;
    job.pause = [this](const QString& text) { ctx.messages.ok(text, windowTitle()); };
    store::ArchiveResult result{store::ArchiveOutcome::NotCopied, {}};
    shell::tolerate([&] { result = store::restoreDataSet(job); });
    ctx.g.export_path = b;
    shell::updateIniFile(ctx.g, ctx.dataset->chosen());
    // Only Done leaves the switch; every other outcome returns from it, so the program is not
    // ended after a restore that did not complete.
    switch (result.outcome) {
    case store::ArchiveOutcome::Done:
        break;
    case store::ArchiveOutcome::MarkerPresent:
        message_->clear();
        error(QStringLiteral("Unable to Lock System"));
        return;
    case store::ArchiveOutcome::InUse:
        message_->clear();
        error(QStringLiteral("Another workstation has this Database open.\nIt cannot be "
                             "restored until every other workstation has left it."));
        return;
    case store::ArchiveOutcome::NotADataSet:
        // Nothing of the data set was touched; the user hears why.
        message_->setText(QStringLiteral("Restore Unsuccessful"));
        error(QStringLiteral("The back-up holds no data set this program can use:\n%1")
                  .arg(result.why));
        return;
    // NotCopied lands here too, the value the result keeps when restoreDataSet throws.
    default:
        // Nothing of the data set was touched.
        message_->setText(QStringLiteral("Restore Unsuccessful"));
        return;
    }
    message_->setText(QStringLiteral("Restore Completed"));
    ctx.messages.ok(
        QStringLiteral("Sorry - You Now Have To Exit and ReLoad %1 System").arg(ctx.g.systemname),
        QStringLiteral("Quit"));
    // Comes after the message box, as ending the program first would leave the user without the
    // explanation.
    ctx.app.endProgram(0);
}

} // namespace backup
