/*
 * Paints report pages onto a paged device, and builds a PDF on top of that. The pages must be
 * paginated before they are painted, because the loop relies on their count.
 */
#include "report/layout/pdf.h"

#include <QPdfWriter>

namespace report {

void paintPages(seams::ReportPages& pages, QPainter& painter, QPagedPaintDevice& device,
                const QPageRanges& ranges) {
    bool first = true;
    for (int i = 0; i < pages.count(); ++i) {
        if (!ranges.isEmpty() && !ranges.contains(i + 1))
            continue;
        // Testing `first` rather than `i` matters for ranges: with pages 3-4, page 3 goes on the
        // sheet already open.
        if (!first)
            device.newPage();
        first = false;
        pages.paint(painter, i);
    }
}

bool writePdf(seams::ReportPages& pages, const QPageLayout& layout, QIODevice& out) {
    QPdfWriter writer(&out);
    writer.setPageLayout(layout);
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("Quillon"));
    writer.setTitle(pages.name());
    pages.paginate(layout);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    paintPages(pages, painter, writer);
    return painter.end();
}

} // namespace report
