// quillon-admin copy between folders and the test server, and the check that
// follows every copy.
#include "store/maintenance/copy.h"
#include "store/datasets/dataset.h"
#include "store/datasets/locks.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/server/ops_support.h"
#include "tests/support/folder.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace store;
using opstest::Admin;

namespace {

class CopyTest : public opstest::ServerTest {
protected:
    // Initialised from tmp, which is a base-class member and so already exists here. Only the path
    // is formed; the data set at SOURCE comes from the create command in SetUp.
    QString source = tmp.filePath(QStringLiteral("SOURCE"));
    QString back = tmp.filePath(QStringLiteral("BACK"));

    void SetUp() override {
        opstest::ServerTest::SetUp();
        if (IsSkipped())
            return;
        const Admin r = admin({QStringLiteral("create"), source});
        ASSERT_EQ(r.code, 0) << qPrintable(r.errors());
        Database db = testsupport::openDataSet(source);
        fill(db);
    }

    // Three rows in every table, of every field type, the second marked
    // deleted; texts with quotes, blanks at the end and letters beyond ASCII.
    static void fill(Database& db) {
        for (const TableDef& def : dataSetTables()) {
            Table t(db, def);
            QList<qint64> made;
            for (int i = 1; i <= 3; ++i) {
                Values v;
                for (const FieldDef& f : t.presentFields()) {
                    switch (f.type) {
                    case FieldType::Character:
                        // Codes short enough for every code field, and one
                        // code space's tables apart: check finds codes held twice.
                        v[f.name] = f.name == QLatin1String("CODE")
                                        ? QStringLiteral("ç'%1%2").arg(i).arg(def.name.right(1))
                                        : QStringLiteral("%1'ç %2").arg(f.name).arg(i);
                        break;
                    case FieldType::Numeric:
                        v[f.name] = qint64(f.decimals > 0 ? 12345 + i : i * 7);
                        break;
                    case FieldType::Date:
                        v[f.name] = i == 3 ? QDate() : QDate(2024, 2, 28 + i);
                        break;
                    case FieldType::Logical:
                        v[f.name] = i % 2 == 1;
                        break;
                    case FieldType::Memo:
                        v[f.name] = QStringLiteral("line one\nline \"two\" %1").arg(i);
                        break;
                    case FieldType::Picture:
                        v[f.name] = QByteArray("\x00\x01\xff", 3);
                        break;
                    }
                }
                made << t.append(v);
            }
            t.markDeleted(made.at(1));
        }
    }

    static QString differenceBetween(const QString& a, const QString& b) {
        const Database x = testsupport::openDataSet(a);
        const Database y = testsupport::openDataSet(b);
        return firstDifference(x, y);
    }
};

TEST_F(CopyTest, FolderToServerToFolderKeepsEveryRowAndRecordNumber) {
    const QString onServer = serverEntry("roundtrip");
    const Admin up = admin({QStringLiteral("copy"), source, onServer});
    ASSERT_EQ(up.code, 0) << qPrintable(up.errors());
    EXPECT_TRUE(up.out.last().startsWith(QStringLiteral("Copy Completed: ")));
    EXPECT_TRUE(up.out.contains(QStringLiteral("POPWIP: 3 rows copied")));
    EXPECT_EQ(differenceBetween(source, onServer), QString());

    // A gap in the server's record numbers (a change rolled back) is kept too.
    qint64 gap = 0;
    {
        Database db = testsupport::openDataSet(onServer);
        Table wip(db, dataSetTable(QStringLiteral("POPWIP")));
        try {
            db.immediate([&] {
                gap = wip.append();
                throw Error(1, QStringLiteral("given up"));
            });
        } catch (const Error&) {
        }
        const qint64 after = wip.append({{QStringLiteral("CODE"), QStringLiteral("GAP")}});
        EXPECT_EQ(gap, 4) << "the copy moved the counter past the copied rows";
        EXPECT_EQ(after, 5);
    }

    const Admin down = admin({QStringLiteral("copy"), onServer, back});
    ASSERT_EQ(down.code, 0) << qPrintable(down.errors());
    EXPECT_EQ(differenceBetween(onServer, back), QString());
    {
        const Database db = testsupport::openDataSet(back);
        EXPECT_FALSE(
            Table(const_cast<Database&>(db), dataSetTable(QStringLiteral("POPWIP"))).get(gap));
        EXPECT_TRUE(
            Table(const_cast<Database&>(db), dataSetTable(QStringLiteral("POPWIP"))).isDeleted(2));
        EXPECT_EQ(testsupport::versionRow(db), kCurrentVersion);
    }
    // The copy is a data set like any other: check finds in it what it finds in
    // the original, whose made-up rows put payments and credit notes on no
    // invoice, and nothing of its structure.
    const Admin check = admin({QStringLiteral("check"), back});
    EXPECT_EQ(check.out, admin({QStringLiteral("check"), source}).out) << qPrintable(check.errors());
    EXPECT_EQ(check.out.filter(QStringLiteral("POP")), QStringList{});

    // Server to server, and the next insert on each side gets the next number.
    const QString second = serverEntry("second");
    ASSERT_EQ(admin({QStringLiteral("copy"), onServer, second}).code, 0);
    EXPECT_EQ(differenceBetween(onServer, second), QString());
    for (const QString& entry : {second, back}) {
        Database db = testsupport::openDataSet(entry);
        EXPECT_EQ(Table(db, dataSetTable(QStringLiteral("POPWIP"))).append(), 6)
            << qPrintable(entry);
    }
}

TEST_F(CopyTest, RefusedWhenTheDestinationHoldsADataSetAndNothingChanges) {
    const QString onServer = serverEntry("taken");
    ASSERT_EQ(admin({QStringLiteral("copy"), source, onServer}).code, 0);
    const QString other = tmp.filePath(QStringLiteral("OTHER"));
    ASSERT_EQ(admin({QStringLiteral("create"), other}).code, 0);

    // The digests cover files under the temporary folder only, so the server side is compared
    // separately with differenceBetween after the loop.
    const QStringList files = snapshot();
    // The pairs cover a folder onto a filled server database, the server onto a filled folder, and
    // a data set onto itself. Each destination is already taken, so all three must give the same
    // refusal.
    for (const auto& [from, to] :
         {std::pair{other, onServer}, std::pair{onServer, source}, std::pair{source, source}}) {
        const Admin r = admin({QStringLiteral("copy"), from, to});
        EXPECT_EQ(r.code, 1) << qPrintable(from + QStringLiteral(" -> ") + to);
        ASSERT_EQ(r.err.size(), 1) << qPrintable(r.errors());
        EXPECT_EQ(r.err.first(), QStringLiteral("quillon-admin: %1 already holds a data set")
                                     .arg(DataSetLocation::resolve(to).folder()));
    }
    EXPECT_EQ(snapshot(), files);
    EXPECT_EQ(differenceBetween(source, onServer), QString());

    // No data set at the source; an empty folder and a database of no one.
    const QString empty = tmp.filePath(QStringLiteral("EMPTY"));
    QDir().mkpath(empty);
    const Admin none = admin({QStringLiteral("copy"), empty, back});
    EXPECT_EQ(none.code, 1);
    // The refusal must come before the destination is made: not even an empty BACK folder may
    // appear. The later copies in this test rely on that, as they use the same path.
    EXPECT_FALSE(QFileInfo::exists(back));
    // serverEntry drops a database of that name before returning the entry, so the source is
    // certain to be missing on the server.
    const Admin missing = admin({QStringLiteral("copy"), serverEntry("nothing"), back});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.errors().contains(QStringLiteral("does not exist")))
        << qPrintable(missing.errors());
    EXPECT_FALSE(QFileInfo::exists(back));

    // A pack or upgrade under way at the source refuses the copy.
    {
        // The hold belongs to this process and quillon-admin runs in another, so the refusal shows
        // that it works across processes. It must stay in scope until the command has ended.
        const auto held = ExclusiveUse::take(DataSetLocation::resolve(onServer));
        ASSERT_TRUE(held);
        const Admin r = admin({QStringLiteral("copy"), onServer, back});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.errors().contains(QStringLiteral("another workstation is packing")))
            << qPrintable(r.errors());
    }
    EXPECT_FALSE(QFileInfo::exists(back + QStringLiteral("/Quillon.DBC")));
}

// Until it is checked, a copy is no data set: one interrupted (a crash, a
// power cut) is never opened as one.
TEST_F(CopyTest, AnUnfinishedCopyIsNoDataSetUntilItIsChecked) {
    for (const QString& to : {serverEntry("unfinished"), tmp.filePath(QStringLiteral("UNFIN"))}) {
        CopyProgress progress;
        bool refusedMeanwhile = false;
        progress.beforeCheck = [&](Database&) {
            try {
                testsupport::openDataSet(to);
            } catch (const Error&) {
                refusedMeanwhile = true;
            }
        };
        const CopyResult r =
            copyDataSet(DataSetLocation::resolve(source), DataSetLocation::resolve(to), progress);
        EXPECT_EQ(r.outcome, CopyOutcome::Done) << qPrintable(r.why);
        EXPECT_TRUE(refusedMeanwhile) << qPrintable(to);
        EXPECT_EQ(differenceBetween(source, to), QString());
    }
}

// The check compares what was written with the source: a copy that differs
// in one value, one mark or one record is reported and removed.
TEST_F(CopyTest, TheCheckFindsADifferenceAndTheCopyIsRemoved) {
    struct Case {
        const char* what;
        std::function<void(Database&)> spoil;
        const char* found;
    };
    const QList<Case> cases{
        {"a value",
         [](Database& db) {
             Table(db, dataSetTable(QStringLiteral("POPCLNT")))
                 .replace(3, {{QStringLiteral("DESC"), QStringLiteral("Someone else")}});
         },
         "POPCLNT: record 3, DESC is"},
        {"a deleted mark",
         [](Database& db) { Table(db, dataSetTable(QStringLiteral("POPWIP"))).recall(2); },
         "POPWIP: record 2, _DELETED is \"1\" in the source but \"0\" in the copy"},
        {"a row more",
         [](Database& db) { Table(db, dataSetTable(QStringLiteral("POPEMP"))).append(); },
         "POPEMP: record 4 is in the copy only"},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool toServer : {true, false}) {
            const QString to = toServer ? serverEntry(QStringLiteral("spoilt%1").arg(n++))
                                        : tmp.filePath(QStringLiteral("SPOILT%1").arg(n++));
            CopyProgress progress;
            progress.beforeCheck = c.spoil;
            const CopyResult r = copyDataSet(DataSetLocation::resolve(source),
                                             DataSetLocation::resolve(to), progress);
            EXPECT_EQ(r.outcome, CopyOutcome::CheckFailed) << c.what << " " << qPrintable(to);
            EXPECT_TRUE(r.why.contains(QLatin1String(c.found))) << qPrintable(r.why);
            EXPECT_THROW(testsupport::openDataSet(to), Error) << c.what << " " << qPrintable(to);
            if (!toServer) {
                EXPECT_EQ(QDir(to).entryList({QStringLiteral("Quillon.DBC*")}), QStringList());
            }
        }
    }
}

} // namespace

namespace {

// A text that begins with a byte-order mark moves to the server and back (the
// server keeps it; its driver reads it without); one holding NUL, which a
// server cannot keep, stops the copy at once, naming its row, and nothing is
// left on the server.
TEST_F(CopyTest, ATextWithALeadingByteOrderMarkMovesAndOneWithNulIsRefusedByRow) {
    qint64 marked = 0;
    {
        Database db = testsupport::openDataSet(source);
        marked = Table(db, dataSetTable(QStringLiteral("POPCLNT")))
                     .append({{QStringLiteral("CODE"), QStringLiteral("BOM")},
                              {QStringLiteral("DESC"), QStringLiteral("\uFEFFMarked name")}});
    }
    const QString to = serverEntry("bom");
    const Admin there = admin({QStringLiteral("copy"), source, to});
    ASSERT_EQ(there.code, 0) << qPrintable(there.errors());
    const Admin returned = admin({QStringLiteral("copy"), to, back});
    ASSERT_EQ(returned.code, 0) << qPrintable(returned.errors());
    {
        const Database db = testsupport::openDataSet(back);
        const auto row =
            Table(const_cast<Database&>(db), dataSetTable(QStringLiteral("POPCLNT"))).get(marked);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->text(QStringLiteral("DESC")).contains(QStringLiteral("Marked name")));
    }

    qint64 nul = 0;
    {
        Database db = testsupport::openDataSet(source);
        nul = Table(db, dataSetTable(QStringLiteral("POPCLNT")))
                  .append({{QStringLiteral("CODE"), QStringLiteral("NUL")},
                           {QStringLiteral("DESC"),
                            QStringLiteral("before") + QChar(0) + QStringLiteral("after")}});
    }
    const QString refused = serverEntry("nul");
    const Admin r = admin({QStringLiteral("copy"), source, refused});
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.err.size(), 1) << qPrintable(r.errors());
    EXPECT_TRUE(r.err.first().contains(
        QStringLiteral("POPCLNT: record %1, DESC holds a NUL character").arg(nul)))
        << qPrintable(r.errors());
    EXPECT_TRUE(admin({QStringLiteral("check"), refused})
                    .err.value(0)
                    .contains(QStringLiteral("does not exist")));
}

} // namespace
