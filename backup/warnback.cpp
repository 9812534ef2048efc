/*
 * Shows the back-up reminder and records the user's wish to be spared it. The constructor reads
 * the last back-up date from the data set and has backupWarningText word the message; okClicked
 * stores the choice and closes the screen.
 */
#include "backup/warnback.h"

#include "backup/warning.h"
#include "store/datasets/handle.h"
#include "store/domain/settings.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace backup {

WarnBack::WarnBack(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("WARNBACK"), QStringLiteral("Back Up Not Done"), parent) {
    QString lastBackup;
    {
        // The inner block ends the database handle's life before the form is built; only the date
        // text is kept.
        const store::Database db = ctx.dataset->open();
        lastBackup = store::readSettings(db).lastBackup;
    }

    edit1_ = new QPlainTextEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setReadOnly(true);
    edit1_->setPlainText(backupWarningText(lastBackup, QStringLiteral("\n")));
    edit1_->setAccessibleName(QStringLiteral("Back Up Not Done"));
    shell::ui::setTextColour(edit1_, shell::ui::kMessageRed);
    edit1_->setMinimumSize(360, 140);

    backUpWarning_ = new QCheckBox(QStringLiteral("&Don't show me this again"), this);
    backUpWarning_->setObjectName(QStringLiteral("BackUpWarning"));
    backUpWarning_->setChecked(false);

    ok_ = button(QStringLiteral("OK"), QStringLiteral("&Ok"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &WarnBack::okClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit1_, 1); // the memo takes the room the window is given
    layout->addWidget(backUpWarning_, 0, Qt::AlignLeft);
    layout->addWidget(ok_, 0, Qt::AlignHCenter);

    // Tab order runs opposite to the layout: Ok has the focus first, the memo comes last.
    setTabOrder(ok_, backUpWarning_);
    setTabOrder(backUpWarning_, edit1_);
    ok_->setFocus();
}

void WarnBack::okClicked() {
    if (backUpWarning_->isChecked()) {
        store::Database db = ctx.dataset->open();
        // The setting goes both to the data set and to the running program's copy, so that the two
        // agree. An unticked box writes nothing.
        store::setBackupWarning(db, false);
        ctx.g.backupwarning = false;
    }
    accept();
}

} // namespace backup
