#pragma once
// Where a rendered report goes: the product previews it for the user to look
// at, print or save; tests record the pages as pictures with their text.

#include <QString>
#include <QStringList>

class QPainter;
class QPageLayout;
class QPageSize;

namespace seams {

// One run of a report layout over its rows, laid out on pages.
class ReportPages {
public:
    virtual ~ReportPages() = default;
    // The layout's name ("DATASETS").
    virtual QString name() const = 0;
    // The page layout the report asks for on this paper: its orientation and margins.
    virtual QPageLayout pageLayout(const QPageSize& paper) const = 0;
    // Lays the rows out on pages of that layout; count(), paint() and text() follow it.
    virtual void paginate(const QPageLayout& layout) = 0;
    virtual int count() const = 0;
    // Paints one page (from 0) with the painter's origin at the page's paint
    // rectangle, scaled to the painter's device.
    virtual void paint(QPainter& painter, int page) const = 0;
    // Every text drawn on the page, in drawing order.
    virtual QStringList text(int page) const = 0;
};

class Reports {
public:
    virtual ~Reports() = default;
    // Shows the pages; returns when the user has closed the preview.
    virtual void preview(ReportPages& pages) = 0;
};

} // namespace seams
