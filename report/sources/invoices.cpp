/*
 * Builds the data of the invoice-line layouts from the snapshot in the request's tempdir, so that
 * snapshot must exist before invoiceDetails runs. One pass turns the lines into rows and sums
 * their charges; the database then supplies the client, the invoice and the project row.
 */
#include "report/sources/invoices.h"

#include "store/domain/invoicing.h"
#include "store/domain/reference.h"

#include <QRegularExpression>

namespace report::sources {

QString firstLine(const QString& comments, int width) {
    // Either character ends the line, so text broken by CR LF leaves no CR behind.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]"));
    const QString line = comments.section(breaks, 0, 0);
    return width > 0 ? line.left(width) : line;
}

Data invoiceDetails(const store::Database& db, const Request& r) {
    Data data;
    data.fields = {QStringLiteral("CODE"),    QStringLiteral("REFDATE"),  QStringLiteral("WORKER"),
                   QStringLiteral("ACTTYPE"), QStringLiteral("COMMENTS"), QStringLiteral("REFTIME"),
                   QStringLiteral("CHGRATE"), QStringLiteral("CHGTOTAL")};
    shell::Money total;
    for (const store::InvoiceLine& l : store::snapshotLines(r.tempdir)) {
        data.rows.append({l.code, l.date, l.worker, l.activity, firstLine(l.comments), l.minutes,
                          l.rate, l.charge});
        total += l.charge;
    }
    data.values = {{QStringLiteral("invoice"), r.invoice},
                   {QStringLiteral("client"), r.client},
                   {QStringLiteral("chgtotal"), r.chgtotal}};
    const auto client = store::findClient(db, r.client);
    data.values[QStringLiteral("client.name")] = client ? client->name.trimmed() : QString();
    data.values[QStringLiteral("client.address")] = store::clientAddress(db, r.client);
    const auto invoice = store::findInvoice(db, r.invoice);
    data.values[QStringLiteral("invoice.date")] = invoice ? invoice->date : QDate();
    const shell::Money actual = invoice ? invoice->actual : shell::Money();
    data.values[QStringLiteral("invoice.actual")] = actual;
    // Lines of 100.00 against an actual charge of 90.00 give -10.00. An invoice that isn't found
    // counts as zero actual, which leaves minus the lines' total.
    data.values[QStringLiteral("invoice.difference")] = actual - total;
    data.project = projectRow(db, r);
    data.dateOrder = r.dateOrder;
    return data;
}

} // namespace report::sources
