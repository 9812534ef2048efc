// quillon-admin payment, credit-note, export receivables and the reports of
// what is owed, run as programs on a small data set: invoice 57 of 70.00
// (two lines) to ACME and 58 of 2.50 (one line) to =CMD, no VAT kept.
#include "store/datasets/dataset.h"
#include "tests/export/support.h"
#include "tests/support/folder.h"

#include <QDir>

using namespace exporttest;

namespace {

// Drives quillon-admin as a separate process against a data set that is filled afresh for each
// test, so a test sees only exit codes, printed text and written files. In these tests a command
// line that cannot be accepted exits with 2, and a request refused because of what the data set or
// the calendar says exits with 1. Several tests run a table of cases in order on the same data
// set, where each success changes what the next case finds, so the cases cannot be reordered
// freely.
class AdminGetPaid : public ::testing::Test {
protected:
    // Must stay the first member: home and data are built from its path while the fixture is
    // constructed. The folder and what was written in it go when the fixture is destroyed.
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME"));
    QString data = tmp.filePath(QStringLiteral("DATA"));

    void SetUp() override {
        QDir().mkpath(home);
        fill(data);
    }
    Result admin(const QStringList& args) {
        return runProgram(QStringLiteral(QUILLON_ADMIN), args, home);
    }
    // The fixed date lies after that of invoice 57 (2024-03-31), so payments made through here
    // need no --early. Further options go at the end through `more`.
    Result pay(const QString& invoice, const QString& amount, const QStringList& more = {}) {
        return admin(QStringList{S("payment"), data, S("--invoice"), invoice, S("--amount"), amount,
                                 S("--date"), S("2024-04-30")} +
                     more);
    }
    // `report` starts with the report's name, which also names the file, so it must not be empty,
    // and a second call for the same report in one test writes to the same path. A failed run is
    // noted with EXPECT because ASSERT cannot be used in a function that returns a value.
    QString pdf(const QStringList& report) {
        const QString file = tmp.filePath(report.first() + S(".pdf"));
        const Result r =
            admin(QStringList{S("report"), data} + report + QStringList{S("--pdf"), file});
        EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
        return pdfText(file);
    }
};

TEST_F(AdminGetPaid, PaymentsAreRecordedRefusedOrConfirmedToTheCent) {
    // The cases for 57 build on each other: 70.00 less 20 leaves 50.00, 50.01 is then one cent too
    // much, and 60.5 with --overpay yes brings it to -10.50. Had a refused case been recorded, the
    // later balances would be off.
    struct Case {
        QString invoice;
        QString amount;
        QStringList more;
        int code;
        const char* says;
    } cases[] = {
        {S("57"), S("20"), {S("--reference"), S("BANK 1")}, 0, "outstanding 50.00"},
        {S("57"), S("50.01"), {}, 1, "more than the 50.00 outstanding"},
        {S("57"), S("60.5"), {S("--overpay"), S("yes")}, 0, "outstanding -10.50"},
        {S("57"), S("12,50"), {}, 2, "not an amount"},
        {S("57"), S("1.234"), {}, 2, "not an amount"},
        {S("57"), S("0"), {}, 2, "more than 0"},
        {S("99"), S("1"), {}, 1, "no such invoice: 99"},
        {S("58"), S("1"), {S("--overpay"), S("maybe")}, 2, "--overpay takes yes"},
    };
    for (const Case& c : cases) {
        const Result r = pay(c.invoice, c.amount, c.more);
        // Success is told on standard output and refusal on standard error, so both are joined and
        // one `says` serves either kind of case.
        const QString all = QString::fromUtf8(r.out) + r.err.join(u'\n');
        EXPECT_EQ(r.code, c.code) << c.amount.toStdString() << ": " << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.says))) << all.toStdString();
    }
    EXPECT_EQ(admin({S("payment"), data, S("--invoice"), S("57"), S("--amount"), S("1")}).code, 2)
        << "a date is needed";

    // 58 is open, long overdue; 57 is overpaid, so its client is owed 10.50 back.
    const QString out = tmp.filePath(S("owed.csv"));
    // The export must succeed before its file is read back, hence ASSERT.
    ASSERT_EQ(
        admin({S("export"), data, S("receivables"), S("--format"), S("csv"), S("--out"), out}).code,
        0);
    const QJsonArray rows = readBack(S("csv"), out)[S("rows")].toArray();
    // The heading and one row for each of the two invoices: the overpaid one is listed too, not
    // dropped as settled.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).toArray().at(8).toString(), S("Client Balance"));
    const QJsonArray row = rows.at(1).toArray();
    EXPECT_EQ(row.at(2).toString(), S("58"));
    EXPECT_EQ(row.at(6).toString(), S("Over 90 days"));
    EXPECT_EQ(row.at(7).toString(), S("2.50"));
    const QJsonArray back = rows.at(2).toArray();
    EXPECT_EQ(back.at(2).toString(), S("57"));
    EXPECT_EQ(back.at(7).toString(), S("-10.50"));
    // The client balance equals the invoice's own -10.50 because 57 is the one invoice ACME has
    // here.
    EXPECT_EQ(back.at(8).toString(), S("-10.50"));

    const QString aged = pdf({S("AGEDDEBT")});
    EXPECT_TRUE(aged.contains(S("Aged Debt"))) << aged.toStdString();
    EXPECT_TRUE(aged.contains(S("2.50")));
    EXPECT_TRUE(aged.contains(S("-10.50"))) << "owed back, shown";
    EXPECT_FALSE(aged.contains(S("70.00"))) << "a paid invoice is not owed";
    // The client's code begins with an equals sign and must reach the report unchanged as an
    // argument.
    const QString reminder = pdf({S("REMINDER"), S("--client"), S("=CMD")});
    EXPECT_TRUE(reminder.contains(S("58"))) << reminder.toStdString();
}

TEST_F(AdminGetPaid, CreditNotesOfChosenOrAllLines) {
    // Order matters here too. The three refusals at the start use up no number, so the first note
    // made is 59, the next after 58. It credits 70.00 x 22.75 / 68.25 = 23.33. The later note
    // without --lines takes what is left, 70.00 - 23.33 = 46.67, so the two add up to the invoice
    // to the cent, and its number 60 shows that the refusal between them took none.
    struct Case {
        QStringList more;
        int code;
        const char* says;
    } cases[] = {
        {{S("--lines"), S("6")}, 1, "not lines of invoice 57: 6"},
        {{S("--number"), S("58")}, 1, "the number 58 is taken"},
        {{S("--return-to-wip"), S("no")}, 2, "--return-to-wip takes yes"},
        {{S("--lines"), S("5"), S("--date"), S("2024-04-30")},
         0,
         "Credit note 59 for invoice 57: 1 lines, 23.33 credited"}, // 22.75 of 68.25, billed 70.00
        {{S("--lines"), S("5")}, 1, "already credited on invoice 57: 5"},
        {{S("--return-to-wip"), S("yes")},
         0,
         "Credit note 60 for invoice 57: 1 lines, 46.67 credited; 1 time entries back"},
        {{}, 1, "already credited on invoice 57: every line"},
        {{S("--overpay"), S("maybe")}, 2, "--overpay takes yes"},
    };
    for (const Case& c : cases) {
        // Unlike payment, credit-note is accepted without --date, as the case that makes note 60
        // shows.
        const Result r =
            admin(QStringList{S("credit-note"), data, S("--invoice"), S("57")} + c.more);
        const QString all = QString::fromUtf8(r.out) + r.err.join(u'\n');
        EXPECT_EQ(r.code, c.code) << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.says))) << all.toStdString();
    }
    // 23.33 and 46.67 credited leave 0.00 of the 70.00, so even one cent is more than is
    // outstanding.
    EXPECT_EQ(pay(S("57"), S("0.01")).code, 1) << "nothing is owed once all is credited";
    EXPECT_EQ(pay(S("59"), S("1")).code, 1) << "a credit note is not paid";
    const QString note = pdf({S("CREDITNOTE"), S("--invoice"), S("59")});
    EXPECT_TRUE(note.contains(S("Credit Note"))) << note.toStdString();
    EXPECT_TRUE(note.contains(S("Corrects invoice 57")));
    // The note prints the line's own value, 22.75, which differs from the 23.33 credited in the
    // billed total.
    EXPECT_TRUE(note.contains(S("22.75")));
    // The reverse mix-up: 57 is an ordinary invoice, so it cannot be printed as a credit note. Its
    // number is well formed, hence 1 and not 2.
    const Result notANote = admin({S("report"), data, S("CREDITNOTE"), S("--invoice"), S("57"),
                                   S("--pdf"), tmp.filePath(S("x.pdf"))});
    EXPECT_EQ(notANote.code, 1);
}

// A number given for an invoice is taken exactly or refused before anything
// is opened: never rounded to another invoice.
TEST_F(AdminGetPaid, InvoiceNumbersAreReadExactly) {
    const QString out = tmp.filePath(S("x.pdf"));
    // Fractions, trailing text, two numbers, a sign and an eleven-digit number are tried across
    // the commands that take --invoice, and a fraction for --number as well. 56.6 and 56.5 would
    // become 57 if rounded, and 57.4 would too, so a rounding reader would act on a real invoice.
    // 57.0 is refused although its value is whole.
    const QList<QStringList> refused{
        {S("payment"), data, S("--invoice"), S("56.6"), S("--amount"), S("1"), S("--date"),
         S("2024-04-30")},
        {S("payment"), data, S("--invoice"), S("57abc"), S("--amount"), S("1"), S("--date"),
         S("2024-04-30")},
        {S("payment"), data, S("--invoice"), S("57 / 58"), S("--amount"), S("1"), S("--date"),
         S("2024-04-30")},
        {S("payment"), data, S("--invoice"), S("-57"), S("--amount"), S("1"), S("--date"),
         S("2024-04-30")},
        {S("payment"), data, S("--invoice"), S("12345678901"), S("--amount"), S("1"), S("--date"),
         S("2024-04-30")},
        {S("einvoice"), data, S("--invoice"), S("57.4"), S("--format"), S("cii")},
        {S("credit-note"), data, S("--invoice"), S("57"), S("--number"), S("60.4")},
        {S("credit-note"), data, S("--invoice"), S("56.5")},
        {S("report"), data, S("INVOICE"), S("--invoice"), S("57.0"), S("--pdf"), out},
        {S("export"), data, S("lines"), S("--format"), S("csv"), S("--invoice"), S("57x")},
    };
    for (const QStringList& args : refused) {
        const Result r = admin(args);
        EXPECT_EQ(r.code, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.join(u'\n').contains(S("is not an invoice number")))
            << r.err.join(u'\n').toStdString();
    }
    // The refused report names this file, so its absence shows that nothing was written before the
    // number was checked.
    EXPECT_FALSE(QFileInfo::exists(out));
    // A leading zero is still an exact number and means 57. The balance of 69.00 is 70.00 less
    // this payment alone, so none of the refused payments was recorded.
    const Result first = pay(S("057"), S("1"));
    EXPECT_EQ(first.code, 0) << first.err.join(u'\n').toStdString();
    EXPECT_TRUE(QString::fromUtf8(first.out).contains(S("outstanding 69.00")))
        << "no payment landed before";
    // 59 is the next number after the fixture's 58, so the refused credit notes left no document
    // behind.
    const Result made = admin({S("credit-note"), data, S("--invoice"), S("58")});
    EXPECT_TRUE(QString::fromUtf8(made.out).contains(S("Credit note 59 for invoice 58")))
        << "no number used before";
}

// Invoice 57 is dated 2024-03-31; today is the system's.
TEST_F(AdminGetPaid, PaymentAndCreditNoteDatesAreRefusedOrNeedEarly) {
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    struct Case {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{S("payment"), S("--amount"), S("1"), S("--date"), tomorrow}, 1, "is after today"},
        {{S("payment"), S("--amount"), S("1"), S("--date"), S("2999-01-01")}, 1, "is after today"},
        {{S("payment"), S("--amount"), S("1"), S("--date"), S("1899-01-01")}, 1, "is before 1900"},
        {{S("payment"), S("--amount"), S("1"), S("--date"), S("2024-03-30")},
         1,
         "--date 2024-03-30 is before the date of invoice 57 (2024-03-31); give --early yes"},
        {{S("payment"), S("--amount"), S("1"), S("--date"), S("2024-03-30"), S("--early"),
          S("no")},
         2,
         "--early takes yes"},
        {{S("credit-note"), S("--lines"), S("4"), S("--date"), tomorrow}, 1, "is after today"},
        {{S("credit-note"), S("--lines"), S("4"), S("--date"), S("1899-12-31")},
         1,
         "is before 1900"},
        {{S("credit-note"), S("--lines"), S("4"), S("--date"), S("2020-01-01")},
         1,
         "give --early yes"},
        {{S("payment"), S("--amount"), S("1"), S("--date"), S("2024-03-30"), S("--early"),
          S("yes")},
         0,
         "outstanding 69.00"},
        {{S("credit-note"), S("--lines"), S("4"), S("--date"), S("2024-03-30"), S("--early"),
          S("yes")},
         0,
         "Credit note 59 for invoice 57"},
    };
    for (const Case& c : cases) {
        const Result r = admin(QStringList{c.args.first(), data, S("--invoice"), S("57")} +
                               c.args.mid(1));
        const QString all = QString::fromUtf8(r.out) + r.err.join(u'\n');
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << ": " << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.says))) << all.toStdString();
    }
}

// Two payments of the largest amount: the second would take what 58 has
// received beyond its NUMERIC(12,2) field, which a server refuses; it is
// refused here too, and the data set stays one a server can hold.
TEST_F(AdminGetPaid, PaymentsThatWouldOverflowWhatIsReceivedAreRefused) {
    // 58 comes to 2.50, so without this the payments would be refused as too large for the invoice
    // and the limit of the field would not be reached.
    const QStringList overpay{S("--overpay"), S("yes")};
    const Result first = pay(S("58"), S("9999999999.99"), overpay);
    EXPECT_EQ(first.code, 0) << first.err.join(u'\n').toStdString();
    const Result second = pay(S("58"), S("9999999999.99"), overpay);
    // Agreeing to overpay does not lift the limit of the field.
    EXPECT_EQ(second.code, 1);
    EXPECT_TRUE(second.err.join(u'\n').contains(
        S("what invoice 58 has received would be more than 9999999999.99")))
        << second.err.join(u'\n').toStdString();
    // The sum is what counts, not the single amount: 9999999999.99 + 1.00 no longer fits either.
    EXPECT_EQ(pay(S("58"), S("1"), overpay).code, 1);
    // The fixture has no structure version row, which check reports too.
    const QString check = QString::fromUtf8(admin({S("check"), data}).out);
    // Only the absence of this complaint is tested, not the exit code, as the missing version row
    // is reported in the same run.
    EXPECT_FALSE(check.contains(S("beyond"))) << check.toStdString();
}

// INVOICE of a credit note prints it as the credit note it is.
TEST_F(AdminGetPaid, ACreditNotePrintedAsAnInvoiceIsItsCreditNote) {
    ASSERT_EQ(admin({S("credit-note"), data, S("--invoice"), S("57"), S("--lines"), S("5"),
                     S("--date"), S("2024-04-30")})
                  .code,
              0);
    const QString note = pdf({S("INVOICE"), S("--invoice"), S("59")});
    EXPECT_TRUE(note.contains(S("Credit Note"))) << note.toStdString();
    EXPECT_TRUE(note.contains(S("Corrects invoice 57")));
    EXPECT_TRUE(note.contains(S("22.75")));
    EXPECT_FALSE(note.contains(S("Total due"))) << note.toStdString();
    EXPECT_FALSE(note.contains(S("Payment within")));
    // The same report on a real invoice does print the total due, so its absence above comes from
    // the kind of document and not from the report's wording.
    const QString invoice = pdf({S("INVOICE"), S("--invoice"), S("57")});
    EXPECT_TRUE(invoice.contains(S("Total due"))) << invoice.toStdString();
}

TEST_F(AdminGetPaid, CreditAfterPaymentNeedsOverpayAndCheckProvesTheBalances) {
    // Paid in full first, so the credit that follows exceeds the 0.00 outstanding by its whole
    // 70.00.
    ASSERT_EQ(pay(S("57"), S("70")).code, 0);
    const QStringList credit{S("credit-note"), data, S("--invoice"), S("57"), S("--date"),
                             S("2024-04-30")};
    const Result asked = admin(credit);
    EXPECT_EQ(asked.code, 1);
    EXPECT_TRUE(asked.err.join(u'\n').contains(
        S("the credit of 70.00 is more than the 0.00 outstanding on invoice 57, which has been "
          "paid; give --overpay yes")))
        << asked.err.join(u'\n').toStdString();
    // The same command with consent added. It gets number 59, so the refused attempt had taken
    // none.
    const Result made = admin(credit + QStringList{S("--overpay"), S("yes")});
    EXPECT_EQ(made.code, 0) << made.err.join(u'\n').toStdString();
    EXPECT_TRUE(QString::fromUtf8(made.out).contains(S("Credit note 59 for invoice 57: 2 lines, 70.00")));
    // The fixture's data set has no version row, which check tells as well.
    EXPECT_FALSE(admin({S("check"), data}).out.contains("invoice 57")) << "the balances agree";

    {
        // Puts the stored total out of step with the payments behind it. PAIDAMT counts cents, so
        // 100 is the 1.00 reported below. The block closes this connection before check opens the
        // data set in its own process.
        store::Database db = testsupport::openDataSet(data);
        store::Table invoices(db, store::dataSetTable(S("POPINV")));
        const auto r = invoices.seek(S("POPINV1"), {code10(57)});
        ASSERT_TRUE(r);
        invoices.replace(r->recno, {{"PAIDAMT", qint64(100)}});
    }
    // The payments are added up again and compared with the stored total. They still come to 70.00
    // after the credit note, which therefore does not count as a payment or reduce what was
    // received. The output is split so that the finding must be a whole line, with nothing before
    // or after it.
    const Result drift = admin({S("check"), data});
    EXPECT_EQ(drift.code, 1);
    EXPECT_TRUE(QString::fromUtf8(drift.out)
                    .split(u'\n')
                    .contains(S("invoice 57: received 1.00, but its payments come to 70.00")))
        << drift.out.toStdString();
}

} // namespace
