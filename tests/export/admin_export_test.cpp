// quillon-admin export and report run as programs; their files read back by
// Python's csv module, openpyxl and pdftotext.
#include "tests/export/support.h"
#include "tests/support/folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace exporttest;

namespace {

// Leading characters that make a spreadsheet read a field as a formula, tab and carriage return
// included. Only the front of a field matters, so "a=b" stays as it is. guarded() and the test
// over all lists share this set.
const QString kDanger = QStringLiteral("=+-@\t\r");

// Runs the export command into the fixture's temporary folder and hands back what an independent
// reader finds there. The two helpers name their output after the list alone, so repeated calls
// for one list in a test go to the same path and rely on the command replacing the earlier file.
class AdminExport : public AdminFolder {
protected:
    // The list as CSV through a file, read back by the csv module.
    QJsonArray csvRows(const QString& what, const QStringList& more = {}) {
        const QString out = tmp.filePath(what + QStringLiteral(".csv"));
        const Result r =
            admin(QStringList{QStringLiteral("export"), data, what, QStringLiteral("--format"),
                              QStringLiteral("csv"), QStringLiteral("--out"), out} +
                  more);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void. After a failure the helper still goes on to read the file back.
        EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
        return readBack(QStringLiteral("csv"), out)[QStringLiteral("rows")].toArray();
    }

    // The list as a workbook, read back as an object: "rows" holds the cells, heading row first,
    // each cell an array of kind, value and number format; "frozen" and "widths" describe the
    // sheet.
    QJsonObject xlsx(const QString& what, const QStringList& more = {}) {
        const QString out = tmp.filePath(what + QStringLiteral(".xlsx"));
        const Result r =
            admin(QStringList{QStringLiteral("export"), data, what, QStringLiteral("--format"),
                              QStringLiteral("xlsx"), QStringLiteral("--out"), out} +
                  more);
        EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
        return readBack(QStringLiteral("xlsx"), out);
    }
};

// A text as a CSV field shows it: what a spreadsheet would run as a formula
// behind an apostrophe.
QString guarded(const char* text) {
    // A null or empty text comes out empty and gets no apostrophe; the emptiness check must come
    // before front(), which needs a character. "=1+1" becomes "'=1+1", "ACME" stays as it is.
    const QString s = QString::fromUtf8(text);
    return !s.isEmpty() && kDanger.contains(s.front()) ? u'\'' + s : s;
}

QString money(qint64 cents) {
    return Money::fromCents(cents).toString();
}

// Hours are neither padded nor wrapped at a day, minutes take two digits: 5 gives "0:05", 90 gives
// "1:30", 1500 gives "25:00". Meant for durations of zero or more, as / and % both carry the sign.
QString hoursMinutes(qint64 m) {
    return QStringLiteral("%1:%2").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// One row's fields as strings. A JSON value that is not a string turns into an empty one here, so
// this suits rows from the CSV reader and not workbook cells, which are arrays.
QStringList strings(const QJsonValue& row) {
    QStringList out;
    for (const QJsonValue& v : row.toArray())
        out << v.toString();
    return out;
}

// An entry without a valid date expects an empty field. 11 March 2024 is "03/11/2024" with the
// month first and "11/03/2024" otherwise.
QString date(QDate d, bool monthFirst) {
    return d.isValid() ? d.toString(monthFirst ? u"MM/dd/yyyy" : u"dd/MM/yyyy") : QString();
}

// The expected row, in the order of the headings checked in the first test; a new column has to be
// added in both places. Only the four text fields go through guarded(): the code, date, duration
// and amounts are compared as formatted.
QStringList csvRow(const Entry& e, bool monthFirst) {
    return {QString::number(e.code), date(e.date, monthFirst), guarded(e.client),
            guarded(e.worker),       guarded(e.activity),      guarded(e.comment),
            hoursMinutes(e.minutes), money(e.rateCents),       money(e.totalCents)};
}

} // namespace

TEST_F(AdminExport, WipCsvOnStandardOutputHasEveryEntryOnceInCodeOrderWithItsTotals) {
    const Result r = admin({QStringLiteral("export"), data, QStringLiteral("wip"),
                            QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
    // The captured bytes go into a file so that the same reader can judge them. Opening without
    // QIODevice::Text keeps Qt from translating line ends, which would spoil the check for CRLF.
    const QString file = tmp.filePath(QStringLiteral("stdout.csv"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(r.out);
    // Closing flushes QFile's buffer; the reader opens the file by its path and could otherwise
    // find it short.
    f.close();
    const QJsonObject back = readBack(QStringLiteral("csv"), file);
    EXPECT_TRUE(back[QStringLiteral("bom")].toBool());
    EXPECT_TRUE(back[QStringLiteral("crlf")].toBool());
    const QJsonArray rows = back[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), wipEntries().size() + 1); // the deleted entry is not there
    EXPECT_EQ(strings(rows.at(0)),
              QStringList({"Code", "Ref. Date", "Client", "Employee", "Activity Type", "Comments",
                           "hh:mm", "Charge Rate", "Total Charge"}));
    // Two sums of the total column, one from the entries put into the data set and one parsed back
    // from the CSV text, so the amounts have to survive the trip through their written form.
    qint64 expected = 0;
    qint64 read = 0;
    for (int i = 0; i < wipEntries().size(); ++i) {
        const Entry& e = wipEntries().at(i);
        // Row 0 is the heading, so entry i is in row i + 1. This also fixes the order:
        // wipEntries() has to list its entries by code.
        EXPECT_EQ(strings(rows.at(i + 1)), csvRow(e, false));
        expected += e.totalCents;
        read += Money::parse(strings(rows.at(i + 1)).last()).cents();
    }
    EXPECT_EQ(read, expected);
}

TEST_F(AdminExport, CsvDatesFollowTheDataSetsDateOrder) {
    // The fixture's data set has the day first, so it is thrown away and filled again with the
    // month first.
    QDir(data).removeRecursively();
    fill(data, true);
    const QJsonArray rows = csvRows(QStringLiteral("wip"));
    ASSERT_EQ(rows.size(), wipEntries().size() + 1);
    EXPECT_EQ(strings(rows.at(1)), csvRow(wipEntries().at(0), true));
    // A literal beside the computed row, so that a mistake in date() cannot hide one in the
    // export. Both 3 and 11 pass as a month, so a swapped order would still look like a valid
    // date.
    EXPECT_EQ(strings(rows.at(1)).at(1), QStringLiteral("03/11/2024"));
}

TEST_F(AdminExport, WipXlsxHoldsNumbersDatesAmountsAndDurationsAsTheirOwnKinds) {
    const QJsonObject book = xlsx(QStringLiteral("wip"));
    // Panes frozen at A2 keep everything above row 2, the heading, in view while scrolling.
    EXPECT_EQ(book[QStringLiteral("frozen")].toString(), QStringLiteral("A2"));
    const QJsonArray rows = book[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), wipEntries().size() + 1);
    double total = 0;
    for (int i = 0; i < wipEntries().size(); ++i) {
        const Entry& e = wipEntries().at(i);
        const QJsonArray row = rows.at(i + 1).toArray();
        // Shorthands for one cell's three parts. The kinds met below are n for a number, d for a
        // date, m for a duration read back in minutes, s for a string and e for an empty cell.
        auto kind = [&](int c) { return row.at(c)[0].toString(); };
        auto value = [&](int c) { return row.at(c)[1]; };
        auto format = [&](int c) { return row.at(c)[2].toString(); };
        EXPECT_EQ(kind(0), u"n");
        EXPECT_EQ(value(0).toInt(), e.code);
        // An undated entry must leave its cell empty, not hold a text or a zero date, which a
        // spreadsheet would show as a day.
        if (e.date.isValid()) {
            EXPECT_EQ(kind(1), u"d");
            EXPECT_EQ(value(1).toString(), e.date.toString(Qt::ISODate));
            EXPECT_EQ(format(1), u"dd/mm/yyyy");
        } else {
            EXPECT_EQ(kind(1), u"e");
        }
        // Strings as they are: a string cell is never run.
        for (int c = 2; c <= 5; ++c)
            EXPECT_EQ(kind(c), u"s");
        EXPECT_EQ(value(2).toString(), S(e.client));
        EXPECT_EQ(value(3).toString(), S(e.worker));
        EXPECT_EQ(value(4).toString(), S(e.activity));
        EXPECT_EQ(value(5).toString(), S(e.comment));
        EXPECT_EQ(kind(6), u"m");
        EXPECT_EQ(value(6).toInt(), e.minutes);
        // The brackets let the hours run past a day: 1500 minutes show as 25:00, where plain h:mm
        // would show 1:00.
        EXPECT_EQ(format(6), u"[h]:mm");
        EXPECT_EQ(kind(8), u"n");
        EXPECT_EQ(format(8), u"#,##0.00");
        // The workbook holds amounts as floating point numbers. A value such as 10.17 has no exact
        // binary form, so its product with 100 is rounded to whole cents before it is compared.
        EXPECT_EQ(qRound64(value(7).toDouble() * 100), e.rateCents);
        EXPECT_EQ(qRound64(value(8).toDouble() * 100), e.totalCents);
        total += value(8).toDouble();
    }
    // The sum is spelled out entry by entry, the one without a charge included: 53342 cents, or
    // 533.42. It does not come from wipEntries(), so changing those amounts means changing this
    // line too.
    EXPECT_EQ(qRound64(total * 100), 6825 + 0 + 45500 + 1017);
    // Every column is at least as wide as its widest cell.
    const QJsonArray widths = book[QStringLiteral("widths")].toArray();
    // The text is 19 characters with its tab, so the Comments column has to be at least 20 wide.
    // In the Activity Type column the heading itself sets the least width.
    EXPECT_GE(widths.at(5).toDouble(), QStringLiteral("\tTabbed, with comma").size() + 1);
    EXPECT_GE(widths.at(4).toDouble(), QStringLiteral("Activity Type").size());
}

// Every list: no CSV field starts as a formula, and each text column that
// holds such a text in the data set shows it guarded there; the workbook has
// the same texts unmarked, every one a string cell.
TEST_F(AdminExport, NoTextCellOfAnyListStartsAsAFormula) {
    const QStringList lists{"wip", "invoices", "lines", "clients", "employees", "activities"};
    // These columns hold strings too, but no user's text can get into them, so they are let off
    // the demand for a guarded cell further down.
    const QStringList plain{"Stopped", "Chargeable", "VAT Treatment"}; // words of a fixed choice
    for (const QString& what : lists) {
        SCOPED_TRACE(what.toStdString());
        const QJsonArray csv = csvRows(what);
        const QJsonArray book = xlsx(what)[QStringLiteral("rows")].toArray();
        ASSERT_EQ(csv.size(), book.size());
        // Without a data row the loops below would check nothing and pass.
        ASSERT_GT(csv.size(), 1);
        const QStringList headings = strings(csv.at(0));
        for (int c = 0; c < headings.size(); ++c) {
            // The workbook tells which columns are text. Two rows are looked at because an empty
            // text is kind e and would hide its column if only the first were asked; a column with
            // no string in either row is skipped.
            if (book.at(1).toArray().at(c)[0].toString() != u"s" &&
                book.at(2).toArray().at(c)[0].toString() != u"s")
                continue; // not a text column
            // Counts the guarded cells of this column. A column where none turns up proves nothing
            // about guarding, so the count must end above zero: each text column needs a dangerous
            // text in the data set.
            int guardedCells = 0;
            for (int r = 1; r < csv.size(); ++r) {
                const QString cell = strings(csv.at(r)).at(c);
                const QJsonArray inBook = book.at(r).toArray().at(c).toArray();
                EXPECT_FALSE(!cell.isEmpty() && kDanger.contains(cell.front()))
                    << headings.at(c).toStdString() << ": " << cell.toStdString();
                // An apostrophe counts as a guard only before a dangerous character, so a text
                // such as "'tis" is compared whole. The size check protects at(1) when the cell is
                // a lone apostrophe.
                const bool guard =
                    cell.size() > 1 && cell.front() == u'\'' && kDanger.contains(cell.at(1));
                if (guard)
                    ++guardedCells;
                // An empty text has to be a truly empty cell in the workbook, not a string cell of
                // no length.
                EXPECT_EQ(inBook.at(0).toString(), cell.isEmpty() ? u"e" : u"s")
                    << headings.at(c).toStdString() << ": " << cell.toStdString();
                // Apart from the guard both formats carry the same text: "'=1+1" in the CSV stands
                // against "=1+1" in the workbook.
                EXPECT_EQ(inBook.at(1).toString(), guard ? cell.mid(1) : cell);
            }
            if (!plain.contains(headings.at(c))) {
                EXPECT_GT(guardedCells, 0) << headings.at(c).toStdString();
            }
        }
    }
}

// A text that holds what XML does not allow (a comment brought in from a
// sheet, a name typed with a control character) leaves every list's workbook
// readable: each such character is U+FFFD there, as in the CSV.
TEST_F(AdminExport, EveryListsWorkbookOpensWhateverItsTextsHold) {
    // Two noncharacters and two control characters, none of which XML 1.0 allows even as a
    // character reference. Each is replaced one for one, so the expected text keeps its length of
    // eight, with the last replacement at its very end.
    const QString bad = S("a") + QChar(0xFFFF) + S("b") + QChar(0xFFFE) + S("c") + QChar(0x0001) +
                        S("d") + QChar(0x000B);
    const QString shown = QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd\uFFFD");
    {
        // The block ends the life of this database object before the admin program is run on the
        // same folder.
        store::Database db = testsupport::openDataSet(data);
        auto t = [&](const char* name) { return store::Table(db, store::dataSetTable(S(name))); };
        t("POPCLNT").append({{"CODE", S("BAD")}, {"DESC", bad}});
        t("POPEMP").append({{"CODE", S("BD")}, {"NAME", bad}});
        t("POPACT").append({{"CODE", S("BADA")}, {"DESC", bad}});
        // A named array, because the entry below is given a bare pointer into it; a temporary
        // would be gone before the two appends read it.
        const QByteArray utf8 = bad.toUtf8();
        // The same entry is added as work in progress and as a line of invoice 59, and points at
        // the client, employee and activity just added. That way the bad text reaches the wip and
        // lines lists as well as the lists of names.
        const Entry e{20, "BAD", "BD", "BADA", QDate(2024, 3, 20), 60, 100, 100,
                      utf8.constData(), "59"};
        appendTime(db, QStringLiteral("POPWIP"), e);
        appendTime(db, QStringLiteral("POPINVD"), e);
        t("POPINV").append({{"CODE", code10(59)},
                            {"REFDATE", QDate(2024, 4, 3)},
                            {"CLIENT", S("BAD")},
                            {"COMMENTS", store::encodeText(bad)}});
    }
    const QStringList lists{"wip", "invoices", "lines", "clients", "employees", "activities"};
    for (const QString& what : lists) {
        SCOPED_TRACE(what.toStdString());
        int found = 0;
        // Any column will do: a cell counts when its whole value is the expected text, the
        // comparison adding 1 or 0. Finding one also shows that the workbook could be opened and
        // parsed.
        for (const QJsonValue& row : xlsx(what)[QStringLiteral("rows")].toArray())
            for (const QJsonValue& c : row.toArray())
                found += c.toArray().at(1).toString() == shown;
        EXPECT_GT(found, 0);
        int inCsv = 0;
        for (const QJsonValue& row : csvRows(what))
            inCsv += strings(row).contains(shown);
        EXPECT_GT(inCsv, 0);
    }
}

TEST_F(AdminExport, FiltersTakeTheRowsOfTheirClientEmployeeDatesAndInvoice) {
    // One export with its filters and the first column it should give, in order.
    struct Case {
        const char* what;
        QStringList args;
        QStringList codes; // first column of each row
    };
    // Codes match in either letter case, and dates are taken as ISO or in the data set's own
    // order. The --to day itself is included: entry 1 is dated 11 March. Entry 7 has no date, so
    // it drops out as soon as either bound is given. Expected codes are written as the CSV shows
    // them, so =CMD is filtered by its plain name but listed with its apostrophe.
    const QList<Case> cases{
        {"wip", {"--client", "acme"}, {"1", "3", "7"}},
        {"wip", {"--employee", "JB"}, {"1", "3"}},
        {"wip", {"--from", "2024-03-12", "--to", "2024-03-31"}, {"2"}},
        {"wip", {"--from", "12/03/2024"}, {"2", "3"}},
        {"wip", {"--to", "11/03/2024"}, {"1"}},
        {"wip", {"--client", "ACME", "--employee", "@EMP"}, {"7"}},
        {"lines", {"--invoice", "57"}, {"57", "57"}},
        {"lines", {"--employee", "@EMP"}, {"58"}},
        {"invoices", {"--client", "=CMD"}, {"58"}},
        {"invoices", {"--from", "2024-04-01"}, {"58"}},
        {"clients", {}, {"'=CMD", "ACME"}},
        {"employees", {}, {"'@EMP", "JB"}},
        {"activities", {}, {"'+ACT", "CONS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString::fromLatin1(c.what) + u' ' + c.args.join(u' ')).toStdString());
        const QJsonArray rows = csvRows(QString::fromLatin1(c.what), c.args);
        QStringList codes;
        for (int r = 1; r < rows.size(); ++r)
            codes << strings(rows.at(r)).first();
        // Whole lists are compared, so a wrong order, a missing row or a repeated one fails.
        // Invoice 57 stands twice under lines because it has two of them.
        EXPECT_EQ(codes, c.codes);
    }
}

TEST_F(AdminExport, InvoicesAndLinesCarryTheirAmountsAndTotals) {
    const QJsonArray invoices = csvRows(QStringLiteral("invoices"));
    ASSERT_EQ(invoices.size(), 3);
    EXPECT_EQ(strings(invoices.at(0)), QStringList({"Invoice No", "Ref. Date", "Client",
                                                    "Total WIP", "Actual Charge", "Comments"}));
    // Total WIP is the sum of the invoice's lines, 45.50 + 22.75 = 68.25, while the actual charge
    // is a separate figure, here 70.00. The comment shows its guard.
    EXPECT_EQ(strings(invoices.at(1)),
              QStringList({"57", "31/03/2024", "ACME", "68.25", "70.00", "'=1+1"}));
    const QJsonArray lines = xlsx(QStringLiteral("lines"))[QStringLiteral("rows")].toArray();
    ASSERT_EQ(lines.size(), lineEntries().size() + 1);
    double total = 0;
    for (int r = 1; r < lines.size(); ++r)
        total += lines.at(r).toArray().last()[1].toDouble();
    // The last column over all invoices: two lines of invoice 57 and the one of 58, together 7075
    // cents.
    EXPECT_EQ(qRound64(total * 100), 4550 + 2275 + 250);
}

TEST_F(AdminExport, RefusesWhatDoesNotExistAndWrongUsageAndWritesNothing) {
    // A destination that already has content. The refused commands that name it must leave these
    // bytes as they were, which is checked after the loop.
    const QString kept = tmp.filePath(QStringLiteral("kept.csv"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("before");
    }
    const QString folder = tmp.filePath(QStringLiteral("afolder"));
    QDir().mkpath(folder);
    // A folder that exists but holds no data, to be told apart from one that does not exist; the
    // first two cases expect different messages.
    const QString empty = tmp.filePath(QStringLiteral("EMPTY"));
    QDir().mkpath(empty);
    // A refused command line, its exit code and a part of its message. Code 1 is for a well-formed
    // command whose folder, record or destination is not usable; code 2 is for a command line that
    // is itself wrong.
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    const QString D = data;
    // Some pairs differ only in the kind of error. TIMESHEET without --week is wrong usage and
    // gives 2, while with a week but an unknown employee it gives 1. An option given twice is
    // refused even when both values agree, and 31/02/2024 is refused because there is no such day.
    const QList<Case> cases{
        {{"export", empty, "wip", "--format", "csv"}, 1, "not a data set"},
        {{"export", tmp.filePath("NONE"), "wip", "--format", "csv"}, 1, "no such folder"},
        {{"export", D, "wip", "--format", "csv", "--client", "NOPE", "--out", kept},
         1,
         "no such client: NOPE"},
        {{"export", D, "wip", "--format", "csv", "--employee", "XX", "--out", kept},
         1,
         "no such employee: XX"},
        {{"export", D, "lines", "--format", "csv", "--invoice", "99", "--out", kept},
         1,
         "no such invoice: 99"},
        {{"export", D, "wip", "--format", "csv", "--out", tmp.filePath("none/x.csv")},
         1,
         "no such folder"},
        {{"export", D, "wip", "--format", "xlsx", "--out", folder}, 1, "is a folder"},
        {{"export", D, "wip", "--format", "xlsx"}, 2, "needs --out FILE"},
        {{"export", D, "wip", "--format", "ods", "--out", kept}, 2, "neither csv nor xlsx"},
        {{"export", D, "wip", "--out", kept}, 2, "needs --format"},
        {{"export", D, "hours", "--format", "csv", "--out", kept}, 2, "hours is none of"},
        {{"export", D, "clients", "--format", "csv", "--client", "ACME", "--out", kept},
         2,
         "does not take --client"},
        {{"export", D, "wip", "--format", "csv", "--invoice", "57", "--out", kept},
         2,
         "does not take --invoice"},
        {{"export", D, "wip", "--format", "csv", "--from", "31/02/2024", "--out", kept},
         2,
         "is not a date"},
        {{"export", D, "wip", "--format", "csv", "--from", "2024-04-01", "--to", "2024-03-01",
          "--out", kept},
         2,
         "is after"},
        {{"export", D, "wip", "--format", "csv", "--format", "csv"}, 2, "given twice"},
        {{"export", D, "wip", "--format"}, 2, "needs a value"},
        {{"export", D}, 2, "needs a folder"},
        {{"report", D, "INVOICEDETLS"}, 2, "needs --pdf FILE"},
        {{"report", D, "ALLWIP", "--pdf", tmp.filePath("x.pdf"), "--out", tmp.filePath("y.pdf")},
         2,
         "not both"},
        {{"report", D, "ALLWIP", "--out", tmp.filePath("none/x.pdf")}, 1, "no such folder"},
        {{"report", D, "NOSUCH", "--pdf", tmp.filePath("x.pdf")}, 2, "NOSUCH is none of"},
        {{"report", D, "INVOICEDETLS", "--pdf", tmp.filePath("x.pdf")}, 2, "needs --invoice"},
        {{"report", D, "INVOICEDETLS", "--pdf", tmp.filePath("x.pdf"), "--invoice", "99"},
         1,
         "no such invoice: 99"},
        {{"report", D, "CLNTWIP", "--pdf", tmp.filePath("x.pdf")}, 2, "--client CODE or"},
        {{"report", D, "CLNTWIP", "--pdf", tmp.filePath("x.pdf"), "--client", "NOPE"},
         1,
         "no such client: NOPE"},
        {{"report", D, "ALLWIP", "--pdf", tmp.filePath("x.pdf"), "--activity", "NOPE"},
         1,
         "no such activity: NOPE"},
        {{"report", D, "ALLWIP", "--pdf", tmp.filePath("none/x.pdf")}, 1, "no such folder"},
        {{"report", D, "ALLWIP", "--pdf", tmp.filePath("x.pdf"), "--invoice", "57"},
         2,
         "does not take --invoice"},
        {{"report", D, "TIMESHEET", "--pdf", tmp.filePath("x.pdf"), "--employee", "JB"},
         2,
         "needs --employee CODE and --week DATE"},
        {{"report", D, "TIMESHEET", "--pdf", tmp.filePath("x.pdf"), "--employee", "NOPE", "--week",
          "2024-03-11"},
         1,
         "no such employee: NOPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = admin(c.args);
        EXPECT_EQ(r.code, c.code);
        // Exactly one line on stderr for each refusal. This has to be an ASSERT, since first()
        // below must not be called on an empty list.
        ASSERT_EQ(r.err.size(), 1) << r.err.join(u'\n').toStdString();
        EXPECT_TRUE(r.err.first().contains(QString::fromUtf8(c.says)))
            << r.err.first().toStdString();
        // Nothing may reach stdout either, where a caller redirecting it would take it for the
        // list.
        EXPECT_TRUE(r.out.isEmpty());
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("before"));
    // No temporary file left beside the destinations.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList({"kept.csv"}));
    // The folder given as --out must not have received a file inside it, which the listing above
    // would not show.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(AdminExport, HelpNamesTheExportAndReportCommands) {
    // Asking for help is a success and its text goes to stdout, unlike the usage errors above.
    const Result r = admin({QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("export DIR WHAT --format csv|xlsx"));
    EXPECT_TRUE(r.out.contains("report DIR NAME --pdf FILE"));
}

// The invoice as the register's preview prints it, from the command line.
TEST_F(AdminExport, AnInvoiceAsPdfCarriesItsLinesAndTotals) {
    const QString pdf = tmp.filePath(QStringLiteral("invoice.pdf"));
    // --out, as export and einvoice name their file, is --pdf.
    const Result r =
        admin({QStringLiteral("report"), data, QStringLiteral("INVOICEDETLS"),
               QStringLiteral("--out"), pdf, QStringLiteral("--invoice"), QStringLiteral("57")});
    // Only the message about a missing layout skips the test; any other failure falls through to
    // the ASSERT and is reported.
    if (r.code != 0 && r.err.join(u' ').contains(QStringLiteral("No report layout")))
        GTEST_SKIP() << "the INVOICEDETLS layout is not in this build";
    ASSERT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
    const QString text = pdfText(pdf);
    // Invoice 57 has an hour and a half hour at 45.50: 45.50 and 22.75, with 68.25 as their total.
    for (const char* shown : {"45.50", "22.75", "68.25", "1:00", "0:30"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown << "\n"
                                                               << text.toStdString();
    // The line of invoice 58. This is a plain substring search, so no amount on invoice 57 may end
    // in 2.50, such as 12.50, or the check would fail for the wrong reason.
    EXPECT_FALSE(text.contains(QStringLiteral("2.50"))) << "a line of another invoice";
}

// Damaged bytes (not UTF-8, an embedded NUL) in every text column of every
// list: both files are valid, the workbook opens, and each damaged cell reads
// the same in both, with U+FFFD in place of the damage.
TEST_F(AdminExport, DamagedTextsInEveryColumnReadTheSameInBothFormats) {
    {
        // A named connection of its own, straight to the database file, so that bytes can be put
        // in without passing through the store's text handling.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "damage");
        raw.setDatabaseName(QDir(data).filePath(QStringLiteral("Quillon.DBC")));
        ASSERT_TRUE(raw.open());
        const QList<QPair<const char*, QStringList>> columns{
            {"POPWIP", {"CLIENT", "WORKER", "ACTTYPE", "COMMENTS"}},
            {"POPINVD", {"CLIENT", "WORKER", "ACTTYPE", "COMMENTS"}},
            {"POPINV", {"CLIENT", "COMMENTS"}},
            {"POPCLNT", {"CODE", "DESC"}},
            {"POPEMP", {"CODE", "NAME"}},
            {"POPACT", {"CODE", "DESC"}},
        };
        for (const auto& [table, names] : columns)
            for (const QString& c : names) {
                QSqlQuery q(raw);
                // The bytes are D, FF, N, 00 and Z: FF never occurs in UTF-8 and 00 is the
                // embedded NUL. The cast relabels the blob as text without changing its bytes.
                // With no WHERE clause every row of the table gets them.
                ASSERT_TRUE(q.exec(QStringLiteral("UPDATE %1 SET \"%2\" = CAST(X'44FF4E005A' AS "
                                                  "TEXT)")
                                       .arg(QString::fromLatin1(table), c)))
                    << q.lastError().text().toStdString();
            }
        raw.close();
    }
    // Removed only after the block, once the database object and its queries are gone; Qt warns
    // that a connection is still in use when one is removed earlier.
    QSqlDatabase::removeDatabase("damage");
    const QString shown = QStringLiteral("D\uFFFDN\uFFFDZ");
    const QStringList lists{"wip", "invoices", "lines", "clients", "employees", "activities"};
    const QStringList damaged{"Client", "Employee", "Activity Type", "Comments",
                              "Code",   "Name",     "Description"};
    for (const QString& what : lists) {
        SCOPED_TRACE(what.toStdString());
        const QJsonArray csv = csvRows(what);
        const QJsonArray book = xlsx(what)[QStringLiteral("rows")].toArray();
        ASSERT_EQ(csv.size(), book.size());
        ASSERT_GT(csv.size(), 1);
        const QStringList headings = strings(csv.at(0));
        int checked = 0;
        for (int c = 0; c < headings.size(); ++c) {
            // In wip and lines the Code column is not one of those damaged above, so it keeps its
            // normal value; in the lists of clients, employees and activities the code is a
            // damaged text like the rest.
            if (!damaged.contains(headings.at(c)) ||
                (headings.at(c) == u"Code" && (what == u"wip" || what == u"lines")))
                continue;
            for (int r = 1; r < csv.size(); ++r) {
                // The text starts with D and so gets no guard, which is why the CSV and the
                // workbook can be held against the same string.
                EXPECT_EQ(strings(csv.at(r)).at(c), shown) << headings.at(c).toStdString();
                EXPECT_EQ(book.at(r).toArray().at(c)[1].toString(), shown)
                    << headings.at(c).toStdString();
                ++checked;
            }
        }
        // Fails if renamed headings leave no column to compare.
        EXPECT_GT(checked, 0);
    }
}

// A comment past a workbook cell's limit: the workbook is written, the cell
// cut, and stderr names the row (one line, for a scheduled run's log).
TEST_F(AdminExport, ALongCommentIsCutInTheWorkbookAndItsRowNamed) {
    {
        store::Database db = testsupport::openDataSet(data);
        const QByteArray longComment(40000, 'c');
        // Code 99 sorts after the other entries and puts the long comment in the last row. A
        // quarter of an hour at 45.50 is 11.375, hence 1138 cents.
        appendTime(
            db, QStringLiteral("POPWIP"),
            {99, "ACME", "JB", "CONS", QDate(2024, 6, 1), 15, 4550, 1138, longComment.constData()});
    }
    // Runs the command directly, since the xlsx() helper does not hand back stderr, which matters
    // here.
    const QString out = tmp.filePath(QStringLiteral("wip.xlsx"));
    const Result r =
        admin({QStringLiteral("export"), data, QStringLiteral("wip"), QStringLiteral("--format"),
               QStringLiteral("xlsx"), QStringLiteral("--out"), out});
    // A cut text is a warning and not a failure: the exit code stays 0 though stderr has a line.
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.err.size(), 1) << r.err.join(u'\n').toStdString();
    // Counted as a spreadsheet does, from 1: four entries, the heading and the new one make row 6,
    // which is index 5 in the array read back.
    const int row = int(wipEntries().size()) + 2; // the last, after the heading
    EXPECT_TRUE(r.err.first().contains(QStringLiteral("was cut")) &&
                r.err.first().contains(QStringLiteral("in row %1").arg(row)))
        << r.err.first().toStdString();
    const QJsonArray rows = readBack(QStringLiteral("xlsx"), out)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), row);
    // 32767 characters is the most an Excel cell can hold; index 5 is the Comments column.
    EXPECT_EQ(rows.at(row - 1).toArray().at(5)[1].toString().size(), 32767);
}
