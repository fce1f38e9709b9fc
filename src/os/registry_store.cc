/*
 * Keeps registry keys and values in SQLite through one connection that holds two databases, "main"
 * for lasting keys and "vol" for volatile ones, so that a single query can read both. Opening
 * checks or makes the files, sets their journal mode, prepares the tables and attaches the second
 * database; a file that is absent is replaced by an empty one in memory until stale() reports it.
 * Work runs between begin and commit. A failed read only records its error, which commit turns
 * into a rollback, while a failed write returns the error and clears it, so the caller must then
 * roll back itself.
 */
#include "os/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "os/clock.h"
#include "os/last_error.h"
#include "os/registry_names.h"
#include "os/win_errors.h"

namespace hlx::os::registry {

namespace {

// The longest wait for a lock, and the upper bound that the testing override is cut to.
constexpr int kBusyTimeoutMs = 15000;
// Kept in the file's user_version, where 0 means that no tables were made yet. A reader without
// write access treats a file with another number as empty.
constexpr int kSchemaVersion = 1;

// Folded paths are compared as bytes, so they are stored big-endian; names as written, little-endian.
std::string toBigEndian(std::u16string_view text) {
    // The high byte must come first for byte order to equal unit order: 0x00FF and 0x0100 are
    // stored as 00 FF and 01 00, which sort rightly, while little-endian FF 00 and 00 01 would
    // sort the other way round.
    std::string out(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] >> 8);
        out[2 * i + 1] = static_cast<char>(text[i] & 0xFF);
    }
    return out;
}

std::u16string fromLittleEndian(const void* bytes, int size) {
    // SQLite gives a null pointer for a zero-length blob, so null here is an ordinary empty name.
    if (bytes == nullptr || size < 2) return {};
    return fromUtf16le(std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(size)));
}

std::string columnBytes(sqlite3_stmt* stmt, int column) {
    // The blob is fetched before its size, the order SQLite documents, because fetching may
    // convert the column and change its length.
    const void* data = sqlite3_column_blob(stmt, column);
    int size = sqlite3_column_bytes(stmt, column);
    if (data == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Binds bytes as a blob; an empty blob stays a zero-length blob (never NULL).
void bindBlob(sqlite3_stmt* stmt, int index, std::string_view bytes) {
    // An empty view may carry a null pointer, which SQLite would bind as NULL; the NOT NULL
    // columns would refuse that and a comparison with it would match no row.
    static const char kEmpty = 0;
    // SQLite must take its own copy, since callers pass temporaries that are gone before the
    // statement is stepped.
    sqlite3_bind_blob(stmt, index, bytes.empty() ? &kEmpty : bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Resets the statement when the scope ends, so that no statement keeps a read open.
struct StatementScope {
    explicit StatementScope(sqlite3_stmt* s) : stmt(s) {}
    // Columns must be copied out before this runs, as a reset ends their lifetime. Returning a row
    // built from the statement is fine: the result is made before the scope's destructor. Clearing
    // the bindings also frees the copied blobs, which a cached statement would otherwise hold
    // until its next use.
    ~StatementScope() {
        if (stmt != nullptr) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
    sqlite3_stmt* stmt;
};

mode_t modeOf(FileKind kind) {
    switch (kind) {
        case FileKind::Private: return 0600;
        case FileKind::OwnerWritten: return 0644;
        case FileKind::AllUsersWritable: return 0666;
    }
    return 0600;
}

// Makes an empty file and never opens one that is there. Finding one counts as success, without a
// look at its owner or mode; for the database itself prepareFile makes those checks afterwards.
uint32_t createFile(const std::string& path, FileKind kind, uid_t owner) {
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, modeOf(kind));
    if (fd < 0) return errno == EEXIST ? 0 : winErrorFromErrno(errno);
    uint32_t rc = 0;
    // The mode must not depend on the umask; a file that root makes for another owner is that owner's.
    if (fchmod(fd, modeOf(kind)) != 0) rc = winErrorFromErrno(errno);
    // Only the user is changed; a group of -1 leaves the group as it is.
    if (rc == 0 && geteuid() == 0 && owner != 0 && fchown(fd, owner, static_cast<gid_t>(-1)) != 0) {
        rc = winErrorFromErrno(errno);
    }
    ::close(fd);
    // A file left behind with the wrong owner would be refused by prepareFile at the next open, so
    // a half-made one is removed.
    if (rc != 0) ::unlink(path.c_str());
    return rc;
}

// Checks an existing file: a regular file (never a link) of the expected owner whose mode lets no one
// else write it (the all-users writable file excepted). Sets *exists.
uint32_t prepareFile(const StoreFile& file, bool* exists) {
    *exists = false;
    struct stat st {};
    if (lstat(file.path.c_str(), &st) != 0) {
        if (errno != ENOENT) return winErrorFromErrno(errno);
        // Success with *exists still false: the caller goes on with an empty store in memory.
        if (!file.mayCreate) return 0;
        // Another process may make the file after the lstat above. createFile then reports
        // success, and the second lstat examines whichever file won.
        uint32_t rc = createFile(file.path, file.kind, file.owner);
        if (rc == 0 && file.kind == FileKind::AllUsersWritable) {
            // Any user commits through this journal, so it must exist before anyone but the owner
            // writes (no one else may create files in the directory).
            rc = createFile(file.path + "-journal", file.kind, file.owner);
        }
        if (rc != 0) return rc;
        if (lstat(file.path.c_str(), &st) != 0) return winErrorFromErrno(errno);
    }
    if (file.kind == FileKind::OwnerWritten && file.writable) {
        // Readers without write access read the WAL through these two files: the owner makes them
        // with the file's mode (SQLite's own would follow the umask) and keeps them (persistent WAL).
        for (const char* suffix : {"-wal", "-shm"}) {
            // This runs at each writable open, not only when the database is new: files that are
            // there are left alone and a missing one is made again.
            uint32_t rc = createFile(file.path + suffix, file.kind, file.owner);
            if (rc != 0) return rc;
        }
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != file.owner) return err::kAccessDenied;
    // For a private file any right of group or others is too much, reading included: 0640 & 077
    // leaves 040 and is refused.
    if (file.kind == FileKind::Private && (st.st_mode & 077) != 0) return err::kAccessDenied;
    // Here only the write bits count: 0644 & 022 is 0 and passes, 0664 & 022 leaves 020 and is
    // refused.
    if (file.kind == FileKind::OwnerWritten && (st.st_mode & 022) != 0) return err::kAccessDenied;
    *exists = true;
    return 0;
}

std::string uriFor(const std::string& path, bool writable) {
    std::string uri = "file:";
    for (char c : path) {
        // These three would end the path or start an escape in a URI, so they are written as hex:
        // a path "a?b" becomes "file:a%3Fb?mode=rw".
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789ABCDEF";
            uri.push_back('%');
            uri.push_back(kHex[(static_cast<unsigned char>(c) >> 4) & 0xF]);
            uri.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
        } else {
            uri.push_back(c);
        }
    }
    // Neither mode creates a file. One that vanished after prepareFile makes the open fail, rather
    // than being made again with SQLite's own rights.
    uri += writable ? "?mode=rw" : "?mode=ro";
    return uri;
}

// The kernel picks a new id at each boot, so a stored id that differs marks volatile data from an
// earlier one.
std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Supplies the start of a new file's key id sequence. Because files start at random places, an id
// remembered from a removed file is unlikely to name a key in its successor. The ids are also
// never 0, which leaves 0 free for a reference to a key without a row.
int64_t randomStart() {
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) r = static_cast<uint64_t>(time(nullptr));
    // Between 2^32 and 2^52: far from both ends, so that counting up from it never wraps.
    return static_cast<int64_t>((r & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 32));
}

int exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// Shared by all stores and read when a deadline is started, so a change does not move a deadline
// that is already running.
std::atomic<int> lockTimeoutMs{kBusyTimeoutMs};

int64_t monotonicUs() { return static_cast<int64_t>(monotonicNanoseconds() / 1000); }

// Waits for a lock another process holds, until the call's deadline (`arg`, a LockDeadline): short
// sleeps at first (commits take tens of microseconds), growing to 2 ms. SQLite's own handler sleeps in
// steps of up to 100 ms, which leaves the store idle under contention.
int waitForLock(void* arg, int attempt) {
    constexpr int kLongestUs = 2000;
    const int64_t left = static_cast<const LockDeadline*>(arg)->atUs - monotonicUs();
    // Returning 0 tells SQLite to give up, and the pending call ends with SQLITE_BUSY.
    if (left <= 0) return 0;
    // The sleeps are 50, 100, 200, 400, 800 and 1600 microseconds for attempts 0 to 5, then 2000.
    // Testing the attempt first also keeps the shift from growing without bound.
    int64_t sleep = attempt >= 6 ? kLongestUs : std::min<int64_t>(int64_t{50} << attempt, kLongestUs);
    // The last sleep is cut to the time left, so a wait does not run a whole step past its
    // deadline.
    usleep(static_cast<useconds_t>(std::min(sleep, left)));
    return 1;
}

// The same, waiting out a lock that SQLite does not wait for itself (changing the journal mode takes
// the file's exclusive lock without calling the busy handler). Each try may also wait in the busy
// handler: both end at the one deadline.
int execWaiting(sqlite3* db, const std::string& sql, const LockDeadline& deadline) {
    int rc = exec(db, sql);
    // The low byte is the primary code, and extended codes must match too: SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xFF is 5, SQLITE_BUSY.
    while ((rc & 0xFF) == SQLITE_BUSY && monotonicUs() < deadline.atUs) {
        usleep(2000);
        rc = exec(db, sql);
    }
    return rc;
}

// Gives -1 when the version cannot be read, which callers must keep apart from 0: only 0 lets
// prepareSchema create tables. The schema name is pasted into the SQL because a name cannot be
// bound as a parameter; callers pass only "main" or "vol".
int schemaVersion(sqlite3* db, const std::string& schema) {
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, ("PRAGMA " + schema + ".user_version").c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        version = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return version;
}

std::string metaValue(sqlite3* db, const std::string& schema, const char* name) {
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    // A file without the meta table fails to prepare here and simply yields an empty value.
    if (sqlite3_prepare_v2(db, ("SELECT value FROM " + schema + ".meta WHERE name=?1").c_str(), -1, &stmt,
                           nullptr) == SQLITE_OK) {
        // No copy is needed, since the statement is finalized before the caller's name can go
        // away.
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            if (text != nullptr) value = reinterpret_cast<const char*>(text);
        }
    }
    sqlite3_finalize(stmt);
    return value;
}

// True when the tables of the current version are there and a volatile file was written in this boot:
// then a writer's open has nothing to do and takes no lock (a new process's first read never waits
// behind another process's write).
bool schemaReady(sqlite3* db, const std::string& schema, bool dropOnNewBoot) {
    // The version is tested first, so the meta table is read only where it is known to have been
    // made.
    return schemaVersion(db, schema) == kSchemaVersion && (!dropOnNewBoot || metaValue(db, schema, "boot") == bootId());
}

// Creates the tables in `schema` (a writer's connection) when the file has none yet, and empties a
// volatile file that was written before this boot. Only that takes the write lock.
int prepareSchema(sqlite3* db, const std::string& schema, bool dropOnNewBoot, const LockDeadline& deadline) {
    if (schemaReady(db, schema, dropOnNewBoot)) return SQLITE_OK;
    const std::string s = schema + ".";
    int rc = execWaiting(db, "BEGIN IMMEDIATE", deadline);
    if (rc != SQLITE_OK) return rc;
    // The version is read again now that the write lock is held. Another process may have made the
    // tables while this one waited; it then finds version 1 and commits without a change.
    if (schemaVersion(db, schema) == 0) {
        // UNIQUE(tree, fold) allows one row per path within this database, and the cascade removes
        // a key's values with it. AUTOINCREMENT never hands out a deleted id again, so a stale
        // reference cannot come to mean a newer key. The sequence row is inserted before any key,
        // so the first key gets the random start plus one. The version is set last, within the
        // same transaction, so other connections see either no tables or all of them.
        std::string sql =
            "CREATE TABLE IF NOT EXISTS " + s + "meta(name TEXT PRIMARY KEY, value TEXT);"
            "CREATE TABLE IF NOT EXISTS " + s + "keys(id INTEGER PRIMARY KEY AUTOINCREMENT, tree TEXT NOT NULL,"
            " parent BLOB, fold BLOB NOT NULL, name BLOB NOT NULL, class BLOB NOT NULL,"
            " written INTEGER NOT NULL, UNIQUE(tree, fold));"
            "CREATE INDEX IF NOT EXISTS " + s + "keys_children ON keys(tree, parent, fold);"
            "CREATE TABLE IF NOT EXISTS " + s + "vals(id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE, fold BLOB NOT NULL,"
            " name BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
            "INSERT INTO " + s + "sqlite_sequence(name, seq) VALUES('keys', " + std::to_string(randomStart()) + ");"
            "PRAGMA " + s + "user_version = " + std::to_string(kSchemaVersion) + ";";
        rc = exec(db, sql);
        if (rc == SQLITE_OK && dropOnNewBoot) {
            // Written in the transaction that makes the tables, so the file never appears ready
            // without its boot id.
            rc = exec(db, "INSERT OR REPLACE INTO " + s + "meta(name, value) VALUES('boot', '" + bootId() + "')");
        }
    } else if (dropOnNewBoot && metaValue(db, schema, "boot") != bootId()) {
        // The tables and the id sequence stay, so keys made after the restart get ids above those
        // of the earlier boot. The new boot id is committed together with the deletions: a process
        // that stops midway leaves the old id, and the next writer empties the file again.
        rc = exec(db, "DELETE FROM " + s + "vals; DELETE FROM " + s + "keys;"
                      "INSERT OR REPLACE INTO " + s + "meta(name, value) VALUES('boot', '" + bootId() + "')");
    }
    if (rc != SQLITE_OK) {
        // The connection outlives this failure for a while, and an open transaction would keep the
        // write lock.
        exec(db, "ROLLBACK");
        return rc;
    }
    return exec(db, "COMMIT");
}

// WAL lets others read while the owner writes. PERSIST keeps the rollback journal file after a
// commit instead of deleting it, so users who cannot create files in the directory still find the
// one prepareFile made.
const char* journalMode(FileKind kind) {
    switch (kind) {
        case FileKind::Private: return "WAL";
        case FileKind::OwnerWritten: return "WAL";
        case FileKind::AllUsersWritable: return "PERSIST";
    }
    return "DELETE";
}

int configure(sqlite3* db, const std::string& schema, FileKind kind, const LockDeadline& deadline) {
    if (kind == FileKind::OwnerWritten) {
        // The -wal and -shm files stay when the last writer closes: readers cannot make them.
        int persist = 1;
        sqlite3_file_control(db, schema.c_str(), SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    // WAL is recorded in the file, but PERSIST holds only for this connection, so the mode is set
    // at each writable open.
    int rc = execWaiting(db, std::string("PRAGMA ") + schema + ".journal_mode=" + journalMode(kind), deadline);
    // As the Windows registry writes its hives lazily: a power loss may lose the last commits of a WAL
    // file, never its consistency.
    if (rc == SQLITE_OK && kind != FileKind::AllUsersWritable) rc = exec(db, "PRAGMA " + schema + ".synchronous=NORMAL");
    return rc;
}

// Gives a memory database the same tables as a file, so the queries need no case for absent ones.
// It is always new, hence no boot check.
int createMemorySchema(sqlite3* db, const std::string& schema, const LockDeadline& deadline) {
    return prepareSchema(db, schema, false, deadline);
}

}  // namespace

uint32_t winErrorFromSqlite(int rc) {
    // Extended codes are cut to their primary one: SQLITE_IOERR_READ is 266, and 266 & 0xFF is 10,
    // SQLITE_IOERR, which ends in the default case.
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return 0;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN: return err::kAccessDenied;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return err::kBusy;
        case SQLITE_NOMEM: return err::kOutOfMemory;
        case SQLITE_FULL: return err::kDiskFull;
        case SQLITE_TOOBIG: return err::kInvalidParameter;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_SCHEMA:
        // Inserting a path that its database already holds breaks the UNIQUE rule and is reported
        // as corruption, so callers must look a key up before they insert it.
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH: return err::kRegistryCorrupt;
        default: return err::kRegistryIoFailed;
    }
}

// Builds a store from its lasting and its volatile file; an empty path asks for a memory database.
// *out is set only on full success, and on an early return the destructor closes what was opened.
uint32_t Store::open(const StoreFile& main, const StoreFile& vol, std::unique_ptr<Store>* out) {
    std::unique_ptr<Store> store(new Store());
    // Started before the first file is touched, so all lock waits of one open share a single time
    // limit.
    store->startDeadline();
    bool exists = false;
    uint32_t rc = main.path.empty() ? 0 : prepareFile(main, &exists);
    if (rc != 0) return rc;
    // The connection itself is read-write (so that an empty in-memory part can be attached); a file
    // that the caller may not write is opened read-only by its URI.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_READWRITE;
    std::string name = uriFor(main.path, main.writable);
    if (!exists) {
        // No file: an empty store in memory, noticed again when the file appears.
        store->absentMain_ = main.path;
        store->memoryMain_ = main.path.empty();
        name = ":memory:";
    }
    // NOMUTEX turns off SQLite's locking of the connection, so two threads must not use one store
    // at the same time.
    int src = sqlite3_open_v2(name.c_str(), &store->db_, flags, nullptr);
    // SQLite may hand back a connection even when opening fails; it is already in db_, so the
    // destructor closes it.
    if (src != SQLITE_OK) return winErrorFromSqlite(src);
    // SQLite keeps this pointer for the life of the connection. The store is on the heap and only
    // its owning pointer moves, so the address holds, and each new deadline is written to the same
    // place.
    sqlite3_busy_handler(store->db_, waitForLock, &store->deadline_);
    sqlite3_extended_result_codes(store->db_, 1);
    // Foreign keys are normally off in a new connection, and deleteKey counts on the cascade to
    // remove values. The setting has no effect inside a transaction, so it is made here.
    exec(store->db_, "PRAGMA foreign_keys=ON");
    if (!exists) {
        src = createMemorySchema(store->db_, "main", store->deadline_);
    } else if (main.writable) {
        src = configure(store->db_, "main", main.kind, store->deadline_);
        if (src == SQLITE_OK) src = prepareSchema(store->db_, "main", main.dropOnNewBoot, store->deadline_);
    } else if (schemaVersion(store->db_, "main") != kSchemaVersion) {
        // A file that its owner has not finished making: read it as empty until it is ready.
        sqlite3_close_v2(store->db_);
        store->db_ = nullptr;
        // The file exists already, so stale() is true from the start and the caller learns that
        // opening again is worthwhile.
        store->absentMain_ = main.path;
        src = sqlite3_open_v2(":memory:", &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                              nullptr);
        if (src == SQLITE_OK) src = createMemorySchema(store->db_, "main", store->deadline_);
    }
    if (src != SQLITE_OK) return winErrorFromSqlite(src);
    rc = store->attachVolatile(vol);
    if (rc != 0) return rc;
    *out = std::move(store);
    return 0;
}

// Attaches the volatile part by the same rules as the main one. It must come after the connection
// is open and outside a transaction, since SQLite refuses to attach within one.
uint32_t Store::attachVolatile(const StoreFile& vol) {
    bool exists = false;
    uint32_t rc = vol.path.empty() ? 0 : prepareFile(vol, &exists);
    if (rc != 0) return rc;
    sqlite3_stmt* stmt = nullptr;
    std::string name = exists ? uriFor(vol.path, vol.writable) : std::string(":memory:");
    int src = sqlite3_prepare_v2(db_, "ATTACH DATABASE ?1 AS vol", -1, &stmt, nullptr);
    if (src == SQLITE_OK) {
        // The path is bound rather than pasted in, so a quote in it needs no escaping.
        bindText(stmt, 1, name);
        src = sqlite3_step(stmt);
        if (src == SQLITE_DONE) src = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (src != SQLITE_OK) return winErrorFromSqlite(src);
    if (!exists) {
        absentVol_ = vol.path;
        memoryVol_ = vol.path.empty();
        src = createMemorySchema(db_, "vol", deadline_);
    } else if (vol.writable) {
        src = configure(db_, "vol", vol.kind, deadline_);
        if (src == SQLITE_OK) src = prepareSchema(db_, "vol", vol.dropOnNewBoot, deadline_);
    } else if (schemaVersion(db_, "vol") != kSchemaVersion) {
        // The name "vol" must be free before the memory database can take it, and the queries rely
        // on that name.
        exec(db_, "DETACH DATABASE vol");
        src = exec(db_, "ATTACH DATABASE ':memory:' AS vol");
        absentVol_ = vol.path;
        if (src == SQLITE_OK) src = createMemorySchema(db_, "vol", deadline_);
    }
    return winErrorFromSqlite(src);
}

// With the standard timeout this is now plus 15000 * 1000 microseconds. The product is formed in
// 64 bits.
void Store::startDeadline() { deadline_.atUs = monotonicUs() + int64_t{lockTimeoutMs.load()} * 1000; }

void setLockTimeoutForTesting(uint32_t milliseconds) {
    // 0 restores the standard timeout, and longer values are cut to it: 20000 gives 15000.
    lockTimeoutMs = milliseconds == 0 ? kBusyTimeoutMs : static_cast<int>(std::min<uint32_t>(milliseconds, kBusyTimeoutMs));
}

Store::Store() {
    // Serials start at 1 and are not reused within the process, so they tell apart two stores that
    // happen to get the same address one after the other.
    static std::atomic<uint64_t> next{1};
    serial_ = next.fetch_add(1);
}

Store::~Store() {
    // Statements go before the connection: sqlite3_close_v2 keeps a connection alive while any of
    // its statements remains. Control statements never used are null, which finalize accepts.
    for (auto& entry : statements_) sqlite3_finalize(entry.second);
    for (sqlite3_stmt* stmt : controls_) sqlite3_finalize(stmt);
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

// Looks only at paths that a memory database stands in for. A store opened on purpose without a
// file has an empty path and never becomes stale, and the removal of a file in use is not noticed
// here.
bool Store::stale() const {
    struct stat st {};
    return (!absentMain_.empty() && lstat(absentMain_.c_str(), &st) == 0) ||
           (!absentVol_.empty() && lstat(absentVol_.c_str(), &st) == 0);
}

// Prepares each SQL text once and keeps it for the life of the store. The store owns the result,
// so callers reset it but never finalize it, and one text must not be in use twice at the same
// time. Null means that the failure was noted.
sqlite3_stmt* Store::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        noteFailure(rc);
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

int Store::control(Control which, const LockDeadline* deadline) {
    static const char* const kSql[kControls] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
    // A reference into the array, so the statement prepared below is kept for later calls.
    sqlite3_stmt*& stmt = controls_[which];
    if (stmt == nullptr) {
        int rc = sqlite3_prepare_v3(db_, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    for (;;) {
        int rc = sqlite3_step(stmt);
        // The reset comes before the result is judged, so that a retry starts the statement
        // afresh.
        sqlite3_reset(stmt);
        if (rc == SQLITE_DONE) return SQLITE_OK;
        // Only a busy result is tried again, and only until the deadline; with a null deadline it
        // is returned at once.
        if ((rc & 0xFF) != SQLITE_BUSY || deadline == nullptr || monotonicUs() >= deadline->atUs) return rc;
        usleep(2000);
    }
}

void Store::noteFailure(int rc) {
    // The first failure is kept, since later ones often only follow from it.
    if (failure_ == 0) failure_ = winErrorFromSqlite(rc);
    // ROW and DONE translate to 0, yet a caller may report them where they were not expected. They
    // must still count as a failure.
    if (failure_ == 0) failure_ = err::kRegistryIoFailed;
}

// Reads and clears, so an error is reported once. A caller that takes it must roll back itself,
// because commit no longer sees it.
uint32_t Store::takeFailure() {
    uint32_t rc = failure_;
    failure_ = 0;
    return rc;
}

// Clears old errors and starts a new time limit. A write takes the write lock here, so waiting for
// other writers happens now and not halfway through the changes; a plain BEGIN takes no lock until
// the first read. The result must be checked: after a failed begin, commit does nothing and
// returns 0.
uint32_t Store::begin(bool write) {
    failure_ = 0;
    startDeadline();
    int rc = control(write ? kBeginImmediate : kBegin, &deadline_);
    inTransaction_ = rc == SQLITE_OK;
    writeTransaction_ = write;
    return winErrorFromSqlite(rc);
}

uint32_t Store::commit() {
    if (!inTransaction_) return 0;
    // A read that failed may have looked like a missing key, and changes based on that must not be
    // kept.
    if (failure_ != 0) {
        rollback();
        return takeFailure();
    }
    int rc = control(kCommit);
    if (rc != SQLITE_OK) {
        // A refused COMMIT can leave the transaction open with its locks held, so it is ended
        // explicitly.
        rollback();
        return winErrorFromSqlite(rc);
    }
    inTransaction_ = false;
    // Counted here because data_version does not change for commits made by the connection that
    // asks.
    if (writeTransaction_) ++ownCommits_;
    return 0;
}

// Gives a number that moves when either database changes, through this connection or another. It
// can be compared only with earlier stamps of the same store, because data_version has meaning
// only within one connection. 0 means that it could not be read and must not be taken for
// "unchanged".
uint64_t Store::changeStamp() {
    uint64_t stamp = ownCommits_;
    for (const char* sql : {"PRAGMA main.data_version", "PRAGMA vol.data_version"}) {
        sqlite3_stmt* stmt = statement(sql);
        if (stmt == nullptr) return 0;
        StatementScope scope(stmt);
        if (sqlite3_step(stmt) != SQLITE_ROW) return 0;
        // With 2 own commits and versions 5 and 3 the stamp goes from 2 to 2000011 to
        // 2000017000036. Unsigned overflow just wraps.
        stamp = stamp * 1000003u + static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
    }
    return stamp;
}

void Store::rollback() {
    // Does nothing without a transaction, so it may be called on any error path.
    if (inTransaction_) control(kRollback);
    inTransaction_ = false;
}

namespace {

// Yields only fixed names, so they can be joined into SQL, and each such query adds at most two
// texts to the statement cache.
const char* schemaOf(bool isVolatile) { return isVolatile ? "vol" : "main"; }

}  // namespace

// Finds a key at any depth in one step, since a row holds its whole folded path. An empty result
// means either no such key or a failure; the noted failure tells them apart.
std::optional<KeyRef> Store::findKey(const std::string& tree, std::u16string_view fold) {
    sqlite3_stmt* stmt = statement(
        "SELECT id, 0 FROM main.keys WHERE tree=?1 AND fold=?2 "
        "UNION ALL SELECT id, 1 FROM vol.keys WHERE tree=?1 AND fold=?2");
    if (stmt == nullptr) return std::nullopt;
    StatementScope scope(stmt);
    bindText(stmt, 1, tree);
    bindBlob(stmt, 2, toBigEndian(fold));
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return KeyRef{sqlite3_column_int(stmt, 1) != 0, sqlite3_column_int64(stmt, 0)};
    if (rc != SQLITE_DONE) noteFailure(rc);
    return std::nullopt;
}

bool Store::keyAlive(KeyRef ref, std::u16string_view fold) {
    // Id 0 stands for a key without a row, which cannot be deleted.
    if (ref.id == 0) return true;
    sqlite3_stmt* stmt = statement(std::string("SELECT fold FROM ") + schemaOf(ref.isVolatile) + ".keys WHERE id=?1");
    if (stmt == nullptr) return false;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    int rc = sqlite3_step(stmt);
    // The path is compared as well as the id, so an id that belongs to another key in a remade
    // file does not pass.
    if (rc == SQLITE_ROW) return columnBytes(stmt, 0) == toBigEndian(fold);
    if (rc != SQLITE_DONE) noteFailure(rc);
    return false;
}

std::optional<KeyRow> Store::keyRow(KeyRef ref) {
    // A key without a row answers with empty names and time 0, without a query.
    if (ref.id == 0) return KeyRow{ref, {}, {}, 0};
    sqlite3_stmt* stmt =
        statement(std::string("SELECT name, class, written FROM ") + schemaOf(ref.isVolatile) + ".keys WHERE id=?1");
    if (stmt == nullptr) return std::nullopt;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) noteFailure(rc);
        return std::nullopt;
    }
    KeyRow row;
    row.ref = ref;
    row.name = fromLittleEndian(sqlite3_column_blob(stmt, 0), sqlite3_column_bytes(stmt, 0));
    row.keyClass = fromLittleEndian(sqlite3_column_blob(stmt, 1), sqlite3_column_bytes(stmt, 1));
    row.written = static_cast<uint64_t>(sqlite3_column_int64(stmt, 2));
    return row;
}

// Adds one row and checks neither that the parent exists nor that the other database lacks the
// path. The caller must look the key up and make its ancestors first, within the same write
// transaction.
uint32_t Store::insertKey(bool isVolatile, const std::string& tree, std::u16string_view parentFold,
                          std::u16string_view fold, std::u16string_view name, std::u16string_view keyClass,
                          uint64_t written, KeyRef* out) {
    sqlite3_stmt* stmt = statement(std::string("INSERT INTO ") + schemaOf(isVolatile) +
                                   ".keys(tree, parent, fold, name, class, written) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (stmt == nullptr) return takeFailure();
    StatementScope scope(stmt);
    bindText(stmt, 1, tree);
    bindBlob(stmt, 2, toBigEndian(parentFold));
    bindBlob(stmt, 3, toBigEndian(fold));
    bindBlob(stmt, 4, toUtf16le(name));
    bindBlob(stmt, 5, toUtf16le(keyClass));
    // SQLite integers are signed; keyRow casts back, so all 64 bits survive.
    sqlite3_bind_int64(stmt, 6, static_cast<int64_t>(written));
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return takeFailure();
    }
    *out = KeyRef{isVolatile, sqlite3_last_insert_rowid(db_)};
    return 0;
}

// Returns the row of a tree's root key, making it when missing. It needs a write transaction, or
// another process could insert the row between the select and the insert. The NULL parent keeps
// the root out of its own list of children, as first-level keys have the empty path as parent.
uint32_t Store::ensureRootRow(const std::string& tree, uint64_t written, KeyRef* out) {
    sqlite3_stmt* stmt = statement("SELECT id FROM main.keys WHERE tree=?1 AND fold=x''");
    if (stmt == nullptr) return takeFailure();
    {
        // The inner scope resets the select before the insert runs.
        StatementScope scope(stmt);
        bindText(stmt, 1, tree);
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            *out = KeyRef{false, sqlite3_column_int64(stmt, 0)};
            return 0;
        }
        if (rc != SQLITE_DONE) {
            noteFailure(rc);
            return takeFailure();
        }
    }
    sqlite3_stmt* insert = statement(
        "INSERT INTO main.keys(tree, parent, fold, name, class, written) VALUES(?1, NULL, x'', x'', x'', ?2)");
    if (insert == nullptr) return takeFailure();
    StatementScope scope(insert);
    bindText(insert, 1, tree);
    sqlite3_bind_int64(insert, 2, static_cast<int64_t>(written));
    int rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return takeFailure();
    }
    *out = KeyRef{false, sqlite3_last_insert_rowid(db_)};
    return 0;
}

// Removes the key and, by the cascade, its values, but not its sub-keys: they refer to it only by
// path and would stay without a parent, so the caller must deal with them first. An id that no
// longer exists also returns 0.
uint32_t Store::deleteKey(KeyRef ref) {
    if (ref.id == 0) return 0;
    sqlite3_stmt* stmt = statement(std::string("DELETE FROM ") + schemaOf(ref.isVolatile) + ".keys WHERE id=?1");
    if (stmt == nullptr) return takeFailure();
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return takeFailure();
    }
    return 0;
}

uint32_t Store::touchKey(KeyRef ref, uint64_t written) {
    // Without a row there is nowhere to keep a time, and that counts as success.
    if (ref.id == 0) return 0;
    sqlite3_stmt* stmt = statement(std::string("UPDATE ") + schemaOf(ref.isVolatile) + ".keys SET written=?2 WHERE id=?1");
    if (stmt == nullptr) return takeFailure();
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(written));
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return takeFailure();
    }
    return 0;
}

namespace {

// A compound select, so that SQLite merges the two index-ordered arms instead of sorting them.
const char kChildrenSql[] =
    "SELECT id, 0 AS isvol, fold, name, class, written FROM main.keys WHERE tree=?1 AND parent=?2 "
    "UNION ALL SELECT id, 1 AS isvol, fold, name, class, written FROM vol.keys WHERE tree=?1 AND parent=?2 "
    "ORDER BY fold";

// Reads columns by position, so the queries for children must all select id, isvol, fold, name,
// class and written in this order.
KeyRow readChild(sqlite3_stmt* stmt) {
    KeyRow row;
    row.ref = KeyRef{sqlite3_column_int(stmt, 1) != 0, sqlite3_column_int64(stmt, 0)};
    row.name = fromLittleEndian(sqlite3_column_blob(stmt, 3), sqlite3_column_bytes(stmt, 3));
    row.keyClass = fromLittleEndian(sqlite3_column_blob(stmt, 4), sqlite3_column_bytes(stmt, 4));
    row.written = static_cast<uint64_t>(sqlite3_column_int64(stmt, 5));
    return row;
}

// Expects name, type and data in this order.
ValueRow readValue(sqlite3_stmt* stmt) {
    ValueRow row;
    row.name = fromLittleEndian(sqlite3_column_blob(stmt, 0), sqlite3_column_bytes(stmt, 0));
    row.type = static_cast<uint32_t>(sqlite3_column_int64(stmt, 1));
    row.data = columnBytes(stmt, 2);
    return row;
}

}  // namespace

// Counts children in folded order across both databases. SQLite steps over the skipped rows, so
// index 1000 reads past 1000 children first, and a key added or deleted between two calls shifts
// the later indexes. An index past the end gives no row and notes no failure.
std::optional<KeyRow> Store::childAt(const std::string& tree, std::u16string_view parentFold, uint32_t index) {
    sqlite3_stmt* stmt = statement(std::string(kChildrenSql) + " LIMIT 1 OFFSET ?3");
    if (stmt == nullptr) return std::nullopt;
    StatementScope scope(stmt);
    bindText(stmt, 1, tree);
    bindBlob(stmt, 2, toBigEndian(parentFold));
    sqlite3_bind_int64(stmt, 3, index);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return readChild(stmt);
    if (rc != SQLITE_DONE) noteFailure(rc);
    return std::nullopt;
}

// Continues an enumeration from a path instead of a count, so it seeks in the index and is not
// upset by keys added or deleted meanwhile. afterFold is the whole folded path of the last child,
// not just its name; an empty one sorts before all children and gives the first.
std::optional<KeyRow> Store::childAfter(const std::string& tree, std::u16string_view parentFold,
                                       std::u16string_view afterFold) {
    sqlite3_stmt* stmt = statement(
        "SELECT id, 0 AS isvol, fold, name, class, written FROM main.keys WHERE tree=?1 AND parent=?2 AND fold>?3 "
        "UNION ALL SELECT id, 1 AS isvol, fold, name, class, written FROM vol.keys "
        "WHERE tree=?1 AND parent=?2 AND fold>?3 ORDER BY fold LIMIT 1");
    if (stmt == nullptr) return std::nullopt;
    StatementScope scope(stmt);
    bindText(stmt, 1, tree);
    bindBlob(stmt, 2, toBigEndian(parentFold));
    bindBlob(stmt, 3, toBigEndian(afterFold));
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return readChild(stmt);
    if (rc != SQLITE_DONE) noteFailure(rc);
    return std::nullopt;
}

// On a failure the rows read so far are returned, so the list is complete only when no failure was
// noted.
std::vector<KeyRow> Store::children(const std::string& tree, std::u16string_view parentFold) {
    std::vector<KeyRow> rows;
    sqlite3_stmt* stmt = statement(kChildrenSql);
    if (stmt == nullptr) return rows;
    StatementScope scope(stmt);
    bindText(stmt, 1, tree);
    bindBlob(stmt, 2, toBigEndian(parentFold));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(readChild(stmt));
    if (rc != SQLITE_DONE) noteFailure(rc);
    return rows;
}

ChildMaxima Store::childMaxima(const std::string& tree, std::u16string_view parentFold) {
    ChildMaxima maxima;
    sqlite3_stmt* stmt = statement(
        "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(class)), 0) FROM ("
        "SELECT name, class FROM main.keys WHERE tree=?1 AND parent=?2 "
        "UNION ALL SELECT name, class FROM vol.keys WHERE tree=?1 AND parent=?2)");
    if (stmt == nullptr) return maxima;
    StatementScope scope(stmt);
    bindText(stmt, 1, tree);
    bindBlob(stmt, 2, toBigEndian(parentFold));
    int rc = sqlite3_step(stmt);
    // An aggregate without grouping gives one row even when there are no children, with coalesce
    // turning the NULL maxima into 0. Anything but a row is therefore a failure.
    if (rc == SQLITE_ROW) {
        maxima.count = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
        // A blob's length is in bytes and a unit takes two: a longest name of 12 bytes is reported
        // as 6.
        maxima.maxName = static_cast<uint32_t>(sqlite3_column_int64(stmt, 1) / 2);
        maxima.maxClass = static_cast<uint32_t>(sqlite3_column_int64(stmt, 2) / 2);
    } else {
        noteFailure(rc);
    }
    return maxima;
}

// Here the fold is that of the value's name alone, not a path. An empty name is looked up like any
// other, as a zero-length blob.
std::optional<ValueRow> Store::value(KeyRef ref, std::u16string_view nameFold) {
    if (ref.id == 0) return std::nullopt;
    sqlite3_stmt* stmt = statement(std::string("SELECT name, type, data FROM ") + schemaOf(ref.isVolatile) +
                                   ".vals WHERE key=?1 AND fold=?2");
    if (stmt == nullptr) return std::nullopt;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    bindBlob(stmt, 2, toBigEndian(nameFold));
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return readValue(stmt);
    if (rc != SQLITE_DONE) noteFailure(rc);
    return std::nullopt;
}

// Writes a value without updating the key's time, which is left to touchKey. The key needs a row:
// id 0 would break the foreign key, so the root must first get one from ensureRootRow.
uint32_t Store::setValue(KeyRef ref, std::u16string_view nameFold, std::u16string_view name, uint32_t type,
                         std::string_view data) {
    // An existing value keeps its name as first written and its place in the enumeration.
    sqlite3_stmt* stmt = statement(std::string("INSERT INTO ") + schemaOf(ref.isVolatile) +
                                   ".vals(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                                   "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
    if (stmt == nullptr) return takeFailure();
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    bindBlob(stmt, 2, toBigEndian(nameFold));
    bindBlob(stmt, 3, toUtf16le(name));
    // Bound as 64 bits so that types from 0x80000000 up stay positive.
    sqlite3_bind_int64(stmt, 4, type);
    bindBlob(stmt, 5, data);
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return takeFailure();
    }
    return 0;
}

uint32_t Store::deleteValue(KeyRef ref, std::u16string_view nameFold) {
    if (ref.id == 0) return err::kFileNotFound;
    sqlite3_stmt* stmt =
        statement(std::string("DELETE FROM ") + schemaOf(ref.isVolatile) + ".vals WHERE key=?1 AND fold=?2");
    if (stmt == nullptr) return takeFailure();
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    bindBlob(stmt, 2, toBigEndian(nameFold));
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return takeFailure();
    }
    // The count belongs to the latest change on the connection, so it is read right after the
    // step. No deleted row means there was no such value.
    return sqlite3_changes(db_) > 0 ? 0 : err::kFileNotFound;
}

// Ids rise as values are first written, so ordering by id gives the order of creation. Deleting a
// value moves the later ones down by one index.
std::optional<ValueRow> Store::valueAt(KeyRef ref, uint32_t index) {
    if (ref.id == 0) return std::nullopt;
    sqlite3_stmt* stmt = statement(std::string("SELECT name, type, data FROM ") + schemaOf(ref.isVolatile) +
                                   ".vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (stmt == nullptr) return std::nullopt;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    sqlite3_bind_int64(stmt, 2, index);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return readValue(stmt);
    if (rc != SQLITE_DONE) noteFailure(rc);
    return std::nullopt;
}

// Gives the order that valueAt counts in, but in one pass. As with children, a failure leaves a
// partial list.
std::vector<ValueRow> Store::values(KeyRef ref) {
    std::vector<ValueRow> rows;
    if (ref.id == 0) return rows;
    sqlite3_stmt* stmt = statement(std::string("SELECT name, type, data FROM ") + schemaOf(ref.isVolatile) +
                                   ".vals WHERE key=?1 ORDER BY id");
    if (stmt == nullptr) return rows;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(readValue(stmt));
    if (rc != SQLITE_DONE) noteFailure(rc);
    return rows;
}

ValueMaxima Store::valueMaxima(KeyRef ref) {
    ValueMaxima maxima;
    // A key without a row has no values, so the zero counts are the true answer.
    if (ref.id == 0) return maxima;
    sqlite3_stmt* stmt = statement(std::string("SELECT count(*), coalesce(max(length(name)), 0), "
                                               "coalesce(max(length(data)), 0) FROM ") +
                                   schemaOf(ref.isVolatile) + ".vals WHERE key=?1");
    if (stmt == nullptr) return maxima;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, ref.id);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        maxima.count = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
        maxima.maxName = static_cast<uint32_t>(sqlite3_column_int64(stmt, 1) / 2);
        // Names are halved to units above, but data stays in bytes: five stored units count as 10.
        maxima.maxData = static_cast<uint32_t>(sqlite3_column_int64(stmt, 2));
    } else {
        noteFailure(rc);
    }
    return maxima;
}

}  // namespace hlx::os::registry
