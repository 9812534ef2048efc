// Credit notes as e-invoices: for one invoice of each VAT treatment of the
// demo data set, a credit note of some of its lines and one of the rest, each
// written in both syntaxes and checked by the EN 16931 validator; and the aged
// debt agreeing with the balances.
#include "einvoice/write.h"
#include "report/sources/invoice.h"
#include "report/sources/receivables.h"
#include "store/datasets/dataset.h"
#include "store/domain/payments.h"
#include "store/engine/tables.h"
#include "tests/einvoice/validator.h"
#include "tests/support/admin.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

namespace {

TEST(DemoCreditNotes, EveryCreditNoteIsValidInBothSyntaxes) {
    REQUIRE_VALIDATOR();
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("DEMO/"));
    const QString home = tmp.filePath(QStringLiteral("HOME/"));
    QDir().mkpath(home);
    const auto r = testsupport::runAdmin(
        QStringLiteral(QUILLON_ADMIN),
        {QStringLiteral("demo"), data, QStringLiteral("--today"), QStringLiteral("2026-06-15")},
        home, 300000);
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    Database db = testsupport::openDataSet(data);

    // Most invoices are paid, some late, some in part; the latest are owed.
    {
        int invoices = 0, paid = 0, late = 0, part = 0;
        for (const Row& h :
             Table(db, dataSetTable(QStringLiteral("POPINV"))).rows(QStringLiteral("POPINV1"))) {
            ++invoices;
            const Owed o = *owedOn(db, h.text(QStringLiteral("CODE")));
            const QList<Payment> in = paymentsOf(db, o.invoice);
            if (in.isEmpty())
                continue;
            ++paid;
            late += in.first().date > o.due;
            part += o.outstanding().cents() > 0;
        }
        EXPECT_GT(paid * 3, invoices * 2) << paid << " of " << invoices;
        EXPECT_GT(late, 0);
        EXPECT_GT(part, 0);
        EXPECT_FALSE(openInvoices(db).isEmpty());
    }

    // One invoice of each treatment with at least two lines.
    QMap<QString, QString> byTreatment;
    Table lines(db, dataSetTable(QStringLiteral("POPINVD")));
    for (const Row& h :
         Table(db, dataSetTable(QStringLiteral("POPINV"))).rows(QStringLiteral("POPINV1"))) {
        const QString t = h.text(QStringLiteral("VATTREAT")).trimmed();
        const QString number = h.text(QStringLiteral("CODE"));
        if (!byTreatment.contains(t) &&
            lines.matching(QStringLiteral("POPINVD4"), {number}).size() >= 2)
            byTreatment.insert(t, number);
    }
    EXPECT_EQ(byTreatment.keys(), (QStringList{"AE", "E", "O", "S", "Z"}));

    std::vector<std::pair<QString, QString>> files;
    for (const QString& invoice : std::as_const(byTreatment)) {
        const QList<Row> its = lines.matching(QStringLiteral("POPINVD4"), {invoice});
        const Owed before = *owedOn(db, invoice);
        // Most are paid: the credit is then owed back, as confirmed.
        const CreditResult some = makeCreditNote(
            db, {invoice,
                 {},
                 QDate(2026, 6, 14),
                 {its.first().text(QStringLiteral("CODE"))},
                 false,
                 true});
        ASSERT_EQ(some.outcome, CreditOutcome::Made);
        const CreditResult rest =
            makeCreditNote(db, {invoice, {}, QDate(2026, 6, 14), {}, true, true});
        ASSERT_EQ(rest.outcome, CreditOutcome::Made);
        EXPECT_EQ(owedOn(db, invoice)->outstanding(), before.outstanding() - before.total)
            << "credited whole";
        for (const QString& note : {some.number, rest.number}) {
            const auto sent = report::sources::storedInvoiceToSend(db, note);
            ASSERT_TRUE(sent);
            EXPECT_TRUE(sent->creditNote);
            EXPECT_EQ(sent->precedingNumber, invoice.trimmed());
            EXPECT_EQ(einvoice::missingItems(*sent), QStringList{});
            for (const auto& [syntax, name] :
                 {std::pair{einvoice::Syntax::Cii, "cii"}, {einvoice::Syntax::Ubl, "ubl"}}) {
                const QString path =
                    tmp.filePath(note.trimmed() + QLatin1Char('.') + QLatin1String(name));
                const QByteArray xml = einvoice::toXml(*sent, syntax);
                EXPECT_TRUE(xml.contains(syntax == einvoice::Syntax::Cii
                                             ? QByteArray("<ram:TypeCode>381</ram:TypeCode>")
                                             : QByteArray("<CreditNote ")));
                QFile f(path);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(xml);
                f.close();
                files.emplace_back(QLatin1String(name), path);
            }
        }
    }
    einvoicetest::expectAllValid(files);

    // The aged report's total is the sum of the balances either way, the
    // credits owed back on the paid invoices just credited included.
    const report::Data aged = report::sources::agedDebt(db, QDate(2026, 6, 15), {});
    qint64 sum = 0, rows = 0, banded = 0;
    for (const Owed& o : balances(db))
        sum += o.outstanding().cents();
    for (const report::Row& row : aged.rows) {
        rows += std::get<shell::Money>(row.at(6)).cents();
        for (int band = 7; band <= 11; ++band)
            banded += std::get<shell::Money>(row.at(band)).cents();
    }
    EXPECT_GT(sum, 0);
    EXPECT_EQ(rows, sum);
    EXPECT_EQ(banded, sum);
    EXPECT_EQ(std::get<shell::Money>(aged.values.value(QStringLiteral("chgtotal"))).cents(), sum);
}

} // namespace
