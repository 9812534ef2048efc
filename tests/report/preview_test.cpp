// The product's preview: printing, a printer that cannot be reached, and
// "Save as PDF" through the file chooser.
#include "report/run.h"
#include "report/ui/preview.h"
#include "shell/usual.h"
#include "tests/support/fixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrinter>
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

    messages.expect(QStringLiteral("The file %1 cannot be written.")
                        .arg(path(QStringLiteral("missing/sets.pdf"))));
    save->trigger();
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(Preview, TheProductShowsQtsPreviewWithSaveOnItsToolBar) {
    auto doc = document(5);
    report::ui::PreviewReports product(ctx);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->objectName(), QStringLiteral("DATASETS"));
        auto* bar = dialog->findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(
            bar->actions().contains(dialog->findChild<QAction*>(QStringLiteral("SavePdf"))));
        dialog->reject();
    });
    product.preview(*doc);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages.shown.isEmpty());
}

} // namespace
