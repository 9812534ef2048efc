/*
 * An editable combo box whose text is a code and whose drop-down shows code and name side by side.
 * Typed text is turned to upper case as it changes, and code() normalises it again on reading.
 */
#include "timerec/picklist.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

namespace timerec {

PickList::PickList(const QString& name, int width, QWidget* parent) : QComboBox(parent) {
    setObjectName(name);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setMaxLength(width);
    // Codes are upper case however they are typed.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int at = lineEdit()->cursorPosition();
            // setText moves the cursor to the end, so its place is put back for typing in
            // mid-word. It does not emit textEdited, so this handler is not entered again.
            lineEdit()->setText(t.toUpper());
            lineEdit()->setCursorPosition(at);
        }
    });
    auto* view = new QTableView(this);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->horizontalHeader()->setStretchLastSection(true);
    setModel(new QStandardItemModel(0, 2, this));
    setView(view);
    setModelColumn(0);
}

void PickList::setChoices(const QList<std::pair<QString, QString>>& choices) {
    const QString typed = currentText();
    // The cast relies on the model the constructor installed.
    auto* m = static_cast<QStandardItemModel*>(model());
    m->removeRows(0, m->rowCount());
    for (const auto& [code, name] : choices)
        m->appendRow({new QStandardItem(code.trimmed()), new QStandardItem(name.trimmed())});
    // Clearing the index also clears the edit text, so the typed text must be restored after it.
    setCurrentIndex(-1);
    setEditText(typed);
}

QString PickList::code() const {
    // Text set by setCode does not pass through the textEdited handler, so upper case is applied
    // here too.
    return currentText().trimmed().toUpper();
}

void PickList::setCode(const QString& code) {
    setEditText(code.trimmed());
}

} // namespace timerec
