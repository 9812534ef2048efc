/*
 * Paginates a report as a preview would, then paints each page into an image and stores it with
 * its texts as one run.
 */
#include "seams/testing/reports.h"

#include <QPageLayout>
#include <QPainter>

namespace seams::testing {

void RecordingReports::preview(ReportPages& pages) {
    const QPageLayout layout = pages.pageLayout(paper);
    pages.paginate(layout);
    Run run{pages.name(), paper, {}, {}};
    const QRectF area = layout.paintRect(QPageLayout::Inch);
    // Dots per inch become dots per metre: 36 / 0.0254 gives 1417.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    for (int i = 0; i < pages.count(); ++i) {
        QImage picture(qRound(area.width() * dpi), qRound(area.height() * dpi),
                       QImage::Format_RGB32);
        picture.setDotsPerMeterX(dotsPerMeter);
        picture.setDotsPerMeterY(dotsPerMeter);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        pages.paint(painter, i);
        painter.end();
        run.pictures << picture;
        run.text << pages.text(i);
    }
    // Stored before the callback, so whileShown already finds this run in `runs`.
    runs << run;
    if (whileShown)
        whileShown(pages);
}

} // namespace seams::testing
