#pragma once
// The benchmarks' data set: 1,000,000 time entries (every tenth one deleted)
// and 100,000 invoice lines, built once per run in a temporary folder, and the
// sqlite3 helpers that build it and that the floors are written with.
#include "store/dataset.h"
#include "store/maketables.h"
#include "store/schema.h"
#include "store/upgrade.h"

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

// --- sqlite3 helpers for the floor and the fast build -------------------------

inline void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

inline void exec(sqlite3* db, const std::string& sql) {
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

inline sqlite3* openRaw(const QString& file, bool durable = true) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.toLocal8Bit().constData(), &db), db, "open");
    sqlite3_busy_timeout(db, 10000);
    exec(db, "PRAGMA journal_mode=DELETE");
    exec(db, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    return db;
}

struct Stmt {
    Stmt(sqlite3* db, const std::string& sql) : db_(db) {
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), db, sql.c_str());
    }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    void text(int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.c_str(), -1, SQLITE_TRANSIENT);
    }
    void integer(int i, sqlite3_int64 v) { sqlite3_bind_int64(s, i, v); }
    void real(int i, double v) { sqlite3_bind_double(s, i, v); }
    int step() {
        const int rc = sqlite3_step(s);
        check(rc, db_, sqlite3_sql(s));
        return rc;
    }
    void reset() { sqlite3_reset(s); }
    sqlite3_stmt* s = nullptr;
    sqlite3* db_;
};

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
