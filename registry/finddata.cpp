/*
 * Finds an entry in the data-set list by its description. Both search buttons call search(), which
 * reads the list afresh, picks the starting row and passes the descriptions to
 * searchDescriptions(), a plain function with no tie to the screen. A hit is turned back into the
 * entry's record number and closes the screen with that result; a miss gives a message and leaves
 * the screen open for another try.
 */
#include "registry/finddata.h"

#include "registry/kinds.h"
#include "shell/core/procedures.h"
#include "store/datasets/datasetlist.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace registry {

std::optional<int> searchDescriptions(const QStringList& descriptions, int start, bool skipStart,
                                      Match mode, const QString& target,
                                      const std::function<void(int)>& examined) {
    // worksOut() takes the mode as a number, so the values 1 to 3 of Match are part of the call
    // and cannot be renumbered freely.
    const int m = static_cast<int>(mode);
    int row = start;
    if (row < 0)
        return std::nullopt;
    int count = 0;
    // Keeps a repeated search from finding the current row again. With ACME, BETA, ACME TWO, mode
    // Starts, target ACME and start 0, row 0 is skipped but counted, BETA is examined as number 2,
    // and row 2 is returned as number 3. A starting row that does not match needs no skip, because
    // the loop rejects it anyway.
    if (skipStart && row < descriptions.size() &&
        shell::worksOut(m, target, descriptions.at(row))) {
        ++row;
        ++count;
    }
    for (; row < descriptions.size(); ++row) {
        ++count;
        if (examined)
            examined(count);
        if (shell::worksOut(m, target, descriptions.at(row)))
            return row;
    }
    return std::nullopt;
}

// The fixed width keeps the text the same length as the count grows: 12 gets six blanks before it
// and 345 gets five.
QString searchingText(int examined) {
    return QStringLiteral("Searching...") + QString::number(examined).rightJustified(8, u' ');
}

namespace {
const QString kPrompt = QStringLiteral("Enter Details to search for project");
}

FindData::FindData(shell::Context& context, std::optional<qint64> current)
    : Screen(context, QStringLiteral("FINDDATA"), QStringLiteral("Find Project")),
      current_(current) {
    message_ = new QLabel(kPrompt);
    message_->setObjectName(QStringLiteral("Message"));

    desc_ = field(QStringLiteral("DESC"), 30, shell::ui::Field::Case::Upper);
    QLabel* descLabel = labelFor(QStringLiteral("Description"), desc_);

    auto* options = new QGroupBox;
    options->setObjectName(QStringLiteral("DESCOPTION"));
    options->setAccessibleName(QStringLiteral("Match"));
    starts_ = new QRadioButton(QStringLiteral("Starts"));
    starts_->setObjectName(QStringLiteral("DESCOPTION1"));
    ends_ = new QRadioButton(QStringLiteral("Ends"));
    ends_->setObjectName(QStringLiteral("DESCOPTION2"));
    contains_ = new QRadioButton(QStringLiteral("Contains"));
    contains_->setObjectName(QStringLiteral("DESCOPTION3"));
    auto* group = new QButtonGroup(options);
    group->addButton(starts_, 1);
    group->addButton(ends_, 2);
    group->addButton(contains_, 3);
    contains_->setChecked(true);
    auto* optionLayout = new QHBoxLayout(options);
    optionLayout->addWidget(starts_);
    optionLayout->addWidget(ends_);
    optionLayout->addWidget(contains_);

    QPushButton* first =
        button(QStringLiteral("SrchFirst"), QStringLiteral("Search From F&irst Project"));
    QPushButton* fromCurrent =
        button(QStringLiteral("SrchCurrent"), QStringLiteral("Search From &Current Project"));
    first->setDefault(true);
    QToolButton* quit = closeButton(QStringLiteral("Quit2"));

    auto* descRow = new QHBoxLayout;
    descRow->addWidget(descLabel);
    descRow->addWidget(desc_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addLayout(descRow);
    layout->addWidget(options);
    layout->addLayout(buttonRow({first, fromCurrent}, quit));

    QWidget* order[] = {desc_, starts_, ends_, contains_, first, fromCurrent, quit};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(first, &QPushButton::clicked, this, [this] { search(false); });
    connect(fromCurrent, &QPushButton::clicked, this, [this] { search(true); });
    desc_->setFocus();
}

Match FindData::mode() const {
    if (starts_->isChecked())
        return Match::Starts;
    if (ends_->isChecked())
        return Match::Ends;
    return Match::Contains;
}

void FindData::search(bool fromCurrent) {
    const QList<store::ListEntry> rows =
        store::DataSetList(ctx.g.doclocation, ctx.g.dtafile).entries();
    QStringList descriptions;
    // Minus one stands until the current record turns up in the list. With no current record, or
    // one deleted since, it stays and searchDescriptions() gives up at once, so the user gets the
    // message for no match.
    int start = fromCurrent ? -1 : 0;
    for (int i = 0; i < rows.size(); ++i) {
        descriptions << rows.at(i).desc;
        if (fromCurrent && rows.at(i).recno == current_)
            start = i;
    }
    const std::optional<int> found =
        searchDescriptions(descriptions, start, fromCurrent, mode(), desc_->text().trimmed(),
                           [this](int n) { message_->setText(searchingText(n)); });
    if (found) {
        // The index is valid for this reading of the list alone, so the record number is what goes
        // back.
        finish(screen::FindData::Result{rows.at(*found).recno});
        return;
    }
    ctx.messages.ok(QStringLiteral("Cannot Locate Any Projects "), QStringLiteral("Error"),
                    seams::Icon::Exclamation);
}

} // namespace registry
