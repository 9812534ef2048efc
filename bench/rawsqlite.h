/*
 * Thin wrappers over the sqlite3 C API that turn failing result codes from opening, running and
 * stepping SQL into exceptions. openRaw gives a configured connection, and Stmt holds one prepared
 * statement on it. Values are bound, the statement is stepped, and it must be reset before it is
 * bound again, which once() does itself. The connection is a plain pointer: the caller closes it,
 * after the Stmt objects on it have been destroyed.
 */
#pragma once
// The sqlite3 helpers the benchmarks' floors and fast builds are written with.
#include <QString>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace benchdata {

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
    Stmt(sqlite3* db, const char* sql) : Stmt(db, std::string(sql)) {}
    Stmt(sqlite3* db, const QString& sql) : Stmt(db, sql.toStdString()) {}
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    void text(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be passed. Bound
        // values stay in place over a reset.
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
    // One step, then ready again: true when it gave a row.
    bool once() {
        const bool row = step() == SQLITE_ROW;
        sqlite3_reset(s);
        return row;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3* db_;
};

} // namespace benchdata
