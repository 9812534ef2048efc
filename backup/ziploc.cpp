/*
 * Lets the user point out the archiver program and keeps its place as two values, a folder and a
 * file name. The fields start from the globals, the chooser fills both from one chosen file, and
 * nothing outside the form's fields is altered until Save copies them to the globals and the
 * configuration file. The back-up screens later join the two values into the program to run, so
 * the folder part must keep its separator.
 */
#include "backup/ziploc.h"

#include "platform/os/paths.h"
#include "shell/core/inifile.h"
#include "shell/core/procedures.h"
#include "shell/core/usual.h"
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

QLabel* explanation(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// Read-only, so folder and file name change together, from one choice, and cannot drift apart.
QLineEdit* display(QWidget* parent, const QString& name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

// The folder part ends at the last separator (or drive colon) and keeps it.
qsizetype splitAt(const QString& file) {
    // "/usr/bin/zip" has its last slash at 8, so 9 is returned and the parts are "/usr/bin/" and
    // "zip". With no separator the search gives -1 and the result is 0: an empty folder and the
    // whole text as the name.
    qsizetype at = file.lastIndexOf(QLatin1Char('/'));
    // Elsewhere a backslash or colon may be part of a file name, so they divide only in the
    // Windows style, where "C:zip.exe" splits into "C:" and "zip.exe".
    if (platform::nativeStyle() == platform::PathStyle::Windows)
        at =
            std::max({at, file.lastIndexOf(QLatin1Char('\\')), file.lastIndexOf(QLatin1Char(':'))});
    return at + 1;
}

} // namespace

ZipLoc::ZipLoc(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("ZIPLOC"), QStringLiteral("Location of PARCEL Program"),
             parent) {
    auto* explain1 = explanation(
        this, QStringLiteral("Explain1"),
        QStringLiteral("%1 Needs to know where the PARCEL program is located before documents "
                       "CAN BE ISSUED ELECTRONICALLY.")
            .arg(ctx.g.systemname));
    auto* explain2 = explanation(
        this, QStringLiteral("explain2"),
        QStringLiteral("The program must be compatible with PARCEL version 2.31 calling "
                       "conventions\nIF NOT AVAILABLE - TRY USING A BATCH FILE TO 'CONVERT'. IF AN "
                       "ALTERNATIVE PROGRAM IS USED CARE SHOULD BE TAKEN TO SELECT ONE THAT CAN:"));
    auto* explain3 = explanation(
        this, QStringLiteral("Explain3"),
        QStringLiteral("1) Store long filenames.\nand\n2) Allow use of a specified file list."));

    zipPath_ = display(this, QStringLiteral("ZipPath"), ctx.g.zippath);
    zipExe_ = display(this, QStringLiteral("ZipEXE"), ctx.g.zipexe);
    auto* choose = button(QStringLiteral("GetImageFile"), QStringLiteral("..."));
    choose->setAccessibleName(QStringLiteral("Choose the archiver program"));
    auto* saveButton = button(QStringLiteral("Save"), QStringLiteral("&Save"));
    auto* quit = closeButton();

    auto* fields = new QGridLayout;
    fields->addWidget(labelFor(QStringLiteral("Location of &Executable"), zipPath_), 0, 0);
    fields->addWidget(zipPath_, 0, 1);
    fields->addWidget(choose, 0, 2);
    fields->addWidget(labelFor(QStringLiteral("&File Name"), zipExe_), 1, 0);
    fields->addWidget(zipExe_, 1, 1);
    zipPath_->setMinimumWidth(320);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explain1);
    layout->addWidget(explain2);
    layout->addWidget(explain3);
    layout->addLayout(fields);
    layout->addLayout(buttonRow({saveButton}, quit));

    setTabOrder(zipPath_, choose);
    setTabOrder(choose, zipExe_);
    setTabOrder(zipExe_, saveButton);
    setTabOrder(saveButton, quit);

    connect(choose, &QPushButton::clicked, this, &ZipLoc::chooseFile);
    connect(saveButton, &QPushButton::clicked, this, &ZipLoc::save);
    choose->setFocus();
}

void ZipLoc::chooseFile() {
    seams::FileChoice choice;
    choice.title = QStringLiteral("Directory");
    choice.fileLabel = QStringLiteral("Directory");
    choice.acceptLabel = QStringLiteral("Select");
    // Programs carry no extension here.
    if (platform::nativeStyle() == platform::PathStyle::Windows)
        choice.extensions = {QStringLiteral("EXE"), QStringLiteral("BAT")};
    // The volume is tested before the folder, and the stored path becomes the starting point only
    // when both exist; otherwise startFolder keeps its default.
    if (QFileInfo(shell::myVolName(zipPath_->text())).isDir() &&
        QFileInfo(zipPath_->text()).isDir())
        choice.startFolder = zipPath_->text();
    const QString file = ctx.choosers.chooseFile(choice);
    // Cancelling leaves both fields as they were, unlike the folder chooser of the back-up
    // screens, which empties its field.
    if (!file.isEmpty()) {
        const qsizetype at = splitAt(file);
        zipPath_->setText(file.left(at));
        zipExe_->setText(file.mid(at));
    }
    // Done after a cancel as well: files named without a folder are looked for in the data folder,
    // so the current folder is put back there whatever the chooser did. A failure is ignored.
    shell::tolerate([this] { return QDir::setCurrent(ctx.dataset->chosen()); });
}

// The globals are set first because the configuration file is written from them. Closing the
// screen by its other button skips this, and the old archiver stays.
void ZipLoc::save() {
    ctx.g.zippath = zipPath_->text();
    ctx.g.zipexe = zipExe_->text();
    shell::updateIniFile(ctx.g, ctx.dataset->chosen());
    accept();
}

} // namespace backup
