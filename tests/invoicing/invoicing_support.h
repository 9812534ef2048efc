/*
 * Builds a small data set on disk for each test and drives the real screens over it with simulated
 * keys and clicks. The set-up fixes the day at 2024-03-11 and registers the screens; the record
 * helpers then add clients, time entries and invoices through the store, and the reading helpers
 * look up what a screen has saved. A test queues its steps with script before it opens a screen,
 * since the steps run while that screen is up. Each record or reading helper opens the database
 * for itself.
 */
#pragma once
// A data set with clients, time entries and invoices for the invoicing
// screens, every product screen registered, and short ways to drive them.

#include "app/screens.h"
#include "kinds/invoicing/kinds.h"
#include "ui/shell/grid.h"
#include "store/datasets/dataset.h"
#include "store/domain/invoicing.h"
#include "store/domain/nextcode.h"
#include "store/engine/tables.h"
#include "tests/support/dataset.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace invoicingtest {

inline QString S(const char* s) {
    return QString::fromUtf8(s);
}
// Gives a number in the form the store keeps codes in, so it suits both lookups and comparisons
// with stored or displayed codes.
inline QString num(int n) {
    return store::codeText(n);
}

class InvoicingTest : public testsupport::ScreenTest {
protected:
    // A derived fixture must call this first, because its own records need the data set made here.
    // The folder is selected before the files are made in it, and the project row is added last,
    // once its table exists.
    void SetUp() override {
        data = folder(S("ACME"));
        dataset.select(data);
        // Padded to ten characters; the same text is used as the key of the project row below.
        g.project = S("ACME01").leftJustified(10);
        testsupport::makeDataSet(data);
        // Later dates in the tests are counted from this day; a test that needs another one sets
        // the clock again.
        clock.set(QDate(2024, 3, 11));
        app::registerScreens(screens, ctx);
        store::Database d = db();
        store::Table(d, store::dataSetTable(S("POPPJ")))
            .append({{S("PROJECTNO"), g.project}, {S("PROJTITLE"), S("Acme Accountants")}});
    }

    store::Database db() const { return testsupport::openDataSet(data); }

    void client(const char* code, const char* name, const char* address = "") {
        store::Database d = db();
        store::Table(d, store::dataSetTable(S("POPCLNT")))
            .append({{S("CODE"), S(code)}, {S("DESC"), S(name)}, {S("ADDRESS"), S(address)}});
    }
    // A time entry of `minutes` at 60.00 an hour unless its charge is given.
    void entry(int code, const char* client, qint64 chargeCents, const char* activity = "LEGAL",
               const char* comment = "", qint64 minutes = 60) {
        // The charge is stored as passed and is not worked out from time and rate: an entry can
        // have 60 minutes at 60.00 and a charge of 30.00. The time is written as minutes times
        // 100, so 60 becomes 6000.
        store::Database d = db();
        store::Table(d, store::dataSetTable(S("POPWIP")))
            .append({{S("CODE"), num(code)},
                     {S("CLIENT"), S(client)},
                     {S("WORKER"), S("ANN")},
                     {S("ACTTYPE"), S(activity)},
                     {S("REFDATE"), QDate(2024, 3, 4)},
                     {S("REFTIME"), minutes * 100},
                     {S("CHGRATE"), qint64(6000)},
                     {S("CHGTOTAL"), chargeCents},
                     {S("COMMENTS"), S(comment)}});
    }
    // Adds the header alone, with no billed lines, dated the same day as the clock's start.
    void header(int code, const char* client, qint64 actualCents = 0, const char* comments = "") {
        store::Database d = db();
        ASSERT_EQ(store::addInvoice(d, {num(code), QDate(2024, 3, 11), S(client),
                                        shell::Money::fromCents(actualCents), S(comments)}),
                  store::InvoiceSaveOutcome::Saved);
    }
    // Moves every unbilled entry of the client onto the invoice, as the wizard does.
    void bill(int invoice, const char* client) {
        store::Database d = db();
        // The order is fixed: the entries are first written to the temporary folder, then opened
        // from there, and the accept step works from that copy.
        store::unbilledSnapshot(d, g.tempdir, S(client));
        const store::Database snap = store::openSnapshot(g.tempdir, S("TMPWIP"));
        store::acceptWizard(d, snap, num(invoice), shell::Money(), true);
    }
    // Empty when there is no such invoice, so tests can use it to check that nothing was saved.
    std::optional<store::Invoice> invoice(int code) const {
        return store::findInvoice(db(), num(code));
    }
    // Codes of the entries still unbilled, in the order of the index POPWIP1.
    QStringList wipCodes() const {
        store::Database d = db();
        QStringList out;
        for (const store::Row& r :
             store::Table(d, store::dataSetTable(S("POPWIP"))).rows(S("POPWIP1")))
            out << r.text(S("CODE")).trimmed();
        return out;
    }
    // Codes of the time entries billed on one invoice, found by its number through the index
    // POPINVD4.
    QStringList lineCodes(int invoice) const {
        store::Database d = db();
        QStringList out;
        for (const store::Row& r : store::Table(d, store::dataSetTable(S("POPINVD")))
                                       .matching(S("POPINVD4"), {num(invoice)}))
            out << r.text(S("CODE")).trimmed();
        return out;
    }

    template <class T = QWidget> static T* child(QWidget& screen, const char* name) {
        return testsupport::control<T>(screen, S(name));
    }
    static void click(QWidget& screen, const char* name) {
        QTest::mouseClick(child<QAbstractButton>(screen, name), Qt::LeftButton);
    }
    static QString text(QWidget& screen, const char* name) {
        return child<QLineEdit>(screen, name)->text();
    }
    // Types into a field as the user does: focus, select all, type.
    static void type(QWidget& screen, const char* name, const QString& t) {
        auto* e = child<QLineEdit>(screen, name);
        e->setFocus();
        e->selectAll();
        // Typing an empty text sends no keys at all, so the selected text has to be removed by
        // Delete.
        if (t.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, t);
    }
    // The control has the focus, or a part of it does (an editable drop-down).
    static bool hasFocus(QWidget& screen, const char* name) {
        QWidget* w = child(screen, name);
        QWidget* f = QApplication::focusWidget();
        // No control may have the focus at all, hence the null check first.
        return f && (f == w || w->isAncestorOf(f));
    }
    // A button pressed by its access key: the press is animated, so it lands a
    // moment later.
    static void accessKey(QWidget& screen, Qt::Key key) {
        QTest::keyClick(&screen, key, Qt::AltModifier);
        QTest::qWait(250);
    }
    // Tab moves on from whichever field has the focus, which sets off that field's checks on
    // leaving.
    static void leave(QWidget& screen) { QTest::keyClick(&screen, Qt::Key_Tab); }
    static shell::ui::Grid* grid(QWidget& screen) {
        return child<shell::ui::Grid>(screen, "Grid1");
    }
    // A grid cell as it reads.
    static QString cell(QWidget& screen, int row, int column) {
        return grid(screen)->cellText(row, column);
    }
    static void script(seams::Screens& screens, const char* name,
                       const std::function<void(QDialog&)>& inside) {
        // The steps are copied into the queued function, because it runs after this call has
        // returned.
        screens.scriptNext(S(name), [inside](QDialog& s) {
            // Focus is only reported inside the active window, so without this the focus checks
            // could fail.
            QApplication::setActiveWindow(&s);
            inside(s);
        });
    }

    // Path of the test's own data set folder, set once in SetUp and used by db each time it opens
    // the database.
    QString data;
};

} // namespace invoicingtest
