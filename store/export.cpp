/*
 * Streams filtered time rows and invoice headers out of the tables to a callback, one record at a
 * time, and also counts entries and looks up one invoice. An export call turns its filter into a
 * WHERE text plus a list of bound values, prepares a Statement, binds, then steps and converts the
 * columns for the callback. The order of placeholders in the text must match the order of the
 * bound values. Column text is passed along as views into SQLite's row memory, so it holds only
 * until the next step.
 */
#include "store/export.h"

#include "store/comments.h"
#include "store/dialect.h"
#include "store/schema.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <sqlite3.h>

namespace store {

namespace {

// SQLite's own connection under the Database: reads of a whole list go
// straight through it, one row at a time.
sqlite3* handleOf(const Database& db) {
    // Passing false keeps this lookup from opening a closed connection.
    const QVariant h = QSqlDatabase::database(db.connectionName(), false).driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        throw Error(21, QStringLiteral("The SQLite driver gives no connection handle"));
    // The variant holds the pointer itself, so data() gives the address of a sqlite3*, which takes
    // one more dereference.
    return *static_cast<sqlite3* const*>(h.data());
}

class Statement {
public:
    Statement(const Database& db, const QString& sql) : raw_(handleOf(db)), sql_(sql) {
        const QByteArray text = sql.toUtf8();
        // If this fails, st_ is null and the throw skips the destructor, so nothing is left to
        // finalize.
        if (sqlite3_prepare_v2(raw_, text.constData(), int(text.size()), &st_, nullptr) !=
            SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLite numbers parameters from 1, the list from 0. SQLITE_TRANSIENT makes SQLite copy each
    // text, so the list need not outlive the call.
    void bind(const QList<QByteArray>& binds) {
        for (int i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(st_, i + 1, binds.at(i).constData(), int(binds.at(i).size()),
                              SQLITE_TRANSIENT);
    }
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // The text call must precede the byte count, because it may convert the value to UTF-8 and
    // change its length. A NULL column gives an empty view.
    QByteArrayView text(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return QByteArrayView(p, sqlite3_column_bytes(st_, i));
    }
    double real(int i) const { return sqlite3_column_double(st_, i); }
    qint64 integer(int i) const { return sqlite3_column_int64(st_, i); }

private:
    // A busy data set reaches Database::read as Error with SQLite's code.
    [[noreturn]] void fail() const {
        // The code and message belong to the connection, so they must be read before another call
        // on it replaces them.
        throw Error(sqlite3_extended_errcode(raw_), QString::fromUtf8(sqlite3_errmsg(raw_)), sql_);
    }
    sqlite3* raw_;
    sqlite3_stmt* st_ = nullptr;
    QString sql_;
};

QByteArrayView trimmed(QByteArrayView t) {
    while (!t.isEmpty() && t.back() == ' ')
        t.chop(1);
    while (!t.isEmpty() && t.front() == ' ')
        t = t.sliced(1);
    return t;
}

qint64 wholeOf(QByteArrayView t) {
    bool ok = false;
    // Blank or non-numeric text gives 0; "        12" gives 12.
    const qint64 n = trimmed(t).toLongLong(&ok);
    return ok ? n : 0;
}

// Dates are held as ISO text, the empty date as "".
QDate dateOf(QByteArrayView t) {
    // The size test comes first, so the indexes below stay within the text; "" gives a null date.
    // "2024-03-05" splits into 2024, 3 and 5.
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
    // The result points into the stored text or into decoded_, so it ends with the next step or
    // the next call of this method.
    QByteArrayView of(QByteArrayView stored) {
        if (!stored.contains('%'))
            return trimmedBreaks(stored);
        QString text = uncodeText(QString::fromUtf8(stored));
        // Pairs go first; otherwise "\r\n" would become two line breaks.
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

// Blank-fills or cuts to the width, to match stored keys: with width 8, "AB" gets six blanks.
QByteArray blankFilled(const QString& code, int width) {
    return code.leftJustified(width, QLatin1Char(' '), true).toUtf8();
}

// The WHERE clause of a filter over a table of time rows or invoice headers.
QString whereOf(const ExportFilter& f, bool lines, QList<QByteArray>& binds) {
    // Each condition adds its placeholder and its value together, which keeps the two in step.
    QString where = visible();
    if (!f.client.isEmpty()) {
        where += QStringLiteral(" AND CLIENT = ?");
        binds << blankFilled(f.client, 8);
    }
    if (!f.employee.isEmpty()) {
        where += QStringLiteral(" AND WORKER = ?");
        binds << blankFilled(f.employee, 8);
    }
    // ISO text sorts in date order, and "" sorts below any date, so a lower bound already drops
    // empty dates.
    if (f.from.isValid()) {
        where += QStringLiteral(" AND REFDATE >= ?");
        binds << f.from.toString(Qt::ISODate).toUtf8();
    }
    if (f.to.isValid()) {
        // The empty date, held as "", sorts before every date.
        where += QStringLiteral(" AND REFDATE <= ? AND REFDATE <> ''");
        binds << f.to.toString(Qt::ISODate).toUtf8();
    }
    if (lines && !f.invoice.isEmpty()) {
        where += QStringLiteral(" AND INVOICENO = ?");
        binds << invoiceKey(f.invoice).toUtf8();
    }
    return where;
}

const QString kTimeFields = QStringLiteral(
    "CODE, INVOICENO, CLIENT, WORKER, ACTTYPE, REFDATE, REFTIME, CHGRATE, CHGTOTAL, COMMENTS");

void eachTime(const Database& db, const QString& table, const QString& order,
              const ExportFilter& filter, bool lines, const EachTime& each) {
    QList<QByteArray> binds;
    const QString where = whereOf(filter, lines, binds);
    // The rowid settles ties, so rows with equal keys come in a fixed order. The column numbers
    // below follow kTimeFields.
    Statement st(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4, rowid")
                         .arg(kTimeFields, table, where, order));
    st.bind(binds);
    Comments comments;
    TimeRow r;
    while (st.step()) {
        r.code = wholeOf(st.text(0));
        r.invoice = trimmed(st.text(1));
        r.client = trimmed(st.text(2));
        r.worker = trimmed(st.text(3));
        r.activity = trimmed(st.text(4));
        r.date = dateOf(st.text(5));
        // Read directly rather than as cents through Table: a stored 90.0 gives 90, and 89.5 also
        // rounds to 90.
        r.minutes = std::llround(st.real(6));
        r.rate = shell::Money::fromStorage(st.real(7));
        r.total = shell::Money::fromStorage(st.real(8));
        r.comments = comments.of(st.text(9));
        each(r);
    }
}

} // namespace

// Blanks go on the left, so "1234" gets six and numbers of up to ten digits sort by value as text.
// Longer input is not cut.
QString invoiceKey(const QString& typed) {
    return typed.trimmed().rightJustified(10, QLatin1Char(' '));
}

void eachWipEntry(const Database& db, const ExportFilter& filter, const EachTime& each) {
    eachTime(db, QStringLiteral("POPWIP"), QStringLiteral("CODE"), filter, false, each);
}

// Sorting by invoice first brings the lines of one invoice together.
void eachInvoiceLine(const Database& db, const ExportFilter& filter, const EachTime& each) {
    eachTime(db, QStringLiteral("POPINVD"), QStringLiteral("INVOICENO, CODE"), filter, true, each);
}

qint64 countWipEntries(const Database& db, const ExportFilter& filter) {
    QList<QByteArray> binds;
    Statement st(
        db,
        QStringLiteral("SELECT count(*) FROM POPWIP WHERE %1").arg(whereOf(filter, false, binds)));
    // The list is filled while the SQL text is built, so binding has to follow the construction.
    st.bind(binds);
    return st.step() ? st.integer(0) : 0;
}

void eachInvoice(const Database& db, const ExportFilter& filter, const EachInvoice& each) {
    ExportFilter headers = filter;
    // Headers are selected without a WORKER condition, so an employee in the filter does not
    // narrow them.
    headers.employee.clear();
    QList<QByteArray> binds;
    const QString where = whereOf(headers, false, binds);
    Statement st(db, QStringLiteral("SELECT CODE, REFDATE, CLIENT, CHGCALC, CHGACTUAL, COMMENTS "
                                    "FROM POPINV WHERE %1 ORDER BY CODE, rowid")
                         .arg(where));
    st.bind(binds);
    Comments comments;
    InvoiceRow r;
    while (st.step()) {
        r.number = wholeOf(st.text(0));
        r.date = dateOf(st.text(1));
        r.client = trimmed(st.text(2));
        r.calculated = shell::Money::fromStorage(st.real(3));
        r.actual = shell::Money::fromStorage(st.real(4));
        r.comments = comments.of(st.text(5));
        each(r);
    }
}

std::optional<InvoiceHeader> findInvoice(const Database& db, const QString& number) {
    bool ok = false;
    number.trimmed().toLongLong(&ok);
    // Input such as "12a" or "" ends here without a query.
    if (!ok)
        return std::nullopt;
    // Should several visible headers share the number, the one with the lowest rowid is returned.
    Statement st(db, QStringLiteral("SELECT CODE, REFDATE, CLIENT, CHGCALC, CHGACTUAL FROM POPINV "
                                    "WHERE %1 AND CODE = ? ORDER BY rowid LIMIT 1")
                         .arg(visible()));
    st.bind({invoiceKey(number).toUtf8()});
    if (!st.step())
        return std::nullopt;
    // toByteArray and fromUtf8 copy the text, which is needed because st is finalized on return.
    // Unlike in eachInvoice, number and client keep their blank fill.
    return InvoiceHeader{st.text(0).toByteArray(), dateOf(st.text(1)),
                         QString::fromUtf8(st.text(2)), shell::Money::fromStorage(st.real(3)),
                         shell::Money::fromStorage(st.real(4))};
}

} // namespace store
