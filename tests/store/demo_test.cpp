// quillon-admin demo run as a program: the data set passes check, its money
// agrees between the work in progress, the invoice lines and the headers, and
// every entry keeps the time entry screen's rules.
#include "admin/commands.h"
#include "shell/core/money.h"
#include "store/domain/rates.h"
#include "store/domain/rounding.h"
#include "store/datasets/dataset.h"
#include "store/datasets/datasetlist.h"
#include "store/domain/export.h"
#include "store/domain/holidays.h"
#include "store/domain/project.h"
#include "store/domain/reference.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/domain/timerec.h"
#include "tests/support/admin.h"
#include "tests/support/folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;
using shell::Money;

namespace {

using Result = testsupport::AdminRun;

// A fixed day keeps the results repeatable. It is a Monday in the middle of a month, so the year
// before it touches 13 calendar months, from June 2025 to June 2026.
const QString kToday = QStringLiteral("2026-06-15");

// Runs the admin program with a home folder inside the temporary one, so the configuration file it
// reads and writes there belongs to the test alone.
class DemoTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME"));

    void SetUp() override { QDir().mkpath(home); }

    Result admin(const QStringList& args) {
        return testsupport::runAdmin(QStringLiteral(QUILLON_ADMIN), args, home, 240000);
    }

    // The further options follow --today, so a test can add a list folder or a seed without
    // repeating the date.
    Result demo(const QString& dir, const QStringList& more = {}) {
        return admin(QStringList{QStringLiteral("demo"), dir, QStringLiteral("--today"), kToday} +
                     more);
    }

    // Every visible row of every table, in record order.
    static QStringList rows(const QString& dir) {
        Database db = testsupport::openDataSet(dir);
        QStringList out;
        for (const TableDef& def : dataSetTables())
            for (const Row& r : Table(db, def).rows()) {
                QString line = def.name + u' ' + QString::number(r.recno);
                // Binary values are written as hex, because turning arbitrary bytes into text
                // could make two different values look alike.
                for (auto it = r.values.begin(); it != r.values.end(); ++it)
                    line += u' ' + it.key() + u'=' +
                            (it.value().typeId() == QMetaType::QByteArray
                                 ? QString::fromLatin1(it.value().toByteArray().toHex())
                                 : it.value().toString());
                out << line;
            }
        return out;
    }
};

// A second demo in one list takes a description of its own and is the one
// used last; a folder the list names already is refused before it is made.
TEST_F(DemoTest, EachDemoInAListHasADescriptionOfItsOwn) {
    const QString listFolder = tmp.filePath(QStringLiteral("LIST"));
    // Both runs share one list folder and one home folder, so the second meets the entry and the
    // configuration file left by the first.
    for (const char* name : {"ONE", "TWO"}) {
        const Result made =
            demo(tmp.filePath(QLatin1String(name)), {QStringLiteral("--list"), listFolder});
        ASSERT_EQ(made.code, 0) << made.err.join(u'\n').toStdString();
    }
    QStringList descriptions;
    for (const ListEntry& e : DataSetList(listFolder).entries())
        descriptions << e.desc.trimmed();
    EXPECT_EQ(descriptions, (QStringList{"Harrow & Finch (demo 2)", "Harrow & Finch (demo)"}));
    QFile ini(QDir(home).filePath(QStringLiteral("Quillon.INI")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The tenth line holds the description of the data set used last. value() gives an empty
    // string when there are fewer lines, so a short file fails the comparison rather than ending
    // the run.
    EXPECT_EQ(QString::fromUtf8(ini.readAll()).split(QStringLiteral("\r\n")).value(9),
              QStringLiteral("Harrow & Finch (demo 2)"));
    // The list's other users get it as theirs, through the list's suggestion.
    EXPECT_EQ(DataSetList(listFolder).suggestion(), QStringLiteral("Harrow & Finch (demo 2)"));

    const QString gone = tmp.filePath(QStringLiteral("GONE"));
    // The folder is entered in the list but not made. The entry ends in a slash and the demo's
    // argument does not, so the refusal also has to see the two spellings as one folder.
    ASSERT_EQ(DataSetList(listFolder).add(QStringLiteral("Gone"), gone + u'/'), AddOutcome::Added);
    const Result refused = demo(gone, {QStringLiteral("--list"), listFolder});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.join(u' ').contains(QStringLiteral("already has an entry for")))
        << refused.err.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(gone)) << "made before the refusal";
}

// "... 9307 time entries charged 1116924.26; 332 invoices billed 1002342.25; 3 credit notes"
Money printed(const QStringList& out, const QString& after) {
    // Takes the text after the given words up to the next semicolon. With "time entries charged"
    // the sample line leaves " 1116924.26; 332 invoices ...", which is cut to "1116924.26". The
    // last amount on a line has no semicolon after it, and the whole rest is taken.
    for (const QString& line : out) {
        const qsizetype at = line.indexOf(after);
        if (at >= 0)
            return Money::parse(line.mid(at + after.size()).section(u';', 0, 0).trimmed());
    }
    // Records the failure without stopping the test; the caller then goes on with a default
    // amount.
    ADD_FAILURE() << "no line with " << after.toStdString();
    return {};
}

TEST_F(DemoTest, PassesCheckAndItsMoneyAgreesEverywhere) {
    const QString dir = tmp.filePath(QStringLiteral("DEMO"));
    const QString listFolder = tmp.filePath(QStringLiteral("LIST"));
    {
        QFile before(QDir(home).filePath(QStringLiteral("Quillon.INI")));
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        // Ten lines, with "Old set" at index 9. The demo has to replace that one and keep the
        // first two, and the file then splits into 13 pieces.
        before.write("MULTIPLE\r\n/media/ann/USB/\r\n\r\nDEFAULT\r\n\r\n\r\n\r\n\r\n\r\nOld set");
    }
    const Result made = demo(dir, {QStringLiteral("--list"), listFolder});
    ASSERT_EQ(made.code, 0) << made.err.join(u'\n').toStdString();
    EXPECT_TRUE(made.err.isEmpty()) << made.err.join(u'\n').toStdString();
    const Result checked = admin({QStringLiteral("check"), dir});
    EXPECT_EQ(checked.code, 0);
    EXPECT_EQ(checked.out, QStringList{QStringLiteral("ok")});

    // The list holds the one entry, which names the data set's folder.
    const QList<ListEntry> entries = DataSetList(listFolder).entries();
    ASSERT_EQ(entries.size(), 1);
    // Canonical paths are compared because the list may spell the folder differently, for instance
    // with a slash at the end.
    EXPECT_EQ(QDir(entries.first().path).canonicalPath(), QDir(dir).canonicalPath());
    // The workstation's configuration file names it as the data set used
    // last, so that the list opens with its row current.
    QFile ini(QDir(home).filePath(QStringLiteral("Quillon.INI")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QStringList iniLines = QString::fromUtf8(ini.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(iniLines.size(), 13);
    EXPECT_EQ(iniLines.at(9), entries.first().desc.trimmed());
    EXPECT_EQ(iniLines.at(1), QStringLiteral("/media/ann/USB/")) << "the rest stays";
    EXPECT_EQ(iniLines.at(0), QStringLiteral("MULTIPLE"));

    Database db = testsupport::openDataSet(dir);
    const auto project = firstProject(db);
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->title.trimmed().isEmpty());
    EXPECT_FALSE(QImage::fromData(project->logo).isNull());

    QHash<QString, Employee> employees;
    // Keyed by the trimmed code, so two employees sharing a code would collapse into one and fail
    // the count of 8 below.
    for (const Row& r : Table(db, dataSetTable(QStringLiteral("POPEMP"))).rows())
        employees.insert(employeeOf(r).code.trimmed(), employeeOf(r));
    QSet<qint64> rates;
    // A set of cents counts the different rates: eight employees on one rate would give 1, and at
    // least 4 are wanted.
    for (const Employee& e : employees)
        rates.insert(e.rate.cents());
    EXPECT_EQ(employees.size(), 8);
    EXPECT_GE(rates.size(), 4);
    QHash<QString, bool> chargeable; // by the three characters a line keeps
    QHash<QString, QString> activityCode; // the whole code by those three
    for (const Row& r : Table(db, dataSetTable(QStringLiteral("POPACT"))).rows()) {
        // Time rows are matched by three characters, so the activity codes must differ within
        // them. Two codes with the same start would share a key, and the count of 6 below would
        // fail.
        chargeable.insert(activityOf(r).code.trimmed().left(3), activityOf(r).chargeable);
        activityCode.insert(activityOf(r).code.trimmed().left(3), activityOf(r).code.trimmed());
    }
    // Agreed rates for some clients and travel, 6-minute units for others.
    EXPECT_EQ(listRates(db).size(), 5);
    int sixMinuteEntries = 0;
    EXPECT_EQ(chargeable.size(), 6);
    EXPECT_EQ(chargeable.values().count(false), 1);
    QSet<QString> stopped;
    int clients = 0;
    for (const Row& r : Table(db, dataSetTable(QStringLiteral("POPCLNT"))).rows()) {
        ++clients;
        if (clientOf(r).stopped)
            stopped.insert(clientOf(r).code.trimmed());
    }
    EXPECT_EQ(clients, 40);
    EXPECT_FALSE(stopped.isEmpty());
    const QDate today = QDate::fromString(kToday, Qt::ISODate);
    const QList<QDate> holidays = holidaysBetween(db, today.addYears(-1), today);
    EXPECT_GE(holidays.size(), 8);

    // Every entry, unbilled or on an invoice, as the time entry screen would
    // have saved it.
    // The credit notes: one for the client reached through Peppol, one for
    // the German public body and one for an ordinary client.
    QSet<QString> notes;
    // Collects the numbers of invoices that name another in CREDITOF. Both passes further down use
    // this set to keep credit notes out of the totals, so it has to be filled first.
    for (const Row& r : Table(db, dataSetTable(QStringLiteral("POPINV"))).rows())
        if (!r.text(QStringLiteral("CREDITOF")).trimmed().isEmpty())
            notes.insert(r.text(QStringLiteral("CODE")).trimmed());
    EXPECT_EQ(notes.size(), 3);
    EXPECT_TRUE(made.out.join(u'\n').contains(QStringLiteral("; 3 credit notes")));

    Money wip, lines, credited;
    QHash<QString, Money> perInvoice;
    QHash<QString, qint64> weekMinutes;
    int count = 0;
    int unbilledOfStopped = 0;
    // Checks one time entry and adds it to the counters captured by reference. An ASSERT in here
    // leaves the lambda and not the test, so the remaining rows are still visited.
    const auto entry = [&](const TimeRow& t, bool unbilled) {
        ++count;
        const QString worker = QString::fromUtf8(t.worker);
        const QString activity = QString::fromUtf8(t.activity).left(3);
        SCOPED_TRACE(QString::number(t.code).toStdString());
        // The range includes its first day and excludes today: 2025-06-15 to 2026-06-14.
        EXPECT_TRUE(t.date >= today.addYears(-1) && t.date < today);
        // Qt numbers the days from Monday as 1, so 6 and 7 are the weekend.
        EXPECT_LT(t.date.dayOfWeek(), 6);
        EXPECT_FALSE(holidays.contains(t.date));
        EXPECT_GT(t.minutes, 0);
        // The two ASSERTs come before the look-ups that use value(), which would quietly return a
        // default for an unknown activity.
        ASSERT_TRUE(employees.contains(worker));
        ASSERT_TRUE(chargeable.contains(activity));
        const QString client = QString::fromUtf8(t.client);
        // The rate is looked up again for the client, worker, activity and day. The row keeps
        // three characters of the activity, so the map supplies the whole code.
        EXPECT_EQ(t.rate, rateFor(db, client, worker, activityCode.value(activity), t.date).rate);
        // Clients whose rule rounds up are billed in units of six minutes: 42 minutes passes, 40
        // does not.
        if (roundingRuleFor(db, client).rounding == Rounding::Up) {
            EXPECT_EQ(t.minutes % 6, 0);
            ++sixMinuteEntries;
        }
        // An activity that is not chargeable still has its minutes and rate checked, but its total
        // must be zero.
        EXPECT_EQ(t.total, chargeable.value(activity) ? Money::charge(t.rate, t.minutes) : Money());
        // Sums minutes by worker and by the Monday of the week. For Wednesday 2026-06-10 the day
        // number is 3, so 1 - 3 steps back two days to 2026-06-08.
        weekMinutes[worker + t.date.addDays(1 - t.date.dayOfWeek()).toString()] += t.minutes;
        if (unbilled && stopped.contains(QString::fromUtf8(t.client)))
            ++unbilledOfStopped;
    };
    db.read([&] {
        eachWipEntry(db, {}, [&](const TimeRow& t) {
            entry(t, true);
            wip += t.total;
        });
        eachInvoiceLine(db, {}, [&](const TimeRow& t) {
            const QString number = QString::fromUtf8(t.invoice).trimmed();
            // Added before the credit note test below, because the headers of credit notes are
            // compared with their own lines too.
            perInvoice[number] += t.total;
            if (notes.contains(number)) {
                credited += t.total; // a copy of the line credited, not an entry of its own
                return;
            }
            entry(t, false);
            lines += t.total;
        });
    });
    // The count covers unbilled entries and ordinary invoice lines. It also guards the checks
    // inside the lambda, which would pass unnoticed if no row were visited.
    EXPECT_GT(count, 5000);
    EXPECT_GT(sixMinuteEntries, 100);
    EXPECT_EQ(unbilledOfStopped, 0) << "a stopped client leaves with a last invoice";
    // The limit is 2400 minutes, a working week of 40 hours.
    for (auto it = weekMinutes.begin(); it != weekMinutes.end(); ++it)
        EXPECT_LE(it.value(), 40 * 60) << it.key().toStdString();
    EXPECT_GT(wip, Money());

    // The headers: the calculated charge and the amount billed are the lines'.
    Money calculated, actual;
    int invoices = 0;
    db.read([&] {
        eachInvoice(db, {}, [&](const InvoiceRow& i) {
            ++invoices;
            const QString number = QString::number(i.number);
            EXPECT_EQ(i.calculated, perInvoice.value(number)) << number.toStdString();
            EXPECT_EQ(i.actual, perInvoice.value(number)) << number.toStdString();
            // value() gives zero for a number that is not in the map, so a header of zero without
            // lines would pass the two comparisons above. This check catches it.
            EXPECT_TRUE(perInvoice.contains(number)) << number.toStdString() << " has no lines";
            // Credit notes are left out of the sums here just as they were left out of lines;
            // counting them on one side alone would break the equality below.
            if (notes.contains(number))
                return;
            calculated += i.calculated;
            actual += i.actual;
        });
    });
    // The lines of credit notes hold positive amounts, which is why they have to be kept apart:
    // added to lines, they would raise the billed sum instead of lowering it.
    EXPECT_GT(credited, Money());
    // Each header was found among the lines above. Equal counts add the other direction, that no
    // line names an invoice without a header.
    EXPECT_EQ(invoices, perInvoice.size());
    EXPECT_EQ(calculated, lines);
    EXPECT_EQ(actual, lines);
    EXPECT_EQ(printed(made.out, QStringLiteral("invoices billed")), lines);
    // The charged figure takes in unbilled and billed entries alike, while the billed figure above
    // is the invoice lines alone. Neither includes the credit notes.
    EXPECT_EQ(printed(made.out, QStringLiteral("time entries charged")), wip + lines);
}

TEST_F(DemoTest, OneSeedGivesOneDataSet) {
    const QString a = tmp.filePath(QStringLiteral("A")), b = tmp.filePath(QStringLiteral("B")),
                  c = tmp.filePath(QStringLiteral("C"));
    // A and B are made without a seed, so they also show that the seed used by default is fixed.
    ASSERT_EQ(demo(a).code, 0);
    ASSERT_EQ(demo(b).code, 0);
    ASSERT_EQ(demo(c, {QStringLiteral("--seed"), QStringLiteral("2")}).code, 0);
    const QStringList first = rows(a);
    // Two empty lists would be equal as well, so the size is checked before the comparison.
    EXPECT_GT(first.size(), 5000);
    EXPECT_EQ(first, rows(b));
    EXPECT_NE(first, rows(c));
}

// On a terminal the demo tells each month as it is done; in a pipe it says
// nothing on stderr (PassesCheckAndItsMoneyAgreesEverywhere).
TEST_F(DemoTest, OnATerminalEachMonthIsToldAsItIsDone) {
    // Calls the command inside the test process instead of starting the program, because the
    // environment can then claim that stderr is a terminal and collect the lines.
    QStringList err;
    admin::Environment env;
    env.whereami = home + u'/';
    env.today = QDate::fromString(kToday, Qt::ISODate);
    env.out = [](const QString&) {};
    env.err = [&err](const QString& line) { err << line; };
    env.write = [](QByteArrayView) { return true; };
    env.errIsTerminal = true;
    ASSERT_EQ(admin::run({QStringLiteral("demo"), tmp.filePath(QStringLiteral("DEMO")),
                          QStringLiteral("--today"), kToday},
                         env),
              admin::kOk)
        << err.join(u'\n').toStdString();
    // Twelve months back from the middle of June reach into 13 calendar months, with June at both
    // ends. Index 6 is therefore month 7, December 2025.
    ASSERT_EQ(err.size(), 13) << err.join(u'\n').toStdString();
    EXPECT_EQ(err.first(), QStringLiteral("June 2025 done (month 1 of 13)"));
    EXPECT_EQ(err.at(6), QStringLiteral("December 2025 done (month 7 of 13)"));
    EXPECT_EQ(err.last(), QStringLiteral("June 2026 done (month 13 of 13)"));
}

TEST_F(DemoTest, RefusesAFolderHoldingADataSetAndWrongUsage) {
    const QString dir = tmp.filePath(QStringLiteral("DATA"));
    ASSERT_EQ(admin({QStringLiteral("create"), dir}).code, 0);
    // Digests the whole temporary folder, home included, so a change to the configuration file
    // would show up as well as one to the data set.
    const auto files = [&] { return testsupport::fileDigests(tmp.path()); };
    const QStringList before = files();
    const Result r = demo(dir);
    // Code 1 is a refusal of a well-formed command; the wrong command lines below give 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              QStringList{QStringLiteral("quillon-admin: %1: already holds a data set").arg(dir)});
    EXPECT_EQ(files(), before);

    // Each line has one fault: no folder, an option without its value, a seed that is not a
    // number, a date that is not in ISO form, and an unknown option.
    const QList<QStringList> wrong = {
        {QStringLiteral("demo")},
        {QStringLiteral("demo"), dir, QStringLiteral("--seed")},
        {QStringLiteral("demo"), dir, QStringLiteral("--seed"), QStringLiteral("x")},
        {QStringLiteral("demo"), dir, QStringLiteral("--today"), QStringLiteral("15/06/2026")},
        {QStringLiteral("demo"), dir, QStringLiteral("--colour"), QStringLiteral("red")},
    };
    for (const QStringList& args : wrong) {
        const Result u = admin(args);
        EXPECT_EQ(u.code, 2) << args.join(u' ').toStdString();
        // An ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(u.err.size(), 1) << args.join(u' ').toStdString();
        EXPECT_TRUE(u.err.first().startsWith(QLatin1String("quillon-admin: wrong usage")));
    }
    // Compared once after all the runs, so it covers the wrong command lines together.
    EXPECT_EQ(files(), before);
}

} // namespace
