#pragma once
// The floor of a report's preview on its first page, on plain Qt: the rows
// already read and the page count worked out from them, the first page's
// cells painted as texts on an A4 page at the preview's width, shown in a
// dialog with the count, and its events run.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace benchdata {

// Lines of 9 points at 1.5 to a page of A4 within 15 mm margins, less the
// title, the headings and the footer.
inline int linesPerPage(bool landscape) {
    const double height = (landscape ? 210 : 297) - 30; // mm
    return int(height / 25.4 * 72 / 13.5) - 7;
}

inline void showFirstPageFloor(const QString& title, const QStringList& headings,
                               const std::vector<QStringList>& firstPage, int pages,
                               bool landscape) {
    const int width = 860;
    QImage page(width, landscape ? width * 210 / 297 : width * 297 / 210, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.setRenderHint(QPainter::TextAntialiasing);
        const int margin = width * 15 / 210;
        const int cell = (width - 2 * margin) / int(headings.size());
        const int lh = p.fontMetrics().height() + 2;
        int y = margin;
        p.drawText(margin, y, title);
        y += 2 * lh;
        for (int c = 0; c < headings.size(); ++c)
            p.drawText(margin + c * cell, y, headings.at(c));
        for (const QStringList& row : firstPage) {
            y += lh;
            for (int c = 0; c < row.size(); ++c)
                p.drawText(margin + c * cell, y, row.at(c));
        }
        p.drawText(margin, page.height() - margin, QStringLiteral("Page 1 of %1").arg(pages));
    }
    QDialog dialog;
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QStringLiteral("Page 1 of %1").arg(pages), &dialog));
    auto* scroll = new QScrollArea(&dialog);
    auto* shown = new QLabel;
    shown->setPixmap(QPixmap::fromImage(page));
    scroll->setWidget(shown);
    column->addWidget(scroll, 1);
    dialog.resize(900, 1000);
    dialog.show();
    QApplication::processEvents();
}

// Opens the product's preview through `open` and closes it once it shows,
// its events run as the floor's are.
template <class Open> void closeOnceShown(Open&& open) {
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            QApplication::processEvents();
            dialog->close();
        }
    });
    closer.start();
    open();
    closer.stop();
}

} // namespace benchdata
