#pragma once
// The floor of a list screen opened on its last page: the same widgets as the
// screen (what is above the list, a table view of the rows, a comments box
// below, a row of buttons and a close button) built with plain Qt, the rows
// put as texts into a QStandardItemModel, the columns as wide as their widest
// first rows, the last row current, the window shown and its events run.
#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace benchdata {

struct ListRows {
    QStringList headings;
    std::vector<QStringList> rows; // in the order shown
    QString comment;               // of the last row
};

inline void showListFloor(const QString& title, QWidget* above, const ListRows& rows,
                          const QStringList& buttons) {
    QWidget window;
    window.setWindowTitle(title);
    auto* column = new QVBoxLayout(&window);
    if (above) {
        above->setParent(&window);
        column->addWidget(above);
    }
    auto* model = new QStandardItemModel(int(rows.rows.size()), int(rows.headings.size()), &window);
    model->setHorizontalHeaderLabels(rows.headings);
    for (int r = 0; r < int(rows.rows.size()); ++r)
        for (int c = 0; c < rows.rows[size_t(r)].size(); ++c)
            model->setItem(r, c, new QStandardItem(rows.rows[size_t(r)].at(c)));
    auto* view = new QTableView(&window);
    view->verticalHeader()->hide();
    view->setWordWrap(false);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setModel(model);
    const QFontMetrics fm = view->fontMetrics();
    for (int c = 0; c < model->columnCount(); ++c) {
        int width = view->horizontalHeader()->sectionSizeHint(c);
        for (int r = 0; r < std::min(model->rowCount(), 20); ++r)
            width = std::max(width, fm.horizontalAdvance(rows.rows[size_t(r)].at(c)) + 8);
        view->setColumnWidth(c, width);
    }
    view->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(view, 1);
    auto* label = new QLabel(QStringLiteral("&Comments / Notes:"), &window);
    auto* comments = new QPlainTextEdit(&window);
    label->setBuddy(comments);
    column->addWidget(label);
    column->addWidget(comments);
    auto* row = new QHBoxLayout;
    for (const QString& b : buttons)
        row->addWidget(new QPushButton(b, &window));
    row->addStretch();
    row->addWidget(new QToolButton(&window));
    column->addLayout(row);
    if (model->rowCount()) {
        view->setCurrentIndex(model->index(model->rowCount() - 1, 0));
        view->scrollToBottom();
    }
    comments->setPlainText(rows.comment);
    view->setFocus();
    window.show();
    QApplication::processEvents();
}

} // namespace benchdata
