#include "menus/kinds.h"
#include "menus/menumain.h"
#include "store/maintenance/doclogged.h"
#include "tests/menus/menus_support.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

namespace {

using menustest::padded;

class MenuMainTest : public menustest::DataSetTest {
protected:
    // The title is padded to 80 characters as well, and the window title is later compared with
    // it, blanks included.
    void SetUp() override {
        DataSetTest::SetUp();
        addProject(QStringLiteral("ACME01"), QStringLiteral("Acme Trading"));
        g.project = padded(QStringLiteral("ACME01"), 10);
        g.projtitle = padded(QStringLiteral("Acme Trading"), 80);
    }

    // Opens the menu, runs `inside` while it is shown and then switches away.
    int openMenu(const std::function<void(QDialog&)>& inside) {
        // The menu is switched away from only if it is still visible, because a script that quits
        // has already closed it. Capturing by reference is sound here, since the script runs
        // inside the open() call below.
        screens.scriptNext(QStringLiteral("MENUMAIN"), [&](QDialog& menu) {
            inside(menu);
            if (menu.isVisible())
                QTest::mouseClick(child<QPushButton>(menu, QStringLiteral("PickProject")),
                                  Qt::LeftButton);
        });
        return screens.open(QStringLiteral("MENUMAIN"));
    }

    // The tests create this log-on table themselves, as a new data set does not have it.
    static store::TableDef logTable() {
        return {QStringLiteral("DOCLOGGED"),
                {{QStringLiteral("USERNAME"), store::FieldType::Character, 40},
                 {QStringLiteral("LOGDATE"), store::FieldType::Character, 10},
                 {QStringLiteral("LOGTIME"), store::FieldType::Character, 8}},
                {}};
    }

    // The window is never handed to the menu, yet the menu is expected to write the project into
    // its title. It is a member so that it exists for as long as any menu is open.
    QMainWindow mainWindow;
};

// With no project in g the menu asks for one first, and the stub answers that none was chosen.
// MENUMAIN still counts as opened, but its dialog must not appear, so the queued script is there
// only to fail the test if it runs.
TEST_F(MenuMainTest, WithoutAChosenProjectTheProgramEndsBeforeTheMenuShows) {
    g.project.clear();
    screens.stubNext(QStringLiteral("MENUPROJ"), [] { return false; });
    screens.scriptNext(QStringLiteral("MENUMAIN"),
                       [](QDialog&) { ADD_FAILURE() << "the main menu was shown"; });
    screens.open(QStringLiteral("MENUMAIN"));
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(screens.opened(), (QStringList{"MENUMAIN", "MENUPROJ"}));
}

TEST_F(MenuMainTest, ChosenProjectShowsTheMenuAndSwitchingClosesIt) {
    g.project.clear();
    // The stub does what the real choice would: it sets the global and also returns the project as
    // its result.
    screens.stubNext<menus::screen::MenuProj>([this](const auto&) {
        g.project = padded(QStringLiteral("ACME01"), 10);
        return menus::screen::MenuProj::Result{g.project};
    });
    // The clock is set before the menu opens, since g.date is expected to be taken from it.
    clock.set(QDate(2024, 5, 2));
    const int result = openMenu([&](QDialog& menu) {
        EXPECT_EQ(menu.windowTitle(), QStringLiteral("Main Menu"));
        // Without a close button in the frame, the user leaves by the menu's own buttons or by
        // Esc.
        EXPECT_FALSE(menu.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(mainWindow.windowTitle(),
                  QStringLiteral("Quillon Project:ACME01     Name:") + g.projtitle);
        EXPECT_EQ(child<QLabel>(menu, QStringLiteral("SystemLabel"))->text(), "Quillon");
        EXPECT_EQ(child<QLabel>(menu, QStringLiteral("Version"))->text(), "1.06       H");
        EXPECT_EQ(child<QLabel>(menu, QStringLiteral("Project"))->text(), "ACME01    ");
        EXPECT_EQ(child<QToolButton>(menu, QStringLiteral("Quit"))->accessibleName(),
                  "Quit System");
        // Every work area is offered; the program registers all their screens.
        for (const char* name : {"WorkinProgress", "Clients", "Employees", "Invoices"}) {
            auto* b = child<QPushButton>(menu, QString::fromLatin1(name));
            EXPECT_TRUE(b->isVisible()) << name;
            EXPECT_TRUE(b->isEnabled()) << name;
        }
        EXPECT_TRUE(child<QPushButton>(menu, QStringLiteral("OtherUtil"))->isEnabled());
    });
    // Switching projects gives Accepted and leaves the program running, which tells it apart from
    // quitting.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(app.ended());
    EXPECT_EQ(g.date, QDate(2024, 5, 2));
    EXPECT_TRUE(QDir(data + QStringLiteral("QuillonDatabase")).exists());
}

// The command line wins even when a list is stored. A stored list comes back at its full width of
// 30, so SUN, gains 26 blanks. An empty stored list counts the same as none at all, and both give
// SAT,SUN.
TEST_F(MenuMainTest, NonWorkingDaysComeFromCommandLineThenStoredListThenDefault) {
    struct Case {
        QString fixdays;
        std::optional<QString> stored;
        QString expected;
    };
    const QList<Case> cases = {
        {"MON,", QStringLiteral("SUN,SAT,"), "MON,"},
        {"", QStringLiteral("SUN,"), padded("SUN,", 30)},
        {"", QStringLiteral(""), "SAT,SUN"},
        {"", std::nullopt, "SAT,SUN"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Each case gets its own data set, SET1 to SET4, so a list stored by one case cannot reach
        // the next. The project has to be added again each time.
        useNewDataSet(QStringLiteral("SET%1").arg(++n));
        addProject(QStringLiteral("ACME01"), QStringLiteral("Acme Trading"));
        if (c.stored)
            setDesc(QStringLiteral("-2"), *c.stored);
        g.fixdays = c.fixdays;
        // This marker would survive if the menu failed to set the value.
        g.inhibitdays = QStringLiteral("unset");
        openMenu([](QDialog&) {});
        EXPECT_EQ(g.inhibitdays, c.expected);
    }
}

TEST_F(MenuMainTest, ReturningFromAWorkAreaReReadsTheNonWorkingDays) {
    // The factory never builds a screen. Registering the name is enough to enable the button, and
    // the stub queued below answers the click.
    screens.add(QStringLiteral("CLIENTS"), [] { return nullptr; });
    setDesc(QStringLiteral("-2"), QStringLiteral("SAT,SUN,"));
    openMenu([&](QDialog& menu) {
        auto* clients = child<QPushButton>(menu, QStringLiteral("Clients"));
        EXPECT_TRUE(clients->isEnabled());
        // The stub changes the stored list while the menu waits, so the new value can reach
        // g.inhibitdays only if the menu reads it again on return.
        screens.stubNext(QStringLiteral("CLIENTS"), [this] {
            setDesc(QStringLiteral("-2"), QStringLiteral("FRI,"));
            return false;
        });
        QTest::mouseClick(clients, Qt::LeftButton);
        EXPECT_EQ(g.inhibitdays, padded("FRI,", 30));
    });
    EXPECT_EQ(screens.opened().count(QStringLiteral("CLIENTS")), 1);
}

TEST_F(MenuMainTest, EscAsksAndNoKeepsTheMenuOpenYesEndsTheProgram) {
    // Esc and the Quit button ask the same question, so one is answered with No and the other with
    // Yes. Each answer is queued just before the action that uses it.
    openMenu([&](QDialog& menu) {
        messages.expect(QStringLiteral("Quit System"), seams::Button::No);
        QTest::keyClick(&menu, Qt::Key_Escape);
        EXPECT_TRUE(menu.isVisible());
        EXPECT_FALSE(app.ended());
        messages.expect(QStringLiteral("Quit System"), seams::Button::Yes);
        QTest::mouseClick(child<QToolButton>(menu, QStringLiteral("Quit")), Qt::LeftButton);
        EXPECT_TRUE(app.ended());
    });
    // This guards the calls to last() below, which need a list that is not empty.
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Exit Now"));
    EXPECT_EQ(messages.shown.last().buttons, seams::Buttons::YesNo);
    EXPECT_EQ(messages.shown.last().icon, seams::Icon::Exclamation);
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(MenuMainTest, QuitBlanksOnlyThisWorkstationsLogOn) {
    const QString me = store::networkIdentification();
    ASSERT_TRUE(me.contains(QStringLiteral(" # ")));
    EXPECT_EQ(me, me.toUpper());
    {
        // The block ends before the menu opens, so this handle on the data set is gone by then.
        auto d = db();
        store::createTable(d, logTable(), store::kCurrentVersion);
        store::Table t(d, logTable());
        t.append({{"USERNAME", "OTHER-PC # BOB"}, {"LOGDATE", "01/03/2024"}, {"LOGTIME", "09:00"}});
        // The name only begins with this workstation's identification, yet this row is the one
        // blanked. The exact match comes after it and stays, which shows that the search goes by
        // the beginning and stops at its first hit.
        t.append({{"USERNAME", me + " extra"}, {"LOGDATE", "02/03/2024"}, {"LOGTIME", "10:00"}});
        t.append({{"USERNAME", me}, {"LOGDATE", "03/03/2024"}, {"LOGTIME", "11:00"}});
    }
    messages.expect(QStringLiteral("Quit System"), seams::Button::Yes);
    openMenu([&](QDialog& menu) { QTest::keyClick(&menu, Qt::Key_Escape); });
    EXPECT_TRUE(app.ended());
    auto d = db();
    const QList<store::Row> rows = store::Table(d, logTable()).rows();
    // The log-on is blanked in place and no row is removed, so all three are still there.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].text("LOGDATE"), "01/03/2024");
    EXPECT_EQ(rows[1].text("LOGDATE").trimmed(), "");
    EXPECT_EQ(rows[1].text("LOGTIME").trimmed(), "");
    EXPECT_EQ(rows[2].text("LOGDATE"), "03/03/2024"); // only the first match
}

TEST_F(MenuMainTest, QuitWithoutAMatchingOrAnyLogOnTableChangesNothing) {
    {
        auto d = db();
        // Without the table the call reports false and does not create it. With the table but no
        // matching name it reports false again, and the other workstation's row must keep its date
        // and time.
        EXPECT_FALSE(store::blankLogOn(d, QStringLiteral("NOBODY # HERE")));
        EXPECT_FALSE(store::hasTable(d, QStringLiteral("DOCLOGGED"))); // never created
        store::createTable(d, logTable(), store::kCurrentVersion);
        store::Table(d, logTable())
            .append(
                {{"USERNAME", "OTHER-PC # BOB"}, {"LOGDATE", "01/03/2024"}, {"LOGTIME", "09:00"}});
        EXPECT_FALSE(store::blankLogOn(d, QStringLiteral("NOBODY # HERE")));
    }
    messages.expect(QStringLiteral("Quit System"), seams::Button::Yes);
    openMenu([&](QDialog& menu) {
        QTest::mouseClick(child<QToolButton>(menu, QStringLiteral("Quit")), Qt::LeftButton);
    });
    auto d = db();
    const QList<store::Row> rows = store::Table(d, logTable()).rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text("LOGDATE"), "01/03/2024");
    EXPECT_EQ(rows[0].text("LOGTIME").trimmed(), "09:00");
}

} // namespace
