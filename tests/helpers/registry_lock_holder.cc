// Holds a registry database's write lock, as another process's long transaction would (started by the
// registry tests, which end it with a signal).
//
//   registry_lock_holder <database file> <milliseconds>
// Takes the write lock (BEGIN IMMEDIATE), holds it that long, then rolls back. Exit status: 0, or 2
// when the lock was not had within 10 s.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
    sqlite3_busy_timeout(db, 10000);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "lock: %s\n", sqlite3_errmsg(db));
        return 2;
    }
    usleep(static_cast<useconds_t>(std::strtoul(argv[2], nullptr, 10) * 1000));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
