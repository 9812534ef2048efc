/*
 * Builds the data set that the tests start from and gives them ways to reach it besides the
 * screen. SetUp creates and fills it before the screens are registered. A test then drives a
 * screen through the keyboard helpers and looks at the outcome through a newly opened database, so
 * it sees what was stored and not what the screen shows. Entries can also be put straight into the
 * table, which skips the screen's rules.
 */
#pragma once
// A data set with two employees, two clients and two activities for the
// time-recording screens, every screen of the product registered, and the
// clock on Wednesday 13 March 2024.

#include "app/screens.h"
#include "store/datasets/dataset.h"
#include "store/domain/holidays.h"
#include "store/domain/params.h"
#include "store/domain/reference.h"
#include "store/engine/tables.h"
#include "tests/support/dataset.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace timerectest {

// Reads the text as Latin-1, one character to a byte, so literals should keep to that set.
inline QString S(const char* s) {
    return QString::fromLatin1(s);
}

class TimeRecScreenTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        dataset.select(folder(S("ACME")));
        g.tempdir = folder(S("TEMP"));
        g.inhibitdays = S("SAT,SUN,");
        store::Database db = testsupport::makeDataSet(g.datalocation);
        // 50.00 an hour, in cents; the charges expected in the tests are worked out from it.
        store::addEmployee(db, S("ANN"), S("Ann Smith"), shell::Money::fromCents(5000));
        store::addEmployee(db, S("BOB"), S("Bob Jones"), shell::Money::fromCents(3000));
        store::addClient(db, S("ACME"), S("Acme Ltd"));
        store::addClient(db, S("BETA"), S("Beta plc"));
        store::addActivity(db, S("LEGAL"), S("Legal work"), true);
        store::addActivity(db, S("ADMIN"), S("Administration"), false);
        clock.set(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        app::registerScreens(screens, ctx);
    }

    store::Database db() { return testsupport::openDataSet(g.datalocation, g.systemname); }

    // An entry written straight into the table.
    qint64 entry(int code, const char* worker, QDate date, qint64 minutes,
                 const char* client = "ACME", const char* act = "LEGAL", qint64 charge = 0,
                 const char* comment = "") {
        store::Database d = db();
        store::Table wip(d, store::dataSetTable(S("POPWIP")));
        // Time is stored as minutes times 100, so 90 is written as 9000. The rate is 50.00 for any
        // worker, Bob included, and the charge is not worked out from it.
        return wip.append({{"CODE", QString::number(code).rightJustified(10)},
                           {"CLIENT", S(client)},
                           {"WORKER", S(worker)},
                           {"ACTTYPE", S(act)},
                           {"REFDATE", date},
                           {"REFTIME", minutes * 100},
                           {"CHGRATE", qint64(5000)},
                           {"CHGTOTAL", charge},
                           {"COMMENTS", S(comment)}});
    }
    qint64 visibleEntries() {
        store::Database d = db();
        return store::Table(d, store::dataSetTable(S("POPWIP"))).count();
    }

    static void activate(QDialog& s) {
        s.activateWindow();
        QApplication::setActiveWindow(&s);
        // Qt reports no focus widget while no window is active, so the focus checks depend on this
        // wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&s));
    }
    // Types into the field, replacing what it held, and leaves it with Tab.
    static void typeAndLeave(QWidget* w, const QString& text) {
        w->setFocus();
        auto* edit = qobject_cast<QLineEdit*>(w);
        // A combo box is not a line edit itself; the one inside it takes the typing.
        if (!edit)
            edit = w->findChild<QLineEdit*>();
        edit->selectAll();
        // Deleting first means that an empty text leaves the field empty.
        edit->del();
        QTest::keyClicks(edit, text);
        // Leaving the field is what makes the screen apply its rule, so a notice may appear during
        // this call.
        QTest::keyClick(edit, Qt::Key_Tab);
    }
};

} // namespace timerectest
