// The registry stand-in's mounts: where each tree is kept, who may write it, and several processes at
// once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "os/places.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
namespace err = hlx::os::err;

// Drives the registry calls against real database files below the fixture's root and checks both
// the returned codes and the files left on disk. Small helpers make a key, put a number, test for
// a key or list children, and close their handles again, so that each step goes through the store
// anew. The later tests start helper programs that share those files: for concurrent writes, for a
// held write lock, and for calls as user 65534. The closing or restart call stands before steps
// that change or reopen the files from outside.
const char16_t kClass[] = u"PexilRegTree_Key";
const char16_t kCommon[] = u"Software\\VYR\\Velmora\\CurrentVersion\\Common";
const char16_t kPolicy[] = u"Software\\Policies\\VYR\\Velmora Quenda";

// Returns the code of the create call. The disposition is not asked for, so a caller cannot tell a
// new key from one that was already there. Closing the handle keeps later deletes and restarts
// free of handles left by this helper.
uint32_t make(HKEY root, const std::u16string& path, uint32_t options = 0) {
    HKEY key = 0;
    uint32_t rc = regCreateKeyExW(root, path.c_str(), kClass, options, reg::kAllAccess, nullptr, &key, nullptr);
    if (rc == 0) regCloseKey(key);
    return rc;
}

// Makes the key if needed and returns the first code that is not 0. Only the low 16 bits of the
// value are stored, low byte first: 0x1234 becomes 34 12 00 00. Keep test values below 65536.
uint32_t putDword(HKEY root, const std::u16string& path, const char16_t* name, uint32_t value) {
    HKEY key = 0;
    uint32_t rc = regCreateKeyExW(root, path.c_str(), kClass, 0, reg::kSetValue, nullptr, &key, nullptr);
    if (rc != 0) return rc;
    uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0, 0};
    rc = regSetValueExW(key, name, reg::kDword, data, 4);
    regCloseKey(key);
    return rc;
}

// Gives the code of the open and not a bool: 0 means the key is there, and callers compare with
// kFileNotFound or kAccessDenied to tell an absent key from a refused one.
uint32_t exists(HKEY root, const std::u16string& path) {
    HKEY key = 0;
    uint32_t rc = regOpenKeyExW(root, path.c_str(), 0, reg::kRead, &key);
    if (rc == 0) regCloseKey(key);
    return rc;
}

// Asks for index 0, 1, 2 and so on until a call fails. A key that cannot be opened gives the same
// empty list as a key without children.
std::vector<std::u16string> children(HKEY root, const std::u16string& path) {
    std::vector<std::u16string> names;
    HKEY key = 0;
    if (regOpenKeyExW(root, path.c_str(), 0, reg::kRead, &key) != 0) return names;
    for (uint32_t i = 0;; ++i) {
        char16_t name[256];
        // Set anew on each turn: the call takes the buffer's room here and leaves the length of
        // the name in its place. Without the reset, a short name would shrink the room for the
        // next one.
        uint32_t length = 256;
        if (regEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr) != 0) break;
        names.emplace_back(name, length);
    }
    regCloseKey(key);
    return names;
}

// A missing file gives 0, which none of the expected modes equals, so a file that was not made
// fails its check too.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class RegistryMounts : public hlx::test::TestRoot {};

// The six creates come first because they are what makes the files. Stored and volatile keys of
// one tree go to separate databases, and the common and policy paths leave machine.db although
// they are opened through the same root key.
TEST_F(RegistryMounts, EachTreeIsKeptInItsOwnFileWithItsMode) {
    ASSERT_EQ(make(kHkeyCurrentUser, u"Software\\U"), 0u);
    ASSERT_EQ(make(kHkeyCurrentUser, u"Software\\UV", reg::kOptionVolatile), 0u);
    ASSERT_EQ(make(kHkeyLocalMachine, u"Software\\M"), 0u);
    ASSERT_EQ(make(kHkeyLocalMachine, u"Software\\MV", reg::kOptionVolatile), 0u);
    ASSERT_EQ(make(kHkeyLocalMachine, std::u16string(kCommon) + u"\\C"), 0u);
    ASSERT_EQ(make(kHkeyLocalMachine, std::u16string(kPolicy) + u"\\Mandates"), 0u);
    EXPECT_EQ(modeOf(path("user/registry")), 0700u);
    EXPECT_EQ(modeOf(path("user/registry/current-user.db")), 0600u);
    EXPECT_EQ(modeOf(path("run/registry/current-user-volatile.db")), 0600u);
    EXPECT_EQ(modeOf(path("machine/registry")), 0755u);
    EXPECT_EQ(modeOf(path("machine/registry/machine.db")), 0644u);
    EXPECT_EQ(modeOf(path("machine-run/registry/machine-volatile.db")), 0644u);
    EXPECT_EQ(modeOf(path("machine/registry/common.db")), 0666u);
    // The journal is still there after the write. Whoever writes the common tree must be able to
    // write its journal as well, so it has the same open mode as the database.
    EXPECT_EQ(modeOf(path("machine/registry/common.db-journal")), 0666u);
    EXPECT_EQ(modeOf(path("machine/registry/policy.db")), 0644u);
}

TEST_F(RegistryMounts, PoliciesOfTheUserAreNotInTheUsersFile) {
    std::u16string key = std::u16string(kPolicy) + u"\\Restrictions\\Passwords";
    ASSERT_EQ(putDword(kHkeyCurrentUser, key, u"Prevent password changes", 1), 0u);
    ASSERT_EQ(exists(kHkeyLocalMachine, key), err::kFileNotFound);  // the machine's policies are separate
    ASSERT_EQ(exists(kHkeyCurrentUser, key), 0u);
    // Removing the user's own file leaves his policies; removing the policy file takes them.
    registrySimulateRestart();
    unlink(path("user/registry/current-user.db").c_str());
    EXPECT_EQ(exists(kHkeyCurrentUser, key), 0u);
    unlink(path("machine/registry/policy.db").c_str());
    // On this platform an unlinked file stays readable through descriptors that are already open.
    // The exists call above opened the policy store, so its connection must go before the loss of
    // the file can show.
    registryCloseConnections();
    EXPECT_EQ(exists(kHkeyCurrentUser, key), err::kFileNotFound);
}

// Common is kept in common.db and Service in machine.db, yet listing and counting their parent
// must show both, in name order and each once.
TEST_F(RegistryMounts, MountRootsAppearBelowTheirParents) {
    ASSERT_EQ(make(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Service"), 0u);
    ASSERT_EQ(make(kHkeyLocalMachine, std::u16string(kCommon) + u"\\Shared"), 0u);
    EXPECT_EQ(children(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion"),
              (std::vector<std::u16string>{u"Common", u"Service"}));
    HKEY key = 0;
    ASSERT_EQ(regOpenKeyExW(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion", 0, reg::kRead, &key), 0u);
    RegKeyInfo info;
    ASSERT_EQ(regQueryInfoKeyW(key, nullptr, nullptr, &info), 0u);
    EXPECT_EQ(info.subKeys, 2u);
    regCloseKey(key);
    // The parent of a mount root has a sub-key while the root exists.
    EXPECT_EQ(regDeleteKeyW(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Service"), 0u);
    EXPECT_EQ(regDeleteKeyW(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion"), err::kAccessDenied);
    // A handle above a mount reaches into it.
    ASSERT_EQ(regOpenKeyExW(kHkeyLocalMachine, u"Software\\VYR", 0, reg::kRead, &key), 0u);
    EXPECT_EQ(exists(key, u"Velmora\\CurrentVersion\\Common\\Shared"), 0u);
    regCloseKey(key);
}

TEST_F(RegistryMounts, AMissingKeyIsNotFoundWhateverTheAccessOnAFreshMachineTree) {
    // Nothing of the machine tree exists yet: the usual open-then-create of a writer finds nothing
    // (2) and then creates, in the all-users writable tree as in the machine tree.
    HKEY key = 0;
    for (const std::u16string& path : {std::u16string(kCommon) + u"\\X", std::u16string(u"Software\\M")}) {
        // Full access is asked for first. If rights were judged before the key is looked up, a
        // writer could get 5 here and would not go on to create the key.
        EXPECT_EQ(regOpenKeyExW(kHkeyLocalMachine, path.c_str(), 0, reg::kAllAccess, &key), err::kFileNotFound);
        EXPECT_EQ(regOpenKeyExW(kHkeyLocalMachine, path.c_str(), 0, reg::kRead, &key), err::kFileNotFound);
        EXPECT_EQ(make(kHkeyLocalMachine, path), 0u);
        ASSERT_EQ(regOpenKeyExW(kHkeyLocalMachine, path.c_str(), 0, reg::kAllAccess, &key), 0u);
        regCloseKey(key);
    }
}

TEST_F(RegistryMounts, TheMachineTreesOwnerOpensItsRootToWriteBeforeItsStoreExists) {
    // The process owns the machine tree (root, or the first writer of a test's machine places).
    HKEY key = 0;
    // An empty path opens the root itself. This is an open and not a create, so it has to succeed
    // while no database exists; the write that follows needs one.
    ASSERT_EQ(regOpenKeyExW(kHkeyLocalMachine, u"", 0, reg::kSetValue, &key), 0u);
    uint8_t data[4] = {5, 0, 0, 0};
    EXPECT_EQ(regSetValueExW(key, u"AtRoot", reg::kDword, data, 4), 0u);
    regCloseKey(key);
    // The value is read back through a new handle with query rights only, since the first one was
    // opened only for setting values.
    ASSERT_EQ(regOpenKeyExW(kHkeyLocalMachine, u"", 0, reg::kQueryValue, &key), 0u);
    uint32_t size = 4;
    EXPECT_EQ(regQueryValueExW(key, u"AtRoot", nullptr, data, &size), 0u);
    EXPECT_EQ(data[0], 5);
    regCloseKey(key);
    EXPECT_EQ(modeOf(path("machine/registry/machine.db")), 0644u);
}

// The same volatile option is refused below the two mounts but accepted below CurrentVersion,
// which belongs to the ordinary machine tree and has a volatile database beside it.
TEST_F(RegistryMounts, CommonAndPolicyTreesHaveNoVolatileKeys) {
    EXPECT_EQ(make(kHkeyLocalMachine, std::u16string(kCommon) + u"\\Volatile\\X", reg::kOptionVolatile),
              err::kAccessDenied);
    EXPECT_EQ(make(kHkeyLocalMachine, std::u16string(kPolicy) + u"\\X", reg::kOptionVolatile), err::kAccessDenied);
    EXPECT_EQ(make(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Volatile\\Service",
                   reg::kOptionVolatile),
              0u);
}

TEST_F(RegistryMounts, TheEnvironmentPolicyRootIsItsOwnTree) {
    ASSERT_EQ(putDword(kHkeyEnvironmentPolicies, u"Mandates\\Environments\\E1\\Mandates", u"v", 7), 0u);
    // Another spelling of the same path must find the key, because key names are compared without
    // regard to case. The next two checks show that the path exists below this root only.
    EXPECT_EQ(exists(kHkeyEnvironmentPolicies, u"mandates\\environments\\e1\\MANDATES"), 0u);
    EXPECT_EQ(exists(kHkeyLocalMachine, u"Mandates"), err::kFileNotFound);
    EXPECT_EQ(exists(kHkeyCurrentUser, u"Mandates"), err::kFileNotFound);
}

// Two separate refusals: a link in place of the database file, and a directory with too wide a
// mode. Each follows a simulated restart, so the files are looked at again and not reached through
// an earlier connection.
TEST_F(RegistryMounts, PlantedLinksAndForeignFilesAreRefused) {
    ASSERT_EQ(make(kHkeyCurrentUser, u"Software\\U"), 0u);
    registrySimulateRestart();
    std::string db = path("user/registry/current-user.db");
    ASSERT_EQ(rename(db.c_str(), (db + ".real").c_str()), 0);
    unlink((db + "-wal").c_str());
    unlink((db + "-shm").c_str());
    // The link leads to the user's own intact database, so the refusal comes from the link and not
    // from damaged content. The old -wal and -shm files were removed so that none is left beside
    // the link.
    ASSERT_EQ(symlink((db + ".real").c_str(), db.c_str()), 0);
    EXPECT_EQ(exists(kHkeyCurrentUser, u"Software\\U"), err::kAccessDenied);
    unlink(db.c_str());
    // A machine directory that others may write is not trusted.
    ASSERT_EQ(make(kHkeyLocalMachine, u"Software\\M"), 0u);
    registrySimulateRestart();
    chmod(path("machine/registry").c_str(), 0777);
    EXPECT_EQ(exists(kHkeyLocalMachine, u"Software\\M"), err::kAccessDenied);
}

TEST_F(RegistryMounts, AVolatileFileOfAnEarlierBootIsEmptiedWhenOpened) {
    // A runtime place that is not a tmpfs keeps the file across a restart: the boot it was written
    // in decides.
    ASSERT_EQ(make(kHkeyCurrentUser, u"Software\\Kept"), 0u);
    ASSERT_EQ(make(kHkeyCurrentUser, u"Software\\Gone", reg::kOptionVolatile), 0u);
    // The connections are closed before the file is edited through a plain SQLite connection, so
    // the next registry call has to open it again and compare the boot.
    registryCloseConnections();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path("run/registry/current-user-volatile.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE meta SET value='an earlier boot' WHERE name='boot'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // An UPDATE that matches no row also returns SQLITE_OK. The count of 1 proves that the boot
    // mark was there and was changed; without it the test could run with an untouched file.
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    EXPECT_EQ(exists(kHkeyCurrentUser, u"Software\\Gone"), err::kFileNotFound);
    EXPECT_EQ(exists(kHkeyCurrentUser, u"Software\\Kept"), 0u);
    // The emptied store must still take new keys, not just lose the old ones.
    EXPECT_EQ(make(kHkeyCurrentUser, u"Software\\Gone", reg::kOptionVolatile), 0u);
}

// ---- Several processes ----

TEST_F(RegistryMounts, StaticConstructionMayUseTheRegistryAndThePolicyLibrary) {
    std::string out;
    ASSERT_EQ(hlx::test::runHelper("registry_static", {}, &out), 0);
    EXPECT_EQ(out, "0 0 2 main\n");  // created, set, and the policy library reached (no such key)
    // The helper is a process of its own and has ended by now, so this finds the key only if it
    // reached the store on disk.
    EXPECT_EQ(exists(kHkeyCurrentUser, u"Software\\Early"), 0u);
}

TEST_F(RegistryMounts, KeysThatAnotherProcessMakesLaterAreSeen) {
    // These failed lookups are part of the test: this process has now met the absence of both
    // keys, and must not hold on to that answer once another process makes them.
    EXPECT_EQ(exists(kHkeyLocalMachine, u"Software\\Late"), err::kFileNotFound);  // no machine files yet
    EXPECT_EQ(exists(kHkeyLocalMachine, std::u16string(kCommon)), err::kFileNotFound);
    std::string out;
    // A ";" argument ends one operation and starts the next. The probe prints one line for each,
    // so two creates give two lines with 0.
    ASSERT_EQ(hlx::test::runHelper("registry_probe", {"create", "HKLM", "Software\\Late", ";", "create", "HKLM",
                                                      "Software\\VYR\\Velmora\\CurrentVersion\\Common"},
                                   &out),
              0);
    EXPECT_EQ(out, "0\n0\n");
    EXPECT_EQ(exists(kHkeyLocalMachine, u"Software\\Late"), 0u);
    EXPECT_EQ(exists(kHkeyLocalMachine, std::u16string(kCommon)), 0u);
}

// Both helpers are started before either is waited for, so that their runs can overlap. They
// report through their exit codes, and 0 from both is the pass.
TEST_F(RegistryMounts, TwoProcessesNeverSeeATornValue) {
    int writer = hlx::test::startHelper("registry_stress", {"flip", "300"});
    int reader = hlx::test::startHelper("registry_stress", {"check", "300"});
    ASSERT_GT(writer, 0);
    ASSERT_GT(reader, 0);
    EXPECT_EQ(hlx::test::waitHelper(writer), 0);
    EXPECT_EQ(hlx::test::waitHelper(reader), 0);
}

TEST_F(RegistryMounts, NProcessesTimesMWritesLoseNothing) {
    constexpr int kProcesses = 8;
    constexpr int kWrites = 40;
    std::vector<int> pids;
    for (int p = 0; p < kProcesses; ++p) {
        // Each writer gets its own number, which becomes the prefix of its value names: p0-0 up to
        // p7-39. No two processes write the same name, so a missing value is a lost write.
        pids.push_back(hlx::test::startHelper("registry_stress", {"write", std::to_string(p), std::to_string(kWrites)}));
    }
    for (int pid : pids) EXPECT_EQ(hlx::test::waitHelper(pid), 0);
    HKEY key = 0;
    ASSERT_EQ(regOpenKeyExW(kHkeyCurrentUser, u"Stress", 0, reg::kRead, &key), 0u);
    RegKeyInfo info;
    ASSERT_EQ(regQueryInfoKeyW(key, nullptr, nullptr, &info), 0u);
    // 8 processes with 40 writes each must leave 320 values. The loop below then checks each by
    // name and number, since a right count alone could hide wrong data.
    EXPECT_EQ(info.values, static_cast<uint32_t>(kProcesses * kWrites));
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kWrites; ++i) {
            std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
            std::u16string wide(name.begin(), name.end());
            uint8_t data[4] = {};
            uint32_t size = 4;
            ASSERT_EQ(regQueryValueExW(key, wide.c_str(), nullptr, data, &size), 0u) << name;
            // The two low bytes are enough, as i goes no higher than 39.
            EXPECT_EQ(data[0] | (data[1] << 8), i);
        }
    }
    regCloseKey(key);
    EXPECT_EQ(children(kHkeyCurrentUser, u"Stress\\Shared"),
              (std::vector<std::u16string>{u"S0", u"S1", u"S2", u"S3", u"S4"}));
}

// Another process that holds a store's write lock (a long transaction) until the test ends it.
class LockHolder {
public:
    // Starts the helper, then waits until the lock is really taken: up to 5000 tries with 2 ms
    // between them, so about ten seconds. If the helper does not start or does not get the lock in
    // that time, held_ stays false, so a test must check held() before it relies on the lock.
    explicit LockHolder(const std::string& database) {
        pid_ = hlx::test::startHelper("registry_lock_holder", {database, "60000"});
        // Held once a writer of this process can no longer take the lock.
        sqlite3* probe = nullptr;
        if (pid_ <= 0 || sqlite3_open(database.c_str(), &probe) != SQLITE_OK) return;
        for (int i = 0; i < 5000 && !held_; ++i) {
            // BEGIN IMMEDIATE asks for the write lock at once, where a plain BEGIN would wait for
            // the first write. Success means that the helper does not hold it yet, so the probe
            // rolls back at once to leave it free.
            if (sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
                usleep(2000);
            } else {
                held_ = true;
            }
        }
        sqlite3_close(probe);
    }
    // Ends the helper without waiting for its 60000 to run out. The system drops a dead process's
    // file locks, and waitHelper returns after its end, so the store can be written again after
    // the scope closes.
    ~LockHolder() {
        // Needed before kill: a pid of 0 would signal this process's own group, and -1 would
        // signal all processes it may reach.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        hlx::test::waitHelper(pid_);
    }
    bool held() const { return held_; }

private:
    int pid_ = -1;
    bool held_ = false;
};

// One store under the three names the tests need: the root key for direct calls, the text for the
// probe's arguments, and the file for LockHolder.
struct StoreOfTree {
    HKEY root;
    const char* name;  // for registry_probe
    const char* file;  // below the test's root
};

// The order counts: ANewProcessReadsWhileAnotherHoldsTheWriteLock takes entry 0 as the user's
// store and entry 1 as the machine's.
const StoreOfTree kWrittenStores[] = {
    {kHkeyCurrentUser, "HKCU", "user/registry/current-user.db"},    // WAL
    {kHkeyLocalMachine, "HKLM", "machine/registry/machine.db"},
};

TEST_F(RegistryMounts, AWriteBehindAnotherProcesssLongTransactionGivesUpWith170) {
    for (const StoreOfTree& store : kWrittenStores) {
        SCOPED_TRACE(store.name);
        ASSERT_EQ(putDword(store.root, u"Software\\Busy", u"before", 1), 0u);
        registryCloseConnections();
        // A short wait, so that the refusal comes soon and well before the lock holder would end
        // by itself.
        registrySetBusyTimeoutForTesting(300);
        {
            // The inner block bounds the lock. The write named "after" succeeds only because the
            // destructor has run by then.
            LockHolder holder(path(store.file));
            ASSERT_TRUE(holder.held());
            // The one deadline ends every wait of the call, however often its tries are refused.
            EXPECT_EQ(putDword(store.root, u"Software\\Busy", u"during", 2), err::kBusy);
            EXPECT_EQ(exists(store.root, u"Software\\Busy"), 0u);  // reads go on
        }
        registrySetBusyTimeoutForTesting(0);
        EXPECT_EQ(putDword(store.root, u"Software\\Busy", u"after", 3), 0u);
    }
}

TEST_F(RegistryMounts, ANewProcessReadsWhileAnotherHoldsTheWriteLock) {
    std::vector<std::string> ops;
    for (const StoreOfTree& store : kWrittenStores) {
        ASSERT_EQ(putDword(store.root, u"Software\\Read", u"v", 1), 0u);
        ASSERT_EQ(make(store.root, u"Software\\Volatile", reg::kOptionVolatile), 0u);
        // Adds a read of a stored value and an open of a volatile key for each store. Two stores
        // give four operations, hence the four lines of 0 expected at the end.
        ops.insert(ops.end(), {"read", store.name, "Software\\Read", "v", ";", "open", store.name,
                               "Software\\Volatile", "20019", ";"});
    }
    registryCloseConnections();
    // Both locks are held at the same time, and this process has closed its own connections, so
    // the new process has to open the stores while neither write lock is free.
    LockHolder user(path(kWrittenStores[0].file));
    LockHolder machine(path(kWrittenStores[1].file));
    ASSERT_TRUE(user.held() && machine.held());
    // The new process opens the stores it may write without their write lock: the tables are there.
    ops.insert(ops.begin(), {"--busy-ms", "300"});
    std::string out;
    ASSERT_EQ(hlx::test::runHelper("registry_probe", ops, &out), 0);
    EXPECT_EQ(out, "0\n0\n0\n0\n");
}

// ---- Permissions, as an unprivileged user ----

class RegistryPermissions : public hlx::test::TestRoot {
protected:
    // The base SetUp must run first, because root() is used below. A skip here returns from SetUp,
    // and the test body is then not run.
    void SetUp() override {
        TestRoot::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run a helper as another user";
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
        // The other user must reach the machine's places (the root's own are 0700).
        chmod(root().c_str(), 0755);
    }

    // Runs the probe as user and group 65534; returns its output lines.
    std::vector<std::string> probe(const std::vector<std::string>& ops) {
        // setpriv reads its own options first and takes the next argument as the program to run,
        // so the helper's path stands between the options and the operations.
        std::vector<std::string> args{"--reuid=65534", "--regid=65534", "--clear-groups",
                                      hlx::test::helperPath("registry_probe")};
        args.insert(args.end(), ops.begin(), ops.end());
        std::string output;
        // EXPECT and not ASSERT, because gtest's ASSERT macros can be used only in functions that
        // return void.
        EXPECT_EQ(hlx::test::runProgram("/usr/bin/setpriv", args, &output), 0);
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(RegistryPermissions, TheMachineTreeIsWrittenByItsOwnerOnly) {
    ASSERT_EQ(putDword(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Install", u"Level", 3), 0u);
    ASSERT_EQ(make(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Volatile\\Service",
                   reg::kOptionVolatile),
              0u);
    const std::string install = "Software\\VYR\\Velmora\\CurrentVersion\\Install";
    // Eleven operations give eleven lines in the same order, so each expected entry belongs to the
    // operation at its position. The access masks are hexadecimal without a prefix: 20019 is
    // KEY_READ. The last line holds the code and the names found, with Volatile from the volatile
    // store beside Install from the stored one.
    std::vector<std::string> out = probe({
        "read", "HKLM", install, "Level", ";",
        "write", "HKLM", install, "Level", ";",
        "open", "HKLM", install, "2", ";",            // KEY_SET_VALUE
        "open", "HKLM", install, "20019", ";",        // KEY_READ
        "create", "HKLM", install + "\\New", ";",
        "delete", "HKLM", install, ";",
        "open", "HKLM", "Software\\VYR\\Velmora\\CurrentVersion\\Volatile\\Service", "20019", ";",
        "createv", "HKLM", "Software\\VYR\\Velmora\\CurrentVersion\\Volatile\\Service\\Mine", ";",
        "open", "HKLM", install, "2000000", ";",       // MAXIMUM_ALLOWED: read rights only
        "open", "HKLM", install + "\\Missing", "2", ";",  // a key that is not there: 2, not 5
        "enum", "HKLM", "Software\\VYR\\Velmora\\CurrentVersion",
    });
    EXPECT_EQ(out,
              (std::vector<std::string>{"0", "5", "5", "0", "5", "5", "0", "5", "0", "2", "0 Install Volatile"}));
}

TEST_F(RegistryPermissions, OtherUsersReadTheMachineStoresCurrentDataThroughItsWal) {
    const std::string install = "Software\\VYR\\Velmora\\CurrentVersion\\Install";
    const std::u16string wide(install.begin(), install.end());
    ASSERT_EQ(putDword(kHkeyLocalMachine, wide, u"Level", 3), 0u);
    registryCloseConnections();
    // The owner's files stay when its last connection closes, with the store's mode.
    const std::string db = path("machine/registry/machine.db");
    // SQLite normally removes the -wal and -shm files when the last connection closes. A user who
    // may not write the directory could not make them again, so they have to stay and be readable.
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(db + suffix), 0644u) << suffix;
    const std::vector<std::string> read = {"dword", "HKLM", install, "Level"};
    EXPECT_EQ(probe(read), std::vector<std::string>{"0 3"});
    // A commit the owner has not checkpointed yet, and a write lock the owner holds.
    ASSERT_EQ(putDword(kHkeyLocalMachine, wide, u"Level", 4), 0u);
    // The value changes from 3 to 4 so that the probe cannot pass by reading old data: a reader
    // that looked at the main file and not at the log could still print 3.
    EXPECT_EQ(probe(read), std::vector<std::string>{"0 4"});
    {
        LockHolder holder(db);
        ASSERT_TRUE(holder.held());
        // In WAL mode a writer does not block readers, so the same answer must come while the
        // write lock is held.
        EXPECT_EQ(probe(read), std::vector<std::string>{"0 4"});
    }
    sqlite3* raw = nullptr;
    // Asked through a separate plain connection: WAL mode is recorded in the database file, so the
    // answer tells how the store was left and not how the registry's own connection is set.
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

TEST_F(RegistryPermissions, NoUserWritesHisOwnOrTheMachinesPolicies) {
    const std::string policy = "Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Passwords";
    std::u16string wide(policy.begin(), policy.end());
    // The machine owner writes the per-user policies of another user through that user's hive.
    ASSERT_EQ(putDword(kHkeyUsers, u"nobody\\" + wide, u"Prevent password changes", 0), 0u);
    ASSERT_EQ(putDword(kHkeyLocalMachine, wide, u"Prevent password changes", 1), 0u);
    ASSERT_EQ(putDword(kHkeyEnvironmentPolicies, u"Mandates\\Environments\\E\\Mandates", u"v", 1), 0u);
    // Reads give 0 while writes, creates and deletes give 5, in all three policy places. The first
    // read also shows that what the owner wrote through the hive named nobody is what user 65534
    // finds under HKCU.
    std::vector<std::string> out = probe({
        "read", "HKCU", policy, "Prevent password changes", ";",
        "write", "HKCU", policy, "Prevent password changes", ";",
        "create", "HKCU", policy + "\\Mine", ";",
        "delete", "HKCU", policy, ";",
        "read", "HKLM", policy, "Prevent password changes", ";",
        "write", "HKLM", policy, "Prevent password changes", ";",
        "read", "ENV", "Mandates\\Environments\\E\\Mandates", "v", ";",
        "write", "ENV", "Mandates\\Environments\\E\\Mandates", "v", ";",
        "create", "ENV", "Suggestions",
    });
    EXPECT_EQ(out, (std::vector<std::string>{"0", "5", "5", "5", "0", "5", "0", "5", "5"}));
}

TEST_F(RegistryPermissions, EveryUserWritesTheCommonTreeButNotItsRoot) {
    ASSERT_EQ(putDword(kHkeyLocalMachine, kCommon, u"Owner", 1), 0u);
    const std::string common = "Software\\VYR\\Velmora\\CurrentVersion\\Common";
    // One create makes both Sub and Deeper. They are deleted from the bottom up, because a key
    // that still has children cannot be deleted. The mount root then has none left, so the 5 for
    // deleting it is about the root itself.
    std::vector<std::string> out = probe({
        "write", "HKLM", common, "ByUser", ";",
        "create", "HKLM", common + "\\Sub\\Deeper", ";",
        "delete", "HKLM", common + "\\Sub\\Deeper", ";",
        "delete", "HKLM", common + "\\Sub", ";",
        "delete", "HKLM", common, ";",
        "open", "HKLM", common, "f003f", ";",  // full control is granted, as the tree's rights say
        "rights", "HKLM", common,              // but no user changes the tree's rights
    });
    EXPECT_EQ(out, (std::vector<std::string>{"0", "0", "0", "0", "5", "0", "5"}));
    HKEY key = 0;
    ASSERT_EQ(regOpenKeyExW(kHkeyLocalMachine, kCommon, 0, reg::kRead, &key), 0u);
    uint32_t size = 0;
    // With no data buffer the call reports only the size, which is enough to show that the other
    // user's value is there for the owner to see.
    EXPECT_EQ(regQueryValueExW(key, u"ByUser", nullptr, nullptr, &size), 0u);
    regCloseKey(key);
    // The file stays the owner's: no other user can change its rights.
    struct stat st {};
    ASSERT_EQ(lstat(path("machine/registry/common.db").c_str(), &st), 0);
    // The fixture runs these tests as root only, so the owner is uid 0. It must still be so after
    // another user's writes: they changed the file's content and did not replace the file.
    EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(RegistryPermissions, AnotherUsersStoreIsNeverMade) {
    // Looking for another user's key reports it as absent, while creating one is refused. Even for
    // root neither call may leave a directory behind, which the lstat below checks.
    EXPECT_EQ(exists(kHkeyUsers, u"nobody\\Software"), err::kFileNotFound);
    EXPECT_EQ(make(kHkeyUsers, u"nobody\\Software\\X"), err::kAccessDenied);
    struct stat st {};
    EXPECT_NE(lstat(path("users/nobody").c_str(), &st), 0);
    // The other user's own calls reach his own store only (here: his places are the root's, refused).
    std::vector<std::string> out = probe({"create", "HKCU", "Software\\X"});
    EXPECT_EQ(out, std::vector<std::string>{"5"});
}

}  // namespace
