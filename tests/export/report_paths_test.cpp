// Every layout of a data set printed twice: from its screen, saved as PDF from
// the preview as a user would, and by quillon-admin from the command line.
// pdftotext must read the same pages from both.
#include "kinds/invoicing/kinds.h"
#include "report/layout/pdf.h"
#include "ui/shell/grid.h"
#include "store/domain/invoicing.h"
#include "store/domain/project.h"
#include "tests/export/support.h"
#include "tests/timerec/timerec_support.h"
#include "kinds/timerec/kinds.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>

namespace {

using timerectest::S;
using Pages = QStringList; // each page's text as pdftotext reads it

// Returns one entry per page by splitting at the form feed that pdftotext writes after each page.
// Text such as "a\fb\f" splits into three pieces and the empty last one is dropped. Only one piece
// is ever dropped, so a blank final page still counts. Empty text gives an empty list, which the
// test takes as nothing printed.
Pages pdfPages(const QString& file) {
    QStringList pages = exporttest::pdfText(file).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // after the last page's form feed
    return pages;
}

// Any run of white space separates words, so column gaps and line breaks don't count here. The
// test itself compares the raw page text, so pages that differ only in spacing fail with an empty
// difference.
QStringList wordsOf(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The words one side has more of than the other, page by page.
QString difference(const Pages& a, const Pages& b) {
    QString out;
    // Runs to the longer side's page count. value(i) gives an empty text past the end, so a page
    // that only one side has is reported with all its words.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        QStringList onlyA = wordsOf(a.value(i)), onlyB = wordsOf(b.value(i));
        // Pairs off equal words one for one, so repeats count: "x x y" against "x z" leaves [x y]
        // and [z]. It walks a fresh list because onlyA shrinks inside the loop.
        for (const QString& w : wordsOf(a.value(i)))
            if (onlyB.removeOne(w))
                onlyA.removeOne(w);
        // Both word lists go in through a single arg call, which fills them in one pass; a "%3"
        // among the first list's words is therefore not replaced by the second list.
        if (!onlyA.isEmpty() || !onlyB.isEmpty())
            out += QStringLiteral("page %1: screen only [%2], command line only [%3]\n")
                       .arg(i + 1)
                       .arg(onlyA.join(u' '), onlyB.join(u' '));
    }
    return out;
}

// Fixture with one small data set that both routes print. fromScreen drives a screen through one
// of the helpers below and fromAdmin runs the command-line program; each returns its pages for
// comparison.
class ReportPaths : public timerectest::TimeRecScreenTest {
protected:
    QString home;
    QStringList firstPage; // the texts the screen's run drew on its first page, as drawn

    void SetUp() override {
        TimeRecScreenTest::SetUp();
        home = folder(S("HOME"));
        // Clients, employees and activities are mixed so that each filter leaves rows out: ACME
        // with LEGAL keeps entries 1 and 4, ADMIN keeps only 2, and BOB keeps 2 and 4.
        entry(1, "ANN", QDate(2024, 3, 11), 60, "ACME", "LEGAL", 5000, "Drafting\nthe second line");
        entry(2, "BOB", QDate(2024, 3, 12), 30, "BETA", "ADMIN", 0, "Filing");
        entry(3, "ANN", QDate(2024, 3, 12), 90, "BETA", "LEGAL", 7500);
        entry(4, "BOB", QDate(2024, 3, 13), 45, "ACME", "LEGAL", 2250);
        store::Database d = db();
        auto table = [&](const char* name) {
            return store::Table(d, store::dataSetTable(S(name)));
        };
        // The calculated charge, 6825, is the sum of the two lines added below, 5000 + 1825. The
        // actual charge differs on purpose, so "Amount Billed: 70.00" can't come from the
        // calculated one.
        table("POPINV").append({{"CODE", exporttest::code10(12)},
                                {"REFDATE", QDate(2024, 3, 8)},
                                {"CLIENT", S("ACME")},
                                {"CHGCALC", 6825},
                                {"CHGACTUAL", 7000}});
        // A second invoice for the same client, so that a report on the wrong invoice shows a
        // different amount.
        table("POPINV").append({{"CODE", exporttest::code10(13)},
                                {"REFDATE", QDate(2024, 3, 9)},
                                {"CLIENT", S("ACME")},
                                {"CHGCALC", 1000},
                                {"CHGACTUAL", 1200}});
        exporttest::appendTime(d, S("POPINVD"),
                               {5, "ACME", "ANN", "LEGAL", QDate(2024, 3, 1), 60, 5000, 5000,
                                "Letter\nto the court", "12"});
        exporttest::appendTime(d, S("POPINVD"),
                               {6, "ACME", "BOB", "ADMIN", QDate(2024, 3, 2), 30, 3000, 1825, "",
                                "12"});
        table("POPPJ").append({{"PROJECTNO", S("P1")}, {"PROJTITLE", S("Test Practice")}});
        // Needs the project row appended just above, since the result is dereferenced at once.
        g.project = store::firstProject(d)->number;
    }

    static void click(QDialog& s, const char* name) {
        QTest::mouseClick(testsupport::control<QAbstractButton>(s, S(name)), Qt::LeftButton);
    }

    // The pages of the one report the screen ran, saved from its preview.
    Pages fromScreen(const QString& layout, const std::function<void()>& run) {
        // Cleared so that the count checked after the run covers this case alone.
        reports.runs.clear();
        // g lasts through all the cases of the test, so an activity left by one case would
        // otherwise still be set for the next.
        g.acttype.clear();
        const QString pdf = path(layout + QStringLiteral(".screen.pdf"));
        // Called while the preview is up, the only time the pages are at hand to save. The ASSERT
        // inside leaves just this lambda, not fromScreen.
        reports.whileShown = [&](seams::ReportPages& pages) {
            QFile out(pdf);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            EXPECT_TRUE(report::writePdf(pages, pages.pageLayout(QPageSize(QPageSize::A4)), out));
        };
        run();
        // The hook refers to the local pdf, so it must not outlive this call.
        reports.whileShown = nullptr;
        // ASSERT can't be used in a function that returns a value, so a missing run is recorded
        // here and the empty result returned below makes the test stop.
        EXPECT_EQ(reports.runs.size(), 1);
        firstPage.clear();
        if (reports.runs.isEmpty() || reports.runs.last().text.isEmpty())
            return {};
        firstPage = reports.runs.last().text.first();
        return pdfPages(pdf);
    }

    Pages fromAdmin(const QString& layout, const QStringList& options) {
        const QString pdf = path(layout + QStringLiteral(".pdf"));
        const exporttest::Result r = exporttest::runProgram(
            S(QUILLON_ADMIN),
            QStringList{S("report"), g.datalocation, layout, S("--pdf"), pdf} + options, home);
        EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
        return pdfPages(pdf);
    }

    void prnWip(bool summary, const char* activity) {
        // The script has to be queued before the screen is opened, as it is what works the dialog
        // and quits it. The other helpers keep the same order.
        screens.scriptNext(S("PRNWIP"), [=, this](QDialog& p) {
            activate(p);
            typeAndLeave(testsupport::control(p, S("ActType")), S(activity));
            testsupport::control<QCheckBox>(p, S("Summary"))->setChecked(summary);
            click(p, "PrintBtn");
            click(p, "Quit");
        });
        screens.open<timerec::screen::PrnWip>();
    }

    // As the client list and the employee list open their views.
    void wipView(bool ofClient, const char* code, const char* activity) {
        store::Database d = db();
        // The view takes the total as an argument, so the snapshot is made first.
        const shell::Money total = ofClient
                                       ? store::clientWipSnapshot(d, g.tempdir, S(code)).total
                                       : store::employeeWipSnapshot(d, g.tempdir, S(code)).total;
        screens.scriptNext(S(ofClient ? "CLNTWIP" : "WORKERWIP"), [=, this](QDialog& v) {
            activate(v);
            testsupport::control<QComboBox>(v, S("ActType"))->setEditText(S(activity));
            click(v, "PrintBtn");
            click(v, "Quit");
        });
        if (ofClient)
            screens.open<timerec::screen::ClntWip>({S(code), total});
        else
            screens.open<timerec::screen::WorkerWip>({S(code), total});
    }

    void timesheet(int code) {
        store::Database d = db();
        const auto row = store::Table(d, store::dataSetTable(S("POPWIP")))
                             .seek(S("POPWIP1"), {exporttest::code10(code)});
        // On failure this returns before any screen opens, and fromScreen then reports that no
        // report ran.
        ASSERT_TRUE(row);
        screens.scriptNext(S("ADDWORKINPROGRESS"), [this](QDialog& s) {
            activate(s);
            click(s, "PrintBtn");
            click(s, "Quit");
        });
        screens.open<timerec::screen::AddWorkInProgress>({row->recno, {}});
    }

    void invoiceRegister(const char* button = "PrintBtn") {
        screens.scriptNext(S("INVOICES"), [this, button](QDialog& s) {
            activate(s);
            // The first row must be invoice 12, the one the command line is given.
            testsupport::control<shell::ui::Grid>(s, S("Grid1"))->setCurrentCell(0);
            click(s, button);
            QTest::keyClick(&s, Qt::Key_Escape);
        });
        screens.open<invoicing::screen::Invoices>();
    }

    // As the client list opens the client's invoices, which open one's lines.
    void clientInvoice() {
        {
            store::Database d = db();
            g.client = S("ACME");
            g.chgtotal = store::clientInvoiceSnapshot(d, g.tempdir, g.client).total;
        }
        const invoicing::screen::ClntInv::Args args{g.client, g.chgtotal};
        screens.scriptNext(S("CLNTINV"), [this](QDialog& s) {
            activate(s);
            testsupport::control<shell::ui::Grid>(s, S("Grid1"))->setCurrentCell(0);
            // Queued before the click on ReviewDetails, which opens the inner screen. That one is
            // closed first, then the outer.
            screens.scriptNext(S("CLNTINVD"), [this](QDialog& d) {
                activate(d);
                click(d, "PrintBtn");
                QTest::keyClick(&d, Qt::Key_Escape);
            });
            click(s, "ReviewDetails");
            QTest::keyClick(&s, Qt::Key_Escape);
        });
        screens.open<invoicing::screen::ClntInv>(args);
    }
};

TEST_F(ReportPaths, EveryLayoutPrintsTheSamePagesFromItsScreenAndFromTheCommandLine) {
    struct Case {
        const char* layout;
        QStringList options;
        std::function<void()> screen;
        const char* shows; // a text that only the right rows and values print
    };
    // Options and screen steps in a case must select the same rows. For TIMESHEET the screen opens
    // entry 3, dated 12 March, while the command line gets 13 March; both fall in the week of
    // Monday 11 March.
    const QList<Case> cases{
        {"ALLWIP", {}, [&] { prnWip(false, ""); }, "All activities"},
        {"ALLWIP",
         {S("--activity"), S("LEGAL")},
         [&] { prnWip(false, "LEGAL"); },
         "Activity LEGAL only"},
        {"SUMMWIP",
         {S("--activity"), S("ADMIN")},
         [&] { prnWip(true, "ADMIN"); },
         "Activity ADMIN only"},
        {"CLNTWIP",
         {S("--client"), S("ACME"), S("--activity"), S("LEGAL")},
         [&] { wipView(true, "ACME", "LEGAL"); },
         "Client ACME  Acme Ltd, Activity LEGAL only"},
        {"CLNTWIP",
         {S("--employee"), S("BOB")},
         [&] { wipView(false, "BOB", ""); },
         "Employee BOB"},
        {"TIMESHEET",
         {S("--employee"), S("ANN"), S("--week"), S("2024-03-13")},
         [&] { timesheet(3); },
         "Week commencing 11/03/2024"},
        {"INVOICEDETLS",
         {S("--invoice"), S("12")},
         [&] { invoiceRegister(); },
         "Amount Billed: 70.00"},
        {"CLNTINVD", {S("--invoice"), S("12")}, [&] { clientInvoice(); }, "Amount Billed: 70.00"},
        {"INVOICE",
         {S("--invoice"), S("12")},
         [&] { invoiceRegister("PrintInvoice"); },
         "Total due (EUR)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(S(c.layout), c.options.join(u' ')).toStdString());
        const Pages screen = fromScreen(S(c.layout), c.screen);
        const Pages admin = fromAdmin(S(c.layout), c.options);
        // Two empty lists would compare equal, so a case without pages must stop here.
        ASSERT_FALSE(screen.isEmpty());
        EXPECT_EQ(screen, admin) << difference(screen, admin).toStdString();
        // Equal pages could both be wrong, hence this check. contains on a list matches a whole
        // drawn text, not part of one.
        EXPECT_TRUE(firstPage.contains(S(c.shows))) << firstPage.join(u'|').toStdString();
    }
}

} // namespace
