/*
 * Runs two imports, each as a loop that tries, asks the user about an obstacle that can be settled
 * by an answer, and tries again with that answer recorded in the job. importOldTables takes its
 * folders from the choosers and learns of obstacles from the result's outcome, while
 * ImportSheet::run takes its settings from the widgets and learns of them from a SheetError. Both
 * report through a Progress object made afresh for each attempt, whose done() tells the importer
 * whether to go on. Everything ends in a message box, and the sheet screen closes only after a
 * real import.
 */
#include "menus/imports.h"

#include "importing/oldtables.h"
#include "importing/spreadsheet.h"
#include "seams/interfaces/choosers.h"
#include "store/datasets/handle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace menus {

namespace {

const QString kOldTitle = QStringLiteral("Import Old Tables");
const QString kSheetTitle = QStringLiteral("Import from Spreadsheet");

// A progress dialog shown at once: the import is the user's only business
// while it runs, and Cancel stops it with nothing left behind.
class Progress {
public:
    // Minimum and maximum both 0 make Qt show a busy bar until stage gives a total. Auto-reset and
    // auto-close are off because one dialog serves several tables: otherwise it would reset and
    // hide on reaching the end of the first.
    Progress(QWidget* parent, const QString& title, const QString& text)
        : dialog_(text, QStringLiteral("Stop"), 0, 0, parent) {
        dialog_.setObjectName(QStringLiteral("ImportProgress"));
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoReset(false);
        dialog_.setAutoClose(false);
    }
    // Starts the bar again for the next table. The full total is kept in total_, while the dialog,
    // which counts in int, gets it capped at INT_MAX.
    void stage(const QString& text, qint64 total) {
        dialog_.setLabelText(text);
        total_ = total;
        dialog_.setMaximum(int(std::min<qint64>(total, INT_MAX)));
        dialog_.setValue(0);
    }
    // Returns false once the user has pressed Stop. In a window-modal dialog setValue also
    // processes pending events, which is how the click gets noticed during a long import, so this
    // must be called regularly.
    bool done(qint64 n) {
        // Holds the count within the announced total, then within int: with a total of 500, a
        // count of 620 shows as 500. A total of 0 means none is known, and the count passes
        // through.
        dialog_.setValue(int(std::min<qint64>(std::min(n, total_ > 0 ? total_ : n), INT_MAX)));
        return !dialog_.wasCanceled();
    }
    ~Progress() { dialog_.reset(); }

private:
    QProgressDialog dialog_;
    qint64 total_ = 0;
};

} // namespace

// An empty answer from either chooser ends the function without a message, before any import has
// begun. After that the loop repeats until an attempt ends in something no further answer can
// change; each question is put at most once, because its answer is recorded in job.read.
void importOldTables(shell::ui::Screen& from, shell::Context& ctx) {
    const QString old = ctx.choosers.chooseFolder(QStringLiteral("Folder of the Old Tables"),
                                                  ctx.dataset->chosen());
    if (old.isEmpty())
        return;
    const QString dest = ctx.choosers.chooseFolder(QStringLiteral("Folder for the New Data Set"), QString());
    if (dest.isEmpty())
        return;
    importing::OldTablesJob job;
    job.oldFolder = old;
    job.destination = dest;
    importing::OldTablesResult r;
    for (;;) {
        // Made inside the loop so that every attempt starts with a new dialog. The two callbacks
        // hold a reference to it, so they are set again each time and must not be called after the
        // attempt is over.
        Progress progress(&from, kOldTitle, QStringLiteral("Reading the old tables..."));
        job.progress.table = [&](const QString& table, qint64 records) {
            progress.stage(QStringLiteral("Importing %1...").arg(table), records);
        };
        job.progress.records = [&](qint64 done) { return progress.done(done); };
        r = importing::importOldTables(job);
        // Tables that do not say which code page they are in: the user says.
        if (r.outcome == importing::Outcome::Refused && !job.read.codePage &&
            r.why.contains(QLatin1String("code page"))) {
            const bool dos = ctx.messages.yes(
                QStringLiteral("The old tables do not say in which code page their letters are "
                               "written.") +
                    shell::crlf + QStringLiteral("Were they written by a DOS program (code page 850)?") +
                    shell::crlf + QStringLiteral("No: by a Windows program (code page 1252)."),
                kOldTitle, seams::Icon::Question);
            // Either answer chooses a code page, so the import is always tried again after this
            // question; there is no way to decline here.
            job.read.codePage = dos ? xbase::CodePage::Dos850 : xbase::CodePage::Windows1252;
            continue;
        }
        // Records past a table's count: read as well only when the user says.
        if (r.outcome == importing::Outcome::Refused && r.beyondCount && !job.read.beyondCount &&
            ctx.messages.yes(r.why + shell::crlf +
                                 QStringLiteral("Import those records as well (each is checked "
                                                "like the rest)?"),
                             kOldTitle, seams::Icon::Question)) {
            job.read.beyondCount = true;
            continue;
        }
        break;
    }
    // Stopped and Refused return from here, so the summary below is reached only after a completed
    // import.
    switch (r.outcome) {
    case importing::Outcome::Stopped:
        ctx.messages.ok(QStringLiteral("The import was stopped; nothing was imported."), kOldTitle,
                        seams::Icon::Information);
        return;
    case importing::Outcome::Refused:
        ctx.messages.ok(QStringLiteral("The old tables cannot be imported.") + shell::crlf + r.why, kOldTitle,
                        seams::Icon::Exclamation);
        return;
    case importing::Outcome::Done:
        break;
    }
    // The first number is the structure version reached, the second that of the old tables. The
    // importer's notes follow, then one line of counts for each table.
    QStringList lines{QStringLiteral("Import Completed: the data set is in %1").arg(QDir::toNativeSeparators(dest)),
                      QStringLiteral("Structure version %1 (the old tables' %2).").arg(r.reached, r.version)};
    lines << r.notes;
    for (const importing::TableSummary& s : r.tables)
        lines << QStringLiteral("%1: %2 records read, %3 deleted, %4 imported")
                     .arg(s.table)
                     .arg(s.read)
                     .arg(s.deleted)
                     .arg(s.imported);
    ctx.messages.ok(lines.join(shell::crlf), kOldTitle, seams::Icon::Information);
}

// Lays out the choices that run reads back directly from the widgets: the button's id gives the
// list, the item's data the encoding. Nothing is imported until the Import button is clicked.
ImportSheet::ImportSheet(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("IMPORTSHEET"), kSheetTitle, parent) {
    auto* group = new QGroupBox(QStringLiteral("List"), this);
    group->setObjectName(QStringLiteral("List"));
    list_ = new QButtonGroup(this);
    auto* lists = new QVBoxLayout(group);
    // The position in this array becomes the button id, which run casts to importing::ListKind:
    // Clients 0, Employees 1, Activities 2, Wip 3. The order must therefore match that enum, or
    // the rows would go into the wrong list.
    const std::pair<const char*, const char*> kinds[] = {{"Clients", "&Clients"},
                                                         {"Employees", "&Employees"},
                                                         {"Activities", "&Activity Types"},
                                                         {"Wip", "&Work in Progress"}};
    int id = 0;
    for (const auto& [name, caption] : kinds) {
        auto* b = new QRadioButton(QString::fromLatin1(caption), group);
        b->setObjectName(QString::fromLatin1(name));
        list_->addButton(b, id++);
        lists->addWidget(b);
    }
    // With one button checked from the start in an exclusive group, checkedId() always names a
    // list and is never -1.
    list_->button(0)->setChecked(true);

    file_ = field(QStringLiteral("File"), 1024);
    QPushButton* choose = button(QStringLiteral("GetFile"), QStringLiteral("..."));
    choose->setAccessibleName(QStringLiteral("Choose the spreadsheet"));
    encoding_ = new QComboBox(this);
    encoding_->setObjectName(QStringLiteral("Encoding"));
    // The encoding travels as item data, so captions and their order can change without affecting
    // run.
    encoding_->addItem(QStringLiteral("UTF-8"), int(importing::TextEncoding::Utf8));
    encoding_->addItem(QStringLiteral("Latin-1 (ISO 8859-1)"),
                       int(importing::TextEncoding::Latin1));
    encoding_->addItem(QStringLiteral("Windows-1252"), int(importing::TextEncoding::Windows1252));
    encoding_->setAccessibleName(QStringLiteral("Encoding of a CSV file"));
    dryRun_ = new QCheckBox(QStringLiteral("Check &only, add nothing"), this);
    dryRun_->setObjectName(QStringLiteral("DryRun"));
    QPushButton* import = button(QStringLiteral("Import"), QStringLiteral("&Import"));
    import->setDefault(true);
    QToolButton* quit = closeButton(QStringLiteral("Quit"));

    auto* fileLine = new QHBoxLayout;
    fileLine->addWidget(file_, 1);
    fileLine->addWidget(choose);
    auto* fields = new QFormLayout;
    fields->addRow(labelFor(QStringLiteral("&File"), file_), fileLine);
    fields->addRow(labelFor(QStringLiteral("E&ncoding of a CSV file"), encoding_), encoding_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(kSheetTitle));
    layout->addWidget(group);
    layout->addLayout(fields);
    layout->addWidget(dryRun_);
    layout->addLayout(buttonRow({import}, quit));
    // The tab order leaves the group from its last radio button, id 3; a further kind of list
    // would have to move this along.
    setTabOrder(list_->button(3), file_);
    setTabOrder(file_, choose);
    setTabOrder(choose, encoding_);
    setTabOrder(encoding_, dryRun_);
    setTabOrder(dryRun_, import);
    setTabOrder(import, quit);

    connect(choose, &QPushButton::clicked, this, &ImportSheet::chooseFile);
    connect(import, &QPushButton::clicked, this, &ImportSheet::run);
    list_->button(0)->setFocus();
}

// Starts from the folder of the file already entered. An empty answer leaves the entry as it was,
// and the focus returns to it either way. The path is shown with native separators, which run
// converts back.
void ImportSheet::chooseFile() {
    seams::FileChoice choice;
    choice.title = QStringLiteral("Spreadsheet to Import");
    choice.startFolder = QFileInfo(file_->text()).absolutePath();
    choice.extensions = {QStringLiteral("CSV"), QStringLiteral("XLSX")};
    choice.fileLabel = QStringLiteral("File");
    choice.acceptLabel = QStringLiteral("Import");
    const QString file = ctx.choosers.chooseFile(choice);
    if (!file.isEmpty())
        file_->setText(QDir::toNativeSeparators(file));
    file_->setFocus();
}

// Each attempt either leaves the loop with a result, adds columns to job.ignore and repeats, or
// reports the error and returns. The results are then tested in order: stopped, rows refused,
// success.
void ImportSheet::run() {
    const QString file = file_->text().trimmed();
    if (file.isEmpty()) {
        ctx.messages.ok(QStringLiteral("Choose the spreadsheet to import"), kSheetTitle,
                        seams::Icon::Exclamation);
        file_->setFocus();
        return;
    }
    importing::SheetJob job;
    job.kind = static_cast<importing::ListKind>(list_->checkedId());
    job.file = QDir::fromNativeSeparators(file);
    job.dryRun = dryRun_->isChecked();
    job.encoding = static_cast<importing::TextEncoding>(encoding_->currentData().toInt());
    importing::SheetResult r;
    for (;;) {
        try {
            // Database and dialog live inside the try block, so an exception destroys both before
            // the handler runs. The question about columns is thus asked with neither open, and
            // the next attempt opens them anew.
            store::Database db = ctx.dataset->open();
            Progress progress(this, kSheetTitle,
                              QStringLiteral("Reading %1...").arg(QFileInfo(file).fileName()));
            job.progress = [&](qint64 done) { return progress.done(done); };
            r = importing::importSheet(db, job);
            break;
        } catch (const importing::SheetError& e) {
            // Columns the list has no field for: left out only at the user's word.
            if (!e.unknownColumns().isEmpty() &&
                ctx.messages.yes(e.message() + shell::crlf +
                                     QStringLiteral("Leave %1 out and import the rest?")
                                         .arg(e.unknownColumns().size() == 1
                                                  ? QStringLiteral("that column")
                                                  : QStringLiteral("those columns")),
                                 kSheetTitle, seams::Icon::Question)) {
                // Added to the columns already left out, so a later attempt keeps the earlier
                // answers. Declining falls through to the message that the spreadsheet cannot be
                // imported.
                job.ignore << e.unknownColumns();
                continue;
            }
            ctx.messages.ok(QStringLiteral("The spreadsheet cannot be imported.") + shell::crlf +
                                e.message(),
                            kSheetTitle, seams::Icon::Exclamation);
            return;
        }
    }
    if (r.stopped) {
        ctx.messages.ok(QStringLiteral("The import was stopped; nothing was added."), kSheetTitle,
                        seams::Icon::Information);
        return;
    }
    // One refused row is enough for nothing to be added, so this returns with the screen still
    // open and the user can correct the file and try again.
    if (r.refusedRows > 0) {
        // A long list would not fit a message box: the first twenty, then a count.
        QStringList lines{QStringLiteral("%1 of %2 rows cannot be added; nothing was added.")
                              .arg(r.refusedRows)
                              .arg(r.rows)};
        for (qsizetype i = 0; i < r.refused.size() && i < 20; ++i)
            lines << QStringLiteral("Row %1: %2").arg(r.refused.at(i).row).arg(r.refused.at(i).why);
        // Counts from refusedRows, the full number: with 57 refused rows and twenty listed, the
        // last line says "... and 37 more."
        if (r.refusedRows > 20)
            lines << QStringLiteral("... and %1 more.").arg(r.refusedRows - 20);
        ctx.messages.ok(lines.join(shell::crlf), kSheetTitle, seams::Icon::Exclamation);
        return;
    }
    ctx.messages.ok(job.dryRun ? QStringLiteral("All %1 rows can be added; nothing was added.").arg(r.rows)
                               : QStringLiteral("%1 rows added.").arg(r.added),
                    kSheetTitle, seams::Icon::Information);
    // After a check the screen stays open, so the same choices can be imported by clearing the
    // tick box. Accepting tells the caller that the import was carried out.
    if (!job.dryRun)
        accept();
}

} // namespace menus
