// The invoice to send read from a data set: the VAT and due date stored when
// the wizard is accepted, an invoice raised before they were kept read as the
// user says the first time it is sent (nothing stored when refused), the
// printed totals, the e-invoice and the stored
// header agreeing, quillon-admin's einvoice and report INVOICE, and every
// client of the demo data set.
#include "store/datasets/dataset.h"
#include "einvoice/write.h"
#include "report/layout/document.h"
#include "report/layout/layout.h"
#include "report/sources/invoice.h"
#include "store/domain/billing.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/domain/reference.h"
#include "store/engine/snapshot.h"
#include "store/engine/tables.h"
#include "store/domain/timerec.h"
#include "tests/einvoice/firm.h"
#include "tests/einvoice/linerule.h"
#include "tests/einvoice/validator.h"
#include "tests/support/admin.h"
#include "tests/support/dataset.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

// Resources of a static library are registered by hand, outside any namespace.
static void initLayouts() {
    // The linker may leave out a static library's resource initialiser that nothing refers to, so
    // a test that reads a path under :/reports/ calls this function first.
    Q_INIT_RESOURCE(layouts);
}

using namespace store;
using einvoice::Treatment;
using shell::Money;

namespace {

// A new fixture, and so a new folder and data set, is made for each test. The order of the members
// matters: data, temp and home take their paths from tmp, so tmp comes first. Members are
// destroyed in reverse, so db goes before the folder under it is removed.
class InvoiceData : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // The data and temp paths end in a slash, while home does not. Code that needs the slash after
    // home adds it at the call.
    QString data = tmp.filePath(QStringLiteral("DATA/"));
    QString temp = tmp.filePath(QStringLiteral("TEMP/"));
    QString home = tmp.filePath(QStringLiteral("HOME"));
    // Optional, because it is filled in SetUp once the folders are there, and can be filled again.
    // Tests that run quillon-admin close it first, as that process opens the same data set, and
    // then look at the result through a newly opened Database. The helpers raise() and client()
    // use *db, so they need it open.
    std::optional<Database> db;

    void SetUp() override {
        QDir().mkpath(temp);
        QDir().mkpath(home);
        db.emplace(testsupport::makeDataSet(data));
        Table(*db, dataSetTable(QStringLiteral("POPPJ")))
            .append({{"PROJECTNO", "AB"}, {"PROJTITLE", "Able & Co"}});
        ASSERT_TRUE(saveFirmDetails(*db, einvoicetest::firm()));
        // An hour costs 120.00, and the amounts in the tests follow from it: 60 minutes bill
        // 120.00, 25 minutes 50.00 and 500 minutes 1,000.00. A change of the rate changes nearly
        // all expected figures.
        addEmployee(*db, QStringLiteral("ANN"), QStringLiteral("Ann Ames"), Money::fromCents(12000));
        // The last argument says whether time on the activity is charged: CONSU is, ADMIN is not
        // and prints as "Administration (not charged)".
        addActivity(*db, QStringLiteral("CONSU"), QStringLiteral("Consulting"), true);
        addActivity(*db, QStringLiteral("ADMIN"), QStringLiteral("Administration"), false);
        // The name holds characters that XML reserves, so that a test can see them escaped in the
        // e-invoice.
        addClient(*db, QStringLiteral("ABLE"), QStringLiteral("Able <Ltd> & Sons"));
        client(Treatment::Standard);
    }

    // Reads the stored details of ABLE, overwrites the ones below and saves them all, so fields
    // not named here keep their values. The defaults also reset: a call without a VAT identifier
    // clears the one set before. Only the exempt treatment gets a reason, and the others have
    // theirs emptied. An invoice already accepted is not changed by this, so call it before
    // raise().
    void client(Treatment t, const QString& country = QStringLiteral("GB"),
                const QString& vatId = {}) {
        auto c = clientDetails(*db, QStringLiteral("ABLE"));
        ASSERT_TRUE(c);
        c->address = QStringLiteral("1 Market Street\nSecond floor");
        c->town = QStringLiteral("Leeds");
        c->postcode = QStringLiteral("LS1 4AP");
        c->country = country;
        c->vatId = vatId;
        c->treatment = t;
        c->exemptionReason = t == Treatment::Exempt ? QStringLiteral("Exempt: insurance") : QString();
        ASSERT_TRUE(saveClientDetails(*db, *c));
    }

    // Time for ABLE, an invoice, and the wizard accepted with the amount billed.
    QString raise(const QString& number, QList<qint64> minutes, std::optional<Money> billed = {},
                  const QString& activity = QStringLiteral("CONSU")) {
        // Each number of minutes becomes a time entry of its own on 2 March, before the invoice
        // date, so {60, 25} gives two lines and not one of 85 minutes.
        for (qint64 m : minutes)
            saveTimeEntry(*db, {QDate(2026, 3, 2), QStringLiteral("ABLE"), QStringLiteral("ANN"),
                                activity, m, {}});
        // This method returns a value, and GoogleTest's ASSERT macros can only be used in
        // functions returning void, so its checks are EXPECT and it goes on after a failure.
        EXPECT_EQ(addInvoice(*db, {number, QDate(2026, 3, 31), QStringLiteral("ABLE"), Money(), {}}),
                  InvoiceSaveOutcome::Saved);
        // The snapshot must be taken after the time is saved, as it holds what is unbilled at that
        // moment. Time that an earlier call billed is no longer in it, so three calls with 500
        // minutes each bill 1,000.00 and not 1,000, 2,000 and 3,000.
        const Snapshot s = unbilledSnapshot(*db, temp, QStringLiteral("ABLE"));
        Database snap = openSnapshot(temp, QStringLiteral("TMPWIP"));
        // Without an amount given, the total of the snapshot is billed and the lines add up to the
        // net. A different amount leaves a difference, which the invoice shows as an adjustment.
        const AcceptResult r =
            acceptWizard(*db, snap, number, billed.value_or(s.total), false);
        EXPECT_EQ(r.outcome, AcceptOutcome::Accepted);
        return number;
    }
};

// The VAT is fixed at acceptance and read back three times: as raised, after the client and the
// firm have changed, and after the invoice itself is edited. Only the last may alter the amounts,
// and even then the stored treatment and rate are used.
TEST_F(InvoiceData, AcceptStoresTheVatAndDueDateAsTheyStoodThen) {
    raise(QStringLiteral("7"), {60, 25}); // 120.00 + 50.00
    auto a = storedAmounts(*db, QStringLiteral("7"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->treatment, Treatment::Standard);
    // The rate is in hundredths of a percent: 2000 is 20%, and 20% of 170.00 is the 34.00 below.
    EXPECT_EQ(a->rate, 2000);
    EXPECT_EQ(a->net.cents(), 17000);
    EXPECT_EQ(a->vat.cents(), 3400);
    EXPECT_EQ(a->gross.cents(), 20400);
    // Thirty days after the invoice date of 31 March.
    EXPECT_EQ(a->due, QDate(2026, 4, 30));
    EXPECT_EQ(a->currency, QStringLiteral("GBP"));

    // Later changes to the client or the firm leave the invoice as raised.
    client(Treatment::Exempt);
    FirmDetails f = firmDetails(*db);
    // Both new values would show if they were applied to the stored invoice: with terms of 7 days
    // it would fall due on 7 April.
    f.vatRate = 1750;
    f.termsDays = 7;
    saveFirmDetails(*db, f);
    a = storedAmounts(*db, QStringLiteral("7"));
    EXPECT_EQ(a->treatment, Treatment::Standard);
    EXPECT_EQ(a->vat.cents(), 3400);
    EXPECT_EQ(a->due, QDate(2026, 4, 30));

    // A new amount billed keeps the stored rate; the due date keeps its distance.
    EXPECT_EQ(editInvoice(*db, {QStringLiteral("7"), QDate(2026, 4, 1), QStringLiteral("ABLE"),
                                Money::fromCents(10001), {}}),
              InvoiceSaveOutcome::Saved);
    // The client is exempt by now and the firm's rate is 17.5%, yet 100.01 is charged at the
    // stored 20%: 20.002, rounded to 20.00. The date moved by one day, from 31 March to 1 April,
    // so the due date moves from 30 April to 1 May.
    a = storedAmounts(*db, QStringLiteral("7"));
    EXPECT_EQ(a->vat.cents(), 2000); // 20.002
    EXPECT_EQ(a->gross.cents(), 12001);
    EXPECT_EQ(a->due, QDate(2026, 5, 1));
}

// The client is still set to the standard treatment here. The firm's own status overrides it, so
// the invoice is stored as not registered, with the gross equal to the net and an empty VAT line
// on paper.
TEST_F(InvoiceData, AFirmNotRegisteredForVatChargesNone) {
    FirmDetails f = firmDetails(*db);
    f.vatRegistered = false;
    f.vatId.clear();
    f.companyNo = QStringLiteral("09876543");
    saveFirmDetails(*db, f);
    raise(QStringLiteral("8"), {60});
    const auto a = storedAmounts(*db, QStringLiteral("8"));
    EXPECT_EQ(a->treatment, Treatment::NotRegistered);
    EXPECT_EQ(a->vat.cents(), 0);
    EXPECT_EQ(a->gross, a->net);
    const auto printed = report::sources::invoice(*db, QStringLiteral("8"), {});
    ASSERT_TRUE(printed);
    EXPECT_EQ(std::get<QString>(printed->values.value(QStringLiteral("invoice.vat"))), QString());
}

// The printed VAT line: rate and amount where VAT is charged, and only the
// reason where it is not; the same as a label and an amount for the line
// under the Amount column.
TEST_F(InvoiceData, ThePrintedVatLineSaysWhatItMust) {
    // The last column is the VAT in cents. A value of -1 marks a treatment that prints no amount
    // at all, which differs from 0: a zero-rated supply does print 0.00. The standard row is 20%
    // of the 120.00 for one hour, so 24.00.
    const std::tuple<Treatment, const char*, const char*, const char*, const char*, qint64>
        table[] = {
            {Treatment::Standard, "GB", "", "VAT 20%: GBP 24.00", "VAT 20%", 2400},
            {Treatment::Zero, "GB", "", "Zero-rated supply 0%: GBP 0.00", "Zero-rated supply 0%",
             0},
            {Treatment::Exempt, "GB", "", "Exempt: insurance", "Exempt: insurance", -1},
            {Treatment::ReverseCharge, "DE", "DE123456789",
             "Reverse charge: VAT to be accounted for by the customer",
             "Reverse charge: VAT to be accounted for by the customer", -1},
            {Treatment::OutsideScope, "US", "", "Outside the scope of VAT",
             "Outside the scope of VAT", -1},
        };
    // Each row raises an invoice with a number of its own, from 20 upwards, in the same data set.
    int number = 20;
    for (const auto& [t, country, vatId, line, label, cents] : table) {
        SCOPED_TRACE(line);
        // The client has to be changed before the invoice is raised, because the treatment is
        // stored when the wizard is accepted.
        client(t, QLatin1String(country), QLatin1String(vatId));
        const QString n = raise(QString::number(number++), {60});
        const auto printed = report::sources::invoice(*db, n, {});
        ASSERT_TRUE(printed);
        EXPECT_EQ(std::get<QString>(printed->values.value(QStringLiteral("invoice.vat"))),
                  QLatin1String(line));
        EXPECT_EQ(std::get<QString>(printed->values.value(QStringLiteral("invoice.vatlabel"))),
                  QLatin1String(label));
        // The value changes type with the case: an empty text where no VAT is charged, money where
        // it is, even when it is zero. std::get throws if the other type is held, so the type is
        // checked along with the content.
        const report::Value amount = printed->values.value(QStringLiteral("invoice.vatamount"));
        if (cents < 0)
            EXPECT_EQ(std::get<QString>(amount), QString()) << "no amount where none is charged";
        else
            EXPECT_EQ(std::get<shell::Money>(amount).cents(), cents);
    }
}

// An invoice raised before its VAT was recorded: what it billed, owed by its date.
void forgetVat(Database& db, const QString& number) {
    // Brings a newly raised invoice into the older state by emptying its treatment and due date.
    // The rest of the row, the amount billed included, stays. The invoice must exist already, and
    // the closing check makes sure that storedAmounts now finds nothing, which the tests calling
    // this rely on.
    Table inv(db, dataSetTable(QStringLiteral("POPINV")));
    const auto r = inv.seek(QStringLiteral("POPINV1"), {invoiceNumber(number)});
    ASSERT_TRUE(r);
    inv.replace(r->recno, {{"VATTREAT", QString()}, {"DUEDATE", QDate()}});
    ASSERT_FALSE(storedAmounts(db, number));
}

// 1,000.00 billed before VAT was recorded owes 1,000.00 by its date until its
// first send stores a reading: the net (VAT added), the gross (VAT included)
// or outside VAT. No reading moves the due date; each is a valid e-invoice.
TEST_F(InvoiceData, AnOlderInvoiceOwesWhatItBilledUntilItsReadingIsStored) {
    FirmDetails f = firmDetails(*db);
    f.companyNo = QStringLiteral("01234567"); // outside VAT names the firm by it
    saveFirmDetails(*db, f);
    const QDate date(2026, 3, 31);
    // Each row traces 1,000.00 billed. Read as net, 20% is added: 200.00, gross 1,200.00. Read as
    // gross, the VAT is 1,000.00 × 20 / 120 = 166.67 after rounding and the net is the remaining
    // 833.33, so that the two add up exactly. Outside VAT, net and gross are both 1,000.00.
    const struct {
        VatReading reading;
        Treatment treatment;
        qint64 rate, net, vat, gross;
    } table[] = {
        {VatReading::Net, Treatment::Standard, 2000, 100000, 20000, 120000},
        {VatReading::Gross, Treatment::Standard, 2000, 83333, 16667, 100000},
        {VatReading::Outside, Treatment::OutsideScope, 0, 100000, 0, 100000},
    };
    QTemporaryDir xml;
    // Pairs of syntax name and path, gathered over all rows and validated together after the loop.
    std::vector<std::pair<QString, QString>> files;
    int number = 40;
    for (const auto& c : table) {
        const QString n = raise(QString::number(number++), {500}); // 8:20 at 120.00
        SCOPED_TRACE(readingName(c.reading).toStdString());
        forgetVat(*db, n);
        // Before a reading is stored there is no VAT to add, so the amount billed is the whole
        // debt and the invoice date stands in for the due date.
        EXPECT_EQ(owedOn(*db, n)->total.cents(), 100000);
        EXPECT_EQ(owedOn(*db, n)->due, date);
        // What the user would be shown when asked. It is read once and handed to each
        // settleAmounts call below, which compares it with the invoice as it is by then.
        const auto u = unsettledVat(*db, n);
        ASSERT_TRUE(u);
        EXPECT_TRUE(u->asks);
        EXPECT_EQ(u->billed.cents(), 100000);
        EXPECT_FALSE(storedAmounts(*db, n)) << "reading it stores nothing";
        if (c.reading == VatReading::Net) {
            // Billed otherwise meanwhile: what was shown is not stored.
            ASSERT_EQ(editInvoice(*db, {n, date, QStringLiteral("ABLE"), Money::fromCents(99900), {}}),
                      InvoiceSaveOutcome::Saved);
            // The invoice now bills 999.00 while u still says 1,000.00, so the call returns false
            // and stores nothing. Billing 1,000.00 again makes u match, and the same u is accepted
            // further down.
            EXPECT_FALSE(settleAmounts(*db, n, *u, c.reading));
            EXPECT_FALSE(storedAmounts(*db, n));
            ASSERT_EQ(editInvoice(*db, {n, date, QStringLiteral("ABLE"), Money::fromCents(100000), {}}),
                      InvoiceSaveOutcome::Saved);
        }
        ASSERT_TRUE(settleAmounts(*db, n, *u, c.reading));
        const auto a = storedAmounts(*db, n);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->treatment, c.treatment);
        EXPECT_EQ(a->rate, c.rate);
        EXPECT_EQ(a->net.cents(), c.net);
        EXPECT_EQ(a->vat.cents(), c.vat);
        EXPECT_EQ(a->gross.cents(), c.gross);
        EXPECT_EQ(a->due, date);
        // The debt follows the reading: for the net one it rises from 1,000.00 to 1,200.00, for
        // the other two it stays at 1,000.00. The due date stays the same in all three.
        EXPECT_EQ(owedOn(*db, n)->total.cents(), c.gross);
        EXPECT_EQ(owedOn(*db, n)->due, date);
        // A stored reading is final. There is nothing left to ask, and a second call is refused
        // even though u still carries the right amount.
        EXPECT_FALSE(unsettledVat(*db, n));
        EXPECT_FALSE(settleAmounts(*db, n, *u, VatReading::Net)) << "stored once";

        // The lines add up to what was billed: read as the gross, the VAT in
        // them is taken off under its own name, on paper and in the XML, and
        // the same on a credit note of the whole invoice.
        QStringList sends{n};
        if (c.reading == VatReading::Gross) {
            // The number 90 keeps the note clear of the invoices numbered from 40. The empty list
            // selects no single lines, so the whole invoice is credited, here 1,000.00.
            const CreditResult note = makeCreditNote(*db, {n, QStringLiteral("90"), date, {}});
            ASSERT_EQ(note.outcome, CreditOutcome::Made);
            EXPECT_EQ(note.gross.cents(), c.gross);
            sends << note.number;
        }
        for (const QString& each : sends) {
            const auto sent = report::sources::storedInvoiceToSend(*db, each);
            ASSERT_TRUE(sent);
            EXPECT_EQ(einvoice::missingItems(*sent), QStringList{});
            EXPECT_EQ(sent->gross.cents(), c.gross);
            // In the gross reading the lines make 1,000.00 and the net is 833.33. That difference
            // of 166.67 has to appear in full as VAT included, leaving nothing for the adjustment.
            EXPECT_EQ(sent->adjustment().cents(), 0);
            const bool gross = c.reading == VatReading::Gross;
            EXPECT_EQ(sent->vatIncluded.cents(), gross ? c.vat : 0);
            if (!sent->creditNote) {
                EXPECT_EQ(sent->dueDate, date);
            }
            const report::Data printed = report::sources::invoiceReport(*sent, {});
            // Columns are taken by position: 2 holds the description and 6 the amount. The
            // comparison below works in both directions: the words must end the printed lines for
            // the gross reading and must not do so for the others.
            const QString last = std::get<QString>(printed.rows.last()[2]);
            EXPECT_EQ(last == QLatin1String(einvoice::kVatIncludedWords), gross) << last.toStdString();
            if (gross) {
                // The deduction is negative, so the printed lines still add up to the net:
                // 1,000.00 - 166.67 = 833.33.
                EXPECT_EQ(std::get<Money>(printed.rows.last()[6]).cents(), -c.vat);
            }
            for (const report::Row& row : printed.rows)
                EXPECT_NE(std::get<QString>(row[2]), QStringLiteral("Adjustment"));
            for (const auto& [syntax, name] :
                 {std::pair{einvoice::Syntax::Cii, "cii"}, {einvoice::Syntax::Ubl, "ubl"}}) {
                const QByteArray out = einvoice::toXml(*sent, syntax);
                EXPECT_EQ(einvoicetest::linesBreakingTheAmountRule(out), QStringList{});
                EXPECT_EQ(out.contains(einvoice::kVatIncludedWords), gross);
                EXPECT_FALSE(out.contains(">Adjustment<"));
                const QString path = xml.filePath(each + QLatin1Char('.') + QLatin1String(name));
                // The file is closed, and its buffer flushed, when it goes out of scope at the end
                // of this pass, well before the validator reads it.
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(out);
                files.emplace_back(QLatin1String(name), path);
            }
        }
    }
    // Without the validator the test ends here and still counts, since the checks on amounts,
    // paper and XML above do not need it.
    if (!einvoicetest::validatorThere())
        return;
    const auto verdicts = einvoicetest::validateAll(files);
    // The verdicts come in the order of the files, so one index serves both lists.
    for (size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_EQ(verdicts[i].code, 0) << files[i].second.toStdString() << "\n"
                                       << verdicts[i].output.toStdString();
}

// On the command line an older invoice of a VAT-registered firm needs --vat;
// a refused einvoice or report INVOICE stores nothing, so the client, once
// corrected, is sent as it now is; an invoice with its VAT recorded, or of a
// firm not registered for VAT, takes no --vat.
TEST_F(InvoiceData, AdminNeedsVatForAnOlderInvoiceAndStoresNothingWhenRefused) {
    // Two older invoices, one for each command: 30 goes through einvoice and 31 through report
    // INVOICE. Storing a reading for one leaves the other still to be asked about.
    raise(QStringLiteral("30"), {500});
    raise(QStringLiteral("31"), {500});
    forgetVat(*db, QStringLiteral("30"));
    forgetVat(*db, QStringLiteral("31"));
    // The commands run as separate processes on the same folder, so the data set is closed here
    // first.
    db->close();
    const QString admin = QStringLiteral(QUILLON_ADMIN);
    // All the print runs share this path. Its absence after a refusal shows that no file was left,
    // and it first appears with the run that succeeds.
    const QString pdf = tmp.filePath(QStringLiteral("31.pdf"));
    auto einvoice = [&](const QString& n, const QStringList& more = {}) {
        return testsupport::runAdmin(admin,
                                     QStringList{QStringLiteral("einvoice"), data,
                                                 QStringLiteral("--invoice"), n,
                                                 QStringLiteral("--format"), QStringLiteral("ubl")} +
                                         more,
                                     home);
    };
    auto print = [&](const QString& n, const QStringList& more = {}) {
        return testsupport::runAdmin(admin,
                                     QStringList{QStringLiteral("report"), data,
                                                 QStringLiteral("INVOICE"), QStringLiteral("--invoice"),
                                                 n, QStringLiteral("--pdf"), pdf} +
                                         more,
                                     home);
    };
    // Opens the data set anew on each call, to see what the last command wrote.
    auto stored = [&](const QString& n) { return storedAmounts(testsupport::openDataSet(data), n); };
    const QStringList net{QStringLiteral("--vat"), QStringLiteral("net")};

    auto r = einvoice(QStringLiteral("30"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(
        QStringLiteral("the invoice 30 was raised before its VAT was recorded; give --vat")))
        << r.errors().toStdString();
    // The refusal spells out the figures for the choice: 1,000.00 with VAT included splits into
    // 833.33 and 166.67.
    EXPECT_TRUE(r.errors().contains(QStringLiteral("--vat gross (VAT included: net GBP 833.33, "
                                                   "VAT GBP 166.67, gross GBP 1,000.00)")))
        << r.errors().toStdString();
    r = print(QStringLiteral("31"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(QStringLiteral("give --vat"))) << r.errors().toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    // The exit codes differ: 1 where a proper request is refused, 2 where the command line itself
    // is wrong, as with an unknown reading.
    EXPECT_EQ(einvoice(QStringLiteral("30"), {QStringLiteral("--vat"), QStringLiteral("half")}).code,
              2);

    // Refused: the reverse charge needs the client's VAT identifier.
    {
        // The block ends the life of this Database before the next command starts. The two blocks
        // that follow do the same.
        Database again = testsupport::openDataSet(data);
        auto c = clientDetails(again, QStringLiteral("ABLE"));
        c->country = QStringLiteral("IE");
        // The fixture gave the client no VAT identifier, which the reverse charge requires, so
        // this alone makes the next run fail although it passes --vat.
        c->treatment = Treatment::ReverseCharge;
        saveClientDetails(again, *c);
    }
    r = einvoice(QStringLiteral("30"), net);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(QStringLiteral("no VAT identifier for the reverse charge")))
        << r.errors().toStdString();
    EXPECT_FALSE(stored(QStringLiteral("30")));
    {
        Database again = testsupport::openDataSet(data);
        auto c = clientDetails(again, QStringLiteral("ABLE"));
        // The identifier is now there but the town is taken away, so the next refusal has a
        // different cause and comes from the printing side.
        c->vatId = QStringLiteral("IE6388047V");
        c->town.clear();
        saveClientDetails(again, *c);
    }
    // Refused: the printed invoice needs the client's town.
    r = print(QStringLiteral("31"), {QStringLiteral("--vat"), QStringLiteral("gross")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(QStringLiteral("has no town"))) << r.errors().toStdString();
    EXPECT_FALSE(stored(QStringLiteral("31")));
    EXPECT_FALSE(QFile::exists(pdf));
    {
        Database again = testsupport::openDataSet(data);
        auto c = clientDetails(again, QStringLiteral("ABLE"));
        c->town = QStringLiteral("Dublin");
        saveClientDetails(again, *c);
    }

    // Both refused runs had been given a reading. If either had stored it, the invoice would have
    // kept it and this run would be turned away for passing --vat.
    r = einvoice(QStringLiteral("30"), net);
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    auto a = stored(QStringLiteral("30"));
    ASSERT_TRUE(a);
    // The treatment is the client's of today, not the standard one in force when the invoice was
    // raised. Under the reverse charge no VAT is added, so even the net reading gives a gross of
    // 1,000.00.
    EXPECT_EQ(a->treatment, Treatment::ReverseCharge);
    EXPECT_EQ(a->gross.cents(), 100000);
    EXPECT_EQ(a->due, QDate(2026, 3, 31));
    r = print(QStringLiteral("31"), {QStringLiteral("--vat"), QStringLiteral("gross")});
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_TRUE(QFile::exists(pdf));
    a = stored(QStringLiteral("31"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->treatment, Treatment::ReverseCharge);

    // Recorded now: --vat is refused, and not needed.
    r = einvoice(QStringLiteral("30"), net);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(
        QStringLiteral("the invoice 30 has its VAT recorded already: leave out --vat")))
        << r.errors().toStdString();
    // Sending again is allowed once the VAT is recorded, and the same holds for the printed
    // invoice below.
    EXPECT_EQ(einvoice(QStringLiteral("30")).code, 0);
    EXPECT_EQ(print(QStringLiteral("31"), net).code, 1);
    EXPECT_EQ(print(QStringLiteral("31")).code, 0);

    // A firm not registered for VAT charges none: nothing to ask.
    {
        Database again = testsupport::openDataSet(data);
        FirmDetails f = firmDetails(again);
        f.vatRegistered = false;
        f.vatId.clear();
        f.companyNo = QStringLiteral("09876543");
        saveFirmDetails(again, f);
        // Hands the open data set back to the fixture, since raise() and forgetVat() need it. The
        // earlier Database was closed before the first command.
        db.emplace(std::move(again));
    }
    raise(QStringLiteral("32"), {500});
    forgetVat(*db, QStringLiteral("32"));
    db->close();
    // There is one possible reading for such a firm, so --vat is an error here. Without it the
    // next run succeeds and stores the invoice as not registered, at the 1,000.00 billed.
    r = einvoice(QStringLiteral("32"), net);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(QStringLiteral("not registered for VAT"))) << r.errors().toStdString();
    EXPECT_FALSE(stored(QStringLiteral("32")));
    r = einvoice(QStringLiteral("32"));
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    a = stored(QStringLiteral("32"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->treatment, Treatment::NotRegistered);
    EXPECT_EQ(a->gross.cents(), 100000);
}

// credit-note credits an older invoice at what it owes: it needs --vat as its
// first send does, stores nothing without it, and stores the reading with the
// note.
TEST_F(InvoiceData, AdminCreditNoteOfAnOlderInvoiceNeedsVat) {
    raise(QStringLiteral("30"), {500}); // 1,000.00 billed
    forgetVat(*db, QStringLiteral("30"));
    db->close();
    // No lines are named, so the command credits the whole invoice.
    auto credit = [&](const QStringList& more = {}) {
        return testsupport::runAdmin(QStringLiteral(QUILLON_ADMIN),
                                     QStringList{QStringLiteral("credit-note"), data,
                                                 QStringLiteral("--invoice"), QStringLiteral("30")} +
                                         more,
                                     home);
    };
    auto r = credit();
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(
        QStringLiteral("the invoice 30 was raised before its VAT was recorded; give --vat")))
        << r.errors().toStdString();
    EXPECT_EQ(credit({QStringLiteral("--vat"), QStringLiteral("half")}).code, 2);
    // Checked after both failed runs: neither the refused one nor the one with a wrong argument
    // has stored a reading or credited anything.
    EXPECT_FALSE(storedAmounts(testsupport::openDataSet(data), QStringLiteral("30")));
    EXPECT_EQ(owedOn(testsupport::openDataSet(data), QStringLiteral("30"))->credited.cents(), 0);

    r = credit({QStringLiteral("--vat"), QStringLiteral("gross")});
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_TRUE(r.out.join(u'\n').contains(QStringLiteral("1000.00 credited"))) << r.out.join(u'\n').toStdString();
    const Database after = testsupport::openDataSet(data);
    const auto a = storedAmounts(after, QStringLiteral("30"));
    ASSERT_TRUE(a);
    // The reading is stored on the invoice in the same run as the note: gross 1,000.00, of which
    // 833.33 net. The note credits that gross, so nothing is left outstanding.
    EXPECT_EQ(a->net.cents(), 83333);
    EXPECT_EQ(a->gross.cents(), 100000);
    EXPECT_EQ(owedOn(after, QStringLiteral("30"))->outstanding().cents(), 0);
}

// The printed invoice, the e-invoice and the stored header say the same; an
// amount billed off the lines prints as an adjustment line, so the printed
// lines add up to the net.
TEST_F(InvoiceData, PrintedAndSentTotalsAgreeWithTheHeader) {
    // The 95 minutes are worth 120.00 + 70.00 = 190.00, but 160.00 is billed. At 20% that gives
    // 32.00 of VAT and a gross of 192.00, figures checked below in the header, the XML and on
    // paper.
    raise(QStringLiteral("10"), {60, 35}, Money::fromCents(16000)); // lines 190.00
    // Saved after the invoice was accepted, so it belongs to no invoice. Its activity must not
    // turn up in the printed text at the end of the test.
    saveTimeEntry(*db, {QDate(2026, 3, 3), QStringLiteral("ABLE"), QStringLiteral("ANN"),
                        QStringLiteral("ADMIN"), 30, {}});
    const auto sent = report::sources::storedInvoiceToSend(*db, QStringLiteral("10"));
    ASSERT_TRUE(sent);
    const auto header = storedAmounts(*db, QStringLiteral("10"));
    EXPECT_EQ(sent->net, header->net);
    EXPECT_EQ(sent->vat, header->vat);
    EXPECT_EQ(sent->gross, header->gross);
    // The net less the sum of the lines: 160.00 - 190.00 = -30.00.
    EXPECT_EQ(sent->adjustment().cents(), -3000);
    EXPECT_EQ(sent->lines.at(0).activity, QStringLiteral("Consulting"));
    EXPECT_EQ(sent->lines.at(0).employee, QStringLiteral("Ann Ames"));

    report::Data printed = report::sources::invoiceReport(*sent, {});
    // The amount column is found by its field name. The sum runs over the adjustment row too:
    // 120.00 + 70.00 - 30.00 = 160.00.
    const qsizetype amountAt = printed.fields.indexOf(QStringLiteral("CHGTOTAL"));
    Money sum;
    for (const report::Row& r : printed.rows)
        sum += std::get<Money>(r[amountAt]);
    EXPECT_EQ(sum, header->net);
    EXPECT_EQ(std::get<QString>(printed.rows.last()[2]), QStringLiteral("Adjustment"));

    const QByteArray cii = einvoice::toXml(*sent, einvoice::Syntax::Cii);
    // The reduction is written as an allowance of 30.00, a positive figure, while the adjustment
    // in the program is negative.
    EXPECT_TRUE(cii.contains("<ram:TaxBasisTotalAmount>160.00<"));
    EXPECT_TRUE(cii.contains("<ram:AllowanceTotalAmount>30.00<"));
    EXPECT_TRUE(cii.contains("<ram:GrandTotalAmount>192.00<"));
    EXPECT_TRUE(cii.contains("Able &lt;Ltd&gt; &amp; Sons"));

    // The shipped layout: separators, the net as its total, VAT in words.
    initLayouts();
    report::Chosen chosen = report::chooseLayout(QStringLiteral("INVOICE"), home, printed);
    ASSERT_EQ(chosen.problem, QString());
    report::Document doc(QStringLiteral("INVOICE"), chosen.layout, printed);
    QString all;
    // The texts of a page are joined by line breaks, so a match such as "VAT 20%\n32.00" proves
    // that the amount comes straight after its label.
    for (int p = 0; p < doc.count(); ++p)
        all += doc.text(p).join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("160.00"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("VAT 20%\n32.00"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Total due (GBP)\n192.00"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("IBAN GB29NWBK60161331926819")));
    EXPECT_TRUE(all.contains(QStringLiteral("Adjustment")));
    EXPECT_FALSE(all.contains(QStringLiteral("Administration"))) << "an entry not on the invoice";
}

// A firm's own layout may print one line per activity and show the
// non-chargeable lines: the same rows, grouped.
TEST_F(InvoiceData, AnOverrideGroupsTheLinesPerActivity) {
    raise(QStringLiteral("13"), {60, 30});
    raise(QStringLiteral("14"), {15}, {}, QStringLiteral("ADMIN"));
    {
        // One invoice with both activities: move invoice 14's line onto 13.
        Table lines(*db, dataSetTable(QStringLiteral("POPINVD")));
        // At this point the table holds just the lines of these two invoices, so all of them can
        // be given the number 13 without a test of the old one.
        for (const Row& r : lines.rows())
            lines.replace(r.recno, {{"INVOICENO", invoiceNumber(QStringLiteral("13"))}});
    }
    initLayouts();
    QFile shipped(QStringLiteral(":/reports/INVOICE.json"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray json = shipped.readAll();
    // The layout is changed by replacing this piece of text, and replace does nothing when it is
    // not found. The check makes a changed layout fail here and not further down, where the cause
    // would be harder to see.
    ASSERT_TRUE(json.contains("\"thousands\": true"));
    json.replace("\"thousands\": true",
                 "\"thousands\": true, \"group\": {\"field\": \"ACTIVITY\", \"footer\": \"{ACTIVITY}\", "
                 "\"details\": false}");
    QDir().mkpath(home + QStringLiteral("/reports"));
    // The firm's own layout lies under home/reports, and the folder has to exist before the file
    // can be opened for writing. The slash is added because home has none.
    QFile own(report::overridePath(home + QLatin1Char('/'), QStringLiteral("INVOICE")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(json);
    own.close();
    report::Data printed = *report::sources::invoice(*db, QStringLiteral("13"), {});
    report::Chosen chosen =
        report::chooseLayout(QStringLiteral("INVOICE"), home + QLatin1Char('/'), printed);
    ASSERT_EQ(chosen.problem, QString());
    report::Document doc(QStringLiteral("INVOICE"), chosen.layout, printed);
    const QStringList text = doc.text(0);
    // The two Consulting entries of 60 and 30 minutes must print as one line, as details are
    // switched off. filter counts the texts that contain the word, so 2 would mean they were not
    // grouped.
    EXPECT_EQ(text.filter(QStringLiteral("Consulting")).size(), 1) << text.join(u'\n').toStdString();
    EXPECT_EQ(text.filter(QStringLiteral("Administration (not charged)")).size(), 1);
}

// One invoice is sent again and again while the firm and the client are changed between the runs.
// Those changes add up: the addresses set for Peppol are still there when the country and the IBAN
// are removed.
TEST_F(InvoiceData, AdminWritesTheEInvoiceOrListsWhatIsMissing) {
    raise(QStringLiteral("11"), {60});
    db->close();
    const QString admin = QStringLiteral(QUILLON_ADMIN);
    const QString out = tmp.filePath(QStringLiteral("out.xml"));

    auto r = testsupport::runAdmin(admin, {QStringLiteral("einvoice"), data, QStringLiteral("--invoice"),
                                           QStringLiteral("11"), QStringLiteral("--format"),
                                           QStringLiteral("ubl")},
                                   home);
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    // No --out was given, so the XML arrives on standard output.
    EXPECT_TRUE(r.out.join(QLatin1Char('\n')).contains(QStringLiteral("<cbc:ID>11</cbc:ID>")));

    // Peppol routes by both parties' electronic addresses and needs a buyer
    // or order reference: refused without them, no file left; written with
    // them and the order reference given.
    const QStringList peppol{QStringLiteral("einvoice"), data, QStringLiteral("--invoice"),
                             QStringLiteral("11"), QStringLiteral("--format"),
                             QStringLiteral("peppol"), QStringLiteral("--out"), out};
    r = testsupport::runAdmin(admin, peppol, home);
    EXPECT_EQ(r.code, 1);
    // The whole output is compared, so all the gaps must be named in one run, the firm's before
    // the client's.
    EXPECT_EQ(r.err, (QStringList{
                         "quillon-admin: the invoice 11 cannot be sent as an e-invoice:",
                         "  The firm has no electronic address, which Peppol BIS Billing 3 (UBL) "
                         "needs: Firm Details",
                         "  The client ABLE has no electronic address, which Peppol BIS Billing 3 "
                         "(UBL) needs: Client Details",
                         "  The client ABLE has no buyer reference and no order reference was "
                         "given, which Peppol BIS Billing 3 (UBL) needs one of: Client Details"}));
    EXPECT_FALSE(QFile::exists(out));
    {
        Database again = testsupport::openDataSet(data);
        FirmDetails f = firmDetails(again);
        // The part before the colon is the scheme and the rest the address. In the XML they are
        // written apart, as the schemeID attribute and the content of the endpoint.
        f.electronicAddress = QStringLiteral("0088:5060012340001");
        saveFirmDetails(again, f);
        auto c = clientDetails(again, QStringLiteral("ABLE"));
        c->electronicAddress = QStringLiteral("0192:974760673");
        saveClientDetails(again, *c);
    }
    // The client still has no buyer reference. The order reference given for this run satisfies
    // the rule in its place.
    r = testsupport::runAdmin(admin, peppol + QStringList{QStringLiteral("--order-ref"),
                                                          QStringLiteral("PO-7731")},
                              home);
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    {
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray xml = written.readAll();
        EXPECT_TRUE(xml.contains("<cac:OrderReference><cbc:ID>PO-7731</cbc:ID>"));
        EXPECT_TRUE(xml.contains("<cbc:EndpointID schemeID=\"0088\">5060012340001<"));
    }
    // Removed so that the check after the next refused run tells whether that run left a file.
    QFile::remove(out);

    {
        Database again = testsupport::openDataSet(data);
        auto c = clientDetails(again, QStringLiteral("ABLE"));
        c->country.clear();
        saveClientDetails(again, *c);
        FirmDetails f = firmDetails(again);
        f.iban.clear();
        saveFirmDetails(again, f);
    }
    r = testsupport::runAdmin(admin, {QStringLiteral("einvoice"), data, QStringLiteral("--invoice"),
                                      QStringLiteral("11"), QStringLiteral("--format"),
                                      QStringLiteral("cii"), QStringLiteral("--out"), out},
                              home);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, (QStringList{
                         "quillon-admin: the invoice 11 cannot be sent as an e-invoice:",
                         "  The firm has no IBAN for a credit transfer: Firm Details",
                         "  The client ABLE has no country: Client Details"}));
    EXPECT_FALSE(QFile::exists(out)) << "no file is left";

    r = testsupport::runAdmin(admin, {QStringLiteral("einvoice"), data, QStringLiteral("--invoice"),
                                      QStringLiteral("11"), QStringLiteral("--format"),
                                      QStringLiteral("pdf")},
                              home);
    // A format the command does not know is a wrong argument, hence 2. An invoice number that does
    // not exist is a refusal, hence 1 below.
    EXPECT_EQ(r.code, 2);
    r = testsupport::runAdmin(admin, {QStringLiteral("einvoice"), data, QStringLiteral("--invoice"),
                                      QStringLiteral("99"), QStringLiteral("--format"),
                                      QStringLiteral("cii")},
                              home);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(QStringLiteral("no such invoice: 99")));
}

TEST_F(InvoiceData, AdminPrintsTheInvoiceLayoutAsPdf) {
    raise(QStringLiteral("12"), {60});
    db->close();
    const QString pdf = tmp.filePath(QStringLiteral("12.pdf"));
    const auto r = testsupport::runAdmin(QStringLiteral(QUILLON_ADMIN),
                                         {QStringLiteral("report"), data, QStringLiteral("INVOICE"),
                                          QStringLiteral("--invoice"), QStringLiteral("12"),
                                          QStringLiteral("--pdf"), pdf},
                                         home);
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF file starts with these five bytes. The test looks no further into the page.
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

// Every invoice of the demo data set can be sent: each is written in both
// syntaxes and agrees with its header, and the first of every kind (VAT
// treatment, amount billed above, at or below the lines, the firm's terms or
// the client's) is checked by the validator in both; a validator run starts a
// Java machine, too slow for all of them.
TEST(DemoInvoices, EveryInvoiceIsSendableAndEachKindIsValid) {
    REQUIRE_VALIDATOR();
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("DEMO/"));
    const QString home = tmp.filePath(QStringLiteral("HOME/"));
    QDir().mkpath(home);
    // The day is fixed so that the data set does not follow the clock. The exact counts further
    // down, such as three credit notes, depend on it.
    const auto r = testsupport::runAdmin(QStringLiteral(QUILLON_ADMIN),
                                         {QStringLiteral("demo"), data, QStringLiteral("--today"),
                                          QStringLiteral("2026-06-15")},
                                         home, 300000);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    Database db = testsupport::openDataSet(data);
    initLayouts();
    QFile shipped(QStringLiteral(":/reports/INVOICE.json"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // The shipped layout is parsed once and used for all invoices in the loop.
    const report::Layout layout = *report::parseLayout(shipped.readAll()).layout;
    QMap<QString, QString> chosen; // kind: invoice
    QMap<QString, QString> routed; // format and kind: invoice
    QStringList notes;             // the demo's credit notes
    QMap<einvoice::Format, int> takers;
    QSet<QString> treatments;
    // The table holds credit notes as well as invoices, and both go through the checks in this
    // loop until the notes are set apart near its end.
    for (const Row& h : Table(db, dataSetTable(QStringLiteral("POPINV"))).rows(QStringLiteral("POPINV1"))) {
        const QString number = h.text(QStringLiteral("CODE"));
        const auto inv = report::sources::storedInvoiceToSend(db, number);
        ASSERT_TRUE(inv);
        EXPECT_EQ(einvoice::missingItems(*inv), QStringList{}) << number.toStdString();
        const auto stored = storedAmounts(db, number);
        EXPECT_EQ(inv->gross, stored->gross);
        EXPECT_EQ(inv->net + inv->vat, inv->gross);
        treatments.insert(einvoice::treatmentCode(inv->treatment));
        EXPECT_FALSE(einvoice::toXml(*inv, einvoice::Syntax::Cii).isEmpty());
        EXPECT_EQ(einvoicetest::linesBreakingTheAmountRule(einvoice::toXml(*inv, einvoice::Syntax::Ubl)),
                  QStringList{})
            << number.toStdString();
        // Paper and XML list the same lines: every line printed, the hours
        // totalled as the e-invoice's quantities add up.
        const report::Data printed = report::sources::invoiceReport(*inv, {});
        qint64 minutes = 0;
        for (const einvoice::Line& l : inv->lines)
            minutes += l.minutes;
        // Rows added for an adjustment or for included VAT are part of this sum too, so they must
        // carry no minutes for the two totals to agree.
        const qsizetype timeAt = printed.fields.indexOf(QStringLiteral("REFTIME"));
        qint64 printedMinutes = 0;
        for (const report::Row& row : printed.rows)
            printedMinutes += std::get<qint64>(row[timeAt]);
        EXPECT_EQ(printedMinutes, minutes) << number.toStdString();
        const report::Document doc(QStringLiteral("INVOICE"), layout, printed);
        QStringList all;
        for (int p = 0; p < doc.count(); ++p)
            all += doc.text(p);
        // The list is searched for a text equal to the hours, not one containing them. Minutes are
        // padded to two digits: 95 gives "1:35" and 65 gives "1:05".
        EXPECT_TRUE(all.contains(QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'))))
            << number.toStdString() << " prints the hours of its e-invoice";
        const qint64 adj = inv->adjustment().cents();
        // The kind is built from the treatment, the sign of the adjustment and the days of the
        // terms. A standard invoice billed below its lines with 30 days is "S -1 30". The size of
        // the adjustment does not count, which keeps the number of kinds small.
        const QString kind = QStringLiteral("%1 %2 %3")
                                 .arg(einvoice::treatmentCode(inv->treatment))
                                 .arg(adj > 0 ? 1 : adj < 0 ? -1 : 0)
                                 .arg(inv->termsDays);
        if (!chosen.contains(kind))
            chosen.insert(kind, number);
        // A note has had its place among the kinds by now, but is kept out of the network formats
        // here. Notes are sent in all the formats they can take further down.
        if (inv->creditNote) {
            notes << number;
            continue;
        }
        for (einvoice::Format f : {einvoice::Format::Peppol, einvoice::Format::XRechnungUbl,
                                   einvoice::Format::XRechnungCii})
            if (einvoice::missingItems(*inv, f).isEmpty()) {
                // The format goes in front of the kind, so the same kind is tried once in each
                // format. The key is taken apart again later at its first space.
                const QString routedKind = einvoice::formatName(f) + u' ' + kind;
                if (!routed.contains(routedKind))
                    routed.insert(routedKind, number);
                // Counts the invoices that the format accepts, not the kinds.
                ++takers[f];
            }
    }
    EXPECT_EQ(treatments, (QSet<QString>{"S", "Z", "E", "AE", "O"}));
    // The client reached through Peppol and the German public body.
    EXPECT_GT(takers[einvoice::Format::Peppol], 0);
    EXPECT_GT(takers[einvoice::Format::XRechnungUbl], 0);
    // The two differ in syntax and not in what they ask for, so an invoice fit for one is fit for
    // the other.
    EXPECT_EQ(takers[einvoice::Format::XRechnungUbl], takers[einvoice::Format::XRechnungCii]);
    std::vector<std::pair<QString, QString>> files;
    for (const QString& number : chosen) {
        const auto inv = report::sources::storedInvoiceToSend(db, number);
        for (const auto& [syntax, name] :
             {std::pair{einvoice::Syntax::Cii, "cii"}, {einvoice::Syntax::Ubl, "ubl"}}) {
            const QString path =
                tmp.filePath(number.trimmed() + QLatin1Char('.') + QLatin1String(name));
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            einvoice::write(*inv, syntax, f);
            // Closed before the path is put on the list, so the validator finds the complete
            // content on disk.
            f.close();
            files.emplace_back(QLatin1String(name), path);
        }
    }
    // Writes one invoice in one format and puts it on the list. A failed ASSERT leaves only this
    // lambda: the test is marked as failed, but the loops calling it go on with the next invoice.
    auto send = [&](const QString& number, einvoice::Format f) {
        const auto inv = report::sources::storedInvoiceToSend(db, number);
        ASSERT_TRUE(inv);
        ASSERT_EQ(einvoice::missingItems(*inv, f), QStringList{}) << number.toStdString();
        // The format is part of the file name, because a credit note is written in several formats
        // and one would otherwise overwrite another.
        const QString path =
            tmp.filePath(QStringLiteral("%1.%2.xml").arg(number.trimmed(), einvoice::formatName(f)));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        einvoice::write(*inv, f, out);
        out.close();
        files.emplace_back(einvoice::formatName(f), path);
    };
    // Each kind in each network's format its clients take.
    for (auto it = routed.cbegin(); it != routed.cend(); ++it) {
        einvoice::Format f{};
        // The key reads format, then kind, and the kind has spaces of its own, so only the first
        // section is taken. This relies on format names without spaces.
        ASSERT_TRUE(einvoice::formatNamed(it.key().section(u' ', 0, 0), &f));
        send(it.value(), f);
    }
    // The demo's credit notes: the Peppol client's, the German public body's
    // and an ordinary client's, each in every format its client takes.
    QMap<einvoice::Format, int> noteTakers;
    for (const QString& number : std::as_const(notes)) {
        const auto inv = report::sources::storedInvoiceToSend(db, number);
        ASSERT_TRUE(inv);
        // Unlike the invoices above, the notes are tried in the two plain syntaxes as well, and
        // each one is written in every format that reports nothing lacking.
        for (einvoice::Format f :
             {einvoice::Format::Cii, einvoice::Format::Ubl, einvoice::Format::Peppol,
              einvoice::Format::XRechnungUbl, einvoice::Format::XRechnungCii})
            if (einvoice::missingItems(*inv, f).isEmpty()) {
                ++noteTakers[f];
                send(number, f);
            }
    }
    // The three notes make ten files: three in each plain syntax, two for Peppol and one in each
    // XRechnung syntax.
    EXPECT_EQ(notes.size(), 3);
    EXPECT_EQ(noteTakers[einvoice::Format::Cii], 3);
    EXPECT_EQ(noteTakers[einvoice::Format::Ubl], 3);
    EXPECT_EQ(noteTakers[einvoice::Format::Peppol], 2) << "the Peppol client and the public body";
    EXPECT_EQ(noteTakers[einvoice::Format::XRechnungUbl], 1);
    EXPECT_EQ(noteTakers[einvoice::Format::XRechnungCii], 1);
    einvoicetest::expectAllValid(files);
}

} // namespace
