/*
 * Makes the user type today's weekday name before an action goes ahead. The constructor builds the
 * form and clears okflg, and ok() compares the entry with the date of the context's clock. A match
 * sets the flag and accepts the dialog; a mismatch shows a message and leaves it open for another
 * try. Closing clears the flag again and rejects.
 */
#include "timerec/confirm.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace timerec {

Confirm::Confirm(shell::Context& context, QWidget* parent)
    : Screen(context, QStringLiteral("CONFIRM"), QStringLiteral("Confirm"), parent) {
    auto* text = new QLabel(QStringLiteral(
        "In order to do this, you must type in the current day - all in lower case - correctly "
        "(such as 'tuesday'). When you have done this, click on the 'Ok' button to continue."));
    text->setObjectName(QStringLiteral("Text"));
    text->setWordWrap(true);
    // The text must arrive as typed because correct() is case sensitive: "Tuesday" has to fail
    // where "tuesday" passes.
    entry_ = field(QStringLiteral("Entry"), 20, shell::ui::Field::Case::AsTyped, true);
    entry_->setEchoMode(QLineEdit::Password);
    // Every character shown as "*", whatever dot the style would draw.
    entry_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    entry_->setAccessibleName(QStringLiteral("Current day"));
    text->setBuddy(entry_);
    QPushButton* add = button(QStringLiteral("Add"), QStringLiteral("&Ok"));
    add->setDefault(true);
    QToolButton* quit = closeButton();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(entry_);
    layout->addLayout(buttons);
    setTabOrder(entry_, add);
    setTabOrder(add, quit);

    // Cleared on opening, so a true left by an earlier confirmation cannot count for this one.
    ctx.g.okflg = false;
    connect(add, &QPushButton::clicked, this, [this] { ok(); });
    entry_->setFocus();
}

bool Confirm::correct(const QString& entry, const QDate& today) {
    // The C locale gives English names whatever the system language. On a Tuesday "tuesday" and
    // "tuesdays" pass, while "tues" and an empty entry fail.
    return entry.startsWith(QLocale::c().dayName(today.dayOfWeek(), QLocale::LongFormat).toLower());
}

void Confirm::ok() {
    ctx.g.okflg = false;
    // The date is read at the click, so a dialog left open past midnight expects the new day's
    // name.
    if (correct(entry_->text(), ctx.clock.now().date())) {
        ctx.g.okflg = true;
        accept();
        return;
    }
    ctx.messages.ok(QStringLiteral("Not Entered Correctly"), QStringLiteral("Problem"),
                    seams::Icon::Exclamation);
    entry_->setFocus();
}

void Confirm::closeClicked() {
    ctx.g.okflg = false;
    reject();
}

} // namespace timerec
