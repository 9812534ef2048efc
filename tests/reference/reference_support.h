/*
 * Drives the reference screens of a test from a known state. A test puts rows into the data set's
 * tables, queues a script for a named screen and opens that screen; the script then clicks, reads
 * cells and leaves through the static helpers. Each table helper opens the data set afresh by its
 * path and lets it go on return, so a test and its screens share rows through the data set, not
 * through a common handle.
 */
#pragma once
// A data set in a temporary folder with the reference screens registered,
// records put straight into its tables, and short ways to drive the lists.

#include "kinds/reference/kinds.h"
#include "reference/lists.h"
#include "reference/screens.h"
#include "ui/shell/grid.h"
#include "store/datasets/dataset.h"
#include "store/domain/reference.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/support/dataset.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace referencetest {

class ReferenceTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        // The path is stored first because the selection, the new data set and later db() calls
        // all use it.
        data = folder(QStringLiteral("ACME"));
        dataset.select(data);
        testsupport::makeDataSet(data);
        reference::registerReferenceScreens(screens, ctx);
    }
    // A derived fixture with its own TearDown must call this one, or the check is lost.
    void TearDown() override { EXPECT_ALL_ANSWERED(*this); }

    store::Database db() const { return testsupport::openDataSet(data); }
    qint64 append(const char* table, const store::Values& v) {
        store::Database d = db();
        // The Database is a named local so that it lives as long as the Table built on it.
        return store::Table(d, store::dataSetTable(QString::fromLatin1(table))).append(v);
    }
    qint64 employee(const char* code, const char* name = "", qint64 rateCents = 0) {
        return append("POPEMP", {{"CODE", QString::fromLatin1(code)},
                                 {"NAME", QString::fromLatin1(name)},
                                 {"CHGRATE", rateCents}});
    }
    qint64 client(const char* code, const char* name = "", bool stopped = false) {
        return append("POPCLNT", {{"CODE", QString::fromLatin1(code)},
                                  {"DESC", QString::fromLatin1(name)},
                                  {"STOPPED", stopped}});
    }
    qint64 activity(const char* code, const char* desc = "", bool chargeable = false) {
        return append("POPACT", {{"CODE", QString::fromLatin1(code)},
                                 {"DESC", QString::fromLatin1(desc)},
                                 {"CHARGEABLE", chargeable}});
    }
    // A time entry (POPWIP) or invoice line (POPINVD).
    qint64 entry(const char* table, int code, const char* client, const char* worker,
                 const char* act = "ADMIN", qint64 charge = 0) {
        // The number is filled with blanks on the left to ten characters: 7 is stored as nine
        // blanks and "7". Text order then matches number order for codes from 0 up.
        return append(table, {{"CODE", QString::number(code).rightJustified(10)},
                              {"CLIENT", QString::fromLatin1(client)},
                              {"WORKER", QString::fromLatin1(worker)},
                              {"ACTTYPE", QString::fromLatin1(act)},
                              {"CHGTOTAL", charge}});
    }
    qint64 count(const char* table) const {
        store::Database d = db();
        return store::Table(d, store::dataSetTable(QString::fromLatin1(table))).count();
    }

    // Runs `inside` in the screen once it is shown, as the active window.
    void script(const QString& name, std::function<void(QDialog&)> inside) {
        // The function is moved into the stored closure because it runs after this call has
        // returned. Locals it captures by reference must still exist when the screen opens.
        screens.scriptNext(name, [inside = std::move(inside)](QDialog& s) {
            QApplication::setActiveWindow(&s);
            inside(s);
        });
    }

    template <class T = QWidget> static T* child(QDialog& screen, const QString& name) {
        T* w = screen.findChild<T*>(name);
        // ASSERT cannot be used in a function that returns a value, so a missing widget is
        // reported by name and null goes back to the caller.
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static shell::ui::Grid* grid(QDialog& s) { return child<shell::ui::Grid>(s, "Grid1"); }
    static void press(QDialog& s, const char* button) {
        QTest::mouseClick(child<QAbstractButton>(s, QString::fromLatin1(button)), Qt::LeftButton);
    }
    // The list's first column, top to bottom, as shown.
    static QStringList column(QDialog& s, int c = 0) {
        QStringList out;
        for (int r = 0; r < grid(s)->rowCount(); ++r)
            out << grid(s)->cellText(r, c);
        return out;
    }
    // The current row's cell of column `c`.
    static QString currentText(QDialog& s, int c = 0) {
        // A negative current row means that no row is current; the empty string it gives looks the
        // same as a blank cell.
        return grid(s)->currentRow() < 0 ? QString() : grid(s)->cellText(grid(s)->currentRow(), c);
    }
    // The key goes to the dialog itself and not to the focused field, and a QDialog rejects on
    // Escape by default.
    static void leave(QDialog& s) { QTest::keyClick(&s, Qt::Key_Escape); }

    QString data;
};

} // namespace referencetest
