#pragma once
// The benchmarks' data set: 1,000,000 time entries (every tenth one deleted)
// and 100,000 invoice lines, built once per run in a temporary folder with
// the sqlite3 helpers of rawsqlite.h.
#include "store/dataset.h"
#include "store/maketables.h"
#include "store/schema.h"
#include "store/upgrade.h"

#include "rawsqlite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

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

// --- The data set, built once ---------------------------------------------------

struct World {
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME/"));
    QString big = tmp.filePath(QStringLiteral("BIG/"));     // the data set
    QString packed = tmp.filePath(QStringLiteral("PACK/")); // copies for packing
    QString baseFile;                                       // a pristine copy

    World() {
        QDir().mkpath(home);
        QDir().mkpath(big);
        QDir().mkpath(packed);
        if (makeTables({big, home, QDate(2024, 3, 11)}, {}) != MakeOutcome::Done)
            throw std::runtime_error("cannot create the data set");
        upgradeDataSet(big, {});
        const QString file = containerPath(big);
        sqlite3* db = openRaw(file, false);
        exec(db, "BEGIN");
        {
            Stmt invd(db, insertSql("POPINVD"));
            for (sqlite3_int64 n = 1; n <= kInvd; ++n) {
                bindEntry(invd, n, false, 3);
                invd.step();
                invd.reset();
            }
            Stmt wip(db, insertSql("POPWIP"));
            for (sqlite3_int64 n = kInvd + 1; n <= kInvd + kWip; ++n) {
                bindEntry(wip, n, n % 10 == 0, 5);
                wip.step();
                wip.reset();
            }
        }
        exec(db, "COMMIT");
        sqlite3_close(db);
        baseFile = tmp.filePath(QStringLiteral("base.DBC"));
        QFile::copy(file, baseFile);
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

} // namespace benchdata
