/*
 * Gives the data set a new number: the entry is checked and confirmed, the number is changed
 * through the store, and the user is then offered a matching rename of the data folder. Progress
 * and results appear in a message line and in message boxes. After a completed change the program
 * ends, whatever became of the folder. Until then ctx.g.project still holds the old number, which
 * the rename relies on.
 */
#include "registry/chanproj.h"

#include "platform/os/paths.h"
#include "shell/core/procedures.h"
#include "shell/core/usual.h"
#include "store/datasets/dataset.h"
#include "store/datasets/handle.h"
#include "store/domain/project.h"
#include "store/maintenance/renumber.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace registry {

using shell::withoutTrailingBlanks;

ChanProj::ChanProj(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("CHANPROJ"), QStringLiteral("Change Database Number"),
             parent) {
    jobNo_ =
        field(QStringLiteral("JobNo"), store::kProjectNoWidth, shell::ui::Field::Case::Upper, true);
    // The box starts with the present number, so pressing the button without editing leads to the
    // "are the same" message.
    jobNo_->setText(ctx.g.project);
    pathToData_ = new QLineEdit(this);
    pathToData_->setObjectName(QStringLiteral("PathToData"));
    pathToData_->setReadOnly(true);
    // The path is for information only: it cannot be edited and is left out of the Tab order, but
    // changeClicked() reads the folder from it.
    pathToData_->setFocusPolicy(Qt::NoFocus);
    pathToData_->setText(ctx.dataset->chosen());
    pathToData_->setMinimumWidth(380);
    message_ = messageLine();
    change_ = button(QStringLiteral("ChangeNumber"), QStringLiteral("Change &Database Number"));
    change_->setDefault(true);
    connect(change_, &QPushButton::clicked, this, &ChanProj::changeClicked);
    QToolButton* quit = closeButton(QStringLiteral("Quit"), QStringLiteral("Quit"));

    auto* grid = new QGridLayout;
    grid->addWidget(labelFor(QStringLiteral("&New Database Number"), jobNo_), 0, 0);
    grid->addWidget(jobNo_, 0, 1);
    grid->addWidget(labelFor(QStringLiteral("Path To Data"), pathToData_), 1, 0);
    grid->addWidget(pathToData_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(message_);
    layout->addLayout(buttonRow({change_}, quit));
    setTabOrder(jobNo_, change_);
    setTabOrder(change_, quit);
    jobNo_->setFocus();
}

void ChanProj::say(const QString& text) {
    message_->setText(text);
    // changeClicked() keeps the event loop waiting while it works, so a normal update would be
    // painted only afterwards; repaint() draws the text at once.
    message_->repaint();
}

void ChanProj::changeClicked() {
    shell::Globals& g = ctx.g;
    // Cut and then padded to the fixed width, since leftJustified() alone does not shorten a
    // longer text. If the width were 6, "AB1" would become "AB1" and three blanks.
    const QString number = jobNo_->text()
                               .left(store::kProjectNoWidth)
                               .leftJustified(store::kProjectNoWidth, QLatin1Char(' '));
    // The folder keeps its case: on a case-sensitive file system an upper-cased
    // path names another folder.
    const QString shown = withoutTrailingBlanks(pathToData_->text());
    // Both sides are padded to the same width, so trailing blanks alone do not make two numbers
    // differ.
    if (number == g.project.leftJustified(store::kProjectNoWidth, QLatin1Char(' '))) {
        ctx.messages.ok(QStringLiteral("Current and New Project Numbers are the same!"),
                        QStringLiteral("Error"), seams::Icon::Exclamation);
        return;
    }
    if (!store::hasContainer(shown, g.systemname)) {
        ctx.messages.ok(QStringLiteral("%1 Database Does Not Exist").arg(g.systemname),
                        QStringLiteral("Error"), seams::Icon::Exclamation);
        return;
    }
    if (!ctx.messages.yes(QStringLiteral("Change Database Number"), QStringLiteral("Are You Sure")))
        return;

    say(QStringLiteral("Changing Database Number..."));
    const store::DataSetLocation where = store::DataSetLocation::resolve(shown, g.systemname);
    const store::RenumberOutcome outcome =
        store::changeProjectNumber(where, number, [this](const QString& table) {
            say(QStringLiteral("Changing Database Number:") + table);
        });
    // Every outcome but Done clears the progress text, tells the user and returns, so neither the
    // folder rename nor the end of the program follows.
    switch (outcome) {
    case store::RenumberOutcome::MarkerPresent:
    case store::RenumberOutcome::MarkerNotCreatable:
        say(QString());
        ctx.messages.ok(QStringLiteral("Unable to Lock System"), QStringLiteral("Error"));
        return;
    case store::RenumberOutcome::InUse:
        // Rewriting the tables under another workstation would mix numbers.
        say(QString());
        ctx.messages.ok(QStringLiteral("Cannot Change - the Project is in use by another User"),
                        QStringLiteral("Problem"), seams::Icon::Exclamation);
        return;
    case store::RenumberOutcome::Done:
        break;
    }

    // Both numbers lose their padding here, because a folder name would hold the number without
    // the trailing blanks.
    offerRename(withoutTrailingBlanks(g.project), withoutTrailingBlanks(number), shown);

    say(QStringLiteral("Database Number Change Completed"));
    ctx.messages.ok(
        QStringLiteral("Sorry - You Now Have To Exit and ReLoad %1 System").arg(g.systemname),
        QStringLiteral("Quit"));
    // Reached whether the folder was moved, left alone or could not be moved, because the number
    // has changed by now and the running program still holds the old one.
    ctx.app.endProgram();
}

void ChanProj::offerRename(const QString& oldNumber, const QString& newNumber,
                           const QString& shown) {
    shell::Globals& g = ctx.g;
    const QString old = withoutTrailingBlanks(ctx.dataset->chosen());
    // The rename is offered only if the folder's path contains the old number and not yet the new
    // one. The empty test matters: every string contains the empty string, and replacing it would
    // insert the new number between all the characters.
    if (oldNumber.isEmpty() || !old.contains(oldNumber) || shown.contains(newNumber))
        return;
    QString moved = old;
    // Replaces every occurrence, matching case: from A12 to B34, /data/A12 becomes /data/B34,
    // while /data/a12 was already turned away by the test above.
    moved.replace(oldNumber, newNumber);
    // An existing target is left untouched, and a source that is not a folder is not moved; both
    // end without a message.
    if (QFileInfo::exists(moved) || !QFileInfo(old).isDir())
        return;
    // All three values go into one arg() call, so a path that itself contains something like %1 is
    // not filled in again.
    if (!ctx.messages.yes(QStringLiteral("Attempt to Change Data Location:%1From:%2%1To:%3")
                              .arg(shell::crlf, old, moved),
                          QStringLiteral("Change Data Location")))
        return;
    // This program must not hold the folder as its current one.
    shell::tolerate([] { return QDir::setCurrent(QDir::rootPath()); });
    const store::FolderMove result =
        store::moveDataFolder(old, moved, g.doclocation, g.dtafile, g.systemname);
    const QString unable = QStringLiteral("Unable to change Data Location.%1%1If you need to do "
                                          "this you will have to do it manually.")
                               .arg(shell::crlf);
    // The result only decides the message. A failed move does not undo the number change, and both
    // failures advise moving the folder by hand, differing only in the title.
    switch (result) {
    case store::FolderMove::Moved:
        ctx.messages.ok(QStringLiteral("Data Location Changed on this workstation for %1 "
                                       "only.%2You must check other workstations manually.")
                            .arg(g.systemname, shell::crlf),
                        QStringLiteral("Changed"), seams::Icon::Exclamation);
        break;
    case store::FolderMove::NoDataSet:
        ctx.messages.ok(unable, QStringLiteral("Problem"), seams::Icon::Exclamation);
        break;
    case store::FolderMove::Failed:
        ctx.messages.ok(unable, QStringLiteral("System Problem"), seams::Icon::Exclamation);
        break;
    }
}

} // namespace registry
