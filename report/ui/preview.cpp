/*
 * Prints a report, writes it as a PDF and shows it page by page in a dialog. All three work on one
 * ReportPages, whose page count depends on the layout it was last paginated for, so the preview
 * paginates again after a PDF and takes the printer's layout again after printing. PreviewReports
 * sets up the printer and runs ReportPreview; its buttons and page box lead to showPageAt, which
 * has PageView paint one page into an image that paintEvent then draws. The pages and the printer
 * are held by reference and must outlive the dialog.
 */
#include "report/ui/preview.h"

#include "platform/os/output.h"
#include "report/layout/pdf.h"
#include "shell/core/usual.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageRanges>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace report::ui {

namespace {

constexpr double kScreenDpi = 96;   // the resolution of 100 %
constexpr int kBorder = 12;         // grey around the paper
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;

} // namespace

// Paginates for the printer as it is now, because its paper may differ from the last pagination,
// and leaves the pages that way for the caller.
bool printPages(shell::Context& ctx, seams::ReportPages& pages, QPrinter& printer) {
    pages.paginate(printer.pageLayout());
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        paintPages(pages, painter, printer, printer.pageRanges());
        // end() finishes the job and comes before the state is read, so an error that shows only
        // at the end still counts as a failure.
        printed = painter.end() && printer.printerState() != QPrinter::Error;
    }
    if (!printed)
        shell::usual(
            ctx, seams::Failure(
                     0, QStringLiteral("Error accessing printer %1").arg(printer.printerName())));
    return printed;
}

bool writePdf(seams::ReportPages& pages, const QPageLayout& layout, const QString& file,
              QString* why) {
    platform::OutputFile out(file);
    // Each step runs only if the one before succeeded, so a PDF that failed part way is never
    // committed.
    if (out.open() && report::writePdf(pages, layout, out) && out.commit())
        return true;
    // An empty why() means the file reported no error of its own, so the message blames the making
    // of the PDF. The caller may pass null to go without a reason.
    if (why)
        *why = out.why().isEmpty()
                   ? QStringLiteral("%1: cannot be written: the PDF cannot be made").arg(file)
                   : out.why();
    return false;
}

// --- the page ------------------------------------------------------------------

PageView::PageView(seams::ReportPages& pages, QWidget* parent) : QWidget(parent), pages_(pages) {
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
}

// Only stores the layout; the picture keeps the old paper until showPage paints it again.
void PageView::setPageLayout(const QPageLayout& layout) {
    layout_ = layout;
}

// The paper's size in the widget's own units, without the screen's pixel ratio: A4, 8.27 inches
// wide, is 794 across at zoom 1.
QSize PageView::pagePixels() const {
    const QRectF inches = layout_.fullRect(QPageLayout::Inch);
    return QSize(qRound(inches.width() * kScreenDpi * zoom_),
                 qRound(inches.height() * kScreenDpi * zoom_));
}

// Takes the border off both sides before dividing: 818 pixels less 24 leave 794, which for A4 is a
// zoom of about 1. A layout without a width gives 1 instead of a division by zero.
double PageView::zoomForWidth(int width) const {
    const double inches = layout_.fullRect(QPageLayout::Inch).width();
    if (inches <= 0)
        return 1.0;
    return std::clamp((width - 2 * kBorder) / (inches * kScreenDpi), kMinZoom, kMaxZoom);
}

void PageView::showPage(int page, double zoom) {
    page_ = page;
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    // A page out of range, as in an empty report, leaves the picture null, and paintEvent then
    // draws the background alone.
    picture_ = QImage();
    if (page_ >= 0 && page_ < pages_.count()) {
        // Painted at the screen's own pixels, so text is sharp on a dense screen.
        const qreal ratio = devicePixelRatioF();
        // At zoom 1 on a screen of ratio 2 this is 192, so A4 becomes an image 1588 pixels wide.
        const double dpi = kScreenDpi * zoom_ * ratio;
        const QRectF full = layout_.fullRect(QPageLayout::Inch);
        const QRectF area = layout_.paintRect(QPageLayout::Inch);
        picture_ = QImage(qRound(full.width() * dpi), qRound(full.height() * dpi),
                          QImage::Format_RGB32);
        // Gives the image its true resolution, 7559 dots per metre at 192 dpi, so that fonts set
        // in points come out in scale with the paper.
        const int dotsPerMeter = qRound(dpi / 0.0254);
        picture_.setDotsPerMeterX(dotsPerMeter);
        picture_.setDotsPerMeterY(dotsPerMeter);
        picture_.fill(Qt::white);
        QPainter painter(&picture_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Moves the origin in by the left and top margins, so that what paint puts at 0,0 lands on
        // the corner of the printable area.
        painter.translate(area.left() * dpi, area.top() * dpi);
        pages_.paint(painter, page_);
        painter.end();
        // Set only after painting: a painter opened on an image with a ratio scales by it, and dpi
        // already includes it.
        picture_.setDevicePixelRatio(ratio);
    }
    updateGeometry();
    // The scroll area does not resize its widget, so the view must take its new size itself for
    // the scroll bars to follow.
    resize(sizeHint());
    update();
}

QSize PageView::sizeHint() const {
    return pagePixels() + QSize(2 * kBorder, 2 * kBorder);
}

void PageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().dark());
    if (picture_.isNull())
        return;
    const QSize paper = pagePixels();
    // Centres the paper in a wide view but never closer than the border: a width of 1000 with
    // paper of 794 starts at 103.
    const QRect where(QPoint(std::max(kBorder, (width() - paper.width()) / 2), kBorder), paper);
    painter.fillRect(where.translated(3, 3), palette().shadow());
    painter.drawImage(where, picture_);
    painter.setPen(palette().color(QPalette::Shadow));
    // A thin outline reaches one pixel past its rectangle, so it is shrunk by one to stay on the
    // paper.
    painter.drawRect(where.adjusted(0, 0, -1, -1));
}

// --- the preview ---------------------------------------------------------------

ReportPreview::ReportPreview(shell::Context& ctx, seams::ReportPages& pages, QPrinter& printer,
                             QWidget* parent)
    : QDialog(parent), ctx_(ctx), pages_(pages), printer_(printer) {
    setObjectName(pages.name());
    setWindowTitle(pages.name());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Must come before the first showPageAt below, which reads the page count.
    pages_.paginate(printer_.pageLayout());

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [&](const char* name, const QString& text, const QKeySequence& key,
                      auto handler) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setToolTip(QString(text).remove(QLatin1Char('&')));
        connect(a, &QAction::triggered, this, handler);
        // The action belongs to the dialog as well as the bar, so its shortcut does not depend on
        // the bar.
        addAction(a);
        bar->addAction(a);
        return a;
    };
    action("Print", QStringLiteral("&Print..."), QKeySequence::Print, [this] { print(); });
    action("SavePdf", QStringLiteral("Save as &PDF"), QKeySequence::Save, [this] { saveAsPdf(); });
    bar->addSeparator();
    action("FirstPage", QStringLiteral("&First"), QKeySequence(Qt::CTRL | Qt::Key_Home),
           [this] { showPage(0); });
    action("PreviousPage", QStringLiteral("Pre&vious"), QKeySequence(Qt::Key_PageUp),
           [this] { showPage(currentPage() - 1); });
    auto* label = new QLabel(QStringLiteral("Pa&ge"), this);
    number_ = new QSpinBox(this);
    number_->setObjectName(QStringLiteral("PageNumber"));
    // Without this, typing 12 would show page 1 on the way.
    number_->setKeyboardTracking(false);
    label->setBuddy(number_);
    of_ = new QLabel(this);
    auto* pageBox = new QWidget(this);
    auto* pageRow = new QHBoxLayout(pageBox);
    pageRow->setContentsMargins(6, 0, 6, 0);
    pageRow->addWidget(label);
    pageRow->addWidget(number_);
    pageRow->addWidget(of_);
    bar->addWidget(pageBox);
    action("NextPage", QStringLiteral("&Next"), QKeySequence(Qt::Key_PageDown),
           [this] { showPage(currentPage() + 1); });
    action("LastPage", QStringLiteral("&Last"), QKeySequence(Qt::CTRL | Qt::Key_End),
           [this] { showPage(pages_.count() - 1); });
    bar->addSeparator();
    action("ZoomOut", QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut,
           [this] { zoomBy(1 / 1.25); });
    action("ZoomIn", QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, [this] { zoomBy(1.25); });
    action("FitWidth", QStringLiteral("Fit &Width"), QKeySequence(Qt::CTRL | Qt::Key_0),
           [this] { fitWidth(); });
    bar->addSeparator();
    action("ClosePreview", QStringLiteral("&Close"), QKeySequence(), [this] { reject(); });

    view_ = new PageView(pages_, this);
    view_->setObjectName(QStringLiteral("Page"));
    view_->setAccessibleName(QStringLiteral("Page"));
    view_->setPageLayout(printer_.pageLayout());
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("PageArea"));
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAlignment(Qt::AlignHCenter);
    scroll_->setWidget(view_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(scroll_, 1);

    // The box counts from 1 and the view from 0, so 3 shows index 2. A number already shown is not
    // painted again.
    connect(number_, &QSpinBox::valueChanged, this, [this](int n) {
        if (n - 1 != view_->page())
            showPage(n - 1);
    });

    // A window most of the screen's height, the page filling its width.
    QSize size(900, 1000);
    // With 1920 by 1080 available the limit is 1728 by 972, and the window becomes 900 by 972.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
    // The viewport has no final size before the dialog is shown, so its width is worked out from
    // the window's, less the scroll bar and the frame.
    showPageAt(0, view_->zoomForWidth(size.width() - scroll_->verticalScrollBar()->sizeHint().width() -
                                      2 * scroll_->frameWidth()));
}

int ReportPreview::currentPage() const {
    return view_->page();
}

void ReportPreview::showPage(int page) {
    showPageAt(page, view_->zoom());
}

void ReportPreview::showPageAt(int page, double zoom) {
    const int count = pages_.count();
    // Keeps Previous on the first page and Next on the last where they are; with no pages the
    // index is 0.
    page = std::clamp(page, 0, std::max(0, count - 1));
    view_->showPage(page, zoom);
    // Setting the range or the value would otherwise emit valueChanged and come back into
    // showPage.
    const QSignalBlocker quiet(number_);
    number_->setRange(count > 0 ? 1 : 0, std::max(count, 0));
    number_->setValue(count > 0 ? page + 1 : 0);
    of_->setText(QStringLiteral("of %1").arg(count));
    scroll_->verticalScrollBar()->setValue(0);
}

// The limits are applied in PageView::showPage: 3.5 times 1.25 is 4.375 and becomes 4, from where
// zooming out gives 3.2.
void ReportPreview::zoomBy(double factor) {
    showPageAt(currentPage(), view_->zoom() * factor);
}

void ReportPreview::fitWidth() {
    showPageAt(currentPage(), view_->zoomForWidth(scroll_->viewport()->width()));
}

void ReportPreview::print() {
    // The dialog changes printer_ itself, so the choices made hold for later prints and for the
    // layout of a saved PDF.
    QPrintDialog dialog(&printer_, this);
    dialog.setMinMax(1, std::max(1, pages_.count()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The result is not needed, as printPages reports its own failure. It has also paginated for
    // the new paper, so only the view's layout remains to be set.
    printPages(ctx_, pages_, printer_);
    // The paper may have changed in the print dialog.
    view_->setPageLayout(printer_.pageLayout());
    // Larger paper may leave fewer pages: index 8 of a report now 7 pages long becomes 6.
    showPage(currentPage());
}

void ReportPreview::saveAsPdf() {
    seams::FileChoice choice;
    choice.title = QStringLiteral("Save as PDF");
    choice.startFolder = ctx_.g.doclocation;
    choice.extensions = {QStringLiteral("PDF")};
    choice.acceptLabel = QStringLiteral("Save");
    choice.save = true;
    const QString file = ctx_.choosers.chooseFile(choice);
    // No file chosen: nothing has changed, so the page stays as it is.
    if (file.isEmpty())
        return;
    QString why;
    if (!writePdf(pages_, printer_.pageLayout(), file, &why))
        ctx_.messages.ok(QStringLiteral("The file %1 cannot be written.").arg(file) + shell::crlf +
                             why,
                         QStringLiteral("Save as PDF"), seams::Icon::Exclamation);
    // Returns the pages to the printer's layout, whether or not the file was written, before the
    // count is read again.
    pages_.paginate(printer_.pageLayout());
    showPage(currentPage());
}

void PreviewReports::preview(seams::ReportPages& pages) {
    QPrinter printer(QPrinter::HighResolution);
    const QString& name = ctx_.g.printername;
    // An empty name or DEFAULT leaves the printer Qt picked, the system's default.
    if (!name.isEmpty() && name != QLatin1String("DEFAULT"))
        printer.setPrinterName(name);
    // The printer's paper (A4 or Letter), with the layout's orientation and margins.
    printer.setPageLayout(pages.pageLayout(printer.pageLayout().pageSize()));
    // The parent is the modal window now open, so the preview stands over it; with none open it
    // has no parent.
    ReportPreview dialog(ctx_, pages, printer, QApplication::activeModalWidget());
    dialog.exec();
}

} // namespace report::ui
