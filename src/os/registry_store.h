// One registry database of the stand-in: a SQLite connection over a persistent file ("main") with a
// volatile file attached ("vol"), and the key and value queries that the registry calls are made of.
//
// Schema (both files): keys(id, tree, parent, fold, name, class, written) and vals(id, key, fold, name,
// type, data). `tree` separates the trees that share a file (the policy file holds several); `fold`
// is the folded full path below the view's root as UTF-16BE, so that byte order is the folded unit
// order; `parent` is the folded path of the parent (null for a tree's root key); names and classes
// are the UTF-16LE text as created. Key ids start from a random point in every new file and are
// never reused, so that a handle to a key of a dropped volatile file never names a new key.
//
// A file that is absent and may not be created is an empty in-memory store; the connection notices
// when the file appears later (stale()). The caller serialises all use of one Store.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hlx::os::registry {

// How a file is kept: its mode, its journal, and who writes it.
enum class FileKind {
    Private,           // 0600, one user only: WAL journal
    OwnerWritten,      // 0644, written by its owner, read by all: WAL, its -wal and -shm files
                       // made by the owner (0644) and kept, so that readers without write access
                       // read through them (SQLite's read-only shared memory)
    AllUsersWritable,  // 0666 with a persistent 0666 journal made by the owner: any user commits
};

struct StoreFile {
    std::string path;      // empty: an in-memory store
    FileKind kind = FileKind::Private;
    bool writable = false;  // open read-write (else read-only)
    bool mayCreate = false;  // create the file when missing (its directory exists)
    uid_t owner = 0;        // the owner the file must have; a file of another owner is refused
    bool dropOnNewBoot = false;  // volatile: a writer empties it when it was written before this boot
};

// When a call stops waiting for another connection's lock (a monotonic time in microseconds): one
// deadline bounds the whole call, whatever it waits on, so that a call gives 170 after the store's busy
// time-out of 15 s.
struct LockDeadline {
    int64_t atUs = 0;
};

struct KeyRef {
    bool isVolatile = false;
    int64_t id = 0;  // 0: a tree's root key that has no row yet
};

struct KeyRow {
    KeyRef ref;
    std::u16string name;
    std::u16string keyClass;
    uint64_t written = 0;
};

struct ValueRow {
    std::u16string name;
    uint32_t type = 0;
    std::string data;
};

struct ChildMaxima {
    uint32_t count = 0;
    uint32_t maxName = 0;   // units
    uint32_t maxClass = 0;  // units
};

struct ValueMaxima {
    uint32_t count = 0;
    uint32_t maxName = 0;  // units
    uint32_t maxData = 0;  // bytes
};

class Store {
public:
    // Opens (or creates, as `main` and `vol` allow) the two files. Returns 0 or a Windows code.
    static uint32_t open(const StoreFile& main, const StoreFile& vol, std::unique_ptr<Store>* out);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // True when a file that was absent at open now exists (the caller reopens).
    bool stale() const;
    // True when the persistent or the volatile file was absent (an empty in-memory store stands in).
    bool mainAbsent() const { return !absentMain_.empty() || memoryMain_; }
    bool volatileAbsent() const { return !absentVol_.empty() || memoryVol_; }

    // One transaction per call: a write transaction locks both files at once. The call's lock deadline
    // starts here.
    uint32_t begin(bool write);
    uint32_t commit();
    void rollback();

    std::optional<KeyRef> findKey(const std::string& tree, std::u16string_view fold);
    // True when the key of `ref` still exists with that folded path.
    bool keyAlive(KeyRef ref, std::u16string_view fold);
    std::optional<KeyRow> keyRow(KeyRef ref);
    uint32_t insertKey(bool isVolatile, const std::string& tree, std::u16string_view parentFold,
                       std::u16string_view fold, std::u16string_view name, std::u16string_view keyClass,
                       uint64_t written, KeyRef* out);
    // The row of a tree's root key (fold ""), made when it has none yet.
    uint32_t ensureRootRow(const std::string& tree, uint64_t written, KeyRef* out);
    uint32_t deleteKey(KeyRef ref);
    uint32_t touchKey(KeyRef ref, uint64_t written);

    // Children of a key (both files), in folded-name order: by index, or the first after a child's
    // folded full path (for walking the children in order).
    std::optional<KeyRow> childAt(const std::string& tree, std::u16string_view parentFold, uint32_t index);
    std::optional<KeyRow> childAfter(const std::string& tree, std::u16string_view parentFold,
                                     std::u16string_view afterFold);
    std::vector<KeyRow> children(const std::string& tree, std::u16string_view parentFold);
    ChildMaxima childMaxima(const std::string& tree, std::u16string_view parentFold);

    std::optional<ValueRow> value(KeyRef ref, std::u16string_view nameFold);
    uint32_t setValue(KeyRef ref, std::u16string_view nameFold, std::u16string_view name, uint32_t type,
                      std::string_view data);
    // 0, or 2 when there was no such value.
    uint32_t deleteValue(KeyRef ref, std::u16string_view nameFold);
    std::optional<ValueRow> valueAt(KeyRef ref, uint32_t index);
    std::vector<ValueRow> values(KeyRef ref);
    ValueMaxima valueMaxima(KeyRef ref);

    // The last SQLite failure of a query, as a Windows code (0 when none).
    uint32_t takeFailure();

    // A number that differs whenever the contents may have changed since it was last taken (a commit
    // of this connection or of any other); read inside a transaction.
    uint64_t changeStamp();
    // Distinct for every Store made in the process.
    uint64_t serial() const { return serial_; }

private:
    Store();
    sqlite3_stmt* statement(const std::string& sql);
    // Runs one of the transaction statements, prepared once: SQLITE_OK or SQLite's code. With a
    // deadline, a busy database is tried again until then (as execWaiting does).
    enum Control { kBegin, kBeginImmediate, kCommit, kRollback, kControls };
    int control(Control which, const LockDeadline* deadline = nullptr);
    void noteFailure(int rc);
    uint32_t attachVolatile(const StoreFile& vol);
    void startDeadline();

    sqlite3* db_ = nullptr;
    LockDeadline deadline_;  // the busy handler's argument
    std::map<std::string, sqlite3_stmt*> statements_;
    sqlite3_stmt* controls_[kControls] = {};
    std::string absentMain_;  // path of a main file that was absent at open
    std::string absentVol_;
    bool memoryMain_ = false;  // no file was asked for
    bool memoryVol_ = false;
    uint32_t failure_ = 0;
    bool inTransaction_ = false;
    bool writeTransaction_ = false;
    uint64_t ownCommits_ = 0;
    uint64_t serial_ = 0;
};

// The Windows code for a SQLite result (SQLITE_READONLY and the like give 5, a busy time-out 170, a
// damaged file 1015, an I/O error 1016).
uint32_t winErrorFromSqlite(int rc);

// Shortens the busy time-out of the calls that start after it (0 restores 15 s).
void setLockTimeoutForTesting(uint32_t milliseconds);

}  // namespace hlx::os::registry
