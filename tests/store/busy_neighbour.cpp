// store_busy_neighbour MODE CONTAINER [MS]: another program's connection to a
// container, through SQLite itself, that keeps others waiting.
//   read CONTAINER MS   holds a read transaction open for MS milliseconds
//                       ("reading" once it holds it, "done" at the end)
//   write CONTAINER     makes a change and commits it, waiting as long as
//                       readers hold the file; meanwhile no new reader gets
//                       in ("committing" when the commit starts, "committed")
//   trywrite CONTAINER  tries once, without waiting, to begin a change:
//                       "refused" or "began"
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

bool run(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 3;
    sqlite3_busy_timeout(db, 120000);
    int rc = 0;
    if (std::strcmp(argv[1], "read") == 0 && argc > 3) {
        // The read lock is kept until the transaction ends.
        if (!run(db, "BEGIN") || !run(db, "SELECT count(*) FROM sqlite_master"))
            return 4;
        say("reading");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
        rc = run(db, "COMMIT") ? 0 : 4;
        say("done");
    } else if (std::strcmp(argv[1], "write") == 0) {
        if (!run(db, "BEGIN IMMEDIATE") || !run(db, "PRAGMA user_version=7"))
            return 4;
        say("committing");
        rc = run(db, "COMMIT") ? 0 : 4;
        say("committed");
    } else if (std::strcmp(argv[1], "trywrite") == 0) {
        sqlite3_busy_timeout(db, 0);
        say(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
                ? "began"
                : "refused");
    } else {
        rc = 2;
    }
    sqlite3_close(db);
    return rc;
}
