/*
 * Gathers the data set's maintenance functions on two tab pages. The constructor builds each
 * button through action(), which also notes the screen a button depends on; activated() then uses
 * those notes, and the user's rights, to decide what is enabled. Clicks open another screen, print
 * a report, save defaults or hand over to an archiver flow, after which the enabled states are
 * worked out again. The data set is opened briefly by the functions that read it and is not held
 * by the screen.
 */
#include "menus/othutils.h"

#include "backup/archiver.h"
#include "menus/imports.h"
#include "menus/kinds.h"
#include "menus/menuproj.h"
#include "report/layout/run.h"
#include "report/sources/receivables.h"
#include "seams/widgets/screens.h"
#include "shell/core/inifile.h"
#include "shell/core/printer.h"
#include "shell/core/usual.h"
#include "store/maintenance/archive.h"
#include "store/datasets/handle.h"
#include "store/datasets/defaults.h"
#include "store/domain/project.h"
#include "store/domain/settings.h"
#include "store/engine/tables.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace menus {

OthUtils::OthUtils(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("OTHUTILS"), QStringLiteral("Other Utilities"), parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The pages are created without a parent; addTab below hands them to the tab widget, which
    // then owns them.
    pf1_ = new QTabWidget(this);
    pf1_->setObjectName(QStringLiteral("PF1"));
    advanced_ = new QWidget;
    advanced_->setObjectName(QStringLiteral("Advanced"));
    importExport_ = new QWidget;
    importExport_->setObjectName(QStringLiteral("ImportExport"));
    pf1_->addTab(advanced_, QStringLiteral("&Advanced Settings / Utilities"));
    // The doubled ampersand shows as one; the single one marks the access key.
    pf1_->addTab(importExport_, QStringLiteral("&Import / Export Back-Up && Restore"));
    // Both page captions whole: the screen is as wide as its tabs.
    pf1_->tabBar()->setElideMode(Qt::ElideNone);
    pf1_->tabBar()->setUsesScrollButtons(false);

    // No screen name is passed here, so activated() does not tie this button to a registered
    // screen. The same goes for the aged debt, save defaults and import tables buttons.
    auto* setPrinter =
        action(advanced_, QStringLiteral("SETPRINTER"), QStringLiteral("Select &Printer"));
    connect(setPrinter, &QPushButton::clicked, this, &OthUtils::selectPrinter);
    auto* changeProj = action(advanced_, QStringLiteral("ChangeProj"),
                              QStringLiteral("&Change Database No."), QStringLiteral("CHANPROJ"));
    connect(changeProj, &QPushButton::clicked, this,
            [this] { openScreen(QStringLiteral("CHANPROJ")); });
    auto* reindex = action(advanced_, QStringLiteral("Reindex"),
                           QStringLiteral("Pack and Reinde&x"), QStringLiteral("MAKETABL"));
    connect(reindex, &QPushButton::clicked, this, &OthUtils::packAndReindex);
    auto* selproj = action(advanced_, QStringLiteral("Selproj"),
                           QStringLiteral("Change Project Details"), QStringLiteral("EDITPROJ"));
    connect(selproj, &QPushButton::clicked, this, &OthUtils::changeProjectDetails);
    auto* firm = action(advanced_, QStringLiteral("FirmDetails"), QStringLiteral("&Firm Details"),
                        QStringLiteral("FIRMDETAILS"));
    connect(firm, &QPushButton::clicked, this,
            [this] { openScreen(QStringLiteral("FIRMDETAILS")); });
    auto* activities = action(advanced_, QStringLiteral("ActivityTypes"),
                              QStringLiteral("Activity Types"), QStringLiteral("ACTTYPES"));
    connect(activities, &QPushButton::clicked, this,
            [this] { openScreen(QStringLiteral("ACTTYPES")); });
    auto* calendar = action(advanced_, QStringLiteral("Calendar"), QStringLiteral("C&alendar"),
                            QStringLiteral("CALENDAR"));
    // Without a start date the calendar edits the holidays.
    connect(calendar, &QPushButton::clicked, this,
            [this] { openScreen(QStringLiteral("CALENDAR")); });
    auto* reprice = action(advanced_, QStringLiteral("Reprice"),
                           QStringLiteral("Re-price &Unbilled Time..."), QStringLiteral("REPRICE"));
    connect(reprice, &QPushButton::clicked, this, [this] { openScreen<screen::Reprice>(); });
    auto* agedDebt = action(advanced_, QStringLiteral("AgedDebt"), QStringLiteral("Aged &Debt"));
    connect(agedDebt, &QPushButton::clicked, this, &OthUtils::printAgedDebt);

    // The buttons held in members are the ones activated() has to switch off by themselves for a
    // view-only user, because their page stays open to that user.
    restore_ = action(importExport_, QStringLiteral("Restore"), QStringLiteral("&Restore Data"),
                      QStringLiteral("RESTORE"));
    // Goes through archiverFlow and not straight to the flow, so that the enabled states are
    // refreshed afterwards.
    connect(restore_, &QPushButton::clicked, this,
            [this] { archiverFlow(&backup::openRestore); });
    backUp_ = action(importExport_, QStringLiteral("BackUp"), QStringLiteral("&Back-Up Data"),
                     QStringLiteral("BACKUP"));
    connect(backUp_, &QPushButton::clicked, this,
            [this] { archiverFlow(&backup::openBackUp); });
    auto* zipFile = action(importExport_, QStringLiteral("ZipFile"),
                           QStringLiteral("Location of &Zip program"), QStringLiteral("ZIPLOC"));
    connect(zipFile, &QPushButton::clicked, this, [this] { archiverFlow(&backup::openZipLoc); });
    auto* saveDefaults = action(importExport_, QStringLiteral("SaveDefaults"),
                                QStringLiteral("&Save Settings as Defaults for New Projects"));
    connect(saveDefaults, &QPushButton::clicked, this, &OthUtils::saveDefaults);
    auto* importTables = action(importExport_, QStringLiteral("ImportTables"),
                                QStringLiteral("Import &Old Tables..."));
    connect(importTables, &QPushButton::clicked, this, [this] { importOldTables(*this, ctx); });
    importSheet_ = action(importExport_, QStringLiteral("ImportSheet"),
                          QStringLiteral("I&mport from Spreadsheet..."), QStringLiteral("IMPORTSHEET"));
    connect(importSheet_, &QPushButton::clicked, this,
            [this] { openScreen<screen::ImportSheet>(); });

    QToolButton* quit = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pf1_);
    layout->addLayout(bottom);
}

// What is owed, aged to today, in the preview.
void OthUtils::printAgedDebt() {
    report::Data aged;
    {
        // The block closes the database before the preview runs; the report works from the data
        // collected in aged.
        const store::Database db = ctx.dataset->open();
        aged = report::sources::agedDebt(db, ctx.clock.today(), store::readSettings(db).dateOrder);
        // Without a project the heading fields keep their defaults. Numbers are stored
        // blank-filled, hence the trimming.
        if (const auto p = store::firstProject(db))
            aged.project = {p->number.trimmed(), p->title.trimmed(), p->logo};
    }
    report::run(ctx, QStringLiteral("AGEDDEBT"), std::move(aged));
}

// Buttons appear on a page in the order of the calls. A non-empty screen name is entered in
// screenOf_, which makes the button's enabled state follow that screen's presence; leave it empty
// for a button that does its work here.
QPushButton* OthUtils::action(QWidget* page, const QString& name, const QString& caption,
                              const QString& screen) {
    QPushButton* b = button(name, caption);
    b->setParent(page);
    b->setMinimumWidth(320);
    // The first button on a page creates its layout, and later ones are appended to it.
    if (!page->layout())
        new QVBoxLayout(page);
    page->layout()->addWidget(b);
    if (!screen.isEmpty())
        screenOf_.insert(b, screen);
    return b;
}

void OthUtils::activated() {
    // Without a screen registry every button in screenOf_ is disabled. This loop sets the state
    // afresh on each activation, so the view-only limits must come after it, or it would enable
    // Back-Up, Restore and the spreadsheet import again.
    for (auto it = screenOf_.cbegin(); it != screenOf_.cend(); ++it)
        it.key()->setEnabled(ctx.screens && ctx.screens->has(it.value()));
    // View-only rights: only the archiver's location and saving the defaults.
    const bool viewOnly = ctx.g.userid == QLatin1String("U");
    // Set in both directions, so the page comes back when the rights are no longer view-only.
    pf1_->setTabEnabled(pf1_->indexOf(advanced_), !viewOnly);
    advanced_->setEnabled(!viewOnly);
    if (viewOnly) {
        backUp_->setEnabled(false);
        restore_->setEnabled(false);
        importSheet_->setEnabled(false); // it adds to the data set
        // Moves off the advanced page, which has just been disabled and is the first tab.
        pf1_->setCurrentWidget(importExport_);
    }
}

// Answering No is not a cancel: it leads to setPrinter, while Yes takes the default printer. Both
// are given the location of the chosen data set.
void OthUtils::selectPrinter() {
    if (ctx.messages.yes(QStringLiteral("Do you want to select the 'Windows DEFAULT' Printer"),
                         QStringLiteral("Select Default")))
        shell::useDefaultPrinter(ctx, ctx.dataset->chosen());
    else
        shell::setPrinter(ctx, ctx.dataset->chosen());
}

void OthUtils::packAndReindex() {
    // Its default arguments are maintenance mode: "Do It!" packs, then the
    // program ends.
    openScreen(QStringLiteral("MAKETABL"));
}

// reloadProject also refreshes the project title and may open the back-up warning, so that screen
// can follow the edit. If g.project is blank, the first project becomes the current one.
void OthUtils::changeProjectDetails() {
    openScreen<screen::EditProj>({ctx.g.project});
    // Always, saved or not: the working days and date order take effect at once.
    reloadProject(ctx, ctx.g.project);
}

// The flow may end the program, in which case the screen is not refreshed. Otherwise activated()
// is called directly to bring the buttons up to date with whatever screens and rights now apply.
void OthUtils::archiverFlow(void (*flow)(shell::Context&)) {
    flow(ctx);
    if (!ctx.app.ended())
        activated();
}

void OthUtils::saveDefaults() {
    if (!ctx.messages.yes(QStringLiteral("Save current Database settings as defaults for new "
                                         "Databases"),
                          QStringLiteral("Are You Sure")))
        return;
    // Starts false and is set inside the tolerated call, so an attempt that breaks off before the
    // assignment shows no confirmation.
    bool saved = false;
    shell::tolerate([&] {
        const store::Database db = ctx.dataset->open();
        // The name is appended to g.whereami as it is, with no separator put between them.
        saved =
            store::saveDefaults(db, ctx.g.whereami + QStringLiteral("DEFAULTS"), ctx.g.systemname);
    });
    if (saved)
        ctx.messages.ok(QStringLiteral("Saved Database Settings"), QStringLiteral("Ok"),
                        seams::Icon::Exclamation);
}

} // namespace menus
