#pragma once
// The product's report preview: one page at a time, painted only when shown
// (a report of thousands of pages opens at once), with printing and "Save as
// PDF".

#include "seams/interfaces/reports.h"
#include "shell/core/context.h"

#include <QDialog>
#include <QImage>
#include <QPageLayout>
#include <QWidget>

class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace report::ui {

// Paints the pages on the printer (the range chosen in its print dialog, or
// all). A printer that cannot be loaded or reached gives the printing message
// and false; the preview stays open.
bool printPages(shell::Context& ctx, seams::ReportPages& pages, QPrinter& printer);

// Writes the pages as a PDF file on that page layout (platform/os/output.h: a
// device or FIFO directly, never a data set's own file); false, with `why`,
// when the file cannot be written.
bool writePdf(seams::ReportPages& pages, const QPageLayout& layout, const QString& file,
              QString* why = nullptr);

// One page as paper on the screen. The picture is made when the page or the
// zoom changes, never for pages not shown.
class PageView final : public QWidget {
    Q_OBJECT
public:
    PageView(seams::ReportPages& pages, QWidget* parent = nullptr);
    void setPageLayout(const QPageLayout& layout);
    void showPage(int page, double zoom);
    int page() const { return page_; }
    double zoom() const { return zoom_; }
    // The zoom at which the page's width fills `width` pixels.
    double zoomForWidth(int width) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize pagePixels() const;
    seams::ReportPages& pages_;
    QPageLayout layout_;
    int page_ = 0;
    double zoom_ = 1.0;
    QImage picture_;
};

class ReportPreview final : public QDialog {
    Q_OBJECT
public:
    ReportPreview(shell::Context& ctx, seams::ReportPages& pages, QPrinter& printer,
                  QWidget* parent = nullptr);
    // Asks for a file through the file chooser and writes the pages to it.
    void saveAsPdf();
    // Asks for the printer and the pages through the print dialog, then prints.
    void print();
    // The page shown, from 0.
    void showPage(int page);
    int currentPage() const;
    void zoomBy(double factor);
    void fitWidth();

private:
    void showPageAt(int page, double zoom);
    shell::Context& ctx_;
    seams::ReportPages& pages_;
    QPrinter& printer_;
    PageView* view_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QSpinBox* number_ = nullptr;
    QLabel* of_ = nullptr;
};

class PreviewReports final : public seams::Reports {
public:
    explicit PreviewReports(shell::Context& ctx) : ctx_(ctx) {}
    void preview(seams::ReportPages& pages) override;

private:
    shell::Context& ctx_;
};

} // namespace report::ui
