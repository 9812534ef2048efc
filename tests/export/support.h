/*
 * Builds the input of the export tests and reads the results back. The rows in wipEntries and
 * lineEntries serve twice: fill writes them into the data set through appendTime, and a test can
 * compare an export with the same values. runProgram starts a program, waits for it and returns
 * its exit code, output and error lines. readBack and pdfText go through it to turn an exported
 * file into JSON or plain text, and the fixture's admin uses it with a home folder of its own.
 * SetUp fills DATA before the test body runs.
 */
#pragma once
// A small data set of every list an export reads, quillon-admin run as a
// program, and its files read back by Python (csv, openpyxl) and pdftotext.

#include "shell/core/money.h"
#include "store/domain/comments.h"
#include "store/engine/tables.h"
#include "tests/support/dataset.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace exporttest {

using shell::Money;

// A code of -1 means no run has been recorded, and -2 means the program crashed. err holds the
// lines of standard error without the blank ones.
struct Result {
    int code = -1;
    QByteArray out;
    QStringList err;
};

inline Result runProgram(const QString& program, const QStringList& args,
                         const QString& home = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a home the child inherits whatever QUILLON_HOME this process has.
    if (!home.isEmpty())
        env.insert(QStringLiteral("QUILLON_HOME"), home);
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the admin program needs no display
    // As a desktop session gives one, so that Qt has nothing to say about it.
    static const QTemporaryDir runtime;
    // The folder is static, so it is made on the first run, shared by the later ones and removed
    // when the test process ends.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Two minutes, in milliseconds. This is EXPECT because gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    Result r;
    // exitCode means something only after a normal exit, so a crash gets a value of its own.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return r;
}

inline QJsonObject readBack(const QString& kind, const QString& file) {
    const Result r =
        runProgram(QStringLiteral(QUILLON_PYTHON), {QStringLiteral(QUILLON_READBACK), kind, file});
    EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
    // Output that is not a JSON object gives an empty object here, so a missing key in a test can
    // come from a failed script.
    return QJsonDocument::fromJson(r.out).object();
}

inline QString pdfText(const QString& file) {
    // The last "-" sends the text to standard output, and -layout keeps the columns of the page
    // side by side.
    const Result r = runProgram(QStringLiteral(QUILLON_PDFTOTEXT),
                                {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_EQ(r.code, 0) << r.err.join(u'\n').toStdString();
    return QString::fromUtf8(r.out);
}

struct Entry {
    int code;
    const char* client;
    const char* worker;
    const char* activity;
    QDate date;
    qint64 minutes;
    qint64 rateCents;
    // Minutes times hourly rate, rounded to a cent: 90 minutes at 4550 give 6825, and 61 minutes
    // at 1000 give 1016.67, so 1017.
    qint64 totalCents;
    const char* comment;
    const char* invoice = ""; // lines: the invoice
};

// Texts that a spreadsheet would run as formulas sit in every text column.
inline const QList<Entry>& wipEntries() {
    // Entry 7 has a null date and a total that needs rounding. Codes 4 to 6 belong to lineEntries
    // and 9 to the deleted entry in fill.
    static const QList<Entry> e{
        {1, "ACME", "JB", "CONS", QDate(2024, 3, 11), 90, 4550, 6825,
         "First line\nsecond \"quoted\" line"},
        {2, "=CMD", "@EMP", "+ACT", QDate(2024, 3, 12), 5, 0, 0, "-2+3"},
        {3, "ACME", "JB", "CONS", QDate(2024, 4, 1), 600, 4550, 45500, "\tTabbed, with comma"},
        {7, "ACME", "@EMP", "+ACT", QDate(), 61, 1000, 1017, "it's"},
    };
    return e;
}

inline const QList<Entry>& lineEntries() {
    // The totals per invoice must agree with CHGCALC in fill: 4550 + 2275 = 6825 for 57, and 250
    // for 58.
    static const QList<Entry> e{
        {4, "ACME", "JB", "CON", QDate(2024, 3, 1), 60, 4550, 4550, "", "57"},
        {5, "ACME", "JB", "CON", QDate(2024, 3, 2), 30, 4550, 2275, "=1+1", "57"},
        {6, "=CMD", "@EMP", "+AC", QDate(2024, 3, 5), 15, 1000, 250, "", "58"},
    };
    return e;
}

inline QString S(const char* s) {
    return QString::fromUtf8(s);
}

inline QString code10(qint64 n) {
    // Padded on the left, so that codes compare as text in number order: 57 becomes eight spaces
    // and "57".
    return QString::number(n).rightJustified(10, u' ');
}

inline void appendTime(store::Database& db, const QString& table, const Entry& e) {
    // Serves both time tables. REFTIME is in hundredths of a minute, so 90 minutes are stored as
    // 9000; FLAG is set in every table whose name does not start with POPWIP.
    store::Table(db, store::dataSetTable(table))
        .append({{"CODE", code10(e.code)},
                 {"CLIENT", S(e.client)},
                 {"WORKER", S(e.worker)},
                 {"ACTTYPE", S(e.activity)},
                 {"REFDATE", e.date},
                 {"REFTIME", e.minutes * 100},
                 {"INVOICENO",
                  *e.invoice ? code10(QString::fromLatin1(e.invoice).toLongLong()) : QString()},
                 {"CHGRATE", e.rateCents},
                 {"CHGTOTAL", e.totalCents},
                 {"COMMENTS", store::encodeText(S(e.comment))},
                 {"FLAG", !table.startsWith(u"POPWIP")}});
}

// The data set: two of each reference list, the entries above, a deleted
// entry that no export shows, and two invoices.
inline void fill(const QString& folder, bool monthFirst = false) {
    store::Database db = testsupport::makeDataSet(folder);
    auto t = [&](const char* name) { return store::Table(db, store::dataSetTable(S(name))); };
    t("POPCLNT").append({{"CODE", S("ACME")}, {"DESC", S("Acme Ltd")}});
    t("POPCLNT").append({{"CODE", S("=CMD")}, {"DESC", S("=HYPERLINK(\"x\")")}, {"STOPPED", true}});
    t("POPEMP").append({{"CODE", S("JB")}, {"NAME", S("Jane, Brown")}, {"CHGRATE", 4550}});
    t("POPEMP").append({{"CODE", S("@EMP")}, {"NAME", S("-Minus")}, {"CHGRATE", 1000}});
    t("POPACT").append({{"CODE", S("CONS")}, {"DESC", S("Consulting")}, {"CHARGEABLE", true}});
    t("POPACT").append({{"CODE", S("+ACT")}, {"DESC", S("@ADMIN")}, {"CHARGEABLE", false}});
    for (const Entry& e : wipEntries())
        appendTime(db, QStringLiteral("POPWIP"), e);
    store::Table wip = t("POPWIP");
    // append returns the record number, which replace and markDeleted then take to reach the same
    // row.
    const qint64 gone = wip.append({{"CODE", code10(9)}, {"CLIENT", S("ACME")}});
    wip.replace(gone, {{"INVOICENO", S("DELETED")}});
    wip.markDeleted(gone);
    for (const Entry& e : lineEntries())
        appendTime(db, QStringLiteral("POPINVD"), e);
    // CHGCALC and CHGACTUAL differ on this invoice, so an export that swaps the two shows up; on
    // invoice 58 they are equal.
    t("POPINV").append({{"CODE", code10(57)},
                        {"REFDATE", QDate(2024, 3, 31)},
                        {"CLIENT", S("ACME")},
                        {"COMMENTS", store::encodeText(S("=1+1"))},
                        {"CHGCALC", 6825},
                        {"CHGACTUAL", 7000}});
    t("POPINV").append({{"CODE", code10(58)},
                        {"REFDATE", QDate(2024, 4, 2)},
                        {"CLIENT", S("=CMD")},
                        {"CHGCALC", 250},
                        {"CHGACTUAL", 250}});
    t("POPPJ").append({{"PROJECTNO", S("P1")}, {"PROJTITLE", S("Test Practice")}});
    // The row is added on request only, so by default the data set names no date order.
    if (monthFirst)
        t("POPPM").append({{"DESIGNATOR", S("0")}, {"CODE", S("DT")}, {"DESCRIP", S("US")}});
}

// A test over the fixture's data set in DATA, with quillon-admin run on a
// program folder of its own.
class AdminFolder : public ::testing::Test {
protected:
    // Must stay the first member: home and data are built from it, and members are initialised in
    // the order of declaration.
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
};

} // namespace exporttest
