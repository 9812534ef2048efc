// The product's preview: printing, a printer that cannot be reached, and
// "Save as PDF" through the file chooser.
#include "platform/os/output.h"
#include "report/layout/run.h"
#include "report/ui/preview.h"
#include "shell/core/usual.h"
#include "tests/support/fifo.h"
#include "tests/support/fixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class Preview : public testsupport::ScreenTest {
protected:
    std::unique_ptr<report::Document> document(int rows) {
        report::Data data;
        data.fields = {QStringLiteral("DESC"), QStringLiteral("PATH")};
        for (int i = 0; i < rows; ++i)
            data.rows.append({QStringLiteral("SET %1").arg(i), QStringLiteral("/data/%1/").arg(i)});
        return report::prepare(ctx, QStringLiteral("DATASETS"), data);
    }
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static int pdfPages(const QByteArray& pdf) {
        return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") +
                                pdf.count("/Type /Page/") + pdf.count("/Type /Page "));
    }
};

TEST_F(Preview, PrintingPaintsEveryPage) {
    auto doc = document(200);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path(QStringLiteral("printed.pdf")));
    printer.setPageLayout(doc->pageLayout(QPageSize(QPageSize::Letter)));
    ASSERT_TRUE(report::ui::printPages(ctx, *doc, printer));
    const QByteArray pdf = read(path(QStringLiteral("printed.pdf")));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_GT(doc->count(), 1);
    EXPECT_EQ(pdfPages(pdf), doc->count());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(Preview, APrinterThatCannotBeReachedGivesThePrintingMessage) {
    auto doc = document(3);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path(QStringLiteral("no such folder/out.pdf")));
    messages.expect(shell::printingMessage(QStringLiteral("Quillon")));
    EXPECT_FALSE(report::ui::printPages(ctx, *doc, printer));
    EXPECT_ALL_ANSWERED(*this);
    EXPECT_EQ(messages.shown.value(0).title, QStringLiteral("Problem"));
    EXPECT_FALSE(app.ended()); // the screen that ran the report stays open
}

TEST_F(Preview, SaveAsPdfWritesTheFileTheChooserGives) {
    auto doc = document(120);
    QPrinter printer;
    printer.setPageLayout(doc->pageLayout(QPageSize(QPageSize::A4)));
    report::ui::ReportPreview preview(ctx, *doc, printer);
    auto* save = preview.findChild<QAction*>(QStringLiteral("SavePdf"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(save->text(), QStringLiteral("Save as &PDF"));

    const QString file = path(QStringLiteral("sets.pdf"));
    choosers.files = {QString(), file, path(QStringLiteral("missing/sets.pdf"))};
    save->trigger(); // cancelled: nothing written
    EXPECT_FALSE(QFile::exists(file));
    save->trigger();
    const QByteArray pdf = read(file);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdfPages(pdf), doc->count());
    EXPECT_EQ(choosers.asked.value(0), QStringLiteral("Save as PDF"));

    messages.expectContaining(QStringLiteral("The file %1 cannot be written.")
                                  .arg(path(QStringLiteral("missing/sets.pdf"))));
    save->trigger();
    EXPECT_ALL_ANSWERED(*this);
}

// "Save as PDF" follows the output rules every export follows: a file kept
// from output (a data set's own) is refused, a FIFO is written through.
TEST_F(Preview, SaveAsPdfRefusesADataSetsFileAndStreamsIntoAFifo) {
    auto doc = document(30);
    QPrinter printer;
    printer.setPageLayout(doc->pageLayout(QPageSize(QPageSize::A4)));
    report::ui::ReportPreview preview(ctx, *doc, printer);
    auto* save = preview.findChild<QAction*>(QStringLiteral("SavePdf"));
    ASSERT_NE(save, nullptr);

    const QString own = path(QStringLiteral("Quillon.DBC"));
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    platform::keepFromOutput({own});
    choosers.files = {own};
    messages.expectContaining(QStringLiteral("a file of the data set"));
    save->trigger();
    EXPECT_ALL_ANSWERED(*this);
    EXPECT_EQ(read(own), QByteArray("data"));

    const QString fifo = path(QStringLiteral("sets.pdf"));
    testsupport::FifoReader reader(fifo, path(QStringLiteral("drained.pdf")));
    choosers.files = {fifo};
    save->trigger();
    const QByteArray pdf = reader.read();
    EXPECT_TRUE(testsupport::FifoReader::isFifo(fifo));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdfPages(pdf), doc->count());
}

// Passes a document through, counting the pages painted.
class CountingPages final : public seams::ReportPages {
public:
    explicit CountingPages(seams::ReportPages& of) : of_(of) {}
    QString name() const override { return of_.name(); }
    QPageLayout pageLayout(const QPageSize& paper) const override { return of_.pageLayout(paper); }
    void paginate(const QPageLayout& layout) override { of_.paginate(layout); }
    int count() const override { return of_.count(); }
    void paint(QPainter& painter, int page) const override {
        painted << page;
        of_.paint(painter, page);
    }
    QStringList text(int page) const override { return of_.text(page); }
    mutable QList<int> painted;

private:
    seams::ReportPages& of_;
};

TEST_F(Preview, TheProductPaintsOnlyThePageShownAndPagesFromTheKeyboard) {
    auto doc = document(3000);
    CountingPages pages(*doc);
    report::ui::PreviewReports product(ctx);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<report::ui::ReportPreview*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->objectName(), QStringLiteral("DATASETS"));
        const int count = pages.count();
        ASSERT_GT(count, 20);
        EXPECT_EQ(pages.painted, QList<int>{0}); // a long report opens at once
        auto* bar = dialog->findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(
            bar->actions().contains(dialog->findChild<QAction*>(QStringLiteral("SavePdf"))));
        auto* number = dialog->findChild<QSpinBox*>(QStringLiteral("PageNumber"));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->maximum(), count);

        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(dialog, Qt::Key_PageDown);
        EXPECT_EQ(dialog->currentPage(), 1);
        QTest::keyClick(dialog, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(dialog->currentPage(), count - 1);
        QTest::keyClick(dialog, Qt::Key_PageDown); // stays on the last page
        EXPECT_EQ(dialog->currentPage(), count - 1);
        number->setValue(7);
        EXPECT_EQ(dialog->currentPage(), 6);
        QTest::keyClick(dialog, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(number->value(), 1);
        EXPECT_LE(pages.painted.size(), 8);
        EXPECT_FALSE(pages.painted.contains(count / 2));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    product.preview(pages);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(Preview, ThePageShownIsThePageThatPrints) {
    auto doc = document(120);
    QPrinter printer;
    printer.setPageLayout(doc->pageLayout(QPageSize(QPageSize::A4)));
    report::ui::ReportPreview preview(ctx, *doc, printer);
    auto* view = preview.findChild<report::ui::PageView*>();
    ASSERT_NE(view, nullptr);
    const QImage first = view->grab().toImage();
    preview.showPage(1);
    const QImage second = view->grab().toImage();
    EXPECT_NE(first, second);
    // Ink inside the paper, away from its edge and shadow: the page's texts.
    int dark = 0;
    for (int y = 30; y < second.height() - 30; y += 2)
        for (int x = 30; x < second.width() - 30; x += 2)
            dark += qGray(second.pixel(x, y)) < 64;
    EXPECT_GT(dark, 50);
    EXPECT_EQ(view->page(), 1);
}

} // namespace
