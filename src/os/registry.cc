/*
 * Serves the registry calls on a tree of keys that is spread over mounted stores. A call converts
 * its text through the wide or narrow form and enters the inner registry namespace, which works in
 * UTF-16. There the handle becomes an OpenKey, its folded path is routed to a mount, and the work
 * runs in transactions on that mount's store that commit only when the code is 0. One State holds
 * the mounts and the handles, and its mutex stays held until the transaction is over. A handle
 * remembers both a path and a row, so a key deleted since it was opened is noticed at the next
 * use.
 */
#include "os/registry.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "os/clock.h"
#include "os/code_pages.h"
#include "os/leak_check.h"
#include "os/registry_calls.h"
#include "os/registry_mounts.h"
#include "os/registry_names.h"
#include "os/registry_store.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace registry {

namespace {

// A handle that would be granted any of these is refused on a mount that the caller cannot write.
constexpr uint32_t kWriteRights = reg::kSetValue | reg::kCreateSubKey | reg::kCreateLink | reg::kDelete |
                                  reg::kWriteDac | reg::kWriteOwner;

// Where the last sub-key enumeration of a handle stopped, so that asking for the next index walks on
// from there instead of counting from the first child (valid while the store is unchanged).
struct EnumCursor {
    // The serial ties the cursor to one store and the stamp to one state of it. When either
    // differs, the remembered position is worthless and the child is counted from the start again.
    uint64_t store = 0;  // Store::serial(), 0 for none
    uint64_t stamp = 0;  // Store::changeStamp() when it was taken
    uint32_t index = 0;
    std::u16string lastStored;  // the stored path of the child at `index`
};

// The path is routed to a mount again on each use, while `ref` pins the row that was found at
// opening. A row id of 0 marks a key without a remembered row: a tree's root or the virtual users
// root. Callers work on copies of this structure, so a change that must last has to be made in the
// handle table.
struct OpenKey {
    HKEY root = 0;
    std::vector<std::u16string> folded;  // folded names below the root
    uint32_t granted = 0;
    KeyRef ref;
    EnumCursor cursor;
};

// The lock guards the mounts, the handle table and the use of the stores. It is not recursive: the
// helpers that take a State& expect it to be held already, and code running under it must not call
// a public function that locks again.
struct State {
    std::mutex lock;
    Mounts mounts;
    std::unordered_map<uint32_t, OpenKey> handles;
    uint32_t next = 1;
};

// Built on first use and never destroyed, so that calls from other objects' destructors at exit
// still find it.
State& state() {
    static State* s = keepForever(new State());
    return *s;
}

bool isPredefined(HKEY key) {
    return key == kHkeyCurrentUser || key == kHkeyLocalMachine || key == kHkeyUsers || key == kHkeyEnvironmentPolicies;
}

uint64_t now(State&) { return fileTimeOf(wallTime()); }

// Turns generic rights into the specific ones a handle stores; bits outside kAllAccess are
// dropped. Asking for the maximum allowed gives full access on a writable mount and read access on
// any other, so it does not fail for want of write access.
uint32_t mapAccess(uint32_t access, bool writable) {
    uint32_t granted = access & reg::kAllAccess;
    if ((access & (reg::kGenericRead | reg::kGenericExecute)) != 0) granted |= reg::kRead;
    if ((access & reg::kGenericWrite) != 0) granted |= reg::kWrite;
    if ((access & reg::kGenericAll) != 0) granted |= reg::kAllAccess;
    if ((access & reg::kMaximumAllowed) != 0) granted |= writable ? reg::kAllAccess : reg::kRead;
    return granted;
}

// Hands out a copy of the entry. A predefined root has no entry and gets all rights on the spot;
// whether it can be written is still decided by the mount it is routed to.
uint32_t lookUp(State& s, HKEY key, OpenKey* out) {
    if (isPredefined(key)) {
        *out = OpenKey{key, {}, ~0u, KeyRef{}, EnumCursor{}};
        return 0;
    }
    auto it = s.handles.find(key);
    if (it == s.handles.end()) return err::kInvalidHandle;
    *out = it->second;
    return 0;
}

HKEY addHandle(State& s, OpenKey key) {
    // Ids below 0x80000000 only, skipping ids in use, so that no id is a predefined root or names two keys.
    while (s.next == 0 || s.next >= 0x80000000u || s.handles.count(s.next) != 0) {
        // After 0x7FFFFFFF the counter reaches 0x80000000 and restarts at 1 here. A closed id
        // therefore does not come back before the counter has gone round, and a stale handle
        // normally gets the invalid-handle code instead of someone else's key.
        s.next = s.next >= 0x7FFFFFFFu ? 1 : s.next + 1;
    }
    HKEY id = s.next++;
    s.handles.emplace(id, std::move(key));
    return id;
}

// A located key: its mount and its stored path. The tree's own root (a mount whose root is the
// view's root, stored path "") always exists.
struct Located {
    Mount mount;
    std::u16string stored;
    bool treeRoot() const { return stored.empty() && mount.rootDepth == mount.skip; }
    // This key has no store behind it, so each path that dereferences mount.store has to rule it
    // out first.
    bool virtualUsersRoot() const { return mount.store == nullptr; }
};

// The same path can lead to another mount when it is wanted for writing, so forWrite must match
// what the caller is about to do.
uint32_t locate(State& s, HKEY root, const std::vector<std::u16string>& folded, bool forWrite, Located* out) {
    uint32_t rc = s.mounts.route(root, folded, forWrite, &out->mount);
    if (rc != 0) return rc;
    out->stored = out->mount.store != nullptr ? storedPath(folded, out->mount.skip) : std::u16string();
    return 0;
}

// One transaction on a store, rolled back unless committed.
class Transaction {
public:
    // With a null store, which is the virtual users root, beginning and finishing do nothing and
    // the status is 0. Callers can thus open a transaction before they know which case they have.
    Transaction(const std::shared_ptr<Store>& store, bool write) : store_(store) { rc_ = store_ != nullptr ? store_->begin(write) : 0; }
    ~Transaction() {
        if (store_ != nullptr && !done_) store_->rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    uint32_t status() const { return rc_; }
    // Commits when `rc` is 0 (and returns the commit's code), else rolls back and returns `rc`.
    uint32_t finish(uint32_t rc) {
        // Set before the commit, so the destructor does not roll back a second time, not even when
        // the commit itself fails.
        done_ = true;
        if (store_ == nullptr) return rc;
        if (rc != 0) {
            store_->rollback();
            return rc;
        }
        return store_->commit();
    }

private:
    std::shared_ptr<Store> store_;
    uint32_t rc_ = 0;
    bool done_ = false;
};

// The store's pending failure, else `code`.
uint32_t orFailure(Store& store, uint32_t code) {
    // An empty result from the store can mean "not there" or "could not be read". Asking for the
    // failure first keeps a read error from being reported as a missing key or value.
    uint32_t failure = store.takeFailure();
    return failure != 0 ? failure : code;
}

// Checks that a handle's key still exists (inside the caller's transaction).
uint32_t checkAlive(const OpenKey& key, const Located& where) {
    // Keys without a remembered row have nothing to check and count as alive. For the others the
    // store compares the row with the path, and a failed read is told apart from a deleted key.
    if (where.virtualUsersRoot() || key.ref.id == 0) return 0;
    if (where.mount.store->keyAlive(key.ref, where.stored)) return 0;
    uint32_t failure = where.mount.store->takeFailure();
    return failure != 0 ? failure : err::kKeyDeleted;
}

// Checks that the key of a handle that a path starts from still exists (a predefined root always does).
uint32_t checkBase(State& s, HKEY key, const OpenKey& base) {
    if (isPredefined(key)) return 0;
    Located here;
    uint32_t rc = locate(s, base.root, base.folded, false, &here);
    if (rc != 0) return rc;
    // A short read transaction of its own, finished before the caller begins the one for the real
    // work.
    Transaction check(here.mount.store, false);
    if (check.status() != 0) return check.status();
    return check.finish(checkAlive(base, here));
}

uint32_t splitBelow(const OpenKey& base, std::u16string_view subKey, std::vector<std::u16string>* names) {
    return splitPath(subKey, base.folded.size(), names);
}

// Only the copy is folded. `names` keeps the caller's spelling, which createKey needs as the
// visible name of a new key.
std::vector<std::u16string> foldedPath(const OpenKey& base, const std::vector<std::u16string>& names) {
    std::vector<std::u16string> out = base.folded;
    for (const std::u16string& name : names) out.push_back(fold(name));
    return out;
}

// The sub-keys of a key from its own store and the roots of other mounts right below it.
uint32_t childList(State& s, const OpenKey& key, const Located& where, std::vector<KeyRow>* rows) {
    // The users root lists just one child, the current user, whose name is made up here rather
    // than read from a store.
    if (where.virtualUsersRoot()) {
        std::string name = Mounts::currentUserName();
        rows->push_back(KeyRow{KeyRef{}, std::u16string(name.begin(), name.end()), {}, 0});
        return 0;
    }
    *rows = where.mount.store->children(where.mount.tree, where.stored);
    uint32_t rc = where.mount.store->takeFailure();
    if (rc != 0) return rc;
    std::vector<KeyRow> mounted = s.mounts.mountedChildren(key.root, key.folded);
    if (mounted.empty()) return 0;
    rows->insert(rows->end(), mounted.begin(), mounted.end());
    // Mounted roots are appended after the store's own children, so the merged list has to be
    // sorted again. Enumeration by index relies on both kinds standing in one order by folded
    // name.
    std::sort(rows->begin(), rows->end(), [](const KeyRow& a, const KeyRow& b) { return fold(a.name) < fold(b.name); });
    return 0;
}

}  // namespace

namespace {

// The handle a path starts from, checked to be alive, and the path's names.
uint32_t startFrom(State& s, HKEY key, std::u16string_view subKey, OpenKey* base, std::vector<std::u16string>* names) {
    // The order fixes which code wins: a bad handle first, then a malformed path, and last a base
    // key that has been deleted.
    uint32_t rc = lookUp(s, key, base);
    if (rc == 0) rc = splitBelow(*base, subKey, names);
    if (rc == 0) rc = checkBase(s, key, *base);
    return rc;
}

// The key a path below a handle names: its OpenKey (rights not yet granted) and where it lives.
uint32_t locateBelow(State& s, HKEY key, std::u16string_view subKey, bool forWrite, OpenKey* base,
                     std::vector<std::u16string>* names, OpenKey* target, Located* where) {
    // The target starts with no rights and no row; openExisting or createKey fills them in once
    // the key is known to exist.
    uint32_t rc = startFrom(s, key, subKey, base, names);
    if (rc != 0) return rc;
    *target = OpenKey{base->root, foldedPath(*base, *names), 0, KeyRef{}, EnumCursor{}};
    return locate(s, target->root, target->folded, forWrite, where);
}

// The same, for callers that need only the target and where it lives (for reading).
uint32_t locateBelow(State& s, HKEY key, std::u16string_view subKey, OpenKey* target, Located* where) {
    OpenKey base;
    std::vector<std::u16string> names;
    return locateBelow(s, key, subKey, false, &base, &names, target, where);
}

// Opens `target` when its key exists (2 when it does not), granting `access` by the mount's rule. As
// on Windows, a key that is not there gives 2 whatever the access asked: the rights are those of a
// key, so they are checked only once the key is found.
uint32_t openExisting(State& s, OpenKey target, const Located& there, uint32_t access, HKEY* result) {
    uint32_t granted = mapAccess(access, there.mount.writable);
    if (!there.virtualUsersRoot()) {
        // A read transaction: finding a key never takes the write lock.
        Transaction find(there.mount.store, false);
        if (find.status() != 0) return find.status();
        std::optional<KeyRef> ref = there.mount.store->findKey(there.mount.tree, there.stored);
        uint32_t rc = find.finish(orFailure(*there.mount.store, ref || there.treeRoot() ? 0 : err::kFileNotFound));
        if (rc != 0) return rc;
        // The handle of a tree's root keeps the row id 0 even when a row exists. checkAlive then
        // passes it, and rootRef or the value functions look the row up when they need it.
        if (ref && !there.treeRoot()) target.ref = *ref;
    }
    if ((granted & kWriteRights) != 0 && !there.mount.writable) return err::kAccessDenied;
    target.granted = granted;
    *result = addHandle(s, std::move(target));
    return 0;
}

}  // namespace

uint32_t openKey(HKEY key, std::u16string_view subKey, uint32_t access, HKEY* result) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    OpenKey target;
    Located there;
    uint32_t rc = locateBelow(s, key, subKey, &target, &there);
    // The rights are mapped as if the mount were writable, so that a request for the maximum
    // allowed also counts as a wish to write. Mapped by the mount as it stands, it would shrink to
    // read access and no store would be made.
    if (rc == 0 && there.treeRoot() && !there.mount.writable && (mapAccess(access, true) & kWriteRights) != 0) {
        // A tree's root key always exists: opening it to write makes its store, where the caller may
        // (the owner of the machine tree before anything was written to it), as creating it would.
        rc = locate(s, target.root, target.folded, true, &there);
    }
    if (rc != 0) return rc;
    return openExisting(s, std::move(target), there, access, result);
}

uint32_t createKey(HKEY key, std::u16string_view subKey, std::u16string_view keyClass, uint32_t options,
                   uint32_t access, HKEY* result, uint32_t* disposition) {
    // Volatile is the one option accepted, and the length of the class is checked before the lock
    // is taken.
    if ((options & ~reg::kOptionVolatile) != 0 || keyClass.size() > kMaxClassUnits) return err::kInvalidParameter;
    const bool wantVolatile = (options & reg::kOptionVolatile) != 0;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    OpenKey base;
    std::vector<std::u16string> names;
    OpenKey target;
    Located last;
    uint32_t rc = locateBelow(s, key, subKey, true, &base, &names, &target, &last);
    if (rc != 0) return rc;
    // Most calls find the key (and the key a path of no names names always exists).
    rc = openExisting(s, target, last, access, result);
    // Only a missing key leads on to creation. Other errors, such as a refused right on an
    // existing key, are final, and an empty path has nothing to create. The attempt above was
    // given a copy of `target`, which is still needed below.
    if (rc != err::kFileNotFound || names.empty()) {
        if (rc == 0 && disposition != nullptr) *disposition = reg::kOpenedExistingKey;
        return rc;
    }
    if (last.virtualUsersRoot()) return err::kAccessDenied;
    uint32_t granted = mapAccess(access, last.mount.writable);
    target.granted = granted;

    // Walk down from the first name below the base, creating what is missing. Levels in one mount are
    // one transaction; ancestors in another mount that the caller cannot write are not needed (a
    // mount's root stands by itself).
    bool created = false;
    // Starts from the key the handle names, because the first new level may lie directly under it.
    bool parentVolatile = base.ref.isVolatile;
    std::shared_ptr<Store> current;
    std::optional<Transaction> txn;
    const uint64_t written = now(s);
    const size_t first = base.folded.size();
    // Each round handles one more name. With a base of depth 1 and the path "A\B", `first` is 1
    // and the rounds look at prefixes of 2 and then 3 names, whose spelling is in names[0] and
    // names[1].
    for (size_t level = first; level < target.folded.size(); ++level) {
        std::vector<std::u16string> prefix(target.folded.begin(), target.folded.begin() + static_cast<long>(level) + 1);
        Located at;
        rc = locate(s, target.root, prefix, true, &at);
        if (rc != 0) break;
        // These roots exist without being created and do not count as volatile parents.
        if (at.virtualUsersRoot() || at.treeRoot()) {
            parentVolatile = false;
            continue;
        }
        // A mount's root stands by itself: the parent's volatility is another mount's business.
        if (prefix.size() == at.mount.rootDepth) parentVolatile = false;
        // On crossing into another store, the finished levels are committed before the next
        // transaction begins. They stay in place even if a later level fails, because one
        // transaction covers one store only.
        if (at.mount.store != current) {
            if (txn) {
                rc = txn->finish(0);
                txn.reset();
                if (rc != 0) break;
            }
            current = at.mount.store;
            // A mount that cannot be written is only searched, so a read transaction is enough
            // there.
            txn.emplace(current, at.mount.writable);
            if (txn->status() != 0) {
                rc = txn->status();
                break;
            }
        }
        std::optional<KeyRef> ref = current->findKey(at.mount.tree, at.stored);
        if ((rc = current->takeFailure()) != 0) break;
        // An existing level becomes the parent of the next one. After the last round target.ref
        // holds the row of the deepest key, which is what the new handle has to remember.
        if (ref) {
            parentVolatile = ref->isVolatile;
            target.ref = *ref;
            continue;
        }
        // A missing ancestor is passed over only above the final mount's root. If that root lies
        // at depth 3, absent keys at depths 1 and 2 of a read-only mount do not matter, but one at
        // depth 3 or below is refused by the next test.
        if (!at.mount.writable && prefix.size() < last.mount.rootDepth) continue;
        if (!at.mount.writable || (wantVolatile && !at.mount.volatileAllowed)) {
            rc = err::kAccessDenied;
            break;
        }
        // A lasting key cannot hang below a volatile one, since it would lose its parent when the
        // volatile keys are dropped.
        if (!wantVolatile && parentVolatile) {
            rc = err::kChildMustBeVolatile;
            break;
        }
        // The handle's right to create sub-keys is tested only for a key made directly under it.
        // Predefined roots are exempt because their handles carry no limited rights.
        if (level == first && !isPredefined(key) && (base.granted & reg::kCreateSubKey) == 0) {
            rc = err::kAccessDenied;
            break;
        }
        // The parent's path is cut with this mount's own skip count, so it is in the same terms as
        // at.stored.
        std::u16string parentStored = storedPath(std::vector<std::u16string>(prefix.begin(), prefix.end() - 1), at.mount.skip);
        KeyRef made;
        rc = current->insertKey(wantVolatile, at.mount.tree, parentStored, at.stored, names[level - first], keyClass,
                                written, &made);
        if (rc != 0) break;
        created = true;
        parentVolatile = wantVolatile;
        target.ref = made;
    }
    // A nonzero code undoes the levels of the current store. If the commit on crossing into
    // another store has failed, there is no transaction left here and its code is returned as it
    // is.
    if (txn) rc = txn->finish(rc);
    if (rc != 0) return rc;
    *result = addHandle(s, std::move(target));
    // Stays "opened" when all levels turned up during the walk, for instance because another
    // process made them after the first look.
    if (disposition != nullptr) *disposition = created ? reg::kCreatedNewKey : reg::kOpenedExistingKey;
    return 0;
}

namespace {

// Runs `body` on the located key of a handle inside one transaction, after the right and liveness
// checks. `need` is the right the handle must grant.
template <typename Body>
uint32_t withKey(HKEY key, uint32_t need, bool write, Body body) {
    // The order of the checks decides the code returned: handle, handle rights, routing, mount
    // rights, transaction, and only then whether the key still exists. The body runs with the lock
    // held and must not call a public registry function.
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    OpenKey open;
    uint32_t rc = lookUp(s, key, &open);
    if (rc != 0) return rc;
    // All the needed bits must have been granted at opening; what the caller could obtain today
    // plays no part.
    if ((open.granted & need) != need) return err::kAccessDenied;
    Located where;
    rc = locate(s, open.root, open.folded, write, &where);
    if (rc != 0) return rc;
    if (write && (where.virtualUsersRoot() || !where.mount.writable)) return err::kAccessDenied;
    Transaction txn(where.mount.store, write);
    if (txn.status() != 0) return txn.status();
    rc = checkAlive(open, where);
    if (rc == 0) rc = body(s, open, where);
    // Catches a store failure that the body did not ask about, so that partial results are not
    // reported as success and a failed change is not committed.
    if (rc == 0 && where.mount.store != nullptr) rc = where.mount.store->takeFailure();
    return txn.finish(rc);
}

// The key a handle names; for a tree's root key (whose handle keeps no row) the row that its first
// value made, if any.
KeyRef rootRef(const OpenKey& open, const Located& where) {
    // Needed because a root's handle keeps no row id even after values were stored there. Any
    // other key's own reference is returned unchanged, and a root without a row gives an empty
    // one.
    if (open.ref.id != 0 || where.virtualUsersRoot() || !where.treeRoot()) return open.ref;
    std::optional<KeyRef> root = where.mount.store->findKey(where.mount.tree, u"");
    return root ? *root : KeyRef{};
}

}  // namespace

uint32_t queryValue(HKEY key, std::u16string_view name, ValueRow* out) {
    return withKey(key, reg::kQueryValue, false, [&](State&, const OpenKey& open, const Located& where) -> uint32_t {
        if (where.virtualUsersRoot()) return err::kFileNotFound;
        std::optional<ValueRow> row = where.mount.store->value(rootRef(open, where), fold(name));
        if (!row) return orFailure(*where.mount.store, err::kFileNotFound);
        *out = std::move(*row);
        return 0;
    });
}

// Gives the result of open, query and close under one lock and one read transaction, without a
// handle. The key and its value therefore come from the same state of the store.
uint32_t queryValueBelow(HKEY key, std::u16string_view subKey, std::u16string_view name, ValueRow* out) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    OpenKey target;
    Located there;
    uint32_t rc = locateBelow(s, key, subKey, &target, &there);
    if (rc != 0) return rc;
    if (there.virtualUsersRoot()) return err::kFileNotFound;  // it holds no values
    Store& store = *there.mount.store;
    Transaction txn(there.mount.store, false);
    if (txn.status() != 0) return txn.status();
    // The key (a tree's root key exists without a row; its values live in the row its first value made).
    std::optional<KeyRef> ref = store.findKey(there.mount.tree, there.stored);
    if (!ref) return txn.finish(orFailure(store, err::kFileNotFound));
    std::optional<ValueRow> row = store.value(*ref, fold(name));
    if (!row) return txn.finish(orFailure(store, err::kFileNotFound));
    *out = std::move(*row);
    return txn.finish(store.takeFailure());
}

uint32_t setValue(HKEY key, std::u16string_view name, uint32_t type, std::string_view data) {
    // The limits apply to the text and data in stored form, after the narrow form has been
    // converted.
    if (name.size() > kMaxValueNameUnits || data.size() > kMaxValueDataBytes) return err::kInvalidParameter;
    return withKey(key, reg::kSetValue, true, [&](State& s, const OpenKey& open, const Located& where) -> uint32_t {
        KeyRef ref = open.ref;
        uint64_t written = now(s);
        // A tree's root exists without a row, but a value needs one to belong to. It is made in
        // the same transaction, so a failed write does not leave an empty row behind.
        if (ref.id == 0) {
            uint32_t rc = where.mount.store->ensureRootRow(where.mount.tree, written, &ref);
            if (rc != 0) return rc;
        }
        uint32_t rc = where.mount.store->setValue(ref, fold(name), name, type, data);
        // The key's write time changes in the same transaction as the value, so neither is seen
        // without the other.
        if (rc == 0) rc = where.mount.store->touchKey(ref, written);
        return rc;
    });
}

uint32_t deleteValue(HKEY key, std::u16string_view name) {
    return withKey(key, reg::kSetValue, true, [&](State& s, const OpenKey& open, const Located& where) -> uint32_t {
        KeyRef ref = open.ref;
        // Unlike setValue, this creates no row for the root: without a row there are no values, so
        // the name is simply not found.
        if (ref.id == 0) {
            std::optional<KeyRef> root = where.mount.store->findKey(where.mount.tree, u"");
            if (!root) return err::kFileNotFound;
            ref = *root;
        }
        uint32_t rc = where.mount.store->deleteValue(ref, fold(name));
        if (rc == 0) rc = where.mount.store->touchKey(ref, now(s));
        return rc;
    });
}

uint32_t enumKey(HKEY key, uint32_t index, KeyRow* out) {
    return withKey(key, reg::kEnumerateSubKeys, false, [&](State& s, const OpenKey& open, const Located& where) -> uint32_t {
        if (!where.virtualUsersRoot()) {
            std::vector<KeyRow> mounted = s.mounts.mountedChildren(open.root, open.folded);
            if (mounted.empty()) {
                Store& store = *where.mount.store;
                // `open` is a copy, so the cursor has to be taken from the handle table to outlive
                // this call. Predefined roots are not in that table and have no cursor; each of
                // their calls counts from the first child.
                auto live = s.handles.find(key);
                EnumCursor* cursor = live != s.handles.end() ? &live->second.cursor : nullptr;
                uint64_t stamp = store.changeStamp();
                std::optional<KeyRow> row;
                // For the indexes 0, 1, 2 in turn, only the first is counted out; index 1 follows
                // the cursor left at 0, and so on. A repeated or skipped index, or a changed
                // stamp, goes back to counting.
                if (cursor != nullptr && cursor->store == store.serial() && cursor->stamp == stamp &&
                    index == cursor->index + 1) {
                    row = store.childAfter(where.mount.tree, where.stored, cursor->lastStored);
                } else {
                    row = store.childAt(where.mount.tree, where.stored, index);
                }
                if (!row) return orFailure(store, err::kNoMoreItems);
                // Only a child that was found moves the cursor; running past the end leaves it
                // where it was.
                if (cursor != nullptr) {
                    // The cursor holds the child's full stored path, so the parent's path is put
                    // in front unless the parent is the tree's root, whose path is empty.
                    std::u16string child = fold(row->name);
                    *cursor = EnumCursor{store.serial(), stamp, index,
                                         where.stored.empty() ? child : where.stored + u"\\" + child};
                }
                *out = std::move(*row);
                return 0;
            }
        }
        // With mounted roots among the children, the list is built and sorted anew for each index.
        // The store's own order says nothing about where the mounted names belong.
        std::vector<KeyRow> rows;
        uint32_t rc = childList(s, open, where, &rows);
        if (rc != 0) return rc;
        if (index >= rows.size()) return err::kNoMoreItems;
        *out = std::move(rows[index]);
        return 0;
    });
}

uint32_t subKeys(HKEY key, std::vector<KeyRow>* rows) {
    return withKey(key, reg::kEnumerateSubKeys, false, [&](State& s, const OpenKey& open, const Located& where) {
        return childList(s, open, where, rows);
    });
}

uint32_t enumValue(HKEY key, uint32_t index, ValueRow* out) {
    return withKey(key, reg::kQueryValue, false, [&](State&, const OpenKey& open, const Located& where) -> uint32_t {
        if (where.virtualUsersRoot()) return err::kNoMoreItems;
        std::optional<ValueRow> row = where.mount.store->valueAt(rootRef(open, where), index);
        if (!row) return orFailure(*where.mount.store, err::kNoMoreItems);
        *out = std::move(*row);
        return 0;
    });
}

uint32_t queryInfo(HKEY key, bool withLists, KeyInfo* out) {
    // Store failures in this body are mostly not looked at one by one; withKey asks for them
    // before it accepts the result.
    return withKey(key, reg::kQueryValue, false, [&](State& s, const OpenKey& open, const Located& where) -> uint32_t {
        *out = KeyInfo{};
        // Sub-keys: counted by the store, unless other mounts add roots here (or the caller wants them).
        std::vector<KeyRow> rows;
        // The store counts only its own children, so its quick totals would miss roots mounted
        // here. In that case, or when the caller wants the rows, the full list is built and
        // measured.
        bool listed = where.virtualUsersRoot() || withLists || !s.mounts.mountedChildren(open.root, open.folded).empty();
        if (listed) {
            uint32_t rc = childList(s, open, where, &rows);
            if (rc != 0) return rc;
            out->subKeys = static_cast<uint32_t>(rows.size());
            for (const KeyRow& row : rows) {
                out->maxSubKeyLength = std::max(out->maxSubKeyLength, static_cast<uint32_t>(row.name.size()));
                out->maxClassLength = std::max(out->maxClassLength, static_cast<uint32_t>(row.keyClass.size()));
            }
            if (withLists) out->subKeyRows = std::move(rows);
        } else {
            ChildMaxima children = where.mount.store->childMaxima(where.mount.tree, where.stored);
            out->subKeys = children.count;
            out->maxSubKeyLength = children.maxName;
            out->maxClassLength = children.maxClass;
        }
        if (where.virtualUsersRoot()) return 0;
        KeyRef ref = rootRef(open, where);
        // A root that has no row yet keeps the empty class and the default write time set above.
        if (std::optional<KeyRow> self = where.mount.store->keyRow(ref)) {
            out->keyClass = self->keyClass;
            out->lastWriteTime = self->written;
        }
        // Both branches fill the same totals, but the lengths are in stored units: UTF-16 units
        // for names and bytes for data. The narrow form asks for the lists so that it can measure
        // again in its own code page.
        if (withLists) {
            out->values = where.mount.store->values(ref);
            out->valueCount = static_cast<uint32_t>(out->values.size());
            for (const ValueRow& v : out->values) {
                out->maxValueNameLength = std::max(out->maxValueNameLength, static_cast<uint32_t>(v.name.size()));
                out->maxValueLength = std::max(out->maxValueLength, static_cast<uint32_t>(v.data.size()));
            }
        } else {
            ValueMaxima values = where.mount.store->valueMaxima(ref);
            out->valueCount = values.count;
            out->maxValueNameLength = values.maxName;
            out->maxValueLength = values.maxData;
        }
        return 0;
    });
}

uint32_t deleteKey(HKEY key, std::u16string_view subKey) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    OpenKey base;
    std::vector<std::u16string> names;
    uint32_t rc = startFrom(s, key, subKey, &base, &names);
    if (rc != 0) return rc;
    // An empty path means the handle's own key, which takes the delete right on that handle. For a
    // named sub-key, the rights of the mount decide instead.
    if (names.empty() && (isPredefined(key) || (base.granted & reg::kDelete) == 0)) return err::kAccessDenied;
    std::vector<std::u16string> target = foldedPath(base, names);
    Located there;
    rc = locate(s, base.root, target, true, &there);
    if (rc != 0) return rc;
    // Roots are never deleted: a view's or a user's tree, and (but by its owner) a mount's own root.
    if (there.virtualUsersRoot() || there.treeRoot() || !there.mount.writable) return err::kAccessDenied;
    // A protected mount root may be removed only by the mount's owner; keys further down are not
    // affected by this rule.
    if (there.mount.rootProtected && target.size() == there.mount.rootDepth && !there.mount.callerIsOwner) {
        return err::kAccessDenied;
    }
    // Roots of other mounts do not appear in this store's count, so they are looked for
    // separately. Otherwise a key could vanish from above a mounted tree.
    bool hasMountedChildren = !s.mounts.mountedChildren(base.root, target).empty();
    Transaction txn(there.mount.store, true);
    if (txn.status() != 0) return txn.status();
    std::optional<KeyRef> ref = there.mount.store->findKey(there.mount.tree, there.stored);
    if (!ref) {
        uint32_t failure = there.mount.store->takeFailure();
        return txn.finish(failure != 0 ? failure : err::kFileNotFound);
    }
    ChildMaxima children = there.mount.store->childMaxima(there.mount.tree, there.stored);
    if ((rc = there.mount.store->takeFailure()) != 0) return txn.finish(rc);
    // Only a key without children can be deleted, so a caller has to remove a tree from the leaves
    // up. Handles still open on the deleted key get the key-deleted code from checkAlive at their
    // next use.
    if (children.count > 0 || hasMountedChildren) return txn.finish(err::kAccessDenied);
    return txn.finish(there.mount.store->deleteKey(*ref));
}

uint32_t checkAccessChange(HKEY key) {
    // Changing a key's rights needs WRITE_DAC on the handle; on the stand-in only the owner of the
    // key's mount could change them (there is nothing to store: the mount's rule stands).
    return withKey(key, reg::kWriteDac, false, [](State&, const OpenKey&, const Located& where) -> uint32_t {
        if (where.virtualUsersRoot() || !where.mount.callerIsOwner || !where.mount.writable) return err::kAccessDenied;
        return 0;
    });
}

uint32_t closeKey(HKEY key) {
    // Predefined roots can be closed any number of times without effect; closing an ordinary
    // handle a second time is an error.
    if (isPredefined(key)) return 0;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.handles.erase(key) != 0 ? 0 : err::kInvalidHandle;
}

}  // namespace registry

// ---- The calls in their two forms ----
//
// A form says how the caller's text becomes the stand-in's UTF-16 and back: the wide form as it
// stands, the narrow form through the process ANSI code page (names, and the data of the string types
// 1, 2 and 7), counting bytes of that code page.

namespace {

bool isStringType(uint32_t type) { return type == reg::kSz || type == reg::kExpandSz || type == reg::kMultiSz; }

// Text is already in the stored encoding, so data passes through byte for byte. A null name reads
// as an empty one, which as a path names the key itself.
struct WideForm {
    using Char = char16_t;
    static bool in(const char16_t* text, std::u16string* out) {
        *out = text != nullptr ? text : u"";
        return true;
    }
    static std::u16string out(const std::u16string& text) { return text; }
    static bool dataIn(uint32_t, std::string_view bytes, std::string* out) {
        *out = bytes;
        return true;
    }
    static std::string dataOut(uint32_t, const std::string& stored) { return stored; }
};

struct NarrowForm {
    using Char = char;
    // False when the text cannot be converted (a code page the stand-in lacks).
    static bool widen(std::string_view bytes, std::u16string* units) {
        units->clear();
        if (bytes.empty()) return true;
        // The first call only asks for the length and the second converts. Since the length is
        // passed explicitly, no terminator is added, and one inside the data is converted like any
        // other character.
        int32_t n = multiByteToWideChar(kCpAcp, 0, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0);
        if (n <= 0) return false;
        units->assign(static_cast<size_t>(n), u'\0');
        return multiByteToWideChar(kCpAcp, 0, bytes.data(), static_cast<int32_t>(bytes.size()), units->data(), n) == n;
    }
    static std::string narrow(std::u16string_view units) {
        if (units.empty()) return {};
        int32_t n = wideCharToMultiByte(kCpAcp, 0, units.data(), static_cast<int32_t>(units.size()), nullptr, 0,
                                        nullptr, nullptr);
        // Text that cannot be converted comes back empty; unlike widen(), this direction has no
        // way to report an error.
        if (n <= 0) return {};
        std::string bytes(static_cast<size_t>(n), '\0');
        wideCharToMultiByte(kCpAcp, 0, units.data(), static_cast<int32_t>(units.size()), bytes.data(), n, nullptr,
                            nullptr);
        return bytes;
    }
    static bool in(const char* text, std::u16string* out) { return widen(text != nullptr ? text : "", out); }
    static std::string out(const std::u16string& text) { return narrow(text); }
    // String data is converted whole (embedded terminators included), so its length follows the text.
    static bool dataIn(uint32_t type, std::string_view bytes, std::string* out) {
        // Only the string types change size. In a single-byte code page, the three bytes of "ab"
        // with its terminator are stored as six bytes of UTF-16LE, while binary data of three
        // bytes stays at three.
        if (!isStringType(type)) {
            *out = bytes;
            return true;
        }
        std::u16string units;
        if (!widen(bytes, &units)) return false;
        *out = registry::toUtf16le(units);
        return true;
    }
    static std::string dataOut(uint32_t type, const std::string& stored) {
        return isStringType(type) ? narrow(registry::fromUtf16le(stored)) : stored;
    }
};

// Whether a name and its terminator fit a buffer of `capacity` units of the form.
template <typename Text>
bool fits(const Text& name, uint32_t capacity) {
    return capacity >= name.size() + 1;
}

template <typename Char>
void putName(const std::basic_string<Char>& name, Char* buffer, uint32_t* length) {
    // The caller must have checked the buffer with fits() first. The terminator is written but not
    // counted in *length: "abc" fills 4 units and reports 3.
    std::memcpy(buffer, name.data(), name.size() * sizeof(Char));
    buffer[name.size()] = 0;
    *length = static_cast<uint32_t>(name.size());
}

template <typename Form>
uint32_t createKeyEx(HKEY key, const typename Form::Char* subKey, const typename Form::Char* keyClass,
                     uint32_t options, uint32_t access, HKEY* result, uint32_t* disposition) {
    std::u16string sub, cls;
    if (result == nullptr || !Form::in(subKey, &sub) || !Form::in(keyClass, &cls)) return err::kInvalidParameter;
    return registry::createKey(key, sub, cls, options, access, result, disposition);
}

template <typename Form>
uint32_t openKeyEx(HKEY key, const typename Form::Char* subKey, uint32_t options, uint32_t access, HKEY* result) {
    std::u16string sub;
    // Options are not supported when opening, so any value other than 0 is refused before the key
    // is looked for.
    if (result == nullptr || options != 0 || !Form::in(subKey, &sub)) return err::kInvalidParameter;
    return registry::openKey(key, sub, access, result);
}

template <typename Form>
uint32_t queryValueEx(HKEY key, const typename Form::Char* valueName, uint32_t* type, uint8_t* data, uint32_t* size) {
    std::u16string name;
    // Data without a size would leave the buffer's capacity unknown. A null data pointer is fine
    // and asks for the type and size only.
    if ((data != nullptr && size == nullptr) || !Form::in(valueName, &name)) return err::kInvalidParameter;
    registry::ValueRow row;
    uint32_t rc = registry::queryValue(key, name, &row);
    if (rc != 0) return rc;
    // Converted before delivery, so the size reported is that of the caller's form and not of the
    // stored bytes.
    return registry::deliverValue(row.type, Form::dataOut(row.type, row.data), type, data, size);
}

template <typename Form>
uint32_t queryValueBelow(HKEY key, const typename Form::Char* subKey, const typename Form::Char* valueName,
                         uint32_t* type, uint8_t* data, uint32_t* size) {
    std::u16string sub, name;
    if (!Form::in(subKey, &sub)) return err::kInvalidParameter;  // as openKeyEx
    if ((data != nullptr && size == nullptr) || !Form::in(valueName, &name)) {
        // The query's own check comes after the open's codes.
        HKEY opened = 0;
        // The key is opened only to learn which code an open would give: with bad buffer arguments
        // and a missing key, the caller gets 2 rather than 87. The handle is closed again at once
        // so that none is left in the table.
        uint32_t rc = registry::openKey(key, sub, reg::kQueryValue, &opened);
        if (rc != 0) return rc;
        registry::closeKey(opened);
        return err::kInvalidParameter;
    }
    registry::ValueRow row;
    uint32_t rc = registry::queryValueBelow(key, sub, name, &row);
    if (rc != 0) return rc;
    return registry::deliverValue(row.type, Form::dataOut(row.type, row.data), type, data, size);
}

template <typename Form>
uint32_t setValueEx(HKEY key, const typename Form::Char* valueName, uint32_t type, const uint8_t* data, uint32_t size) {
    // This limits the caller's bytes before they are converted. registry::setValue tests the
    // stored form again, because narrow strings can grow: 10 single-byte characters become 20
    // bytes.
    if ((data == nullptr && size != 0) || size > registry::kMaxValueDataBytes) return err::kInvalidParameter;
    std::string_view bytes(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
    std::u16string name;
    std::string stored;
    if (!Form::in(valueName, &name) || !Form::dataIn(type, bytes, &stored)) return err::kInvalidParameter;
    return registry::setValue(key, name, type, stored);
}

template <typename Form>
uint32_t enumKeyEx(HKEY key, uint32_t index, typename Form::Char* name, uint32_t* nameLength,
                   typename Form::Char* keyClass, uint32_t* classLength, uint64_t* lastWriteTime) {
    if (name == nullptr || nameLength == nullptr || (keyClass != nullptr && classLength == nullptr)) {
        return err::kInvalidParameter;
    }
    registry::KeyRow row;
    uint32_t rc = registry::enumKey(key, index, &row);
    if (rc != 0) return rc;
    auto rowName = Form::out(row.name);
    auto rowClass = Form::out(row.keyClass);
    // On failure the length includes the terminator, on success it does not. For the name "abc", a
    // capacity of 3 gives more-data with 4, while a capacity of 4 succeeds and gives 3.
    if (!fits(rowName, *nameLength)) {
        *nameLength = static_cast<uint32_t>(rowName.size() + 1);
        return err::kMoreData;
    }
    if (keyClass != nullptr && !fits(rowClass, *classLength)) {
        *classLength = static_cast<uint32_t>(rowClass.size() + 1);
        return err::kMoreData;
    }
    // Name and class were both measured before anything is written, so a class buffer that is too
    // small does not leave a name behind without its class.
    putName(rowName, name, nameLength);
    if (keyClass != nullptr) putName(rowClass, keyClass, classLength);
    if (lastWriteTime != nullptr) *lastWriteTime = row.written;
    return 0;
}

template <typename Form>
uint32_t enumKeyNames(HKEY key, std::vector<std::basic_string<typename Form::Char>>* names) {
    if (names == nullptr) return err::kInvalidParameter;
    std::vector<registry::KeyRow> rows;
    // The whole list is read in one transaction, so changes cannot shift the indexes midway as
    // they can between separate enumeration calls. The caller's vector is cleared only after the
    // read has succeeded.
    uint32_t rc = registry::subKeys(key, &rows);
    if (rc != 0) return rc;
    names->clear();
    names->reserve(rows.size());
    for (const registry::KeyRow& row : rows) names->push_back(Form::out(row.name));
    return 0;
}

template <typename Form>
uint32_t enumValue(HKEY key, uint32_t index, typename Form::Char* name, uint32_t* nameLength, uint32_t* type,
                   uint8_t* data, uint32_t* size) {
    if (name == nullptr || nameLength == nullptr || (data != nullptr && size == nullptr)) return err::kInvalidParameter;
    registry::ValueRow row;
    uint32_t rc = registry::enumValue(key, index, &row);
    if (rc != 0) return rc;
    auto rowName = Form::out(row.name);
    std::string bytes = Form::dataOut(row.type, row.data);
    if (!fits(rowName, *nameLength)) {
        *nameLength = static_cast<uint32_t>(rowName.size() + 1);
        return err::kMoreData;
    }
    // Tested before the name is written, so a short data buffer leaves the name untouched. The
    // type and the size needed are still reported, and the caller can repeat the same index with a
    // larger buffer.
    if (data != nullptr && *size < bytes.size()) {
        if (type != nullptr) *type = row.type;
        *size = static_cast<uint32_t>(bytes.size());
        return err::kMoreData;
    }
    putName(rowName, name, nameLength);
    return registry::deliverValue(row.type, bytes, type, data, size);
}

template <typename Form>
uint32_t deleteKeyForm(HKEY key, const typename Form::Char* subKey) {
    std::u16string sub;
    // A null path is refused, whereas an empty one is passed on and means the handle's own key. A
    // forgotten argument therefore cannot delete the key itself.
    if (subKey == nullptr || !Form::in(subKey, &sub)) return err::kInvalidParameter;
    return registry::deleteKey(key, sub);
}

template <typename Form>
uint32_t deleteValueForm(HKEY key, const typename Form::Char* valueName) {
    std::u16string name;
    if (!Form::in(valueName, &name)) return err::kInvalidParameter;
    return registry::deleteValue(key, name);
}

template <typename Form>
uint32_t queryInfoKey(HKEY key, typename Form::Char* keyClass, uint32_t* classLength, RegKeyInfo* info) {
    if (keyClass != nullptr && classLength == nullptr) return err::kInvalidParameter;
    // The narrow form measures every name and value in its own code page.
    constexpr bool kMeasure = !std::is_same_v<Form, WideForm>;
    registry::KeyInfo all;
    uint32_t rc = registry::queryInfo(key, kMeasure, &all);
    if (rc != 0) return rc;
    auto cls = Form::out(all.keyClass);
    // With a buffer, the class is copied or the space needed is reported with the terminator.
    // Without one, the length alone is returned and the terminator is not counted.
    if (keyClass != nullptr) {
        if (!fits(cls, *classLength)) {
            *classLength = static_cast<uint32_t>(cls.size() + 1);
            return err::kMoreData;
        }
        putName(cls, keyClass, classLength);
    } else if (classLength != nullptr) {
        *classLength = static_cast<uint32_t>(cls.size());
    }
    if (info == nullptr) return 0;
    *info = RegKeyInfo{all.subKeys, all.maxSubKeyLength, all.maxClassLength, all.valueCount,
                       all.maxValueNameLength, all.maxValueLength, all.lastWriteTime};
    if (kMeasure) {
        // The maxima copied above are in UTF-16 units and stored bytes. They are cleared and
        // measured again, since a stale larger value would otherwise survive the max() calls: a
        // stored string of 6 bytes may be just 3 in the code page.
        info->maxSubKeyLength = info->maxClassLength = info->maxValueNameLength = info->maxValueLength = 0;
        for (const registry::KeyRow& row : all.subKeyRows) {
            info->maxSubKeyLength = std::max(info->maxSubKeyLength, static_cast<uint32_t>(Form::out(row.name).size()));
            info->maxClassLength = std::max(info->maxClassLength, static_cast<uint32_t>(Form::out(row.keyClass).size()));
        }
        for (const registry::ValueRow& v : all.values) {
            info->maxValueNameLength = std::max(info->maxValueNameLength, static_cast<uint32_t>(Form::out(v.name).size()));
            info->maxValueLength = std::max(info->maxValueLength, static_cast<uint32_t>(Form::dataOut(v.type, v.data).size()));
        }
    }
    return 0;
}

}  // namespace

// The security attributes are accepted but not used; the rights follow from the mount that holds
// the key.
uint32_t regCreateKeyExW(HKEY key, const char16_t* subKey, const char16_t* keyClass, uint32_t options, uint32_t access,
                         const AccessSpec* /*securityAttributes*/, HKEY* result, uint32_t* disposition) {
    return createKeyEx<WideForm>(key, subKey, keyClass, options, access, result, disposition);
}
uint32_t regCreateKeyExA(HKEY key, const char* subKey, const char* keyClass, uint32_t options, uint32_t access,
                         const AccessSpec* /*securityAttributes*/, HKEY* result, uint32_t* disposition) {
    return createKeyEx<NarrowForm>(key, subKey, keyClass, options, access, result, disposition);
}

uint32_t regOpenKeyExW(HKEY key, const char16_t* subKey, uint32_t options, uint32_t access, HKEY* result) {
    return openKeyEx<WideForm>(key, subKey, options, access, result);
}
uint32_t regOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t access, HKEY* result) {
    return openKeyEx<NarrowForm>(key, subKey, options, access, result);
}

uint32_t regQueryValueExW(HKEY key, const char16_t* valueName, uint32_t* type, uint8_t* data, uint32_t* size) {
    return queryValueEx<WideForm>(key, valueName, type, data, size);
}
uint32_t regQueryValueBelowW(HKEY key, const char16_t* subKey, const char16_t* valueName, uint32_t* type,
                            uint8_t* data, uint32_t* size) {
    return queryValueBelow<WideForm>(key, subKey, valueName, type, data, size);
}
uint32_t regQueryValueBelowA(HKEY key, const char* subKey, const char* valueName, uint32_t* type, uint8_t* data,
                            uint32_t* size) {
    return queryValueBelow<NarrowForm>(key, subKey, valueName, type, data, size);
}
uint32_t regQueryValueExA(HKEY key, const char* valueName, uint32_t* type, uint8_t* data, uint32_t* size) {
    return queryValueEx<NarrowForm>(key, valueName, type, data, size);
}

uint32_t regSetValueExW(HKEY key, const char16_t* valueName, uint32_t type, const uint8_t* data, uint32_t size) {
    return setValueEx<WideForm>(key, valueName, type, data, size);
}
uint32_t regSetValueExA(HKEY key, const char* valueName, uint32_t type, const uint8_t* data, uint32_t size) {
    return setValueEx<NarrowForm>(key, valueName, type, data, size);
}

uint32_t regEnumKeyExW(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, char16_t* keyClass,
                       uint32_t* classLength, uint64_t* lastWriteTime) {
    return enumKeyEx<WideForm>(key, index, name, nameLength, keyClass, classLength, lastWriteTime);
}
uint32_t regEnumKeyExA(HKEY key, uint32_t index, char* name, uint32_t* nameLength, char* keyClass,
                       uint32_t* classLength, uint64_t* lastWriteTime) {
    return enumKeyEx<NarrowForm>(key, index, name, nameLength, keyClass, classLength, lastWriteTime);
}
uint32_t regEnumKeyNamesW(HKEY key, std::vector<std::u16string>* names) { return enumKeyNames<WideForm>(key, names); }
uint32_t regEnumKeyNamesA(HKEY key, std::vector<std::string>* names) { return enumKeyNames<NarrowForm>(key, names); }

uint32_t regEnumValueW(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type, uint8_t* data,
                       uint32_t* size) {
    return enumValue<WideForm>(key, index, name, nameLength, type, data, size);
}
uint32_t regEnumValueA(HKEY key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type, uint8_t* data,
                       uint32_t* size) {
    return enumValue<NarrowForm>(key, index, name, nameLength, type, data, size);
}

uint32_t regDeleteKeyW(HKEY key, const char16_t* subKey) { return deleteKeyForm<WideForm>(key, subKey); }
uint32_t regDeleteKeyA(HKEY key, const char* subKey) { return deleteKeyForm<NarrowForm>(key, subKey); }

uint32_t regDeleteValueW(HKEY key, const char16_t* valueName) { return deleteValueForm<WideForm>(key, valueName); }
uint32_t regDeleteValueA(HKEY key, const char* valueName) { return deleteValueForm<NarrowForm>(key, valueName); }

uint32_t regQueryInfoKeyW(HKEY key, char16_t* keyClass, uint32_t* classLength, RegKeyInfo* info) {
    return queryInfoKey<WideForm>(key, keyClass, classLength, info);
}
uint32_t regQueryInfoKeyA(HKEY key, char* keyClass, uint32_t* classLength, RegKeyInfo* info) {
    return queryInfoKey<NarrowForm>(key, keyClass, classLength, info);
}

uint32_t regCloseKey(HKEY key) { return registry::closeKey(key); }

uint32_t setRegistryKeyAccess(HKEY key, const AccessSpec* spec) {
    // The content of the spec is not examined; the result says only whether the caller would be
    // allowed to change the rights.
    if (spec == nullptr) return err::kInvalidParameter;
    return registry::checkAccessChange(key);
}

// Open handles stay in the table. Whether their key still exists is found out at their next use.
void registrySimulateRestart() {
    registry::State& s = registry::state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.mounts.dropVolatileStores();
}

// Taking the lock means that no registry call is in the middle of a transaction while the
// connections are closed, because calls hold it until theirs has ended.
void registryCloseConnections() {
    registry::State& s = registry::state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.mounts.closeAll();
}

void registrySetBusyTimeoutForTesting(uint32_t milliseconds) { registry::setLockTimeoutForTesting(milliseconds); }

// Predefined roots are not in the table and so are not counted, which lets a test compare the
// number before and after some work to find handles left open.
uint32_t registryOpenHandleCount() {
    registry::State& s = registry::state();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<uint32_t>(s.handles.size());
}

namespace registry {

// The type is reported even when the buffer is too small. For 6 stored bytes, a null data pointer
// gives 0 with *size 6, a buffer of 4 gives more-data with *size 6 and nothing copied, and a
// buffer of 10 gets the bytes with *size cut to 6. Callers have to refuse data without a size
// themselves, since a null size ends the call here with success.
uint32_t deliverValue(uint32_t storedType, const std::string& bytes, uint32_t* type, uint8_t* data, uint32_t* size) {
    if (type != nullptr) *type = storedType;
    if (size == nullptr) return 0;
    if (data != nullptr) {
        if (*size < bytes.size()) {
            *size = static_cast<uint32_t>(bytes.size());
            return err::kMoreData;
        }
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    }
    *size = static_cast<uint32_t>(bytes.size());
    return 0;
}

}  // namespace registry

}  // namespace hlx::os
