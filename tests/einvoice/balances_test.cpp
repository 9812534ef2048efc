// Money that stays right once an invoice is raised: a table of cases, each a
// run of payments, credit notes, edits and a delete on one invoice, after which
// what it has received, been credited and still owes, its status and its row
// of the aged debt are checked against sums taken from the rows themselves.
// Every credit note made goes through the EN 16931 validator in both syntaxes.
#include "einvoice/write.h"
#include "report/sources/invoice.h"
#include "report/sources/receivables.h"
#include "store/domain/billing.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/domain/reference.h"
#include "store/domain/timerec.h"
#include "store/engine/snapshot.h"
#include "store/engine/tables.h"
#include "tests/einvoice/firm.h"
#include "tests/einvoice/validator.h"
#include "tests/support/dataset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <variant>

using namespace store;
using shell::Money;

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}
Money cents(qint64 c) {
    return Money::fromCents(c);
}

const QDate kRaised(2026, 3, 31); // due 2026-04-30 on the firm's 30 days
const QDate kPaid(2026, 4, 10);   // payments and credit notes
const QDate kToday(2026, 4, 15);  // nothing with a due date stored is overdue yet

struct Step {
    enum Kind { Pay, Credit, EditAmount, EditClient, EditDate, EditComments, EditNote, CreditNote, Delete };
    Kind kind;
    std::variant<PaymentOutcome, CreditOutcome, InvoiceSaveOutcome, InvoiceDeleteOutcome> expect;
    qint64 amount = 0;    // Pay: what is paid; Credit: the credit note's gross, -1 unchecked
    QList<int> lines = {}; // Credit: the invoice's lines by position; empty: the rest
    bool confirmed = false; // an overpayment, or a credit owed back
};

Step pay(qint64 amount, PaymentOutcome o = PaymentOutcome::Recorded, bool confirmed = false) {
    return {Step::Pay, o, amount, {}, confirmed};
}
Step credit(QList<int> lines, CreditOutcome o, qint64 gross = -1, bool confirmed = false) {
    return {Step::Credit, o, gross, lines, confirmed};
}
Step edit(Step::Kind what, InvoiceSaveOutcome o) {
    return {what, o};
}

struct Case {
    const char* name;
    QList<qint64> minutes;         // the lines: minutes at 120.00 an hour (2.00 a minute)
    std::optional<qint64> billed;  // the net amount billed; the lines' charges when none
    QList<Step> steps;
    PaymentStatus status;
};

// A firm charging VAT at 20 % with 30 days to pay, its client ABLE, and
// invoices raised through the wizard as the screens raise them.
class Balances : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString data = tmp.filePath(S("DATA/"));
    QString temp = tmp.filePath(S("TEMP/"));
    std::optional<Database> db;
    QStringList notes; // every credit note made, as held

    void SetUp() override {
        QDir().mkpath(temp);
        db.emplace(testsupport::makeDataSet(data));
        Table(*db, dataSetTable(S("POPPJ"))).append({{"PROJECTNO", "AB"}, {"PROJTITLE", "Able"}});
        ASSERT_TRUE(saveFirmDetails(*db, einvoicetest::firm()));
        addEmployee(*db, S("ANN"), S("Ann Ames"), cents(12000));
        addActivity(*db, S("CONSU"), S("Consulting"), true);
        addClient(*db, S("ABLE"), S("Able Ltd"));
        addClient(*db, S("BAKER"), S("Baker Ltd"));
        auto c = clientDetails(*db, S("ABLE"));
        ASSERT_TRUE(c);
        c->address = S("1 Market Street");
        c->town = S("Leeds");
        c->postcode = S("LS1 4AP");
        c->country = S("GB");
        ASSERT_TRUE(saveClientDetails(*db, *c));
    }

    void raise(const QString& number, const Case& c) {
        ASSERT_EQ(addInvoice(*db, {number, kRaised, S("ABLE"),
                                   c.minutes.isEmpty() ? cents(c.billed.value_or(0)) : Money(),
                                   {}}),
                  InvoiceSaveOutcome::Saved);
        if (c.minutes.isEmpty())
            return; // a header alone, its amount typed
        for (qint64 m : c.minutes)
            saveTimeEntry(*db, {QDate(2026, 3, 2), S("ABLE"), S("ANN"), S("CONSU"), m, {}});
        const Snapshot s = unbilledSnapshot(*db, temp, S("ABLE"));
        Database snap = openSnapshot(temp, S("TMPWIP"));
        ASSERT_EQ(acceptWizard(*db, snap, number, c.billed ? cents(*c.billed) : s.total, false)
                      .outcome,
                  AcceptOutcome::Accepted);
    }

    QStringList lineCodes(const QString& number) {
        QStringList out;
        for (const Row& l :
             Table(*db, dataSetTable(S("POPINVD"))).matching(S("POPINVD4"), {invoiceNumber(number)}))
            out << l.text(S("CODE")).trimmed();
        return out;
    }

    void run(const QString& number, const Step& s) {
        const Invoice was = *findInvoice(*db, number);
        InvoiceEntry e{number, was.date, was.client, was.actual, was.comments};
        switch (s.kind) {
        case Step::Pay:
            EXPECT_EQ(recordPayment(*db, {number, kPaid, cents(s.amount), S("BANK"), s.confirmed})
                          .outcome,
                      std::get<PaymentOutcome>(s.expect));
            return;
        case Step::Credit: {
            const QStringList codes = lineCodes(number);
            QStringList chosen;
            for (int i : s.lines)
                chosen << codes.at(i);
            const CreditResult r =
                makeCreditNote(*db, {number, {}, kPaid, chosen, false, s.confirmed});
            EXPECT_EQ(r.outcome, std::get<CreditOutcome>(s.expect));
            if (r.outcome == CreditOutcome::Made)
                notes << r.number;
            if (s.amount >= 0 && r.outcome == CreditOutcome::Made) {
                EXPECT_EQ(r.gross, cents(s.amount));
            }
            return;
        }
        case Step::EditAmount:
            e.actual = cents(99999999);
            break;
        case Step::EditClient:
            e.client = S("BAKER");
            break;
        case Step::EditDate:
            e.date = kRaised.addDays(-1);
            break;
        case Step::EditComments:
            e.comments = S("Sent again by post");
            break;
        case Step::EditNote: {
            const QString note = notes.last();
            const Invoice n = *findInvoice(*db, note);
            EXPECT_EQ(editInvoice(*db, {note, n.date, n.client, n.actual + cents(1), {}}),
                      std::get<InvoiceSaveOutcome>(s.expect));
            EXPECT_EQ(findInvoice(*db, note)->actual, n.actual);
            return;
        }
        case Step::CreditNote:
            EXPECT_EQ(makeCreditNote(*db, {notes.last(), {}, kPaid, {}, false, true}).outcome,
                      std::get<CreditOutcome>(s.expect));
            return;
        case Step::Delete:
            EXPECT_EQ(deleteInvoice(*db, number), std::get<InvoiceDeleteOutcome>(s.expect));
            return;
        }
        const InvoiceSaveOutcome o = editInvoice(*db, e);
        EXPECT_EQ(o, std::get<InvoiceSaveOutcome>(s.expect));
        const Invoice now = *findInvoice(*db, number);
        const bool saved = o == InvoiceSaveOutcome::Saved;
        EXPECT_EQ(now.actual, saved ? e.actual : was.actual);
        EXPECT_EQ(now.client.trimmed(), (saved ? e.client : was.client).trimmed());
        EXPECT_EQ(now.date, saved ? e.date : was.date);
        EXPECT_EQ(now.comments.trimmed(), (saved ? e.comments : was.comments).trimmed());
    }

    // What the invoice has received, been credited and owes, from its rows.
    void prove(const QString& number, PaymentStatus status, const report::Data& aged) {
        const QString held = invoiceNumber(number);
        Money received, credited, total;
        for (const Row& p : Table(*db, dataSetTable(S("POPPAY"))).matching(S("POPPAY"), {held}))
            received += cents(p.values.value(S("AMOUNT")).toLongLong());
        for (const Row& h : Table(*db, dataSetTable(S("POPINV"))).rows()) {
            auto amount = [&](const char* f) { return cents(h.values.value(S(f)).toLongLong()); };
            if (h.text(S("CODE")) == held)
                total = h.text(S("VATTREAT")).trimmed().isEmpty() ? amount("CHGACTUAL")
                                                                  : amount("GROSSAMT");
            if (h.text(S("CREDITOF")).trimmed() != held.trimmed())
                continue;
            EXPECT_GE(amount("NETAMT").cents(), 0) << "never negative";
            EXPECT_GE(amount("GROSSAMT").cents(), 0);
            credited += amount("GROSSAMT");
        }
        EXPECT_LE(credited, total) << "never more than was billed";
        const Owed owed = *owedOn(*db, held);
        EXPECT_EQ(owed.total, total);
        EXPECT_EQ(owed.paid, received);
        EXPECT_EQ(owed.credited, credited);
        const Money outstanding = total - received - credited;
        EXPECT_EQ(owed.outstanding(), outstanding);
        EXPECT_EQ(statusText(statusOf(owed, kToday)), statusText(status));

        // Its row of the aged debt, there whenever a balance is, either way.
        const report::Row* row = nullptr;
        for (const report::Row& r : aged.rows)
            if (std::get<QString>(r.at(2)) == held)
                row = &r;
        ASSERT_EQ(row != nullptr, outstanding.cents() != 0);
        if (!row)
            return;
        EXPECT_EQ(std::get<Money>(row->at(6)), outstanding);
        Money banded;
        for (int band = 7; band <= 11; ++band)
            banded += std::get<Money>(row->at(band));
        EXPECT_EQ(banded, outstanding);
    }
};

TEST_F(Balances, EveryAmountAgreesWithTheRowsItComesFrom) {
    using P = PaymentOutcome;
    using C = CreditOutcome;
    using E = InvoiceSaveOutcome;
    const Case cases[] = {
        {"billed below its lines: some, then the rest",
         {250, 250}, // 500.00 + 500.00, billed 400.00, gross 480.00
         40000,
         {credit({0}, C::Made, 24000), credit({}, C::Made, 24000), credit({}, C::AlreadyCredited)},
         PaymentStatus::Paid},
        {"billed above its lines",
         {150, 50}, // 300.00 + 100.00, billed 500.00, gross 600.00
         50000,
         {credit({1}, C::Made, 15000)}, // 125.00 net: a quarter of what was billed
         PaymentStatus::PartPaid},
        {"thirds: the rounding cents go to the last",
         {50, 50, 50}, // 100.00 each, billed 100.00, gross 120.00
         10000,
         {credit({0}, C::Made, 4000), credit({1}, C::Made, 4001), credit({2}, C::Made, 3999)},
         PaymentStatus::Paid},
        {"paid, then credited whole: owed back once confirmed",
         {100}, // 200.00, gross 240.00
         {},
         {pay(24000), credit({}, C::Overcredits), credit({}, C::Made, 24000, true)},
         PaymentStatus::CreditDue},
        {"part paid, then credited whole",
         {100},
         {},
         {pay(10000), credit({}, C::Overcredits), credit({}, C::Made, 24000, true)},
         PaymentStatus::CreditDue},
        {"part paid, a credit within what is owed asks nothing",
         {50, 50}, // gross 240.00
         {},
         {pay(10000), credit({0}, C::Made, 12000), pay(2001, P::Overpays)},
         PaymentStatus::PartPaid},
        {"overpaid: any credit is owed back",
         {50},
         {},
         {pay(13000, P::Overpays), pay(13000, P::Recorded, true), credit({}, C::Overcredits)},
         PaymentStatus::CreditDue},
        {"paid in part: amount, client and date stay, comments do not",
         {50},
         {},
         {pay(1000), edit(Step::EditAmount, E::Kept), edit(Step::EditClient, E::Kept),
          edit(Step::EditDate, E::Kept), edit(Step::EditComments, E::Saved)},
         PaymentStatus::PartPaid},
        {"credited in part: the invoice and the note keep their amounts",
         {50, 50},
         {},
         {credit({0}, C::Made, 12000), edit(Step::EditAmount, E::Kept),
          edit(Step::EditNote, E::Kept), Step{Step::CreditNote, C::IsCreditNote}},
         PaymentStatus::PartPaid},
        {"paid: not deleted",
         {}, // a header alone, 50.00 typed, no VAT stored
         5000,
         {pay(5000), Step{Step::Delete, InvoiceDeleteOutcome::HasPayments}},
         PaymentStatus::Paid},
        {"no lines: nothing to credit, no number taken",
         {},
         5000,
         {credit({}, C::NoLines)},
         PaymentStatus::Overdue}, // due on its date: none stored
        {"billed nothing: nothing to credit",
         {50},
         0,
         {credit({}, C::NothingLeft)},
         PaymentStatus::Paid},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QString::number(++n * 100);
        const qint64 headers = Table(*db, dataSetTable(S("POPINV"))).count();
        const qsizetype made = notes.size();
        raise(number, c);
        for (const Step& s : c.steps)
            run(number, s);
        prove(number, c.status, report::sources::agedDebt(*db, kToday, {}));
        EXPECT_EQ(Table(*db, dataSetTable(S("POPINV"))).count(), headers + 1 + notes.size() - made)
            << "a refused credit note takes no number";
    }
    EXPECT_EQ(balanceProblems(*db), QStringList{});

    // Printed, each note's lines and its adjustment come to what it credits.
    for (const QString& note : std::as_const(notes)) {
        const auto printed = report::sources::creditNote(*db, note, {});
        ASSERT_TRUE(printed);
        Money sum;
        for (const report::Row& r : printed->rows)
            sum += std::get<Money>(r.at(6));
        EXPECT_EQ(sum, storedAmounts(*db, note)->net) << note.trimmed().toStdString();
    }

    REQUIRE_VALIDATOR();
    std::vector<std::pair<QString, QString>> files;
    for (const QString& note : std::as_const(notes)) {
        const auto sent = report::sources::storedInvoiceToSend(*db, note);
        ASSERT_TRUE(sent);
        ASSERT_TRUE(sent->creditNote);
        EXPECT_EQ(einvoice::missingItems(*sent), QStringList{});
        for (const auto& [syntax, name] :
             {std::pair{einvoice::Syntax::Cii, "cii"}, {einvoice::Syntax::Ubl, "ubl"}}) {
            const QString path = tmp.filePath(note.trimmed() + QLatin1Char('.') + QLatin1String(name));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(einvoice::toXml(*sent, syntax));
            f.close();
            files.emplace_back(QLatin1String(name), path);
        }
    }
    einvoicetest::expectAllValid(files);
}

// What a client is owed back comes off what it owes: in the aged debt the
// client's rows net, and its reminder asks for the difference.
TEST_F(Balances, CreditsOwedBackAreNettedPerClient) {
    const Case overdue{"", {50}, {}, {}, PaymentStatus::Unpaid}; // gross 120.00
    raise(S("1"), overdue);
    raise(S("2"), overdue);
    ASSERT_EQ(recordPayment(*db, {S("2"), kPaid, cents(12000), {}, false}).outcome,
              PaymentOutcome::Recorded);
    ASSERT_EQ(makeCreditNote(*db, {S("2"), {}, kPaid, {}, false, true}).outcome,
              CreditOutcome::Made); // 120.00 owed back
    ASSERT_EQ(recordPayment(*db, {S("1"), kPaid, cents(2000), {}, false}).outcome,
              PaymentOutcome::Recorded); // 100.00 owed

    const QDate late(2026, 6, 1);
    const report::Data aged = report::sources::agedDebt(*db, late, {});
    ASSERT_EQ(aged.rows.size(), 2);
    EXPECT_EQ(std::get<Money>(aged.rows[0].at(6)), cents(10000));
    EXPECT_EQ(std::get<Money>(aged.rows[1].at(6)), cents(-12000));
    EXPECT_EQ(std::get<Money>(aged.values.value(S("chgtotal"))), cents(-2000));
    EXPECT_EQ(std::get<qint64>(aged.values.value(S("open"))), 1);
    EXPECT_EQ(std::get<qint64>(aged.values.value(S("credits"))), 1);

    const auto reminder = report::sources::reminder(*db, S("ABLE"), late, {});
    ASSERT_TRUE(reminder);
    ASSERT_EQ(reminder->rows.size(), 2);
    EXPECT_EQ(std::get<QString>(reminder->rows[1].at(0)), S("2"));
    EXPECT_EQ(std::get<Money>(reminder->values.value(S("chgtotal"))), cents(-2000))
        << "nothing to ask for";
    // Before anything is overdue there is nothing to remind of.
    EXPECT_TRUE(report::sources::reminder(*db, S("ABLE"), kToday, {})->rows.isEmpty());
}

// An invoice raised before VAT was kept owes its amount billed, 100.00; it is
// credited at what it owes, so its credit needs its amount billed read first.
// Without a reading, or refused, nothing is stored; the reading is stored with
// the note, which never credits more than the invoice then owes.
TEST_F(Balances, AnInvoiceRaisedBeforeVatWasKeptIsCreditedAtWhatItOwes) {
    auto older = [&](const char* number) {
        Table(*db, dataSetTable(S("POPINV")))
            .append({{"CODE", invoiceNumber(S(number))},
                     {"REFDATE", kRaised},
                     {"CLIENT", S("ABLE")},
                     {"CHGCALC", qint64(10000)},
                     {"CHGACTUAL", qint64(10000)}});
        Table(*db, dataSetTable(S("POPINVD")))
            .append({{"CODE", invoiceNumber(S("1"))},
                     {"CLIENT", S("ABLE")},
                     {"WORKER", S("ANN")},
                     {"ACTTYPE", S("CON")},
                     {"REFDATE", QDate(2026, 3, 2)},
                     {"REFTIME", qint64(5000)},
                     {"INVOICENO", invoiceNumber(S(number))},
                     {"CHGRATE", qint64(12000)},
                     {"CHGTOTAL", qint64(10000)},
                     {"FLAG", true}});
    };
    auto nothingStored = [&](const char* number) {
        EXPECT_FALSE(storedAmounts(*db, S(number)).has_value()) << number;
        EXPECT_EQ(owedOn(*db, S(number))->total, cents(10000)) << number;
        EXPECT_EQ(owedOn(*db, S(number))->credited, Money()) << number;
    };
    struct Reading {
        const char* invoice;
        VatReading reading;
        qint64 net, vat, gross;
    };
    for (const char* n : {"7", "8", "9", "10"}) // before any note takes the next number
        older(n);
    for (const Reading& c : {Reading{"7", VatReading::Gross, 8333, 1667, 10000},
                             Reading{"8", VatReading::Net, 10000, 2000, 12000},
                             Reading{"9", VatReading::Outside, 10000, 0, 10000}}) {
        SCOPED_TRACE(c.invoice);
        const CreditResult asked = makeCreditNote(*db, {S(c.invoice), {}, kPaid, {}});
        ASSERT_EQ(asked.outcome, CreditOutcome::NeedsReading);
        ASSERT_TRUE(asked.unsettled.has_value());
        EXPECT_EQ(asked.unsettled->read(c.reading).gross, cents(c.gross));
        nothingStored(c.invoice);

        CreditNoteRequest req{S(c.invoice), {}, kPaid, {}};
        req.reading = c.reading;
        req.shown = asked.unsettled;
        const CreditResult r = makeCreditNote(*db, req);
        ASSERT_EQ(r.outcome, CreditOutcome::Made);
        EXPECT_EQ(r.net, cents(c.net));
        EXPECT_EQ(r.vat, cents(c.vat));
        EXPECT_EQ(r.gross, cents(c.gross));
        const auto stored = storedAmounts(*db, S(c.invoice));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->gross, cents(c.gross));
        EXPECT_EQ(stored->due, kRaised) << "no reading moves the due date";
        EXPECT_EQ(owedOn(*db, S(c.invoice))->outstanding(), Money());
    }

    // Paid in full at 100.00, then read as the net (120.00 owed): the credit
    // of 120.00 is more than the 20.00 outstanding and refused unconfirmed,
    // storing nothing; readings shown before the amount billed changed store
    // nothing either.
    ASSERT_EQ(recordPayment(*db, {S("10"), kPaid, cents(10000), {}, false}).outcome,
              PaymentOutcome::Recorded);
    CreditNoteRequest paid{S("10"), {}, kPaid, {}};
    paid.reading = VatReading::Net;
    const CreditResult over = makeCreditNote(*db, paid);
    ASSERT_EQ(over.outcome, CreditOutcome::Overcredits);
    EXPECT_EQ(over.gross, cents(12000));
    EXPECT_EQ(over.outstanding, cents(2000));
    nothingStored("10");
    paid.shown = unsettledVat(*db, S("10"));
    paid.shown->billed = cents(9000);
    paid.overcreditAllowed = true;
    EXPECT_EQ(makeCreditNote(*db, paid).outcome, CreditOutcome::ChangedMeanwhile);
    nothingStored("10");
    EXPECT_EQ(balanceProblems(*db), QStringList{});
}

// Stored balances that drifted from their rows are each told, and a credit
// that would go past what is left of the invoice is refused.
TEST_F(Balances, DriftIsFoundAndNothingIsCreditedPastTheInvoice) {
    raise(S("1"), {"", {50, 50}, {}, {}, PaymentStatus::Unpaid}); // gross 240.00
    ASSERT_EQ(recordPayment(*db, {S("1"), kPaid, cents(5000), {}, false}).outcome,
              PaymentOutcome::Recorded);
    const CreditResult note = makeCreditNote(*db, {S("1"), {}, kPaid, {lineCodes(S("1"))[0]}});
    ASSERT_EQ(note.outcome, CreditOutcome::Made);
    EXPECT_EQ(balanceProblems(*db), QStringList{});

    Table invoices(*db, dataSetTable(S("POPINV")));
    const Row inv = *invoices.seek(S("POPINV1"), {invoiceNumber(S("1"))});
    const Row cn = *invoices.seek(S("POPINV1"), {note.number});
    invoices.replace(inv.recno, {{"PAIDAMT", qint64(4000)}, {"CREDITAMT", qint64(24000)}});
    invoices.replace(cn.recno, {{"GROSSAMT", qint64(30000)}});
    Table(*db, dataSetTable(S("POPPAY")))
        .append({{"INVOICE", invoiceNumber(S("9"))}, {"PAYDATE", kPaid}, {"AMOUNT", qint64(700)}});
    EXPECT_EQ(balanceProblems(*db),
              (QStringList{S("invoice 1: received 40.00, but its payments come to 50.00"),
                           S("invoice 1: credited 240.00, but its credit notes come to 300.00"),
                           S("invoice 1: its credit notes come to 300.00, more than the 240.00 "
                             "it billed"),
                           S("credit note 2: credits 300.00, more than the 240.00 invoice 1 "
                             "billed"),
                           S("payments: 1 of 7.00 recorded against invoice 9, which is not "
                             "there")}));

    // A line is left, but not its amount.
    EXPECT_EQ(makeCreditNote(*db, {S("1"), {}, kPaid, {}, false, true}).outcome,
              CreditOutcome::NothingLeft);
}

} // namespace
