/*
 * Puts a yes-or-no question about creating a database and reports the answer twice: through the
 * screen's accepted or rejected result and through ctx.g.warning. The create button sets the flag
 * and accepts, while the No button goes through reject(), which clears it. In both cases the flag
 * is written before the screen closes, so a caller that reads it afterwards sees this answer.
 */
#include "registry/datamake.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace registry {

DataMake::DataMake(shell::Context& context, const QString& folder)
    : Screen(context, QStringLiteral("DATAMAKE"), QStringLiteral("Data Location")) {
    QLabel* message = heading(QStringLiteral("Create New Database"), QStringLiteral("Message"), 0);
    auto* explanation = new QLabel(
        QStringLiteral("Are You Sure You Want To Create A New %1 Database\nIN FOLDER: %2")
            .arg(ctx.g.systemname, folder));
    explanation->setObjectName(QStringLiteral("Explanation"));
    explanation->setWordWrap(true);

    QPushButton* create =
        button(QStringLiteral("Try"), QStringLiteral("&Ok - Create The New Database"));
    QPushButton* no =
        button(QStringLiteral("Quit"), QStringLiteral("&No - Do Not Create The New Database\n"
                                                      "(take me back to locate one)"));

    // The two-line No caption sets the height of both answers.
    create->setMinimumHeight(no->sizeHint().height());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(create);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(explanation);
    layout->addLayout(buttons);
    setTabOrder(create, no);

    connect(create, &QPushButton::clicked, this, [this] {
        ctx.g.warning = true;
        accept();
    });
    connect(no, &QPushButton::clicked, this, [this] { reject(); });
    // Create is the default and has the focus at the start, so Enter straight after opening means
    // yes.
    create->setDefault(true);
    create->setFocus();
}

// The No button, Esc and the window's close button all decline.
void DataMake::reject() {
    ctx.g.warning = false;
    Screen::reject();
}

} // namespace registry
