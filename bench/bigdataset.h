#pragma once
// The benchmarks' data set: 1,000,000 time entries (every tenth one deleted)
// and 100,000 invoice lines, built once per run in a temporary folder with
// the sqlite3 helpers of rawsqlite.h; the helpers that fill it, for the
// benchmarks' own data sets; and data sets of 10^4 to 10^6 entries.
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/engine/schema.h"
#include "store/maintenance/upgrade.h"

#include "rawsqlite.h"
#include "tests/support/folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace benchdata {

using namespace store;

constexpr int kWip = 1'000'000;
constexpr int kInvd = 100'000;
constexpr int kClients = 500;

inline std::string code10(sqlite3_int64 n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%10lld", static_cast<long long>(n));
    return buf;
}

// A letter and a number, blank-filled on the right to `width` characters.
inline std::string key(char letter, sqlite3_int64 n, int width) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%-*lld", letter, width - 1, static_cast<long long>(n));
    return std::string(buf, static_cast<size_t>(width));
}

inline std::string client(sqlite3_int64 n) {
    return key('C', n % kClients, 8);
}

inline const char* kInsertEntry =
    "INSERT INTO %s (\"_DELETED\",\"CODE\",\"CLIENT\",\"WORKER\",\"ACTTYPE\",\"REFDATE\","
    "\"REFTIME\",\"INVOICENO\",\"CHGRATE\",\"CHGTOTAL\",\"COMMENTS\",\"FLAG\") "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)";

inline std::string insertSql(const char* table) {
    char buf[512];
    std::snprintf(buf, sizeof buf, kInsertEntry, table);
    return buf;
}

inline void bindEntry(Stmt& st, sqlite3_int64 n, bool deleted, size_t actWidth) {
    st.integer(1, deleted ? 1 : 0);
    st.text(2, code10(n));
    st.text(3, client(n));
    st.text(4, key('W', n % 20, 8));
    st.text(5, key('A', n % 10, static_cast<int>(actWidth)));
    char date[16];
    std::snprintf(date, sizeof date, "2024-%02d-%02d", static_cast<int>(n % 12) + 1,
                  static_cast<int>(n % 28) + 1);
    st.text(6, date);
    st.real(7, 90.0);
    st.text(8, std::string(10, ' '));
    st.real(9, 100.0);
    st.real(10, 150.0);
    char comment[32];
    std::snprintf(comment, sizeof comment, "entry %lld", static_cast<long long>(n));
    st.text(11, comment);
    st.integer(12, 0);
}

// Appends entries `first` to `last` to `table` with the values above, every
// `deletedEvery`-th one deleted (0: none).
inline void appendEntries(sqlite3* db, const char* table, sqlite3_int64 first,
                          sqlite3_int64 last, int deletedEvery, size_t actWidth) {
    Stmt st(db, insertSql(table));
    for (sqlite3_int64 n = first; n <= last; ++n) {
        bindEntry(st, n, deletedEvery > 0 && n % deletedEvery == 0, actWidth);
        st.step();
        st.reset();
    }
}

// A fresh data set in `folder` (made if missing) at the current structure,
// its tables filled by `fill` in one transaction.
template <class Fill>
void makeBenchDataSet(const QString& folder, const QString& home, Fill&& fill) {
    QDir().mkpath(home);
    QDir().mkpath(folder);
    if (makeTables({folder, home, QDate(2024, 3, 11)}, {}) != MakeOutcome::Done)
        throw std::runtime_error("cannot create the data set");
    testsupport::upgradeDataSet(folder, {});
    sqlite3* db = openRaw(containerPath(folder), false);
    exec(db, "BEGIN");
    fill(db);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The data set's container written through to the disk, so that what is
// measured next does not wait for the writing back of its set-up.
inline void flushDataSet(const QString& folder) {
    QFile file(containerPath(folder));
    if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
        throw std::runtime_error("cannot flush the data set");
}

// --- The data set, built once ---------------------------------------------------

struct World {
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME/"));
    QString big = tmp.filePath(QStringLiteral("BIG/"));     // the data set
    QString packed = tmp.filePath(QStringLiteral("PACK/")); // copies for packing
    QString baseFile;                                       // a pristine copy

    World() {
        QDir().mkpath(packed);
        makeBenchDataSet(big, home, [](sqlite3* db) {
            appendEntries(db, "POPINVD", 1, kInvd, 0, 3);
            appendEntries(db, "POPWIP", kInvd + 1, kInvd + kWip, 10, 5);
        });
        baseFile = tmp.filePath(QStringLiteral("base.DBC"));
        QFile::copy(containerPath(big), baseFile);
    }

    // A fresh copy of the big data set in PACK/, to be packed.
    QString freshCopy() {
        const QString file = containerPath(packed);
        QFile::remove(file);
        QFile::copy(baseFile, file);
        return file;
    }
};

inline World& world() {
    static World w;
    return w;
}

// Data sets of `entries` visible time entries and nothing else, one per
// size, built on first use: for how cost grows with the data set.
inline QTemporaryDir& sizedFolders() {
    static QTemporaryDir tmp;
    return tmp;
}
// Their program folder.
inline QString sizedHome() {
    return sizedFolders().filePath(QStringLiteral("HOME/"));
}
inline QString sizedDataSet(int entries) {
    const QString folder = sizedFolders().filePath(QStringLiteral("N%1/").arg(entries));
    if (!QFile::exists(containerPath(folder)))
        makeBenchDataSet(folder, sizedHome(),
                         [&](sqlite3* db) { appendEntries(db, "POPWIP", 1, entries, 0, 5); });
    return folder;
}

} // namespace benchdata
