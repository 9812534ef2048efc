/*
 * Builds filtered SELECTs and hands their rows to a callback one at a time, with text columns
 * passed as views into SQLite's own bytes. The list readers share whereOf for the condition and
 * its bind values; time entries and invoice lines also share eachTime. One row object and one
 * Comments buffer serve a whole run, so a callback has to copy any text it wants to keep.
 * findInvoiceHeader stands apart: it looks up a single header and returns strings of its own.
 */
#include "store/domain/export.h"

#include "store/domain/comments.h"
#include "store/engine/dialect.h"
#include "store/engine/schema.h"

#include <cmath>

namespace store {

namespace {

// A text column's UTF-8 as SQLite holds it, without a conversion.
QByteArrayView textOf(const RawRow& r, int column) {
    int size = 0;
    const char* p = r.data(column, &size);
    return QByteArrayView(p, size);
}

// Cuts blanks at both ends by narrowing the view, so nothing is copied and the bytes stay those of
// the row. Tabs and other white space are kept.
QByteArrayView trimmed(QByteArrayView t) {
    while (!t.isEmpty() && t.back() == ' ')
        t.chop(1);
    while (!t.isEmpty() && t.front() == ' ')
        t = t.sliced(1);
    return t;
}

// Reads a right-aligned number such as "        57" as 57. Empty text, or text that is no whole
// number, gives 0.
qint64 wholeOf(QByteArrayView t) {
    bool ok = false;
    const qint64 n = trimmed(t).toLongLong(&ok);
    return ok ? n : 0;
}

// Dates are held as ISO text, the empty date as "".
QDate dateOf(QByteArrayView t) {
    // Text of another shape, the empty date included, gives a null date. "2024-03-15" is read as
    // 2024, 3 and 15; QDate itself makes an impossible day such as 2024-02-30 invalid.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return {};
    auto num = [&](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    return QDate(num(0, 4), num(5, 2), num(8, 2));
}

// The decoded comment; the stored text passes as it is when it holds no escape.
class Comments {
public:
    // The view returned points into the stored bytes or into decoded_, so it holds only until the
    // next call or the next row, whichever comes first.
    QByteArrayView of(QByteArrayView stored) {
        if (!stored.contains('%'))
            return trimmedBreaks(stored);
        QString text = uncodeText(QString::fromUtf8(stored));
        // The pair goes first; a lone CR replaced before it would turn one CR LF into two line
        // breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        decoded_ = text.toUtf8();
        return trimmedBreaks(decoded_);
    }

private:
    static QByteArrayView trimmedBreaks(QByteArrayView t) {
        while (!t.isEmpty() && (t.back() == '\n' || t.back() == '\r'))
            t.chop(1);
        return t;
    }
    QByteArray decoded_;
};

QString visible() {
    return dialect::quote(kDeletedColumn) + QStringLiteral(" = 0");
}

// Names quoted, so that a server keeps them in capitals as the tables have them.
QString names(const char* list) {
    QStringList out;
    for (const QString& n : QString::fromLatin1(list).split(QLatin1Char(',')))
        out << dialect::quote(n.trimmed());
    return out.join(QStringLiteral(", "));
}

// The last argument cuts a longer code, so the result has exactly `width` characters: "AB" at
// width 8 becomes "AB" and six blanks.
QString blankFilled(const QString& code, int width) {
    return code.leftJustified(width, QLatin1Char(' '), true);
}

// The WHERE clause of a filter over a table of time rows or invoice headers.
QString whereOf(const ExportFilter& f, bool lines, QVariantList& binds) {
    // Each condition adds its bind value together with its question mark, so the two stay in step;
    // keep that order when adding one.
    QString where = visible();
    if (!f.client.isEmpty()) {
        where += QStringLiteral(" AND %1 = ?").arg(dialect::quote(QStringLiteral("CLIENT")));
        binds << blankFilled(f.client, 8);
    }
    if (!f.employee.isEmpty()) {
        where += QStringLiteral(" AND %1 = ?").arg(dialect::quote(QStringLiteral("WORKER")));
        binds << blankFilled(f.employee, 8);
    }
    if (f.from.isValid()) {
        where += QStringLiteral(" AND %1 >= ?").arg(dialect::quote(QStringLiteral("REFDATE")));
        binds << f.from.toString(Qt::ISODate);
    }
    if (f.to.isValid()) {
        // The empty date, held as "", sorts before every date.
        where += QStringLiteral(" AND %1 <= ? AND %1 <> ''")
                     .arg(dialect::quote(QStringLiteral("REFDATE")));
        binds << f.to.toString(Qt::ISODate);
    }
    if (lines && !f.invoice.isEmpty()) {
        where += QStringLiteral(" AND %1 = ?").arg(dialect::quote(QStringLiteral("INVOICENO")));
        binds << invoiceKey(f.invoice);
    }
    return where;
}

// eachTime reads these columns by position, 0 for CODE to 9 for COMMENTS, so a change here needs
// the same change there.
const QString kTimeFields = names(
    "CODE, INVOICENO, CLIENT, WORKER, ACTTYPE, REFDATE, REFTIME, CHGRATE, CHGTOTAL, COMMENTS");

// `order` goes into the SQL as it is and must be quoted already; rowid settles ties, so equal keys
// come out in a fixed order.
void eachTime(const Database& db, const QString& table, const QString& order,
              const ExportFilter& filter, bool lines, const EachTime& each) {
    QVariantList binds;
    const QString where = whereOf(filter, lines, binds);
    Comments comments;
    TimeRow r;
    // SQLite keeps each column's bytes until the next step: the views hold for `each`.
    db.selectEach(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4, rowid")
                      .arg(kTimeFields, dialect::quote(table), where, order),
                  binds, [&](const RawRow& row) {
                      r.code = wholeOf(textOf(row, 0));
                      r.invoice = trimmed(textOf(row, 1));
                      r.client = trimmed(textOf(row, 2));
                      r.worker = trimmed(textOf(row, 3));
                      r.activity = trimmed(textOf(row, 4));
                      r.date = dateOf(textOf(row, 5));
                      // A real such as 89.9999 is rounded to 90, where a plain cast would give 89.
                      r.minutes = std::llround(row.real(6));
                      r.rate = shell::Money::fromStorage(row.real(7));
                      r.total = shell::Money::fromStorage(row.real(8));
                      r.comments = comments.of(textOf(row, 9));
                      each(r);
                  });
}

} // namespace

// A whole number is rewritten first, so "57", " 57" and "057" all give eight blanks and "57".
// Other text is only trimmed and aligned, and one longer than ten characters is not cut.
QString invoiceKey(const QString& typed) {
    bool ok = false;
    const qint64 n = typed.trimmed().toLongLong(&ok);
    return (ok ? QString::number(n) : typed.trimmed()).rightJustified(10, QLatin1Char(' '));
}

void eachWipEntry(const Database& db, const ExportFilter& filter, const EachTime& each) {
    eachTime(db, QStringLiteral("POPWIP"), names("CODE"), filter, false, each);
}

void eachInvoiceLine(const Database& db, const ExportFilter& filter, const EachTime& each) {
    eachTime(db, QStringLiteral("POPINVD"), names("INVOICENO, CODE"), filter, true, each);
}

qint64 countWipEntries(const Database& db, const ExportFilter& filter) {
    QVariantList binds;
    const QString where = whereOf(filter, false, binds);
    return db
        .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                    .arg(dialect::quote(QStringLiteral("POPWIP")), where),
                binds)
        .toLongLong();
}

void eachInvoice(const Database& db, const ExportFilter& filter, const EachInvoice& each) {
    // Headers are not filtered by employee: left in the filter, it would make whereOf add a WORKER
    // condition.
    ExportFilter headers = filter;
    headers.employee.clear();
    QVariantList binds;
    const QString where = whereOf(headers, false, binds);
    Comments comments;
    InvoiceRow r;
    db.selectEach(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4, rowid")
                      .arg(names("CODE, REFDATE, CLIENT, CHGCALC, CHGACTUAL, COMMENTS"),
                           dialect::quote(QStringLiteral("POPINV")), where, names("CODE")),
                  binds, [&](const RawRow& row) {
                      r.number = wholeOf(textOf(row, 0));
                      r.date = dateOf(textOf(row, 1));
                      r.client = trimmed(textOf(row, 2));
                      r.calculated = shell::Money::fromStorage(row.real(3));
                      r.actual = shell::Money::fromStorage(row.real(4));
                      r.comments = comments.of(textOf(row, 5));
                      each(r);
                  });
}

std::optional<InvoiceHeader> findInvoiceHeader(const Database& db, const QString& number) {
    // invoiceKey accepts any text, so the number is tested here, and text such as "A1" ends
    // without a query.
    bool ok = false;
    number.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const auto row =
        db.selectOne(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 = ? ORDER BY rowid LIMIT 1")
                         .arg(names("CODE, REFDATE, CLIENT, CHGCALC, CHGACTUAL"),
                              dialect::quote(QStringLiteral("POPINV")), visible(), names("CODE")),
                     {invoiceKey(number)});
    if (!row)
        return std::nullopt;
    auto amount = [&](const char* field) {
        return shell::Money::fromStorage(row->values.value(QLatin1String(field)).toDouble());
    };
    return InvoiceHeader{row->text(QStringLiteral("CODE")),
                         QDate::fromString(row->text(QStringLiteral("REFDATE")), Qt::ISODate),
                         row->text(QStringLiteral("CLIENT")), amount("CHGCALC"),
                         amount("CHGACTUAL")};
}

} // namespace store
