#include "ui/store/kinds.h"
#include "ui/store/screens.h"

#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store/maintenance/maketables.h"
#include "store/domain/params.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "ui/store/structur.h"
#include "store/maintenance/upgrade.h"
#include "tests/store/store_support.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace store;

namespace {

const QString kTables[] = {"POPPJ",   "POPPM",  "PopAct", "POPINV", "POPHOL",
                           "POPCLNT", "POPEMP", "POPWIP", "POPINVD"};

class StoreScreens : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ui::registerStoreScreens(screens, ctx);
        data = folder(QStringLiteral("DATA"));
        dataset.select(data);
    }

    void makeDataSet() {
        ASSERT_EQ(makeTables({data, g.whereami, clock.today()}, {}), MakeOutcome::Done);
    }

    void setVersion(const QString& v) {
        Database db = testsupport::openDataSet(data);
        updateStpm(db, v);
    }

    static QString text(QDialog& s, const QString& name) {
        auto* e = s.findChild<QLineEdit*>(name);
        return e ? e->text() : QStringLiteral("<no %1>").arg(name);
    }
    template <class B = QPushButton> static B* find(QDialog& s, const QString& name) {
        return testsupport::control<B>(s, name);
    }

    QString data;
};

TEST_F(StoreScreens, StartUpModeCreatesTheTablesShowingEachStepAndContinues) {
    QHash<QString, QStringList> seen;
    bool buttonsHidden = false;
    QString first;
    screens.scriptNext(QStringLiteral("MAKETABL"), [&](QDialog& s) {
        first = text(s, QStringLiteral("Message"));
        buttonsHidden = find(s, QStringLiteral("DOIT"))->isHidden() &&
                        find<QToolButton>(s, QStringLiteral("Quit"))->isHidden();
        for (const QString& name : kTables) {
            auto* box = s.findChild<QLineEdit*>(name);
            ASSERT_NE(box, nullptr) << name.toStdString();
            QObject::connect(box, &QLineEdit::textChanged,
                             [&seen, name](const QString& t) { seen[name] << t; });
        }
        QObject::connect(s.findChild<QLineEdit*>(QStringLiteral("Message")),
                         &QLineEdit::textChanged,
                         [&seen](const QString& t) { seen[QStringLiteral("Message")] << t; });
        // The work runs, then "Continue" is pressed by the queued Enter.
        QTRY_VERIFY_WITH_TIMEOUT(!s.isVisible(), 20000);
        EXPECT_EQ(find(s, QStringLiteral("DOIT"))->text(), QStringLiteral("&Continue"));
    });
    EXPECT_TRUE(screens.open<store::ui::screen::MakeTabl>({.startUp = true}));

    EXPECT_EQ(first, QStringLiteral("Database in: ") + data);
    EXPECT_TRUE(buttonsHidden);
    EXPECT_EQ(seen.value(QStringLiteral("Message")),
              (QStringList{"Creating Database", "Creating Tables"}));
    EXPECT_EQ(seen.value(QStringLiteral("POPPJ")),
              (QStringList{"Creating...", "Indexing...", "Done:       0 Records"}));
    EXPECT_EQ(seen.value(QStringLiteral("POPPM")),
              (QStringList{"Creating...", "Indexing POPPM...", "Done:       1 Records"}));
    EXPECT_EQ(seen.value(QStringLiteral("POPWIP")),
              (QStringList{"POPWIP...", "Done:       0 Records"}));
    EXPECT_FALSE(app.ended());
    EXPECT_TRUE(hasContainer(data));
    EXPECT_FALSE(testsupport::markerPresent(data));
}

TEST_F(StoreScreens, MaintenanceModePacksOnDoItAndEndsTheProgram) {
    makeDataSet();
    {
        Database db = testsupport::openDataSet(data);
        Table emp(db, dataSetTable(QStringLiteral("POPEMP")));
        emp.append({{QStringLiteral("CODE"), QStringLiteral("ANN")}});
        emp.markDeleted(emp.append({{QStringLiteral("CODE"), QStringLiteral("BOB")}}));
    }
    QStringList boxes;
    screens.scriptNext(QStringLiteral("MAKETABL"), [&](QDialog& s) {
        EXPECT_TRUE(find(s, QStringLiteral("DOIT"))->isVisible());
        messages.expect(QStringLiteral("Sorry - You Now Have To Exit and ReLoad Quillon System"));
        QTest::mouseClick(find(s, QStringLiteral("DOIT")), Qt::LeftButton);
        for (const QString& name : kTables)
            boxes << text(s, name);
    });
    screens.open<store::ui::screen::MakeTabl>({.startUp = false});
    EXPECT_TRUE(app.ended());
    EXPECT_ALL_ANSWERED(*this);
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Quit"));
    EXPECT_EQ(
        boxes,
        (QStringList{"Done:       0 Records", "Done:       1 Records", "Done:       0 Records",
                     "Done:       0 Records", "Done:       0 Records", "Done:       0 Records",
                     "Done:       1 Records", "Done:       0 Records", "Done:       0 Records"}));
}

TEST_F(StoreScreens, HeldMarkerStopsTheWorkAndTheScreenStaysOpen) {
    makeDataSet();
    storetest::Holder other;
    ASSERT_EQ(other.start({QStringLiteral("marker"), data}), QStringLiteral("locked"));
    for (bool startup : {false, true}) {
        screens.scriptNext(QStringLiteral("MAKETABL"), [&](QDialog& s) {
            messages.expect(QStringLiteral("Unable to Lock System"));
            if (!startup)
                QTest::mouseClick(find(s, QStringLiteral("DOIT")), Qt::LeftButton);
            QTRY_VERIFY(messages.allAnswered());
            EXPECT_TRUE(s.isVisible());
            // The buttons are back, so the user can leave.
            auto* quit = find<QToolButton>(s, QStringLiteral("Quit"));
            EXPECT_TRUE(quit->isVisible());
            QTest::keyClick(&s, Qt::Key_Escape);
            EXPECT_FALSE(s.isVisible());
        });
        screens.open<store::ui::screen::MakeTabl>({.startUp = startup});
        EXPECT_EQ(messages.shown.last().title, QStringLiteral("Error"));
    }
    EXPECT_FALSE(app.ended());
    other.finish();
}

TEST_F(StoreScreens, OtherWorkstationInTheDataSetEndsThePackWithTheErrorReport) {
    makeDataSet();
    storetest::Holder other;
    ASSERT_EQ(other.start({QStringLiteral("use-shared"), data}), QStringLiteral("locked"));
    screens.scriptNext(QStringLiteral("MAKETABL"), [&](QDialog& s) {
        messages.expectContaining(QStringLiteral("Another workstation has the data set"));
        QTest::mouseClick(find(s, QStringLiteral("DOIT")), Qt::LeftButton);
    });
    screens.open<store::ui::screen::MakeTabl>({.startUp = false});
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Error"));
    EXPECT_FALSE(testsupport::markerPresent(data));
    EXPECT_EQ(other.finish(), 0) << "the other workstation is not disturbed";
}

TEST_F(StoreScreens, FirstVersionIsUpgradedAndTheScreenIsNotShownAgain) {
    makeDataSet();
    screens.scriptNext(QStringLiteral("STRUCTUR"), [&](QDialog& s) {
        auto& screen = static_cast<ui::StructurScreen&>(s);
        EXPECT_EQ(text(s, QStringLiteral("Message")),
                  QStringLiteral("System Version: 1.06  Database Version:1.00"));
        EXPECT_EQ(text(s, QStringLiteral("Message2")), data);
        EXPECT_EQ(screen.log(),
                  QStringLiteral("Database Structure Not up-to-date, Update It Now\r\n"));
        EXPECT_TRUE(find(s, QStringLiteral("DOIT"))->isVisible());
        EXPECT_FALSE(find(s, QStringLiteral("Done"))->isVisible());
        QTest::mouseClick(find(s, QStringLiteral("DOIT")), Qt::LeftButton);
        EXPECT_EQ(text(s, QStringLiteral("Message")),
                  QStringLiteral("Updating Database Structure from 1.00 to 1.06"));
        EXPECT_EQ(
            screen.log(),
            QStringLiteral("Database Structure Not up-to-date, Update It Now\r\n"
                           "Updating structure to: 1.01\rUpdating structure to: 1.02\rUpdating "
                           "structure to: 1.03\rUpdating structure to: 1.04\rUpdating "
                           "structure to: 1.05\rUpdating structure to: 1.06\rUpdate Completed"));
        EXPECT_EQ(
            s.findChild<QPlainTextEdit*>(QStringLiteral("Edit1"))->toPlainText(),
            QStringLiteral("Database Structure Not up-to-date, Update It Now\n"
                           "Updating structure to: 1.01\nUpdating structure to: 1.02\nUpdating "
                           "structure to: 1.03\nUpdating structure to: 1.04\nUpdating "
                           "structure to: 1.05\nUpdating structure to: 1.06\nUpdate Completed"));
        EXPECT_FALSE(find(s, QStringLiteral("DOIT"))->isVisible());
        QTest::mouseClick(find(s, QStringLiteral("Done")), Qt::LeftButton);
    });
    EXPECT_TRUE(ui::updateStru(ctx));
    EXPECT_EQ(screens.opened(), QStringList{"STRUCTUR"});
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.06"));
    EXPECT_FALSE(testsupport::markerPresent(data));

    ui::updateStru(ctx); // strict screens: opening it again would fail the test
    EXPECT_EQ(screens.opened().size(), 1);
    EXPECT_EQ(g.userid, QStringLiteral("C"));
}

TEST_F(StoreScreens, NewerDataSetGivesViewOnlyRights) {
    makeDataSet();
    setVersion(QStringLiteral("9.99"));
    screens.scriptNext(QStringLiteral("STRUCTUR"), [&](QDialog& s) {
        EXPECT_EQ(static_cast<ui::StructurScreen&>(s).log(),
                  QStringLiteral("This copy of the system is out-of-date.\r\nContact support to "
                                 "get it updated ASAP. \r\nYour User Rights Have been set to View "
                                 "Only.\r\n"));
        EXPECT_FALSE(find(s, QStringLiteral("DOIT"))->isVisible());
        EXPECT_TRUE(find(s, QStringLiteral("Done"))->isVisible());
        EXPECT_TRUE(find(s, QStringLiteral("Quit"))->isVisible());
        QTest::mouseClick(find(s, QStringLiteral("Done")), Qt::LeftButton);
    });
    ui::updateStru(ctx);
    EXPECT_EQ(g.userid, QStringLiteral("U"));
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("9.99"));
    EXPECT_FALSE(app.ended());
}

TEST_F(StoreScreens, UnknownOlderVersionCompletesWithoutStepsAndComesBack) {
    makeDataSet();
    setVersion(QStringLiteral("0.90"));
    for (int opening = 0; opening < 2; ++opening) {
        screens.scriptNext(QStringLiteral("STRUCTUR"), [&](QDialog& s) {
            QTest::mouseClick(find(s, QStringLiteral("DOIT")), Qt::LeftButton);
            EXPECT_EQ(static_cast<ui::StructurScreen&>(s).log(),
                      QStringLiteral("Database Structure Not up-to-date, Update It Now\r\n"
                                     "Update Completed"));
            QTest::mouseClick(find(s, QStringLiteral("Done")), Qt::LeftButton);
        });
        ui::updateStru(ctx);
    }
    EXPECT_EQ(screens.opened().size(), 2);
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("0.90"));
}

TEST_F(StoreScreens, UpgradeRefusedWhileAnotherWorkstationIsInTheDataSet) {
    makeDataSet();
    storetest::Holder other;
    ASSERT_EQ(other.start({QStringLiteral("use-shared"), data}), QStringLiteral("locked"));
    screens.scriptNext(QStringLiteral("STRUCTUR"), [&](QDialog& s) {
        messages.expect(QStringLiteral("Cannot Update - the Project is in use by another User"));
        QTest::mouseClick(find(s, QStringLiteral("DOIT")), Qt::LeftButton);
    });
    ui::updateStru(ctx);
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(messages.shown.last().title, QStringLiteral("Problem"));
    EXPECT_EQ(messages.shown.last().icon, seams::Icon::Exclamation);
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.00"));
    EXPECT_FALSE(testsupport::markerPresent(data));
}

TEST_F(StoreScreens, UpgradeRefusedWhileTheMarkerIsHeld) {
    makeDataSet();
    storetest::Holder other;
    ASSERT_EQ(other.start({QStringLiteral("marker"), data}), QStringLiteral("locked"));
    screens.scriptNext(QStringLiteral("STRUCTUR"), [&](QDialog& s) {
        messages.expect(QStringLiteral("Unable to Lock System"));
        QTest::mouseClick(find(s, QStringLiteral("DOIT")), Qt::LeftButton);
    });
    ui::updateStru(ctx);
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.00"));
    other.finish();
}

TEST_F(StoreScreens, ExitSystemAndEscEndTheProgram) {
    makeDataSet();
    for (bool escape : {false, true}) {
        app.reset();
        screens.scriptNext(QStringLiteral("STRUCTUR"), [&](QDialog& s) {
            if (escape)
                QTest::keyClick(&s, Qt::Key_Escape);
            else
                QTest::mouseClick(find(s, QStringLiteral("Quit")), Qt::LeftButton);
        });
        ui::updateStru(ctx);
        EXPECT_TRUE(app.ended());
    }
    EXPECT_EQ(testsupport::versionRow(data), QStringLiteral("1.00"));
}

} // namespace
