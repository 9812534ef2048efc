// The client list, its searches and the client picker, driven headless.
#include "tests/reference/reference_support.h"

#include "kinds/invoicing/kinds.h"
#include "store/domain/billing.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/domain/nextcode.h"
#include "store/engine/snapshot.h"
#include "kinds/timerec/kinds.h"

#include <QDir>

#include <QPushButton>

namespace {

using referencetest::ReferenceTest;
using seams::Button;
using seams::Icon;
using shell::Money;

// Two screens are driven here: open() runs a script in the client list, and pick() runs one in the
// picker and hands back its result. Both return only when the screen has closed, so a test can
// look at the data set and at g straight afterwards.
class ClientsTest : public ReferenceTest {
protected:
    void open(std::function<void(QDialog&)> inside) {
        script(QStringLiteral("CLIENTS"), std::move(inside));
        screens.open<reference::screen::Clients>();
    }
    // The result is the chosen client's code at its full width, or nothing if the picker was left
    // without a choice.
    std::optional<QString> pick(const QString& start, std::function<void(QDialog&)> inside) {
        script(QStringLiteral("COMPANIES"), std::move(inside));
        const auto r = screens.open<reference::screen::Companies>({start});
        return r ? std::optional<QString>(r->client) : std::nullopt;
    }
    // Nothing is cleared first, so a second call adds to what the box already holds. A \b in the
    // text is a backspace, which lets a test take characters back.
    static void type(QDialog& s, const char* box, const char* text) {
        QLineEdit* edit = child<QLineEdit>(s, QString::fromLatin1(box));
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    // A history view registered, so that its button is enabled.
    void registerView(const char* name) {
        screens.add(QString::fromLatin1(name), [] { return std::make_unique<QDialog>(); });
    }
    // ... and `check` runs in its place.
    void view(const char* name, std::function<void()> check) {
        // The name has to be registered for the button to be enabled; the stub then takes the
        // place of the empty dialog for one opening. The check runs at the moment the view would
        // be on the screen.
        registerView(name);
        screens.stubNext(QString::fromLatin1(name), [check = std::move(check)] {
            check();
            return true;
        });
    }
};

TEST_F(ClientsTest, ListsClientsWithTheirStopTickEditedInPlace) {
    // BETA is added before ACME on purpose: the list has to sort by code, whatever the order of
    // entry.
    client("BETA", "Beta Ltd");
    client("ACME", "Acme & Co", true);
    open([&](QDialog& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Clients"));
        shell::ui::Grid* view = grid(s);
        EXPECT_EQ((QStringList{view->headerText(0), view->headerText(1), view->headerText(2)}),
                  (QStringList{"Code", "Name", "Stop"}));
        EXPECT_EQ(column(s), (QStringList{"ACME", "BETA"}));
        QAbstractItemModel* m = view->model();
        EXPECT_EQ(m->index(0, 2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_TRUE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
        // Each tick is set through the model and must reach the data set without a separate Save.
        // The two clients swap their state, so both directions are covered.
        EXPECT_TRUE(m->setData(m->index(0, 2), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_TRUE(m->setData(m->index(1, 2), Qt::Checked, Qt::CheckStateRole));
        EXPECT_EQ(child<QLineEdit>(s, "FindCode")->text(), QString());
        // No history views are registered in this test, so their buttons stay disabled.
        EXPECT_FALSE(child<QPushButton>(s, "WorkInProgress")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(s, "Invoices")->isEnabled());
        leave(s);
    });
    EXPECT_FALSE(store::findClient(db(), QStringLiteral("ACME"))->stopped);
    EXPECT_TRUE(store::findClient(db(), QStringLiteral("BETA"))->stopped);
}

TEST_F(ClientsTest, CodeSearchSeeksAnExactPrefixAndStaysPutWhenNothingBeginsWithIt) {
    client("AC", "Second");
    client("AB", "First");
    client("B1", "Third");
    open([&](QDialog& s) {
        // The search starts from B1 in the last row, so landing on AB shows that it really moved,
        // and moved backwards.
        grid(s)->setCurrentCell(2, 0);
        // The box turns the letter into a capital, and the first code beginning with A is AB,
        // although AC was added first.
        type(s, "FindCode", "a");
        EXPECT_EQ(child<QLineEdit>(s, "FindCode")->text(), QStringLiteral("A"));
        EXPECT_EQ(currentText(s), QStringLiteral("AB"));
        type(s, "FindCode", "z");
        EXPECT_EQ(currentText(s), QStringLiteral("AB")) << "AZ finds nothing";
        // The two backspaces remove AZ and the search starts again with AC.
        type(s, "FindCode", "\b\bac");
        EXPECT_EQ(currentText(s), QStringLiteral("AC"));
        // The focus stays in the box while the current row moves, so the user can go on typing.
        EXPECT_EQ(s.focusWidget(), child<QLineEdit>(s, "FindCode"));
        leave(s);
    });
}

TEST_F(ClientsTest, NameSearchIsCaseSensitiveAndKeepsNameOrderUntilAHistoryView) {
    // Names are compared character by character with capitals before small letters, so SMALL LTD
    // comes before Smith & Co: M sorts ahead of m. Sorted by code the list would run ACME, MID,
    // ZED as well, but sorted by name regardless of case SMALL would still precede Smith.
    client("ZED", "Smith & Co");
    client("ACME", "Acme");
    client("MID", "SMALL LTD");
    view("CLNTWIP", [] {});
    open([&](QDialog& s) {
        grid(s)->setCurrentCell(0, 0);
        type(s, "FindDesc", "s");
        EXPECT_EQ(currentText(s), QStringLiteral("MID")) << "SMALL sorts before Smith";
        EXPECT_EQ(column(s), (QStringList{"ACME", "MID", "ZED"})) << "name order";
        type(s, "FindDesc", "m");
        EXPECT_EQ(currentText(s), QStringLiteral("MID"));
        child<QLineEdit>(s, "FindDesc")->clear();
        // The keys are searched one at a time: S and SM both find SMALL LTD, while SMI finds
        // nothing because Smith has a small m, so the row stays where it was.
        type(s, "FindDesc", "SMI");
        EXPECT_EQ(currentText(s), QStringLiteral("MID")) << "Smith is stored in mixed case";

        // Nothing found by code: the name order and the row stay.
        type(s, "FindCode", "Q");
        EXPECT_EQ(column(s), (QStringList{"ACME", "MID", "ZED"}));
        EXPECT_EQ(currentText(s), QStringLiteral("MID"));

        // Coming back from the history view must leave both the order and the current row alone.
        press(s, "WorkInProgress");
        EXPECT_EQ(column(s), (QStringList{"ACME", "MID", "ZED"}));
        EXPECT_EQ(currentText(s), QStringLiteral("MID"));
        leave(s);
    });
}

TEST_F(ClientsTest, HistoryButtonsSnapshotTheClientsEntriesAndInvoices) {
    client("ACME", "Acme", true); // a stopped client's history can be viewed
    client("BETA");
    // ACME's two entries add up to 1005 cents, 10.05. BETA's 7 cents are there to show up in the
    // total if the entries were not limited to the client.
    entry("POPWIP", 1, "ACME", "ANN", "ADMIN", 1000);
    entry("POPWIP", 2, "ACME", "BOB", "ADMIN", 5);
    entry("POPWIP", 3, "BETA", "BOB", "ADMIN", 7);
    append("POPINV", {{"CODE", QStringLiteral("         9")},
                      {"CLIENT", QStringLiteral("ACME")},
                      {"CHGACTUAL", qint64(250000)}});
    // This counts the rows of a snapshot in the temporary folder. The name says which snapshot to
    // open, and the table which layout it was copied from. It is called inside the stubs, because
    // the snapshot has to be ready by the time the view opens.
    const auto rows = [&](const char* name, const char* table) {
        store::Database snap = store::openSnapshot(g.tempdir, QString::fromLatin1(name));
        return store::Table(
                   snap, store::snapshotDef(QString::fromLatin1(table), QString::fromLatin1(name)))
            .count();
    };
    using ClntWip = timerec::screen::ClntWip;
    using ClntInv = invoicing::screen::ClntInv;
    registerView("CLNTWIP");
    registerView("CLNTINV");
    QStringList seen;
    // Each view gets the client and total as arguments; the globals are set as well.
    screens.stubNext<ClntWip>([&](const ClntWip::Args& a) -> std::optional<ClntWip::Result> {
        seen << ClntWip::name();
        EXPECT_EQ(a.client, QStringLiteral("ACME    "));
        EXPECT_EQ(a.chgtotal, Money::fromCents(1005));
        // The arguments and the globals have to agree, since both carry the client and the total
        // to a view.
        EXPECT_EQ(g.client, a.client);
        EXPECT_EQ(g.chgtotal, a.chgtotal);
        // Two entries are expected, without the third one of BETA.
        EXPECT_EQ(rows("TMPWIP", "POPWIP"), 2);
        return seams::Done{};
    });
    screens.stubNext<ClntInv>([&](const ClntInv::Args& a) -> std::optional<ClntInv::Result> {
        seen << ClntInv::name();
        EXPECT_EQ(a.client, QStringLiteral("ACME    "));
        EXPECT_EQ(a.chgtotal, Money::fromCents(250000));
        EXPECT_EQ(g.client, a.client);
        EXPECT_EQ(g.chgtotal, a.chgtotal);
        EXPECT_EQ(rows("TMPINV", "POPINV"), 1);
        return seams::Done{};
    });
    open([&](QDialog& s) {
        press(s, "WorkInProgress");
        press(s, "Invoices");
        // ACME is still current after both views, so the second button worked on the same client
        // as the first.
        EXPECT_EQ(currentText(s), QStringLiteral("ACME"));
        leave(s);
    });
    // This also proves that both stubs ran; without it, checks inside a stub that was never called
    // would go unnoticed.
    EXPECT_EQ(seen, (QStringList{ClntWip::name(), ClntInv::name()}));
}

TEST_F(ClientsTest, DeleteRulesAndTheirMessages) {
    struct Case {
        const char* code;
        const char* text;
        Icon icon;
    };
    client("HDR");
    client("LINES");
    client("WIP");
    // HDR has only an invoice header. LINES has an invoice line and also work in progress, and the
    // message about invoices must win. WIP has nothing but an entry in progress.
    append("POPINV", {{"CODE", QStringLiteral("         9")}, {"CLIENT", QStringLiteral("HDR")}});
    entry("POPINVD", 1, "LINES", "ANN");
    entry("POPWIP", 2, "LINES", "ANN");
    entry("POPWIP", 3, "WIP", "ANN");
    const Case cases[] = {
        {"HDR", "Sorry - Invoices have been raised against this client", Icon::None},
        {"LINES", "Sorry - Invoices have been raised against this client", Icon::Exclamation},
        {"WIP", "Sorry - Work In Progress has been raised against this client", Icon::Exclamation},
    };
    open([&](QDialog& s) {
        // The row number also picks the case, which works because HDR, LINES and WIP are already
        // in code order. Keep the table in that order when adding a client.
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(cases[row].code);
            grid(s)->setCurrentCell(row, 0);
            messages.expect(QString::fromLatin1(cases[row].text), Button::Ok);
            press(s, "Delete");
            EXPECT_EQ(messages.shown.last().title, QStringLiteral("Unable to Delete"));
            // The icon tells the two invoice refusals apart, as their text is the same: none for a
            // header, an exclamation mark for a line.
            EXPECT_EQ(messages.shown.last().icon, cases[row].icon);
        }
        leave(s);
    });
    // All three clients must still be on file after the refusals.
    EXPECT_EQ(count("POPCLNT"), 3);
}

TEST_F(ClientsTest, DeleteInNameOrderLeavesThePreviousByNameCurrent) {
    client("A1", "Zulu");
    client("A2", "Alpha");
    client("A3", "Mike");
    open([&](QDialog& s) {
        // By name the order is Alpha, Mike, Zulu, which is A2, A3, A1. The search switches to that
        // order and makes A1 the current row.
        type(s, "FindDesc", "Z");
        ASSERT_EQ(currentText(s), QStringLiteral("A1"));
        // The two messages are queued in the order they appear: the question first, then the
        // confirmation.
        messages.expect(QStringLiteral("Are You Sure"), Button::Yes);
        messages.expect(QStringLiteral("Client Deleted"), Button::Ok);
        press(s, "Delete");
        EXPECT_EQ(messages.shown.at(0).title, QStringLiteral("Delete Client"));
        EXPECT_EQ(column(s), (QStringList{"A2", "A3"}));
        // Mike comes just before Zulu by name, so A3 is current. In code order A1 is the first
        // client and would have nothing before it.
        EXPECT_EQ(currentText(s), QStringLiteral("A3"));
        leave(s);
    });
}

TEST_F(ClientsTest, AddClientRefusesACodeOnFileAndShowsTheNewClient) {
    client("BETA", "Beta");
    client("ACME", "Acme");
    open([&](QDialog& s) {
        type(s, "FindDesc", "B"); // name order, Beta current
        // The script for the second dialog is queued from inside the first one, just before the
        // button that opens it is pressed.
        script(QStringLiteral("ADDCLIENT"), [&](QDialog& add) {
            EXPECT_EQ(add.windowTitle(), QStringLiteral("Add Client"));
            // The code starts out as that of the current client, so pressing Save unchanged is
            // enough to run into a code already on file.
            EXPECT_EQ(child<QLineEdit>(add, "Code")->text(), QStringLiteral("BETA"));
            messages.expect(QStringLiteral("Sorry - Client Code Already exists"), Button::Ok);
            press(add, "Save");
            EXPECT_EQ(currentText(s), QStringLiteral("ACME")) << "the first in code order";
            // The refusal leaves the dialog open, and the same one is corrected and saved again.
            child<QLineEdit>(add, "Code")->setText(QStringLiteral("CAT"));
            child<QLineEdit>(add, "Descrip")->setText(QStringLiteral("Cat & Co"));
            press(add, "Save");
        });
        press(s, "AddClient");
        // The new client becomes the current row once the dialog has closed.
        EXPECT_EQ(currentText(s), QStringLiteral("CAT"));
        leave(s);
    });
    const store::Client cat = *store::findClient(db(), QStringLiteral("CAT"));
    // The name is trimmed before comparing, as it may come back with trailing blanks.
    EXPECT_EQ(cat.name.trimmed(), QStringLiteral("Cat & Co"));
    EXPECT_FALSE(cat.stopped);
}

TEST_F(ClientsTest, PickerRefusesAStoppedClientAndGivesTheChosenOne) {
    client("ACME", "Acme");
    client("STOP", "Stopped", true);
    // Not on file: the first client; Select on a stopped client does nothing.
    EXPECT_EQ(pick(QStringLiteral("NOPE"),
                   [&](QDialog& s) {
                       EXPECT_EQ(currentText(s), QStringLiteral("ACME"));
                       QAbstractItemModel* m = grid(s)->model();
                       // In the picker none of the three columns can be edited or ticked, unlike
                       // in the client list.
                       for (int c = 0; c < 3; ++c)
                           EXPECT_FALSE(m->flags(m->index(0, c)) &
                                        (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
                       grid(s)->setCurrentCell(1, 0);
                       // Select on a stopped client must neither close the picker nor choose
                       // anything. Leaving afterwards gives no result, and g.client stays empty.
                       press(s, "SelectBtn");
                       EXPECT_TRUE(s.isVisible());
                       leave(s);
                   }),
              std::nullopt);
    EXPECT_EQ(g.client, QString());

    EXPECT_EQ(pick(QStringLiteral("STOP"),
                   [&](QDialog& s) {
                       // The picker does start on a stopped client if it is on file; only choosing
                       // it is refused.
                       EXPECT_EQ(currentText(s), QStringLiteral("STOP"));
                       // The search moves to ACME, which is not stopped and so can be chosen.
                       type(s, "FindCode", "A");
                       // Mouse events go to the viewport of the grid, so the point is taken in its
                       // coordinates, at the centre of the current cell. A click comes before the
                       // double click, as with a real mouse.
                       const QPoint at = grid(s)->visualRect(grid(s)->currentIndex()).center();
                       QTest::mouseClick(grid(s)->viewport(), Qt::LeftButton, {}, at);
                       QTest::mouseDClick(grid(s)->viewport(), Qt::LeftButton, {}, at);
                   }),
              QStringLiteral("ACME    "));
    EXPECT_EQ(g.client, QStringLiteral("ACME    "));
}

TEST_F(ClientsTest, ClientAddedFromThePickerIsChosenBySelect) {
    client("ACME", "Acme");
    EXPECT_EQ(pick(QString(),
                   [&](QDialog& s) {
                       script(QStringLiteral("ADDCLIENT"), [&](QDialog& add) {
                           // Only the code is filled in; a client without a name is accepted.
                           child<QLineEdit>(add, "Code")->setText(QStringLiteral("NEW"));
                           press(add, "Save");
                       });
                       press(s, "AddClient");
                       // Select comes straight after adding, with no search between, so the new
                       // client must already be the current row. Its code is returned padded to 8
                       // characters.
                       press(s, "SelectBtn");
                   }),
              QStringLiteral("NEW     "));
}

} // namespace

// Reminder prints the current client's overdue invoices, or says there are none.
class ClientReminderTest : public ClientsTest {
protected:
    // An invoice of 2024-03-11 at 30 days (due 2024-04-10) for one entry of 120.00.
    void raiseInvoice(const char* clientCode) {
        store::Database d = db();
        store::Table(d, store::dataSetTable(QStringLiteral("POPPJ")))
            .append({{"PROJECTNO", QStringLiteral("P1")}, {"PROJTITLE", QStringLiteral("Firm")}});
        // The firm's details are read, changed and written back whole, so the other fields keep
        // their values. The terms are set before the invoice is added, so that its due date can
        // follow from them.
        store::FirmDetails firm = store::firmDetails(d);
        firm.termsDays = 30;
        ASSERT_TRUE(store::saveFirmDetails(d, firm));
        const QString number = store::codeText(1);
        // The invoice starts out with an amount of nothing; the 120.00 comes from the time entry
        // accepted below.
        ASSERT_EQ(store::addInvoice(d, {number, QDate(2024, 3, 11), QString::fromLatin1(clientCode),
                                        Money(), {}}),
                  store::InvoiceSaveOutcome::Saved);
        // This handle is closed before entry() is called, and a new one is opened for the steps
        // after it.
        d.close();
        entry("POPWIP", 1, clientCode, "ANN", "LEGAL", 12000);
        const QString temp = path(QStringLiteral("SNAP"));
        QDir().mkpath(temp);
        store::Database again = db();
        // The order matters: the entry must exist before the snapshot is taken, and the snapshot
        // must be taken before TMPWIP can be opened. Accepting it then bills the entry of 12000
        // cents to the invoice.
        store::unbilledSnapshot(again, temp, QString::fromLatin1(clientCode));
        store::Database snap = store::openSnapshot(temp, QStringLiteral("TMPWIP"));
        store::acceptWizard(again, snap, number, Money::fromCents(12000), false);
    }
};

TEST_F(ClientReminderTest, PrintsTheOverdueInvoicesOfTheCurrentClientOrSaysThereAreNone) {
    client("ACME", "Acme & Co");
    client("BETA", "Beta Ltd");
    raiseInvoice("ACME");
    // This is 40 days after the due date of 10 April 2024, so ACME's invoice is well overdue.
    clock.set(QDate(2024, 5, 20));
    open([&](QDialog& s) {
        press(s, "Reminder"); // ACME, the first row
        // The run is asserted before it is looked at, since the next lines read the first element.
        ASSERT_EQ(reports.runs.size(), 1u);
        EXPECT_EQ(reports.runs.at(0).name, QStringLiteral("REMINDER"));
        EXPECT_TRUE(reports.runs.at(0).text.at(0).join(QLatin1Char(' ')).contains(QStringLiteral("Acme")));
        {
            // 200.00 paid on an invoice of nothing: owed back, more than the 120.00 overdue.
            store::Database d = db();
            // A second invoice without any entries is the means of building up a credit, as a
            // payment has to be recorded against an invoice.
            ASSERT_EQ(store::addInvoice(d, {store::codeText(2), QDate(2024, 3, 11),
                                            QStringLiteral("ACME"), Money(), {}}),
                      store::InvoiceSaveOutcome::Saved);
            ASSERT_EQ(store::recordPayment(d, {store::codeText(2), QDate(2024, 3, 12),
                                               Money::fromCents(20000), {}, true})
                          .outcome,
                      store::PaymentOutcome::Recorded);
        }
        messages.expect(
            QStringLiteral("The credits owed back to the client ACME cover its overdue invoices"),
            Button::Ok);
        press(s, "Reminder");
        // The number of runs is still 1, so the second press brought up the message and printed
        // nothing.
        EXPECT_EQ(reports.runs.size(), 1u) << "nothing to ask for";
        // The Down key moves from ACME to BETA, which has no invoices at all and gets a different
        // message from a client whose credits cover what is overdue.
        QTest::keyClick(grid(s), Qt::Key_Down);
        messages.expect(QStringLiteral("The client BETA has no overdue invoices"), Button::Ok);
        press(s, "Reminder");
        EXPECT_EQ(reports.runs.size(), 1u);
        leave(s);
    });
}
