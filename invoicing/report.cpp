/*
 * Turns the lines snapshot in the temporary folder into report rows and adds the values printed
 * around them. The rows come from the snapshot, but client, invoice and project are looked up in
 * the database by the codes in the globals, so the globals must name the invoice the snapshot was
 * made of. A lookup that finds nothing leaves blank or zero values and the report still goes
 * ahead.
 */
#include "invoicing/report.h"

#include "report/run.h"
#include "store/invoicing.h"
#include "store/project.h"
#include "store/reference.h"

#include <QRegularExpression>

namespace invoicing {

QString firstLine(const QString& comments, int width) {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]"));
    // Splits at each CR or LF, so "Visit\r\nCall back" gives "Visit"; a comment that begins with a
    // break gives an empty string.
    const QString line = comments.section(breaks, 0, 0);
    return width > 0 ? line.left(width) : line;
}

report::Data linesReport(const store::Database& db, const shell::Globals& g) {
    report::Data data;
    // Rows are positional: the eight values appended below must keep this order.
    data.fields = {QStringLiteral("CODE"),    QStringLiteral("REFDATE"),  QStringLiteral("WORKER"),
                   QStringLiteral("ACTTYPE"), QStringLiteral("COMMENTS"), QStringLiteral("REFTIME"),
                   QStringLiteral("CHGRATE"), QStringLiteral("CHGTOTAL")};
    shell::Money total;
    for (const store::InvoiceLine& l : store::snapshotLines(g.tempdir)) {
        data.rows.append({l.code, l.date, l.worker, l.activity, firstLine(l.comments), l.minutes,
                          l.rate, l.charge});
        total += l.charge;
    }
    data.values = report::valuesInForce(
        g, {QStringLiteral("invoice"), QStringLiteral("client"), QStringLiteral("chgtotal")});
    const auto client = store::findClient(db, g.client);
    data.values[QStringLiteral("client.name")] = client ? client->name.trimmed() : QString();
    data.values[QStringLiteral("client.address")] = store::clientAddress(db, g.client);
    const auto invoice = store::findInvoice(db, g.invoice);
    data.values[QStringLiteral("invoice.date")] = invoice ? invoice->date : QDate();
    const shell::Money actual = invoice ? invoice->actual : shell::Money();
    data.values[QStringLiteral("invoice.actual")] = actual;
    // 120.00 billed on lines of 50.00 and 60.00 gives 10.00; billing less than the lines gives a
    // negative figure.
    data.values[QStringLiteral("invoice.difference")] = actual - total;
    if (const auto p = store::findProject(db, g.project))
        data.project = {p->number, p->title, p->logo};
    data.dateOrder = g.dateOrder;
    return data;
}

} // namespace invoicing
