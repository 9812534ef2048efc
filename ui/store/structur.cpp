/*
 * Compares the version stored in a data set with the program's and shows a screen when they
 * differ. updateStru() makes the check and opens the screen; activated() then either restricts the
 * user's rights, when the data set is newer, or offers the update. doIt() runs the upgrade and
 * reports each step through callbacks into the log. log_ holds the text as built, and the widget
 * shows a copy with its line ends converted.
 */
#include "ui/store/structur.h"

#include "platform/os/paths.h"
#include "seams/widgets/screens.h"
#include "store/datasets/handle.h"
#include "ui/store/kinds.h"
#include "store/maintenance/upgrade.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace store::ui {

namespace {

// Trimmed for display; versionDiffers() and isNewer() are given ctx.g.version as it stands.
QString programVersion(const shell::Context& ctx) {
    return ctx.g.version.trimmed();
}

} // namespace

// The result tells the caller nothing about the check, since it is true whether or not the screen
// was opened. Without a screen registry in the context the difference is passed over.
bool updateStru(shell::Context& ctx) {
    const std::optional<QString> stored = store::versionRow(ctx.dataset->open());
    if (store::versionDiffers(stored, ctx.g.version) && ctx.screens)
        ctx.screens->open<screen::Structur>();
    return true;
}

StructurScreen::StructurScreen(shell::Context& c, QWidget* parent)
    : Screen(c, QStringLiteral("STRUCTUR"), QStringLiteral("Updating Database Structure"), parent) {
    // No close box: the screen is left through "Done" or "Exit System".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    message_ = new QLineEdit(this);
    message_->setObjectName(QStringLiteral("Message"));
    message_->setReadOnly(true);
    message_->setAccessibleName(QStringLiteral("Versions"));
    message_->setMinimumWidth(460);
    shell::ui::setTextColour(message_, shell::ui::kMessageRed);

    message2_ = new QLineEdit(this);
    message2_->setObjectName(QStringLiteral("Message2"));
    message2_->setReadOnly(true);
    message2_->setAccessibleName(QStringLiteral("Data folder"));
    shell::ui::setTextColour(message2_, Qt::blue);

    edit1_ = new QPlainTextEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setReadOnly(true);
    edit1_->setAccessibleName(QStringLiteral("Progress of the update"));
    shell::ui::setTextColour(edit1_, shell::ui::kMessageRed);

    doit_ = button(QStringLiteral("DOIT"), QStringLiteral("&Update Structure Now"));
    done_ = button(QStringLiteral("Done"), QStringLiteral("&Done"));
    quit_ = button(QStringLiteral("Quit"), QStringLiteral("E&xit System"));
    connect(doit_, &QPushButton::clicked, this, [this] { doIt(); });
    connect(done_, &QPushButton::clicked, this, [this] { accept(); });
    connect(quit_, &QPushButton::clicked, this, [this] { ctx.app.endProgram(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(message2_);
    layout->addWidget(edit1_);
    layout->addLayout(buttonRow({doit_, done_}, quit_));
    setTabOrder(doit_, done_);
    setTabOrder(done_, quit_);
}

QString StructurScreen::folder() const {
    return ctx.dataset->entry();
}

void StructurScreen::setLog(const QString& text) {
    log_ = text;
    // The log breaks lines at CR LF and at a lone CR alike.
    QString shown = log_;
    // CR LF must go first. Were the lone CR replaced first, "a\r\nb" would become "a\n\nb" and
    // show an empty line.
    shown.replace(shell::crlf, QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    edit1_->setPlainText(shown);
    edit1_->repaint();
}

// Builds on log_, not on the widget's text, whose line ends were already converted; the whole text
// is set again each time.
void StructurScreen::appendLog(const QString& text) {
    setLog(log_ + text);
}

// Offers one of two ways on, with "Exit System" left on view in both: "Done" for a data set newer
// than the program, "Update Structure Now" otherwise. A data set without a version row counts as
// an empty version here.
void StructurScreen::activated() {
    const QString stored = store::versionRow(ctx.dataset->open()).value_or(QString());
    message_->setText(
        QStringLiteral("System Version: %1  Database Version:%2").arg(programVersion(ctx), stored));
    message2_->setText(folder());
    doit_->hide();
    done_->hide();

    if (store::isNewer(stored, ctx.g.version)) {
        setLog(QStringLiteral("This copy of the system is out-of-date.\r\nContact support to get "
                              "it updated ASAP. \r\nYour User Rights Have been set to View "
                              "Only.\r\n"));
        // Changes the shared globals, not just this screen, so the restriction outlasts the
        // dialog.
        ctx.g.userid = QStringLiteral("U");
        done_->show();
        done_->setDefault(true);
        done_->setFocus();
        return;
    }
    setLog(QStringLiteral("Database Structure Not up-to-date, Update It Now\r\n"));
    doit_->show();
    doit_->setDefault(true);
    doit_->setFocus();
}

void StructurScreen::doIt() {
    // Read before the upgrade begins, so that the message can still name the version the data set
    // came from.
    const QString stored = store::versionRow(ctx.dataset->open()).value_or(QString());
    done_->setEnabled(false);

    // The callbacks refer to `stored` and to this screen; they are used while upgradeDataSet()
    // runs, when both are still alive.
    store::UpgradeProgress progress;
    progress.started = [&](const QString&) {
        message_->setText(QStringLiteral("Updating Database Structure from %1 to %2")
                              .arg(stored, programVersion(ctx)));
        message_->repaint();
    };
    progress.step = [this](const QString& version) {
        // The step's line ends in a lone CR, which setLog() shows as a line break, so the next
        // step or "Update Completed" starts on a new line.
        appendLog(QStringLiteral("Updating structure to: %1\r").arg(version));
    };
    // Just Done falls out of the switch. The other outcomes tell the user why and end the program,
    // because the data set still has a structure that does not match.
    switch (store::upgradeDataSet(ctx.dataset->location(), progress)) {
    case store::UpgradeOutcome::MarkerPresent:
    case store::UpgradeOutcome::MarkerNotCreatable:
        ctx.messages.ok(QStringLiteral("Unable to Lock System"), QStringLiteral("Error"));
        ctx.app.endProgram();
        return;
    case store::UpgradeOutcome::InUse:
        ctx.messages.ok(QStringLiteral("Cannot Update - the Project is in use by another User"),
                        QStringLiteral("Problem"), seams::Icon::Exclamation);
        ctx.app.endProgram();
        return;
    case store::UpgradeOutcome::Done:
        break;
    }
    appendLog(QStringLiteral("Update Completed"));
    done_->setEnabled(true);
    done_->show();
    doit_->hide();
    done_->setDefault(true);
    done_->setFocus();
}

void StructurScreen::keyPressEvent(QKeyEvent* e) {
    // Esc is the way out the screen offers: "Exit System".
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // A plain Esc is consumed here even when "Exit System" cannot be pressed, so the base
        // class does not get to treat it as its own way of closing.
        e->accept();
        if (quit_->isVisible() && quit_->isEnabled())
            quit_->click();
        return;
    }
    Screen::keyPressEvent(e);
}

// Closes asked for by the window system are refused throughout; those made by the program, which
// are not spontaneous, pass to the base class.
void StructurScreen::closeEvent(QCloseEvent* e) {
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    Screen::closeEvent(e);
}

} // namespace store::ui
