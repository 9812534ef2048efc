// "Import Old Tables..." and "Import from Spreadsheet..." on the second page
// of Other Utilities, driven headless through the choosers and messages.
#include "app/screens.h"
#include "menus/kinds.h"
#include "store/maintenance/copy.h"
#include "store/datasets/dataset.h"
#include "store/domain/reference.h"
#include "tests/importing/support.h"
#include "tests/support/dataset.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

using importtest::row;
using importtest::table;
using importtest::writeTables;
using testsupport::control;

// Runs each import the way a user would and then reads the stored data to see what came of it.
// Because a dialog's script runs inside the call that opens it, a test must set the chooser
// answers, the expected messages and the script of any inner dialog before it calls onOthUtils().
// What was shown or asked is compared during or after that call. The import of old tables goes to
// a folder of its own, so those tests look there, while the spreadsheet tests look in the data set
// at g.datalocation.
class ImportScreens : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        app::registerScreens(screens, ctx);
        dataset.select(folder("ACME"));
        testsupport::makeDataSet(g.datalocation);
    }
    // Presses a button of OTHUTILS; `inside` runs while it is open.
    void onOthUtils(const char* button, const std::function<void(QDialog&)>& inside = {}) {
        // The script is registered first and runs during open() below, so the lambda's reference
        // to `button` and `inside` stays valid while it is used.
        screens.scriptNext("OTHUTILS", [&](QDialog& s) {
            QTest::mouseClick(control<QPushButton>(s, QString::fromLatin1(button)), Qt::LeftButton);
            // The default argument is an empty std::function, which would throw if it were called.
            if (inside)
                inside(s);
            // The click has returned by now, so a screen or message that the button brought up is
            // over before OTHUTILS is closed.
            s.reject();
        });
        screens.open<menus::screen::OthUtils>();
    }
    // Old tables of a small firm: every table, a client with an accented name.
    QString oldTables(int entries = 2, const QString& codepage = "cp850") {
        // The tables go to "old", while the data set they are written from stays in "orig". A test
        // can therefore damage a table or choose "old" as the source without touching the data
        // set.
        const QString old = folder("old");
        store::Database db = testsupport::makeDataSet(folder("orig"));
        store::addClient(db, "ZOE", "Zoë Façade");
        store::Table wip(db, store::dataSetTable("POPWIP"));
        db.immediate([&] {
            // Codes are padded on the left to 10 characters, so that they sort as text in the
            // order of their numbers: "         2" comes before "        10".
            for (int i = 1; i <= entries; ++i)
                wip.append({{"CODE", QString::number(i).rightJustified(10)}, {"CLIENT", "ZOE"},
                            {"REFDATE", QDate(2024, 1, 2)}, {"REFTIME", qint64(6000)}, {"COMMENTS", "memo"}});
        });
        // EXPECT and not ASSERT, since ASSERT returns without a value and this method must return
        // the folder.
        EXPECT_TRUE(writeTables(importtest::specOf(db, old, "vfp", codepage)));
        return old;
    }
};

// The counts follow from oldTables(): one client, and the default of two entries in POPWIP. Every
// other table is present but has no records, and still gets its line in the summary.
TEST_F(ImportScreens, ImportOldTablesMakesTheDataSetAndTellsItsSummary) {
    const QString old = oldTables();
    const QString dest = path("NEW");
    // The choosers take these answers in turn: first the folder read from, then the folder written
    // to.
    choosers.folders = {old, dest};
    messages.expect(QStringLiteral("Import Completed: the data set is in %1\r\n"
                                   "Structure version %2 (the old tables' 1.00).\r\n"
                                   "POPPJ: 0 records read, 0 deleted, 0 imported\r\n"
                                   "POPPM: 0 records read, 0 deleted, 0 imported\r\n"
                                   "POPACT: 0 records read, 0 deleted, 0 imported\r\n"
                                   "POPINV: 0 records read, 0 deleted, 0 imported\r\n"
                                   "POPHOL: 0 records read, 0 deleted, 0 imported\r\n"
                                   "POPCLNT: 1 records read, 0 deleted, 1 imported\r\n"
                                   "POPEMP: 0 records read, 0 deleted, 0 imported\r\n"
                                   "POPWIP: 2 records read, 0 deleted, 2 imported\r\n"
                                   "POPINVD: 0 records read, 0 deleted, 0 imported")
                        .arg(dest, store::kCurrentVersion));
    onOthUtils("ImportTables");
    EXPECT_EQ(choosers.asked, (QStringList{"Folder of the Old Tables", "Folder for the New Data Set"}));
    ASSERT_TRUE(store::hasContainer(dest));
    const auto zoe = store::findClient(testsupport::openDataSet(dest), "ZOE");
    ASSERT_TRUE(zoe);
    // The name was written in code page 850, so the accents match only if the import converted the
    // letters; trimmed() leaves padding out of the comparison.
    EXPECT_EQ(zoe->name.trimmed(), QStringLiteral("Zoë Façade"));
}

// Cancelling either chooser does nothing.
TEST_F(ImportScreens, ImportOldTablesCancelledInAChooserDoesNothing) {
    const QString old = oldTables();
    // The first run gets a source folder and is cancelled at the destination; the null string
    // stands for Cancel. The second run is cancelled at the first chooser.
    choosers.folders = {old, QString()};
    onOthUtils("ImportTables");
    choosers.folders = {QString()};
    onOthUtils("ImportTables");
    // Covers both runs: neither a summary nor a refusal was shown.
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Stop in the progress dialog: no data set, and the user is told.
TEST_F(ImportScreens, ImportOldTablesCanBeStoppedFromItsProgressDialog) {
    // With 20000 entries the import lasts long enough for the timer below to fire while it is
    // still copying.
    const QString old = oldTables(20000);
    const QString dest = path("NEW");
    choosers.folders = {old, dest};
    // The test is blocked inside onOthUtils() during the import, so the cancelling has to come
    // from a timer, which fires when the import lets events be handled.
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // The dialog belongs to the import and is found among the top-level windows. One that is
        // hidden or has a maximum of 1000 or less is passed over, so the stop comes in a long
        // stretch of work. Later ticks do no harm: once the dialog is gone, nothing matches.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible() && p->maximum() > 1000)
                p->cancel();
    });
    stopper.start();
    messages.expect("The import was stopped; nothing was imported.");
    onOthUtils("ImportTables");
    EXPECT_FALSE(store::hasContainer(dest));
    EXPECT_FALSE(QFileInfo::exists(dest)) << "the folder made for it is gone";
}

// Tables without a code page mark: the user says which page, and the import
// goes on with it.
TEST_F(ImportScreens, ImportOldTablesAsksForTheCodePageOfUnmarkedTables) {
    const QString old = oldTables();
    // ReadWrite keeps the table's contents, where WriteOnly alone would empty the file.
    QFile f(old + "POPCLNT.DBF");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Byte 29 of a DBF header is the code page mark, and zero means that none is given. Only the
    // client table loses its mark, which is enough to bring up the question.
    f.seek(29);
    f.write(QByteArray(1, '\0'));
    f.close();
    choosers.folders = {old, path("NEW")};
    // The answer decides how the bytes are read. In code page 850, ë is 0x89 and ç is 0x87; in
    // 1252 those bytes are ‰ and ‡, so the name checked at the end comes out right only after Yes.
    messages.expect("The old tables do not say in which code page their letters are written.\r\n"
                    "Were they written by a DOS program (code page 850)?\r\n"
                    "No: by a Windows program (code page 1252).",
                    seams::Button::Yes);
    messages.expectContaining("Import Completed");
    onOthUtils("ImportTables");
    EXPECT_EQ(store::findClient(testsupport::openDataSet(path("NEW")), "ZOE")->name.trimmed(),
              QStringLiteral("Zoë Façade"));
}

// The folder exists but holds no tables. POPPJ is the first table in the import's order, as the
// summary of a full import shows, so it is the one named. The destination folder must not be left
// behind.
TEST_F(ImportScreens, ImportOldTablesRefusedSaysWhy) {
    choosers.folders = {folder("empty"), path("NEW")};
    messages.expect(QStringLiteral("The old tables cannot be imported.\r\n%1: the table POPPJ.DBF is missing")
                        .arg(folder("empty")));
    onOthUtils("ImportTables");
    EXPECT_FALSE(QFileInfo::exists(path("NEW")));
}

// The spreadsheet screen: the list chosen, the file through the chooser, a
// check first, then the import.
TEST_F(ImportScreens, ImportFromSpreadsheetAddsTheRowsOfTheChosenList) {
    const QString file = path("staff.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Code,Name,Charge Rate\nJS,Jörg Smith,125.50\nAB,Ann Bee,99\n");
    f.close();
    choosers.files = {file};
    // Two messages in this order: the first answers the dry run, the second the real import.
    messages.expect("All 2 rows can be added; nothing was added.");
    messages.expect("2 rows added.");
    // Registered before onOthUtils(), because the click on ImportSheet opens this dialog from
    // within the script of OTHUTILS.
    screens.scriptNext("IMPORTSHEET", [&](QDialog& s) {
        control<QRadioButton>(s, "Employees")->click();
        QTest::mouseClick(control<QPushButton>(s, "GetFile"), Qt::LeftButton);
        EXPECT_EQ(control<QLineEdit>(s, "File")->text(), file);
        control<QCheckBox>(s, "DryRun")->setChecked(true);
        QTest::mouseClick(control<QPushButton>(s, "Import"), Qt::LeftButton);
        // Opens the data set anew between the two imports, to see that the dry run stored nothing.
        EXPECT_FALSE(store::findEmployee(testsupport::openDataSet(g.datalocation), "JS"));
        control<QCheckBox>(s, "DryRun")->setChecked(false);
        QTest::mouseClick(control<QPushButton>(s, "Import"), Qt::LeftButton);
    });
    onOthUtils("ImportSheet");
    const auto js = store::findEmployee(testsupport::openDataSet(g.datalocation), "JS");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->rate, shell::Money::fromCents(12550));
}

// Row numbers count the heading as row 1, while "2 of 3" counts the rows below it. A1 in row 2 is
// good, and row 4 is refused because of it: codes are compared within the sheet as well as with
// those on file.
TEST_F(ImportScreens, ImportFromSpreadsheetListsTheRefusedRowsAndStaysOpen) {
    const QString file = path("clients.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Code,Name\nA1,Fine\n,No code\nA1,Twice\n");
    f.close();
    messages.expect("2 of 3 rows cannot be added; nothing was added.\r\n"
                    "Row 3: the client code is empty\r\n"
                    "Row 4: the client code A1 already exists");
    screens.scriptNext("IMPORTSHEET", [&](QDialog& s) {
        // No list is chosen here, so the import uses the one the screen starts with, clients.
        QTest::keyClicks(control<QLineEdit>(s, "File"), file);
        QTest::mouseClick(control<QPushButton>(s, "Import"), Qt::LeftButton);
        EXPECT_TRUE(s.isVisible());
        s.reject();
    });
    onOthUtils("ImportSheet");
    // Even the good row was left out, so the data set has no client at all.
    EXPECT_FALSE(store::firstClient(testsupport::openDataSet(g.datalocation)));
}

// A sheet in Windows-1252 with a column the list has no field for: the
// encoding chosen, the column named in a question and left out at the
// user's word.
TEST_F(ImportScreens, ImportFromSpreadsheetAsksAboutUnknownColumnsAndTakesTheEncoding) {
    const QString file = path("clients.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after \xe7 because a hex escape takes in every hex digit that follows,
    // and a, d and e are hex digits.
    f.write("Code,Name,Colour\nZOE,Zo\xeb Fa\xe7" "ade,red\n");
    f.close();
    messages.expect("clients.csv: the column \"Colour\" is not one of clients (Code, Name, Stopped, Contact, Telephone, Address, Postcode, Town, Country, E-mail, VAT Identifier, Buyer Reference, Electronic Address, E-Invoice Format, Payment Terms, VAT Treatment, Exemption Reason)\r\n"
                    "Leave that column out and import the rest?",
                    seams::Button::Yes);
    messages.expect("1 rows added.");
    screens.scriptNext("IMPORTSHEET", [&](QDialog& s) {
        QTest::keyClicks(control<QLineEdit>(s, "File"), file);
        auto* encoding = control<QComboBox>(s, "Encoding");
        // Must come before Import is pressed: the bytes 0xEB and 0xE7 in this file are ë and ç in
        // Windows-1252 but are not valid UTF-8 here.
        encoding->setCurrentIndex(encoding->findText("Windows-1252"));
        QTest::mouseClick(control<QPushButton>(s, "Import"), Qt::LeftButton);
    });
    onOthUtils("ImportSheet");
    EXPECT_EQ(store::findClient(testsupport::openDataSet(g.datalocation), "ZOE")->name.trimmed(),
              QStringLiteral("Zoë Façade"));
}

// View-only rights: nothing may be added to the data set.
TEST_F(ImportScreens, ViewOnlyRightsDisableTheSpreadsheetImport) {
    g.userid = "U";
    // Scripts the screen itself instead of using onOthUtils(), which would click a button; here
    // only the state of the buttons matters.
    screens.scriptNext("OTHUTILS", [&](QDialog& s) {
        EXPECT_FALSE(control<QPushButton>(s, "ImportSheet")->isEnabled());
        // Importing old tables stays allowed, since it makes a new data set and adds nothing to
        // the open one.
        EXPECT_TRUE(control<QPushButton>(s, "ImportTables")->isEnabled());
        s.reject();
    });
    screens.open<menus::screen::OthUtils>();
}

} // namespace
