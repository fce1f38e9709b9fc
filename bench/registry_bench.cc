// The registry stand-in under the configuration store's calls: open, query and close (a key that
// exists and one that does not), set, and the enumeration of 1,000 sub-keys, each with 1 process and
// with 8 (the measuring one and 7 copies of this program doing the same call in a loop on the same
// stores), in the user's store and in the machine store (the second argument: 0 user, 1 machine).
// Times are per call; the enumeration also reports keys per second. Beside them, with 1 process, the
// peer: raw SQLite prepared statements on a database of the same shape (the store's keys and vals
// tables, WAL journal, synchronous NORMAL) holding the same keys: a point read of the value of a key
// found by its folded path, an upsert of a value, and a row step per child of the parent key. After
// the runs the ratio of each call to its peer is printed.
//
//   build/bench/registry_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratios.h"

#include "config/registry_primitives.h"
#include "os/registry.h"

extern char** environ;

namespace {

constexpr int kKeys = 1000;
const char* const kLoadVariable = "HLX_REGISTRY_BENCH_LOAD";

PiString keyPath(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Bench\\K%04d", i % kKeys);
    return PiString(name);
}

// One call of each kind in the store of `scope` (0 the user's, 1 the machine's); `i` varies the key.
void callOnce(const std::string& kind, int32_t scope, int i) {
    if (kind == "hit") {
        uint32_t v = 0;
        regGetDword(scope, keyPath(i), "v", &v);
    } else if (kind == "miss") {
        uint32_t v = 0;
        regGetDword(scope, PiString("Bench\\Missing"), "v", &v);
    } else if (kind == "set") {
        regSetDword(scope, keyPath(i), "s", static_cast<uint32_t>(i), 1);
    } else if (kind == "enumerate") {
        std::vector<PiString> names;
        regGetSubKeyNames(names, scope, PiString("Bench"));
    }
}

// The keys the benchmarks read, made once per root and store.
void populate(int32_t scope) {
    uint32_t v = 0;
    if (regGetDword(scope, keyPath(kKeys - 1), "v", &v) == 0) return;
    for (int i = 0; i < kKeys; ++i) regSetDword(scope, keyPath(i), "v", static_cast<uint32_t>(i), 1);
}

// Copies of this program that load the same stores while a benchmark measures.
class Load {
public:
    Load(const std::string& kind, int32_t scope, int processes) {
        std::string self = "/proc/self/exe";
        std::string variable = std::string(kLoadVariable) + "=" + std::to_string(scope) + kind;
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
        env.push_back(variable.data());
        env.push_back(nullptr);
        char* argv[] = {self.data(), nullptr};
        for (int p = 1; p < processes; ++p) {
            pid_t pid = 0;
            if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()) == 0) pids_.push_back(pid);
        }
        usleep(50000);  // let them start calling
    }
    ~Load() {
        for (pid_t pid : pids_) kill(pid, SIGTERM);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

void run(benchmark::State& state, const std::string& kind) {
    const auto scope = static_cast<int32_t>(state.range(1));
    populate(scope);
    Load load(kind, scope, static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) callOnce(kind, scope, i++);
    if (kind == "enumerate") state.SetItemsProcessed(state.iterations() * kKeys);
    state.counters["processes"] = static_cast<double>(state.range(0));
    state.SetLabel(scope == 0 ? "user store" : "machine store");
}

// ---- The peer: raw SQLite on a database of the same shape ----

// The folded path of a key as the store keeps it: upper-case UTF-16BE.
std::string foldedBlob(const std::string& path) {
    std::string blob;
    for (char c : path) {
        blob += '\0';
        blob += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    return blob;
}

class PeerDatabase {
public:
    PeerDatabase() {
        const std::string path = std::string(std::getenv("HLX_ROOT")) + "/peer.db";
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, tree TEXT NOT NULL,"
                     " parent BLOB, fold BLOB NOT NULL, name BLOB NOT NULL, class BLOB NOT NULL,"
                     " written INTEGER NOT NULL, UNIQUE(tree, fold));"
                     "CREATE INDEX IF NOT EXISTS keys_children ON keys(tree, parent, fold);"
                     "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                     " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE, fold BLOB NOT NULL,"
                     " name BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* key = prepare("INSERT OR IGNORE INTO keys(tree, parent, fold, name, class, written) "
                                    "VALUES('', ?1, ?2, ?2, x'', 0)");
        sqlite3_stmt* value = prepare("INSERT OR IGNORE INTO vals(key, fold, name, type, data) "
                                      "SELECT id, x'0056', x'5600', 4, x'01000000' FROM keys WHERE tree='' AND fold=?1");
        const std::string parent = foldedBlob("Bench");
        for (int i = 0; i < kKeys; ++i) {
            const std::string fold = foldedBlob(keyPath(i).c_str());
            sqlite3_bind_blob(key, 1, parent.data(), static_cast<int>(parent.size()), SQLITE_STATIC);
            sqlite3_bind_blob(key, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
            sqlite3_step(key);
            sqlite3_reset(key);
            sqlite3_bind_blob(value, 1, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
            sqlite3_step(value);
            sqlite3_reset(value);
        }
        sqlite3_finalize(key);
        sqlite3_finalize(value);
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        read_ = prepare("SELECT type, data FROM vals WHERE key=(SELECT id FROM keys WHERE tree='' AND fold=?1) "
                        "AND fold=x'0056'");
        upsert_ = prepare("INSERT INTO vals(key, fold, name, type, data) "
                          "SELECT id, x'0053', x'5300', 4, ?2 FROM keys WHERE tree='' AND fold=?1 "
                          "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
        children_ = prepare("SELECT name, class, written FROM keys WHERE tree='' AND parent=?1 ORDER BY fold");
    }
    ~PeerDatabase() {
        sqlite3_finalize(read_);
        sqlite3_finalize(upsert_);
        sqlite3_finalize(children_);
        sqlite3_close(db_);
    }

    uint32_t read(const std::string& fold) {
        uint32_t v = 0;
        sqlite3_bind_blob(read_, 1, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
        if (sqlite3_step(read_) == SQLITE_ROW && sqlite3_column_bytes(read_, 1) == 4) {
            std::memcpy(&v, sqlite3_column_blob(read_, 1), 4);
        }
        sqlite3_reset(read_);
        return v;
    }
    void upsert(const std::string& fold, uint32_t value) {
        sqlite3_bind_blob(upsert_, 1, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
        sqlite3_bind_blob(upsert_, 2, &value, 4, SQLITE_TRANSIENT);
        sqlite3_step(upsert_);
        sqlite3_reset(upsert_);
    }
    size_t children(const std::string& parent) {
        size_t count = 0;
        sqlite3_bind_blob(children_, 1, parent.data(), static_cast<int>(parent.size()), SQLITE_STATIC);
        while (sqlite3_step(children_) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(children_, 0));
            ++count;
        }
        sqlite3_reset(children_);
        return count;
    }

private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        return stmt;
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* children_ = nullptr;
};

PeerDatabase& peer() {
    static PeerDatabase database;
    return database;
}

std::vector<std::string> peerFolds() {
    std::vector<std::string> folds;
    for (int i = 0; i < kKeys; ++i) folds.push_back(foldedBlob(keyPath(i).c_str()));
    return folds;
}

void BM_PeerPointRead(benchmark::State& state) {
    const std::vector<std::string> folds = peerFolds();
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(peer().read(folds[i++ % kKeys]));
}

void BM_PeerUpsert(benchmark::State& state) {
    const std::vector<std::string> folds = peerFolds();
    int i = 0;
    for (auto _ : state) {
        peer().upsert(folds[i % kKeys], static_cast<uint32_t>(i));
        ++i;
    }
}

void BM_PeerChildren1000Keys(benchmark::State& state) {
    const std::string parent = foldedBlob("Bench");
    for (auto _ : state) benchmark::DoNotOptimize(peer().children(parent));
    state.SetItemsProcessed(state.iterations() * kKeys);
}

BENCHMARK(BM_PeerPointRead)->UseRealTime();
BENCHMARK(BM_PeerUpsert)->UseRealTime();
BENCHMARK(BM_PeerChildren1000Keys)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OpenQueryCloseHit(benchmark::State& state) { run(state, "hit"); }
void BM_OpenQueryCloseMiss(benchmark::State& state) { run(state, "miss"); }
void BM_Set(benchmark::State& state) { run(state, "set"); }
void BM_Enumerate1000Keys(benchmark::State& state) { run(state, "enumerate"); }

// {processes, store}
void bothStores(benchmark::internal::Benchmark* b) {
    for (int64_t store : {0, 1}) {
        for (int64_t processes : {1, 8}) b->Args({processes, store});
    }
}

BENCHMARK(BM_OpenQueryCloseHit)->Apply(bothStores)->UseRealTime();
BENCHMARK(BM_OpenQueryCloseMiss)->Apply(bothStores)->UseRealTime();
BENCHMARK(BM_Set)->Apply(bothStores)->UseRealTime();
BENCHMARK(BM_Enumerate1000Keys)->Apply(bothStores)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (const char* load = std::getenv(kLoadVariable)) {
        // A load process ("<scope><kind>"): the same call until the benchmark ends it.
        const int32_t scope = load[0] == '1' ? 1 : 0;
        const std::string kind = load[0] != '\0' ? load + 1 : "";
        for (int i = 0;; ++i) callOnce(kind, scope, i);
    }
    // Every run works in a root of its own, never in the user's stores.
    std::string root;
    if (std::getenv("HLX_ROOT") == nullptr) {
        char pattern[] = "/tmp/hlxbench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        root = pattern;
        setenv("HLX_ROOT", root.c_str(), 1);
    }
    hlx::bench::runWithRatios(argc, argv, "ratio to raw SQLite (time of the call / time of the peer's statement)",
                              {{"BM_OpenQueryCloseHit/1/0/real_time", "BM_PeerPointRead/real_time", 1.5},
                               {"BM_OpenQueryCloseHit/1/1/real_time", "BM_PeerPointRead/real_time", 1.5},
                               {"BM_Set/1/0/real_time", "BM_PeerUpsert/real_time", 1.3},
                               {"BM_Set/1/1/real_time", "BM_PeerUpsert/real_time", 1.3},
                               {"BM_Enumerate1000Keys/1/0/real_time", "BM_PeerChildren1000Keys/real_time", 2},
                               {"BM_Enumerate1000Keys/1/1/real_time", "BM_PeerChildren1000Keys/real_time", 2}});
    hlx::os::registryCloseConnections();
    if (!root.empty()) {
        std::string command = "rm -rf -- '" + root + "'";
        if (std::system(command.c_str()) != 0) return 1;
    }
    return 0;
}
