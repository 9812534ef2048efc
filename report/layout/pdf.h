#pragma once
// Painting a report's pages onto a paged device, and a PDF of them, with Qt
// Gui alone: the preview's printing and "Save as PDF" and quillon-admin's
// reports share it.

#include "seams/interfaces/reports.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>

namespace report {

// The pages in `ranges` (every page when empty), each after a new page but the first.
void paintPages(seams::ReportPages& pages, QPainter& painter, QPagedPaintDevice& device,
                const QPageRanges& ranges = {});

// Lays the pages out for `layout` and writes them as PDF; false when it failed.
bool writePdf(seams::ReportPages& pages, const QPageLayout& layout, QIODevice& out);

} // namespace report
