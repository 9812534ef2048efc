// Changing the database number: the refusals, the number in the tables, the
// offer to rename the data folder and the end of the program.
#include "registry/chanproj.h"
#include "store/datasets/dataset.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/registry/registry_support.h"
#include "tests/support/child.h"
#include "tests/support/dataset.h"
#include "tests/support/folder.h"

#include <QDir>

namespace {

using namespace registrytest;
using seams::Button;

// Asked before the number is written. The refusals for an equal number and for a missing container
// come without it.
const QString kSure = QStringLiteral("Change Database Number");
// Closes each change that went through, whether the folder was moved, stayed or could not be
// moved.
const QString kRestart = QStringLiteral("Sorry - You Now Have To Exit and ReLoad Quillon System");

class ChanProjTest : public RegistryTest {
protected:
    // A data set numbered `number` in `relative`, current and in the list.
    void useDataSet(const QString& relative, const QString& number) {
        data = folder(relative);
        store::Database db = testsupport::makeDataSet(data);
        // numberIn() reads this row back, so it shows whether a change reached the tables.
        store::Table(db, store::dataSetTable(QStringLiteral("POPPJ")))
            .append({{QStringLiteral("PROJECTNO"), number}});
        dataset.select(data);
        // The current number is held filled to ten characters, AB01 followed by six blanks, and
        // change() expects the screen to show it in that form.
        g.project = number.leftJustified(10, u' ');
        // The second entry points below the same folder, which lets a test see what a rename does
        // to other rows. Its description is the first one plus " INSIDE", so it sorts second and
        // listedPaths().first() is the data set under test.
        seed({{relative, data}, {relative + QStringLiteral(" INSIDE"), data + "SUB/"}});
    }
    void change(const QString& number) {
        // Capturing by reference works here because the screen is opened, and the script run,
        // before this function returns.
        screens.scriptNext(QStringLiteral("CHANPROJ"), [&](QDialog& s) {
            EXPECT_EQ(text(s, "JobNo"), g.project);
            EXPECT_EQ(text(s, "PathToData"), data);
            setText(s, "JobNo", number);
            click(s, "ChangeNumber");
            // A change that went through has closed the screen by itself. After a refusal it is
            // still open and has to be rejected, or open() would not return.
            if (s.isVisible())
                s.reject();
        });
        screens.open<registry::screen::ChanProj>();
    }
    // The folder is a parameter because after a rename the data set is no longer found under
    // `data`. The blank fill is trimmed off so that plain numbers can be compared.
    QString numberIn(const QString& folder) {
        const store::Database db = testsupport::openDataSet(folder);
        return db.scalar(QStringLiteral("SELECT PROJECTNO FROM POPPJ")).toString().trimmed();
    }
    QStringList listedPaths() {
        QStringList out;
        for (const store::ListEntry& e : list().entries())
            out << e.path;
        return out;
    }
    QString data;
};

TEST_F(ChanProjTest, TheFolderNamedAfterTheNumberIsRenamedAndThisListFollows) {
    useDataSet(QStringLiteral("DATA/AB01"), QStringLiteral("AB01"));
    const QString moved = path(QStringLiteral("DATA/CD02/"));
    // The expectations stand in the order of the screen's steps: confirm, offer the rename, report
    // the move, ask for the restart.
    messages.expect(kSure, Button::Yes);
    messages.expect(
        QStringLiteral("Attempt to Change Data Location:\r\nFrom:%1\r\nTo:%2").arg(data, moved),
        Button::Yes);
    messages.expect(QStringLiteral("Data Location Changed on this workstation for Quillon "
                                   "only.\r\nYou must check other workstations manually."),
                    Button::Ok);
    messages.expect(kRestart, Button::Ok);
    change(QStringLiteral("CD02"));
    EXPECT_EQ(numberIn(moved), QStringLiteral("CD02"));
    EXPECT_FALSE(QDir(data).exists());
    // Only the entry whose path is the data folder follows the move. The one below it keeps its
    // old text, although SUB/ would now lie under CD02.
    EXPECT_EQ(listedPaths(), (QStringList{moved, data + "SUB/"}));
    EXPECT_TRUE(app.ended());
}

TEST_F(ChanProjTest, NoRenameIsOfferedWhenThePathNamesTheNewNumberOrNotTheOld) {
    struct Case {
        const char* folder;
        const char* number;
    };
    // CD02/AB01 already holds the new number, and DATA/SET1 does not hold the old one. Neither
    // pass queues an answer for a rename offer, just the confirmation and the restart notice.
    for (const Case& c : {Case{"CD02/AB01", "CD02"}, Case{"DATA/SET1", "CD02"}}) {
        useDataSet(QString::fromLatin1(c.folder), QStringLiteral("AB01"));
        messages.expect(kSure, Button::Yes);
        messages.expect(kRestart, Button::Ok);
        change(QString::fromLatin1(c.number));
        EXPECT_EQ(numberIn(data), QStringLiteral("CD02")) << c.folder;
        EXPECT_TRUE(app.ended());
    }
}

TEST_F(ChanProjTest, ARenameIntoAMissingParentFailsAndTheDataStaysWhereItWas) {
    // Every occurrence is replaced: AB01/AB01 becomes CD02/CD02, whose parent
    // does not exist.
    useDataSet(QStringLiteral("AB01/AB01"), QStringLiteral("AB01"));
    messages.expect(kSure, Button::Yes);
    messages.expectContaining(QStringLiteral("To:") + path(QStringLiteral("CD02/CD02/")),
                              Button::Yes);
    messages.expect(QStringLiteral("Unable to change Data Location.\r\n\r\nIf you need to do this "
                                   "you will have to do it manually."),
                    Button::Ok);
    messages.expect(kRestart, Button::Ok);
    change(QStringLiteral("CD02"));
    // Four messages are shown, so size minus 2 is index 2, the failed move; the restart notice
    // comes last.
    EXPECT_EQ(messages.shown.at(messages.shown.size() - 2).title, QStringLiteral("System Problem"));
    // The number in the tables is changed even though the folder could not be moved, and the list
    // keeps the old path.
    EXPECT_EQ(numberIn(data), QStringLiteral("CD02"));
    EXPECT_EQ(listedPaths().first(), data);
}

TEST_F(ChanProjTest, RefusalsAndNoLeaveEverythingAndTheScreenOpen) {
    useDataSet(QStringLiteral("DATA/AB01"), QStringLiteral("AB01"));
    messages.expect(QStringLiteral("Current and New Project Numbers are the same!"), Button::Ok);
    change(QStringLiteral("AB01"));
    messages.expect(kSure, Button::No);
    change(QStringLiteral("CD02"));
    // The container goes last because the two attempts before it need a data set that exists. From
    // here on the refusal comes before the confirmation is asked.
    QFile::remove(store::containerPath(data));
    messages.expect(QStringLiteral("Quillon Database Does Not Exist"), Button::Ok);
    change(QStringLiteral("CD02"));
    EXPECT_FALSE(app.ended());
}

TEST_F(ChanProjTest, DecliningTheRenameStillEndsTheProgramWithTheNewNumber) {
    useDataSet(QStringLiteral("DATA/AB01"), QStringLiteral("AB01"));
    messages.expect(kSure, Button::Yes);
    // Saying No here refuses just the move; the number has been confirmed by then and is still
    // written.
    messages.expectContaining(QStringLiteral("Attempt to Change Data Location"), Button::No);
    messages.expect(kRestart, Button::Ok);
    change(QStringLiteral("CD02"));
    EXPECT_EQ(numberIn(data), QStringLiteral("CD02"));
    EXPECT_EQ(listedPaths().first(), data);
    EXPECT_TRUE(app.ended());
}

TEST_F(ChanProjTest, AnotherWorkstationInTheDataSetRefusesTheChange) {
    useDataSet(QStringLiteral("DATA/AB01"), QStringLiteral("AB01"));
    testsupport::LockHolder other;
    // The other user must report its lock before the screen is opened, otherwise the change could
    // get in first.
    ASSERT_EQ(other.start({QStringLiteral("use-shared"), data}), "locked");
    // The confirmation is still asked, so use by others is found out after the Yes and before
    // anything is written.
    messages.expect(kSure, Button::Yes);
    messages.expect(QStringLiteral("Cannot Change - the Project is in use by another User"),
                    Button::Ok);
    change(QStringLiteral("CD02"));
    EXPECT_EQ(numberIn(data), QStringLiteral("AB01"));
    EXPECT_FALSE(app.ended());
}

} // namespace
