/*
 * Checks the back-up warning at two levels. The rule tests call the functions directly with a
 * fixed day and made-up locations, so they need no data set. The screen tests store a flag and a
 * date under BK, open WARNBACK with a scripted user, then read back what pressing OK left in the
 * data set and in `g`.
 */
#include "backup/warning.h"
#include "tests/backup/backup_support.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using shell::DateOrder;

TEST(BackupWarningRule, SevenDaysIsFineEightWarnsNoDateWarnsNoFlagNeverWarns) {
    // A fixed day keeps the limit exact: 13 March is 7 days back and gives no warning, 12 March is
    // 8 days back and does.
    const QDate today(2024, 3, 20);
    struct Case {
        bool flag;
        QString text;
        DateOrder order;
        bool warns;
    };
    // The same text can fall either side of the limit: 03/12/2024 is 12 March when the month comes
    // first, but a future date when the day does. Blank or unreadable text counts as no back-up
    // and warns, unless the flag is off, which wins over everything.
    const QList<Case> cases = {
        {true, "13/03/2024", DateOrder::DayFirst, false},
        {true, "12/03/2024", DateOrder::DayFirst, true},
        {true, "03/13/2024", DateOrder::MonthFirst, false},
        {true, "03/12/2024", DateOrder::MonthFirst, true},
        {true, "03/12/2024", DateOrder::DayFirst, false}, // 3 December: no back-up is overdue
        {true, "20/03/2024                    ", DateOrder::DayFirst, false},
        {true, "", DateOrder::DayFirst, true},
        {true, "  /  /    ", DateOrder::DayFirst, true},
        {true, "not a date", DateOrder::DayFirst, true},
        {false, "", DateOrder::DayFirst, false},
        {false, "01/01/2000", DateOrder::DayFirst, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backup::backupWarningDue(c.flag, c.text, c.order, today), c.warns)
            << c.flag << " [" << c.text.toStdString() << "]";
}

TEST(BackupWarningRule, AppliesToFoldersNotToServerDataSets) {
    const QString systemname = QStringLiteral("Quillon");
    auto applies = [&](const char* datalocation) {
        QString global;
        store::DataSetHandle handle(global, systemname);
        handle.select(QString::fromLatin1(datalocation));
        return backup::backupWarningApplies(handle);
    };
    // The last path contains "service=" inside a folder name, so finding that text somewhere is
    // not enough to make a location a server.
    for (const char* folder :
         {"/srv/quillon/HARROW/", "C:\\QLONDATA\\ACME\\", "relative/DATA", "/srv/service=odd/"})
        EXPECT_TRUE(applies(folder)) << folder;
    // Both URL schemes count, and so does a "service=" entry with blanks around it.
    for (const char* entry : {"postgresql://db.example/harrow", "postgres://localhost/acme",
                              " service=harrow ", "postgresql:///harrow?host=/run/postgresql"})
        EXPECT_FALSE(applies(entry)) << entry;
}

TEST(BackupWarningRule, TextNamesTheLastBackUpWhenThereIsOne) {
    // "|" is passed as the line break, which makes the breaks visible in the expected text. The
    // date's trailing blanks must go before the full stop.
    EXPECT_EQ(backup::backupWarningText(QStringLiteral("01/03/2024          "), "|"),
              "This project has not been backed up since 01/03/2024.||You should back it up as "
              "soon as possible.||The back-up and restore features can be selected from the "
              "utilities menu.|");
    // A field of 30 blanks means no date, so the "since" part is dropped.
    EXPECT_TRUE(backup::backupWarningText(QString(30, u' '), "|")
                    .startsWith("This project has not been backed up.||"));
}

class WarnBackTest : public backuptest::DataSetTest {
protected:
    // The base set-up must run first, as it creates the data set these two writes go to.
    void SetUp() override {
        DataSetTest::SetUp();
        setFlag(QStringLiteral("BK"), true);
        setDesc(QStringLiteral("BK"), QStringLiteral("01/03/2024"));
    }
    void okWith(bool tick) {
        // Queued before the screen is opened below. The script holds `tick` by reference, so it
        // has to run before this method returns.
        screens.scriptNext(QStringLiteral("WARNBACK"), [&](QDialog& s) {
            // Qt reports focus only for a widget in the active window, so without this the focus
            // check on OK could fail.
            QApplication::setActiveWindow(&s);
            EXPECT_EQ(s.windowTitle(), "Back Up Not Done");
            auto* text = child<QPlainTextEdit>(s, QStringLiteral("Edit1"));
            EXPECT_TRUE(text->isReadOnly());
            EXPECT_TRUE(text->toPlainText().startsWith(
                "This project has not been backed up since 01/03/2024."));
            auto* box = child<QCheckBox>(s, QStringLiteral("BackUpWarning"));
            EXPECT_FALSE(box->isChecked());
            EXPECT_EQ(box->text(), "&Don't show me this again");
            auto* ok = child<QPushButton>(s, QStringLiteral("OK"));
            EXPECT_TRUE(ok->hasFocus());
            if (tick)
                QTest::keyClick(box, Qt::Key_Space);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        screens.open(QStringLiteral("WARNBACK"));
    }
};

TEST_F(WarnBackTest, TickingTurnsTheWarningOffForTheDataSet) {
    okWith(true);
    EXPECT_FALSE(flag(QStringLiteral("BK")));
    EXPECT_FALSE(g.backupwarning);
    // Turning the warning off must leave the date of the last back-up in place.
    EXPECT_EQ(desc(QStringLiteral("BK")).trimmed(), "01/03/2024");
}

TEST_F(WarnBackTest, OkWithoutTickLeavesItOn) {
    okWith(false);
    EXPECT_TRUE(flag(QStringLiteral("BK")));
    EXPECT_TRUE(g.backupwarning);
}

} // namespace
