/*
 * Shows the workstation's data sets in a grid, lets the user add, edit, delete and find entries,
 * and finishes with the folder or server entry to open. open() prepares the list's folder and
 * container first, so the screen is built only once the list is open. Rows pass between the
 * methods as record numbers: refresh() rereads the list, makes the given row current and has
 * rowChanged() fill the two fields. Editing takes place in those same fields under form_, which
 * calls save() and then leaveEditMode(). use_ is held while the picker is up and released before
 * it closes.
 */
#include "registry/pickdata.h"

#include "platform/os/files.h"
#include "registry/kinds.h"
#include "shell/core/procedures.h"
#include "shell/core/usual.h"
#include "store/datasets/entry.h"
#include "store/datasets/handle.h"
#include "store/datasets/server.h"
#include "store/engine/names.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

namespace registry {

using seams::Icon;

// Looks only at the first two characters after trimming, in either case: " a:\data" is on a floppy
// drive, "C:\A:" is not. The save check in makeForm() relies on it.
bool onFloppyDrive(const QString& path) {
    const QString p = path.trimmed();
    return p.startsWith(QLatin1String("A:"), Qt::CaseInsensitive) ||
           p.startsWith(QLatin1String("B:"), Qt::CaseInsensitive);
}

using shell::withoutTrailingBlanks;

// With Windows paths "C:\DATA  " becomes "C:\DATA\". The callers here test for a blank path first
// and do not pass one in.
QString leftDataPath(const QString& text, platform::PathStyle style) {
    // A server entry is kept as typed: it names no folder.
    if (store::server::isEntry(text.trimmed()))
        return withoutTrailingBlanks(text);
    return platform::withTrailingSeparator(withoutTrailingBlanks(text), style);
}

namespace {

// Why the list cannot be used: the message and its title.
struct Refusal {
    // Shown by open() before any screen exists, unlike shell::ui::Refusal, which the record form
    // uses and which makeForm() brings in under the same short name.
    QString text;
    QString title;
};

// docdefault decides the advice: with the default location the user is told how to name another on
// the command line, otherwise that the location given there is at fault.
Refusal folderRefusal(const shell::Globals& g) {
    const QString title = QStringLiteral("Folder : %1 Does not exist.").arg(g.doclocation);
    if (g.docdefault)
        return Refusal{QStringLiteral("Unable to use the default location for creating list of "
                                      "Query Registers.") +
                           shell::crlf +
                           QStringLiteral("Try specifying one on the command line e.g. "
                                          "-PS:\\APPS\\QUILLON\\"),
                       title};
    return Refusal{QStringLiteral("Unable to use the location specified as a parameter on the "
                                  "command line") +
                       shell::crlf + QStringLiteral("for creating list of Query Registers."),
                   title};
}

// Stands for each outcome of ListUse::open other than Open, so also for a container that could not
// be made. The title joins folder and file name with nothing between: doclocation "C:\LISTS\" and
// dtafile "SETS" give "C:\LISTS\SETS.dbc", so doclocation has to bring its own closing separator.
Refusal lockedRefusal(const shell::Globals& g) {
    return {QStringLiteral("Unable to Access the list of Query Registers.") + shell::crlf +
                QStringLiteral("It seems to be locked!"),
            QStringLiteral("File: %1%2.dbc is Not Available.").arg(g.doclocation, g.dtafile)};
}

} // namespace

std::unique_ptr<PickData> PickData::open(shell::Context& ctx) {
    const shell::Globals& g = ctx.g;
    // Shows the message before asking for the program's end, then yields the nullptr that open()
    // returns; a caller must test for it before using the screen.
    const auto refuse = [&ctx](const Refusal& r) {
        ctx.messages.ok(r.text, r.title, Icon::Exclamation);
        ctx.app.endProgram(0);
        return nullptr;
    };
    // Whether the folder could be made is judged by looking for it again below, not by what
    // makeFolders returns.
    if (!QFileInfo(g.doclocation).isDir())
        shell::tolerate([&] { return platform::makeFolders(g.doclocation); });
    if (!QFileInfo(g.doclocation).isDir())
        return refuse(folderRefusal(g));

    store::DataSetList list(g.doclocation, g.dtafile);
    // A container that cannot be made shows up as one that cannot be opened.
    if (!list.containerExists())
        list.create();
    std::optional<store::ListUse> use;
    if (store::ListUse::open(list, use) != store::ListUse::Outcome::Open)
        return refuse(lockedRefusal(g));
    // The constructor is private, which rules out std::make_unique. The list and its open use move
    // into the screen, which holds them from here on.
    return std::unique_ptr<PickData>(new PickData(ctx, std::move(list), std::move(*use)));
}

PickData::PickData(shell::Context& context, store::DataSetList list, store::ListUse use)
    : Screen(context, QStringLiteral("PICKDATA"), QStringLiteral("Pick Database")),
      list_(std::move(list)), use_(std::move(use)) {
    const shell::Globals& g = ctx.g;

    // The order matters. layOut() places widgets that the make functions before it create, and
    // connectControls() needs the grid's model to be set. makeForm() binds the fields and buttons,
    // and must come before refresh(), because rowChanged() asks form_ whether an edit is running.
    auto* heading =
        Screen::heading(QStringLiteral("Time Databases Available from This Workstation"));
    makeGrid(heading);
    QLayout* info = makeWorkstationInfo();
    QLayout* fields = makeControls();
    layOut(heading, info, fields);
    connectControls();

    makeForm();
    // The data set used last here, else the one the list suggests to its users.
    std::optional<qint64> last;
    // The first description that is still in the list wins. If lastproject names an entry since
    // deleted, the suggestion is tried; if neither is found, last stays empty and refresh() is
    // given no row.
    for (const QString& desc : {g.lastproject, list_.suggestion()})
        if (!last && !desc.isEmpty())
            if (auto e = list_.findDescription(desc))
                last = e->recno;
    refresh(last);
}

// The data-set list in description order.
void PickData::makeGrid(QLabel* heading) {
    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    // Only the description is a visible column. The path is requested separately so that
    // rowChanged() can read it from the current row.
    model_ = new store::GridModel(store::containerPerUse(list_.containerFile()), store::listTable(),
                                  store::tags::kDataSets,
                                  {{store::fields::kDesc, QStringLiteral("Description"), 0,
                                    shell::CellKind::ReadOnly, QString()}},
                                  {store::fields::kPath}, this);
    grid_->setModel(model_);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setAccessibleName(heading->text());
    heading->setBuddy(grid_);
}

// What this workstation is: its name, the program's version, the system's.
QLayout* PickData::makeWorkstationInfo() {
    const shell::Globals& g = ctx.g;
    auto* systemName = new QLabel(g.systemname);
    systemName->setObjectName(QStringLiteral("SystemName"));
    auto* versionLabel = new QLabel(QStringLiteral("Version"));
    auto* versionText = new QLabel(g.version + u' ' + g.subver);
    versionText->setObjectName(QStringLiteral("VersionText"));
    versionLabel->setBuddy(versionText);
    auto* osText = new QLabel(
        QStringLiteral("%1 (%2 %3)")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()));
    osText->setObjectName(QStringLiteral("OsVersion"));

    auto* info = new QVBoxLayout;
    info->addWidget(systemName);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(versionLabel);
    versionRow->addWidget(versionText, 1);
    info->addLayout(versionRow);
    info->addWidget(osText);
    info->addStretch(1);
    return info;
}

// The entry's fields and the buttons; gives the fields laid out.
QLayout* PickData::makeControls() {
    // Paths keep their case where the file system tells cases apart.
    const auto pathCase = platform::nativeStyle() == platform::PathStyle::Windows
                              ? shell::ui::Field::Case::Upper
                              : shell::ui::Field::Case::AsTyped;
    // Descriptions are stored in capitals, so those typed here cannot differ by case alone. The
    // path follows pathCase, as changing its case could name another folder on a system that tells
    // cases apart.
    desc_ = field(QStringLiteral("Desc"), 60, shell::ui::Field::Case::Upper, true);
    dataPath_ = field(QStringLiteral("DataPath"), 250, pathCase, true);
    QLabel* descLabel = labelFor(QStringLiteral("Description"), desc_);
    QLabel* pathLabel = labelFor(QStringLiteral("Data Path"), dataPath_);

    addButton_ = button(QStringLiteral("Add"), QStringLiteral("&Add"));
    editButton_ = button(QStringLiteral("Edit"), QStringLiteral("&Edit"));
    saveButton_ = button(QStringLiteral("Save"), QStringLiteral("&Save"));
    abortButton_ = button(QStringLiteral("Abort"), QStringLiteral("&Abandon Changes"));
    getDataPath_ = button(QStringLiteral("GetDataPath"), QStringLiteral("..."));
    getDataPath_->setAccessibleName(QStringLiteral("Choose the data folder"));
    deleteButton_ = button(QStringLiteral("Delete"), QStringLiteral("&Delete"));
    selectButton_ = button(QStringLiteral("Select"), QStringLiteral("&Select Database"));
    findButton_ = button(QStringLiteral("Find"), QStringLiteral("&Find"));
    quit_ = closeButton(QStringLiteral("Quit"));

    auto* fields = new QGridLayout;
    fields->addWidget(descLabel, 0, 0);
    fields->addWidget(desc_, 0, 1, 1, 2);
    fields->addWidget(pathLabel, 1, 0);
    fields->addWidget(dataPath_, 1, 1);
    fields->addWidget(getDataPath_, 1, 2);
    return fields;
}

void PickData::layOut(QLabel* heading, QLayout* info, QLayout* fields) {
    auto* top = new QHBoxLayout;
    top->addWidget(grid_, 3);
    top->addLayout(info, 2);

    // Built on the screen itself, so the labels created without a parent in makeWorkstationInfo()
    // become its children, and are deleted with it, once their layout is added below.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(top, 1);
    layout->addLayout(fields);
    layout->addLayout(buttonRow({addButton_, editButton_, saveButton_, abortButton_, deleteButton_,
                                 selectButton_, findButton_},
                                quit_));

    // The tab order is not the visual one: the folder chooser sits beside the path but is reached
    // after Abandon.
    const QList<QWidget*> order{grid_,         desc_,         dataPath_,    addButton_,
                                editButton_,   saveButton_,   abortButton_, getDataPath_,
                                deleteButton_, selectButton_, findButton_,  quit_};
    setTabChain(order);
}

// Save and Abandon are not connected here, because makeForm() hands them to the record form. This
// must run after makeGrid(): setting a model on a Qt view gives it a new selection model, and a
// connection to the earlier one would miss the row changes.
void PickData::connectControls() {
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { rowChanged(); });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { select(); });
    connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
    connect(editButton_, &QPushButton::clicked, this, [this] { edit(); });
    connect(getDataPath_, &QPushButton::clicked, this, [this] { chooseFolder(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { remove(); });
    connect(selectButton_, &QPushButton::clicked, this, [this] { select(); });
    connect(findButton_, &QPushButton::clicked, this, [this] { find(); });
}

PickData::~PickData() = default;

std::optional<qint64> PickData::currentRecno() const {
    return model_->recnoAt(grid_->currentRow());
}

// A refresh rewrites both fields from the stored row, so during an edit it would wipe out what the
// user has typed.
void PickData::activated() {
    if (form_->editing())
        return;
    refresh(currentRecno());
    grid_->setFocus();
}

// Rereads the list; `current` names the row to make current (none when it is
// not in the list any more).
void PickData::refresh(std::optional<qint64> current) {
    {
        // Keeps currentChanged silent while the model reloads and the current cell moves.
        // rowChanged() is then called once below, which also covers the case where the cell stays
        // the same but its contents have changed.
        const QSignalBlocker quiet(grid_->selectionModel());
        // No row current is explicit, so that the grid does not pick the first
        // row when it receives the focus.
        grid_->setCurrentCell(model_->reload(current));
    }
    rowChanged();
}

// Fills the fields from the current row, or empties them when there is none. Select needs a row
// with a path that is not blank, and stays disabled during an edit.
void PickData::rowChanged() {
    const std::optional<store::Row> row = model_->rowAt(grid_->currentRow());
    const QString path = row ? withoutTrailingBlanks(row->text(store::fields::kPath)) : QString();
    desc_->setText(row ? withoutTrailingBlanks(row->text(store::fields::kDesc)) : QString());
    // A password put into a server entry elsewhere is never shown (nor used:
    // the entry is then refused when selected or saved).
    dataPath_->setText(store::shownEntry(path));
    selectButton_->setEnabled(!form_->editing() && row && !path.isEmpty());
}

namespace {
using store::fields::kDesc;
using store::fields::kPath;

// Tests the beginning only, so adding text after the placeholder description does not make it
// acceptable; the beginning itself must change.
bool isPlaceholder(const shell::ui::RecordForm& form) {
    return form.text(kDesc).startsWith(store::kPlaceholderDesc);
}
} // namespace

// The edit mode: Desc and DataPath editable, Save, Abandon and the folder
// chooser shown, the browsing controls disabled. Esc stays the close button's.
void PickData::makeForm() {
    using shell::ui::RecordForm;
    using shell::ui::Refusal;
    form_ = new RecordForm(*this, ctx, RecordForm::Use::InPlace);
    form_->bind(kDesc, desc_);
    form_->bind(kPath, dataPath_);
    form_->setButtons(saveButton_, abortButton_);
    form_->showWhileEditing({getDataPath_});
    form_->enableWhileBrowsing({addButton_, editButton_, deleteButton_, findButton_, grid_});
    form_->setBrowseDefault(selectButton_);
    form_->setEscapeAbandons(false);

    // A blank path is left blank instead of being passed on to receive a separator.
    const auto completePath = [](RecordForm& form) {
        const QString text = form.text(kPath);
        if (!withoutTrailingBlanks(text).isEmpty())
            form.set(kPath, leftDataPath(text));
    };
    form_->onLeaving(kPath, completePath);
    // A path shown as stored and never entered is completed as well.
    form_->onSaving(completePath);
    form_->require([](const RecordForm& form) { return !isPlaceholder(form); },
                   Refusal(QStringLiteral("You must change the description to something more "
                                          "meaningful!"),
                           kDesc));
    form_->check([this](const RecordForm& form) -> std::optional<Refusal> {
        if (!onFloppyDrive(form.text(kPath)))
            return std::nullopt;
        const QString br = shell::crlf;
        return Refusal(ctx.g.systemname +
                           QStringLiteral(" will not allow a Database to be created on either "
                                          "an A: or B: drive") +
                           br + br +
                           QStringLiteral("This is because it will be too slow, and very "
                                          "limited in size") +
                           br + br + QStringLiteral("Select another location and retry"),
                       QString(), QStringLiteral("Problem"));
    });
    // A password never enters the list, where every workstation would read it.
    form_->check([](const RecordForm& form) -> std::optional<Refusal> {
        const QString path = withoutTrailingBlanks(form.text(kPath)).trimmed();
        if (!store::server::isEntry(path))
            return std::nullopt;
        // parse is called only for the error it may throw; its result is dropped. The error's own
        // message becomes the refusal, placed on the path field. Ordinary folders have already
        // passed above.
        try {
            store::server::parse(path);
        } catch (const store::Error& e) {
            return Refusal(e.message(), kPath, QStringLiteral("Problem"));
        }
        return std::nullopt;
    });
    form_->onSave([this](const RecordForm& form) { return save(form); });
    // Abandon is held to the same rule as Save: while the description still begins with the
    // placeholder text, the user cannot leave the edit this way.
    form_->checkOnAbandon([](const RecordForm& form) -> std::optional<Refusal> {
        if (!isPlaceholder(form))
            return std::nullopt;
        return Refusal(QStringLiteral("You must change the project description to something "
                                      "more meaningful."),
                       kDesc);
    });
    form_->onSaved([this] { leaveEditMode(); });
    form_->onAbandoned([this] { leaveEditMode(); });
}

void PickData::edit() {
    const std::optional<qint64> recno = currentRecno();
    if (!recno)
        return;
    // Fixes the row for the whole edit: save() writes to this record number and leaveEditMode()
    // returns to it, whatever the grid does meanwhile.
    editRecno_ = *recno;
    form_->begin();
    // Select is not among the form's browsing controls, since its state also depends on the row's
    // path. It is switched off by hand here, and rowChanged() sets it again after the edit.
    selectButton_->setEnabled(false);
}

// Returns a refusal when another entry has the description, and nothing when the edit may end,
// which covers both a written row and one that has gone.
std::optional<shell::ui::Refusal> PickData::save(const shell::ui::RecordForm& form) {
    QString path = withoutTrailingBlanks(form.text(kPath));
    // Made absolute now: the data-set loop changes the current folder. A
    // server entry is no path and stays as typed.
    path = store::server::isEntry(path.trimmed()) ? path.trimmed() : platform::absolutePath(path);
    switch (list_.update(editRecno_, form.text(kDesc), path)) {
    case store::UpdateOutcome::DescriptionTaken:
        return shell::ui::Refusal(
            QStringLiteral("Sorry a Database with this description Already Exists"), kDesc);
    case store::UpdateOutcome::Gone:
        // Nothing was written; the edit ends as the row has.
        rowGone();
        break;
    case store::UpdateOutcome::Saved:
        break;
    }
    return std::nullopt;
}

// Only tells the user. Rereading the list is left to the callers' path: leaveEditMode() after an
// edit, and the refresh in remove() after a deletion.
void PickData::rowGone() {
    ctx.messages.ok(shell::ui::Grid::staleEditText(), shell::ui::Grid::staleEditTitle(),
                    Icon::Exclamation);
}

// The row is looked up by record number because a new description can move it in the sorted list.
// The refresh also replaces abandoned text with the stored values.
void PickData::leaveEditMode() {
    refresh(editRecno_);
    grid_->setFocus();
}

void PickData::chooseFolder() {
    const QString typed = withoutTrailingBlanks(dataPath_->text());
    QString start;
    // The folder test is made on what myVolName gives for the typed path, not on the path itself.
    // If it fails, the chooser opens without a starting folder.
    if (!typed.isEmpty() && QFileInfo(shell::myVolName(typed)).isDir())
        start = typed;
    const QString chosen = ctx.choosers.chooseFolder(QStringLiteral("Data Path"), start);
    // The folder chooser gives a folder without its closing separator; the list
    // holds folders with it.
    if (!withoutTrailingBlanks(chosen).isEmpty())
        dataPath_->setText(leftDataPath(chosen));
}

void PickData::remove() {
    // Row and record number are taken before the question is asked, so the entry deleted is the
    // one that was current at that moment.
    const int row = grid_->currentRow();
    const std::optional<qint64> recno = currentRecno();
    if (recno &&
        ctx.messages.yes(QStringLiteral("Are You Sure"), QStringLiteral("Delete DataLocation"))) {
        // Chosen before the deletion, while row numbers still fit the model: deleting row 3 moves
        // to row 2, deleting row 0 of several moves to row 1, and deleting the only row leaves
        // none.
        std::optional<qint64> next;
        if (row > 0)
            next = model_->recnoAt(row - 1);
        else if (model_->rowCount() > 1)
            next = model_->recnoAt(1);
        if (!list_.remove(*recno))
            rowGone();
        refresh(next);
    } else {
        refresh(recno);
    }
    grid_->setFocus();
}

void PickData::select() {
    // A double click on the grid also leads here without passing the Select button, so the
    // conditions that disable the button are checked again, the blank path just below.
    if (!currentRecno() || form_->editing())
        return;
    shell::Globals& g = ctx.g;
    const QString folder = withoutTrailingBlanks(dataPath_->text());
    if (folder.isEmpty())
        return;
    ctx.dataset->select(folder);
    g.projtitle = desc_->text();
    g.lastproject = desc_->text();
    // A server data set is looked at by the data-set loop, which explains a
    // server that cannot be used.
    if (store::server::isEntry(folder.trimmed())) {
        // The list is released before finish() passes the entry on. No folder test is made on this
        // path, because a server entry names none.
        use_.reset();
        ctx.dataset->select(folder.trimmed());
        finish(screen::PickData::Result{folder.trimmed()});
        return;
    }
    if (!QFileInfo(folder).isDir())
        shell::tolerate([&] { return platform::makeFolders(folder); });
    // A folder that is missing and cannot be made leaves the picker open with the list still in
    // use, so another entry can be chosen.
    if (!QFileInfo(folder).isDir()) {
        ctx.messages.ok(QStringLiteral("System Problem - Unable to Access/Create Folder"),
                        QStringLiteral("Error"), Icon::Exclamation);
        return;
    }
    use_.reset();
    finish(screen::PickData::Result{folder});
}

void PickData::add() {
    using Way = screen::NewProj::Way;
    std::optional<screen::NewProj::Result> made;
    if (ctx.g.base_path.isEmpty()) {
        // Without a base folder there is nothing to register under: outcome 1 at once.
        ctx.g.option = 1;
        made = screen::NewProj::Result{Way::Added, std::nullopt};
    } else {
        made = openScreen<screen::NewProj>();
    }
    if (!made)
        return;
    if (made->way == Way::Added) {
        // Without a new record number, as when there is no base folder, the current row is kept.
        refresh(made->recno ? made->recno : currentRecno());
        grid_->setFocus();
    } else {
        // The placeholder entry must be current before edit() is called, because edit() works on
        // whatever row is current.
        refresh(list_.placeholder());
        edit();
    }
}

void PickData::find() {
    // The search takes and gives record numbers, so the row found can be located after the list is
    // reread. Closing it without a result leaves the current row alone.
    if (const auto found = openScreen<screen::FindData>({currentRecno()})) {
        refresh(found->recno);
        grid_->setFocus();
    }
}

void PickData::closeClicked() {
    if (!ctx.messages.yes(QStringLiteral("Exit %1").arg(ctx.g.systemname),
                          QStringLiteral("Leave Now")))
        return;
    // Cleared so that a folder left from an earlier selection is not taken for a choice made now.
    ctx.g.datalocation.clear();
    use_.reset();
    Screen::reject();
}

} // namespace registry
