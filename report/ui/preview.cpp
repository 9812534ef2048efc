#include "report/ui/preview.h"

#include "report/pdf.h"
#include "shell/usual.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <QToolBar>

namespace report::ui {

bool printPages(shell::Context& ctx, seams::ReportPages& pages, QPrinter& printer) {
    pages.paginate(printer.pageLayout());
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        paintPages(pages, painter, printer, printer.pageRanges());
        printed = painter.end() && printer.printerState() != QPrinter::Error;
    }
    if (!printed)
        shell::usual(
            ctx, seams::Failure(
                     0, QStringLiteral("Error accessing printer %1").arg(printer.printerName())));
    return printed;
}

bool writePdf(seams::ReportPages& pages, const QPageLayout& layout, const QString& file) {
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && report::writePdf(pages, layout, out);
}

ReportPreview::ReportPreview(shell::Context& ctx, seams::ReportPages& pages, QPrinter& printer,
                             QWidget* parent)
    : QPrintPreviewDialog(&printer, parent), ctx_(ctx), pages_(pages), printer_(printer) {
    setObjectName(pages.name());
    setWindowTitle(pages.name());
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { printPages(ctx_, pages_, *target); });
    auto* save = new QAction(QStringLiteral("Save as &PDF"), this);
    save->setObjectName(QStringLiteral("SavePdf"));
    save->setShortcut(QKeySequence::Save);
    save->setToolTip(QStringLiteral("Save as PDF"));
    connect(save, &QAction::triggered, this, &ReportPreview::saveAsPdf);
    addAction(save);
    if (auto* bar = findChild<QToolBar*>())
        bar->addAction(save);
}

void ReportPreview::saveAsPdf() {
    seams::FileChoice choice;
    choice.title = QStringLiteral("Save as PDF");
    choice.startFolder = ctx_.g.doclocation;
    choice.extensions = {QStringLiteral("PDF")};
    choice.acceptLabel = QStringLiteral("Save");
    choice.save = true;
    const QString file = ctx_.choosers.chooseFile(choice);
    if (file.isEmpty())
        return;
    if (!writePdf(pages_, printer_.pageLayout(), file))
        ctx_.messages.ok(QStringLiteral("The file %1 cannot be written.").arg(file),
                         QStringLiteral("Save as PDF"), seams::Icon::Exclamation);
    pages_.paginate(printer_.pageLayout());
}

void PreviewReports::preview(seams::ReportPages& pages) {
    QPrinter printer(QPrinter::HighResolution);
    const QString& name = ctx_.g.printername;
    if (!name.isEmpty() && name != QLatin1String("DEFAULT"))
        printer.setPrinterName(name);
    // The printer's paper (A4 or Letter), with the layout's orientation and margins.
    printer.setPageLayout(pages.pageLayout(printer.pageLayout().pageSize()));
    ReportPreview dialog(ctx_, pages, printer, QApplication::activeModalWidget());
    dialog.exec();
}

} // namespace report::ui
