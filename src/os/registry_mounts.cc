/*
 * Finds the SQLite store that holds a registry path, then opens and caches it. route() turns the
 * root into candidate specs, picks the longest matching prefix and passes it to open(), which
 * names the files and takes a cached entry or calls openStore(). openStore() checks directories
 * and owners and settles what this process may write. Each route first compares the current
 * directories with those last seen, so a change empties the cache before it is searched.
 * mountedChildren() works the other way: it routes possible mount roots to list those just below a
 * key.
 */
#include "os/registry_mounts.h"

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "os/last_error.h"
#include "os/places.h"
#include "os/process_identity.h"
#include "os/win_errors.h"

namespace hlx::os::registry {

namespace {

enum class MountKind { User, Machine, Common, Policy };

// Upper case because startsWith() compares exactly with folded names. The static is built on the
// first call, so a route made during static construction finds it ready, and Spec can keep its
// address.
const std::vector<std::u16string>& policyPrefix() {
    static const std::vector<std::u16string> prefix{u"SOFTWARE", u"POLICIES", u"VYR", u"VELMORA QUENDA"};
    return prefix;
}

// Differs from the policy prefix at the second name, so no path matches both.
const std::vector<std::u16string>& commonPrefix() {
    static const std::vector<std::u16string> prefix{u"SOFTWARE", u"VYR", u"VELMORA", u"CURRENTVERSION",
                                                    u"COMMON"};
    return prefix;
}

// Matches every path with length 0, so it is the fallback that loses to any longer prefix.
const std::vector<std::u16string>& noPrefix() {
    static const std::vector<std::u16string> prefix;
    return prefix;
}

// Compares from name `skip` on: with skip 1, ANNA\SOFTWARE\... is tested from SOFTWARE. The length
// test comes first and keeps path[skip + i] in range.
bool startsWith(const std::vector<std::u16string>& path, size_t skip, const std::vector<std::u16string>& prefix) {
    if (path.size() < skip + prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (path[skip + i] != prefix[i]) return false;
    }
    return true;
}

// A directory that others may read but not write, owned by `owner` (made when `create`).
uint32_t sharedDirectory(const std::string& path, bool create, uid_t owner, bool* exists, uid_t* foundOwner) {
    *exists = false;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the directory is seen as a link
    // and refused below.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return winErrorFromErrno(errno);
        // A missing directory is no error here: the result is 0 with *exists false and *foundOwner
        // untouched, so callers must test *exists first.
        if (!create) return 0;
        std::string::size_type slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0) {
            bool parentExists = false;
            uid_t parentOwner = 0;
            // Parents are made first, from the top down, with the same owner; the test slash > 0
            // ends the recursion below the file system root.
            uint32_t rc = sharedDirectory(path.substr(0, slash), true, owner, &parentExists, &parentOwner);
            if (rc != 0) return rc;
        }
        // Another process may make the directory after the lstat above; EEXIST is accepted and the
        // next lstat reads whatever is there now.
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return winErrorFromErrno(errno);
        if (lstat(path.c_str(), &st) != 0) return winErrorFromErrno(errno);
        // The umask takes bits away from the mkdir mode (077 turns 0755 into 0700), which would
        // shut other users out. This is reached only when the directory was missing at first; the
        // mode of an existing one is left alone.
        if (st.st_uid == geteuid() && (st.st_mode & 07777) != 0755) chmod(path.c_str(), 0755);
        // When root makes the directory for another owner, it is handed over. st_uid is updated
        // only if chown succeeds, so the owner reported to the caller matches the disk.
        if (geteuid() == 0 && owner != 0 && st.st_uid == 0 && chown(path.c_str(), owner, static_cast<gid_t>(-1)) == 0) {
            st.st_uid = owner;
        }
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return err::kAccessDenied;
    *exists = true;
    *foundOwner = st.st_uid;
    return 0;
}

// The machine's registry directory and its owner. A directory that others could write is refused.
uint32_t machineDirectory(const Places& places, bool create, bool* exists, uid_t* owner) {
    std::string dir = joinPath(places.machineData, "registry");
    // Passing the effective user as owner means that the process which first makes the directory
    // becomes the machine store's owner.
    uint32_t rc = sharedDirectory(dir, create, geteuid(), exists, owner);
    if (rc != 0 || !*exists) return rc;
    struct stat st {};
    // Read again because sharedDirectory() reports the owner but not the mode.
    if (lstat(dir.c_str(), &st) != 0) return winErrorFromErrno(errno);
    // Group or other write permission is refused: 0775 & 022 is 020 and gives 5, while 0755 & 022
    // is 0 and passes.
    if ((st.st_mode & 022) != 0) return err::kAccessDenied;
    return 0;
}

// The name becomes a path component below the users directory, so a slash, "." and ".." must not
// pass. Accepted characters are ASCII, which keeps the cast to char lossless. On false, `out` may
// hold part of the name.
bool validUserName(const std::u16string& name, std::string* out) {
    if (name.empty() || name.size() > 32 || name[0] == u'-') return false;
    out->clear();
    for (char16_t c : name) {
        bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                  c == u'_' || c == u'-';
        if (!ok) return false;
        out->push_back(static_cast<char>(c));
    }
    return *out != "." && *out != "..";
}

// The strings in `pw` point into `buffer`, so the home directory is copied out before it goes. An
// unknown user gives 0 with `found` null, which is why both are tested.
bool lookUpUser(const std::string& name, uid_t* uid, std::string* home) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    *uid = pw.pw_uid;
    *home = pw.pw_dir != nullptr ? pw.pw_dir : "";
    return true;
}

// SQLite keeps its log, shared memory and journal beside the database; one left behind could be
// applied to a new database of the same name. A failed unlink is ignored, as these files are often
// absent.
void removeDatabase(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// Shared by open() and dropVolatileStores(), so the file removed is the one that was in use.
std::string userVolatilePath(const std::string& runtime) {
    return joinPath(joinPath(runtime, "registry"), "current-user-volatile.db");
}

std::string machineVolatilePath(const Places& places) {
    return joinPath(joinPath(places.machineRuntime, "registry"), "machine-volatile.db");
}

}  // namespace

// One candidate mount: `prefix` is where it begins below the root, and `tree` names its part of a
// database that holds several trees.
struct Mounts::Spec {
    MountKind kind = MountKind::User;
    const std::vector<std::u16string>* prefix = &noPrefix();
    std::string tree;
    // Leading names that are not part of the stored path: 1 under kHkeyUsers, where the first name
    // is the user, otherwise 0.
    size_t skip = 0;
    // User stores: the current user's, or another user's (never made here).
    bool self = true;
    uid_t uid = 0;
    std::string userData;
    std::string runtime;
};

// Drops only the `skip` names; the mount's prefix stays in the stored path. {ANNA, SOFTWARE, VYR}
// with skip 1 gives SOFTWARE\VYR, and a path no longer than `skip` gives the empty path.
std::u16string storedPath(const std::vector<std::u16string>& folded, size_t skip) {
    std::u16string out;
    for (size_t i = skip; i < folded.size(); ++i) {
        if (i > skip) out.push_back(u'\\');
        out += folded[i];
    }
    return out;
}

std::string Mounts::currentUserName() { return hlx::os::currentUserName(); }

// Must run before open() searches the cache, because closeAll() destroys the entries that open()
// points to.
void Mounts::noticePlaces(const Places& places) {
    std::string seen = places.machineData + '\n' + places.userData + '\n' + places.runtime + '\n' + places.machineRuntime;
    if (seen != placesSeen_) {
        closeAll();
        placesSeen_ = seen;
    }
}

// Drops the cache's references only; a Mount that still shares a store keeps it alive.
void Mounts::closeAll() { cache_.clear(); }

// The cache is emptied before the files are unlinked, since an open connection would go on using
// the removed file. The non-volatile databases stay.
void Mounts::dropVolatileStores() {
    closeAll();
    Places places = currentPlaces();
    removeDatabase(userVolatilePath(places.runtime));
    removeDatabase(machineVolatilePath(places));
}

uint32_t Mounts::route(HKEY root, const std::vector<std::u16string>& folded, bool forWrite, Mount* out) {
    *out = Mount{};
    Places places = currentPlaces();
    noticePlaces(places);
    std::vector<Spec> specs;
    // Adds the user's tree and, laid over it, that user's policy tree from the machine directory;
    // both skip the same leading names.
    auto addUserView = [&](size_t skip, bool self, const std::string& name, uid_t uid, const std::string& userData,
                           const std::string& runtime) {
        Spec user;
        user.kind = MountKind::User;
        user.skip = skip;
        user.self = self;
        user.uid = uid;
        user.userData = userData;
        user.runtime = runtime;
        specs.push_back(user);
        Spec policy;
        policy.kind = MountKind::Policy;
        policy.prefix = &policyPrefix();
        // The prefix keeps user trees apart from the other trees in policy.db: a user named
        // "machine" gets "user:machine", not "machine".
        policy.tree = "user:" + name;
        policy.skip = skip;
        specs.push_back(policy);
    };
    switch (root) {
        case kHkeyCurrentUser:
            addUserView(0, true, currentUserName(), geteuid(), places.userData, places.runtime);
            break;
        case kHkeyLocalMachine: {
            Spec machine;
            machine.kind = MountKind::Machine;
            specs.push_back(machine);
            Spec common;
            common.kind = MountKind::Common;
            common.prefix = &commonPrefix();
            specs.push_back(common);
            Spec policy;
            policy.kind = MountKind::Policy;
            policy.prefix = &policyPrefix();
            policy.tree = "machine";
            specs.push_back(policy);
            break;
        }
        case kHkeyEnvironmentPolicies: {
            Spec policy;
            policy.kind = MountKind::Policy;
            policy.tree = "environment";
            specs.push_back(policy);
            break;
        }
        case kHkeyUsers: {
            // Success with a null store, so callers must test mount.store before using it.
            if (folded.empty()) return 0;  // the virtual root of HKU: no store
            // The path holds folded (upper-case) names: a user is found by the lower-case form of
            // the name (the usual form of user names), else by the name as it stands.
            std::string name;
            if (!validUserName(folded[0], &name)) return err::kFileNotFound;
            std::string self = currentUserName();
            // Tested before the user database, and passes on `self` rather than the folded name,
            // so the policy tree has the same name as under kHkeyCurrentUser.
            if (strcasecmp(name.c_str(), self.c_str()) == 0) {  // name is ASCII (checked above)
                addUserView(1, true, self, geteuid(), places.userData, places.runtime);
                break;
            }
            uid_t uid = 0;
            std::string home;
            std::string lower = name;
            for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            if (lookUpUser(lower, &uid, &home)) {
                name = lower;
            } else if (!lookUpUser(name, &uid, &home)) {
                return err::kFileNotFound;
            }
            // A second account name with the same user id leads to the current user's own store
            // and tree.
            if (uid == geteuid()) {
                addUserView(1, true, self, geteuid(), places.userData, places.runtime);
                break;
            }
            std::string hlx = hlxRoot();
            std::string userData, runtime;
            // `places` describes this process's user, so another user's directories are worked out
            // here. Without a root directory, user id 1001 with home /home/anna gives
            // /home/anna/.config/velmora and /run/user/1001/velmora.
            if (!hlx.empty()) {
                std::string base = joinPath(joinPath(hlx, "users"), name);
                userData = joinPath(base, "user");
                runtime = joinPath(base, "run");
            } else {
                userData = joinPath(joinPath(home, ".config"), "velmora");
                runtime = "/run/user/" + std::to_string(uid) + "/velmora";
            }
            addUserView(1, false, name, uid, userData, runtime);
            break;
        }
        default:
            return err::kInvalidHandle;
    }
    const Spec* best = nullptr;
    for (const Spec& spec : specs) {
        // The longest prefix wins. Below kHkeyLocalMachine, SOFTWARE\VYR matches just the machine
        // mount (length 0), while SOFTWARE\VYR\VELMORA\CURRENTVERSION\COMMON\X also matches the
        // common one (length 5) and goes there.
        if (startsWith(folded, spec.skip, *spec.prefix) && (best == nullptr || spec.prefix->size() > best->prefix->size())) {
            best = &spec;
        }
    }
    if (best == nullptr) return err::kFileNotFound;
    return open(*best, places, forWrite, out);
}

uint32_t Mounts::open(const Spec& spec, const Places& places, bool forWrite, Mount* out) {
    std::string machineDir = joinPath(places.machineData, "registry");
    std::string mainPath, volPath;
    switch (spec.kind) {
        case MountKind::User:
            mainPath = joinPath(joinPath(spec.userData, "registry"), "current-user.db");
            volPath = userVolatilePath(spec.runtime);
            break;
        case MountKind::Machine:
            mainPath = joinPath(machineDir, "machine.db");
            volPath = machineVolatilePath(places);
            break;
        case MountKind::Common:
            mainPath = joinPath(machineDir, "common.db");
            break;
        case MountKind::Policy:
            mainPath = joinPath(machineDir, "policy.db");
            break;
    }
    // The tree is not part of the key: all policy trees share one entry, and tree, skip and depth
    // are filled in from the spec on each call.
    std::string key = mainPath + '\n' + volPath;
    Entry* entry = nullptr;
    for (auto& cached : cache_) {
        if (cached.first == key) entry = &cached.second;
    }
    // An entry opened by a read while the file was absent or not writable does not serve a write:
    // openStore() runs again with forWrite, which may make the directory. If that fails, the old
    // entry stays in the cache.
    bool reuse = entry != nullptr && entry->store != nullptr && !entry->store->stale() &&
                 !(forWrite && (entry->absent || !entry->writable));
    if (!reuse) {
        Entry opened;
        uint32_t rc = openStore(spec, places, forWrite, mainPath, volPath, &opened);
        if (rc != 0) return rc;
        // An existing entry is replaced in place, so a key occurs once. A new one is pointed to
        // after emplace_back, which may move the others.
        if (entry == nullptr) {
            cache_.emplace_back(key, Entry{});
            entry = &cache_.back().second;
        }
        *entry = std::move(opened);
    }
    out->store = entry->store;
    out->tree = spec.tree;
    out->skip = spec.skip;
    // The number of leading names that reach the mount's root: 0 + 4 for policies under the
    // current user, 1 + 4 under kHkeyUsers. mountedChildren() relies on it.
    out->rootDepth = spec.skip + spec.prefix->size();
    out->writable = entry->writable;
    out->volatileAllowed = entry->writable && entry->volatileWritable &&
                           (spec.kind == MountKind::User || spec.kind == MountKind::Machine);
    out->rootProtected = spec.kind == MountKind::Common;
    out->callerIsOwner = entry->callerIsOwner;
    return 0;
}

// Settles paths, owners and rights first, then opens the store and narrows the rights to the files
// that exist. `out` is written only on success.
uint32_t Mounts::openStore(const Spec& spec, const Places& places, bool forWrite, const std::string& mainPath,
                           const std::string& volPath, Entry* out) {
    StoreFile main;
    StoreFile vol;
    bool callerIsOwner = false;
    main.path = mainPath;
    if (spec.kind == MountKind::User) {
        vol.path = volPath;
        main.kind = vol.kind = FileKind::Private;
        main.owner = vol.owner = spec.uid;
        if (spec.self) {
            // Both directories are ensured even for a read, so the current user's stores can be
            // made at any time.
            uint32_t rc = ensurePrivateDirectory(joinPath(spec.userData, "registry"));
            if (rc != 0) return rc;
            rc = ensurePrivateDirectory(joinPath(spec.runtime, "registry"));
            if (rc != 0) return rc;
            main.writable = vol.writable = main.mayCreate = vol.mayCreate = true;
            vol.dropOnNewBoot = true;
        } else {
            // Another user's store: used when it exists, never made (its files would not be its own).
            main.writable = ::access(main.path.c_str(), W_OK) == 0;
            // access() fails for a missing file, so an absent store counts as not writable.
            vol.writable = ::access(vol.path.c_str(), W_OK) == 0;
        }
        callerIsOwner = spec.uid == geteuid();
    } else {
        bool exists = false;
        uid_t owner = 0;
        // Only a write may make the machine directory; a read leaves the disk as it is.
        uint32_t rc = machineDirectory(places, forWrite, &exists, &owner);
        if (rc != 0) return rc;
        // Root counts as the owner too, whoever the directory belongs to.
        callerIsOwner = exists && (owner == geteuid() || geteuid() == 0);
        main.kind = vol.kind = FileKind::OwnerWritten;
        if (spec.kind == MountKind::Machine) vol.path = volPath;
        // Without the directory nothing is there yet: the store is empty until the files appear.
        if (exists) {
            main.owner = vol.owner = owner;
            main.writable = main.mayCreate = callerIsOwner;
            if (spec.kind == MountKind::Machine) {
                bool runExists = false;
                uid_t runOwner = 0;
                // Made only for a write by the owner, and handed to the owner of the registry
                // directory when root makes it.
                rc = sharedDirectory(joinPath(places.machineRuntime, "registry"), forWrite && callerIsOwner, owner,
                                     &runExists, &runOwner);
                // A failure here is not returned: the machine store opens without its volatile
                // part, and non-volatile keys stay usable.
                if (rc != 0 || (runExists && runOwner != owner)) {
                    vol.path.clear();  // a runtime directory that is not the owner's is not used
                } else if (runExists) {
                    vol.writable = vol.mayCreate = callerIsOwner;
                    vol.dropOnNewBoot = true;
                }
            } else if (spec.kind == MountKind::Common) {
                main.kind = FileKind::AllUsersWritable;
                // For other users the file's own permissions decide. mayCreate stays with the
                // owner, so they cannot write before the owner has made the file.
                main.writable = callerIsOwner || ::access(main.path.c_str(), W_OK) == 0;
            }
        }
    }
    std::unique_ptr<Store> store;
    uint32_t rc = Store::open(main, vol, &store);
    if (rc != 0) return rc;
    out->absent = store->mainAbsent();
    // Permission alone is not enough: an absent file reports false here, which makes open() try
    // again on the next write.
    out->writable = main.writable && !out->absent;
    out->volatileWritable = vol.writable && !store->volatileAbsent();
    out->callerIsOwner = callerIsOwner;
    out->store = std::shared_ptr<Store>(std::move(store));
    return 0;
}

// Lists mount roots directly below `folded`, which live in another database than their parent. For
// kHkeyLocalMachine, SOFTWARE\VYR\VELMORA\CURRENTVERSION has 4 names, and 4 + 1 equals the common
// prefix's 5, so COMMON is a candidate.
std::vector<KeyRow> Mounts::mountedChildren(HKEY root, const std::vector<std::u16string>& folded) {
    std::vector<KeyRow> rows;
    // Only the parents of the fixed mount roots have such children.
    for (const auto* prefix : {&policyPrefix(), &commonPrefix()}) {
        for (size_t skip : {size_t{0}, size_t{1}}) {
            // Pairs skip 1 with kHkeyUsers and skip 0 with every other root, so each prefix is
            // tried once.
            if ((skip == 1) != (root == kHkeyUsers)) continue;
            if (folded.size() < skip || folded.size() + 1 != skip + prefix->size()) continue;
            bool match = true;
            for (size_t i = skip; i < folded.size(); ++i) match = match && folded[i] == (*prefix)[i - skip];
            if (!match) continue;
            std::vector<std::u16string> child = folded;
            child.push_back(prefix->back());
            Mount mount;
            // The depth test drops prefixes that are no mount under this root: the common prefix
            // under kHkeyCurrentUser routes to the user's store with depth 0, not 5. A route that
            // fails is left out of the list without an error.
            if (route(root, child, false, &mount) != 0 || mount.store == nullptr || mount.rootDepth != child.size()) {
                continue;
            }
            // A mount root is listed only once its key has been stored; the mount alone does not
            // make it appear.
            std::optional<KeyRef> ref = mount.store->findKey(mount.tree, storedPath(child, mount.skip));
            if (!ref) continue;
            std::optional<KeyRow> row = mount.store->keyRow(*ref);
            if (row) rows.push_back(*row);
        }
    }
    return rows;
}

}  // namespace hlx::os::registry
