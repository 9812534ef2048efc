#pragma once
// The product's report preview: Qt's print preview of the pages, with
// printing and "Save as PDF".

#include "seams/reports.h"
#include "shell/context.h"

#include <QPrintPreviewDialog>

class QPrinter;

namespace report::ui {

// Paints the pages on the printer (the range chosen in its print dialog, or
// all). A printer that cannot be loaded or reached gives the printing message
// and false; the preview stays open.
bool printPages(shell::Context& ctx, seams::ReportPages& pages, QPrinter& printer);

// Writes the pages as a PDF file on that page layout; false when the file
// cannot be written.
bool writePdf(seams::ReportPages& pages, const QPageLayout& layout, const QString& file);

class ReportPreview final : public QPrintPreviewDialog {
public:
    ReportPreview(shell::Context& ctx, seams::ReportPages& pages, QPrinter& printer,
                  QWidget* parent = nullptr);
    // Asks for a file through the file chooser and writes the pages to it.
    void saveAsPdf();

private:
    shell::Context& ctx_;
    seams::ReportPages& pages_;
    QPrinter& printer_;
};

class PreviewReports final : public seams::Reports {
public:
    explicit PreviewReports(shell::Context& ctx) : ctx_(ctx) {}
    void preview(seams::ReportPages& pages) override;

private:
    shell::Context& ctx_;
};

} // namespace report::ui
