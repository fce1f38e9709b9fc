// The mounts of the registry stand-in: which database holds a key, and who may write it.
//
// Each predefined root is a view made of mounts; a key belongs to the mount whose root is the longest
// prefix of its path. Every mount is one trust domain:
//
//   view   mount root (below the view)                  file (places.h)                        writers
//   HKCU   (all)                                        userData/registry/current-user.db       the user
//          volatile keys of it                          runtime/registry/current-user-volatile.db
//          Software\Policies\VYR\Velmora Quenda         machineData/registry/policy.db, tree    machine owner
//                                                       "user:<name>"
//   HKLM   (all)                                        machineData/registry/machine.db         machine owner
//          volatile keys of it                          machineRuntime/registry/machine-volatile.db
//          Software\VYR\Velmora\CurrentVersion\Common   machineData/registry/common.db          every user
//          Software\Policies\VYR\Velmora Quenda         policy.db, tree "machine"               machine owner
//   HKU    <name>\...: the HKCU view of that user (the current user's, or another user's existing
//          store: HLX_ROOT/users/<name>/{user,run} under a root, else ~<name>/.config/velmora and
//          /run/user/<uid>/velmora); the names are validated and never create another user's files.
//   0xFFFFFA93 (environment-level policies)             policy.db, tree "environment"            machine owner
//
// The machine owner is the owner of machineData/registry (made 0755 by the first writer; root is
// always a writer, and files that root makes there belong to the owner). Only volatile keys of the user
// and machine mounts are kept (in the runtime places, gone after a restart); the Common and policy
// trees have none. The Common tree is writable by every user, but its root key may be deleted only by
// the machine owner, and no user can change its file's rights (the file is the owner's).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/places.h"
#include "os/registry.h"
#include "os/registry_store.h"

namespace hlx::os::registry {

struct Mount {
    std::shared_ptr<Store> store;  // null: the virtual root of HKU
    std::string tree;
    size_t skip = 0;            // leading names of the path that are not part of the stored path
    size_t rootDepth = 0;       // names of the mount's root key below the view's root
    bool writable = false;      // the caller may write it
    bool volatileAllowed = false;
    bool rootProtected = false;  // its root key may be deleted only by its owner
    bool callerIsOwner = false;
};

// The stored (folded) path of a key in its mount: the names after `skip`, joined with backslashes.
std::u16string storedPath(const std::vector<std::u16string>& folded, size_t skip);

class Mounts {
public:
    // Finds the mount of the key at `folded` (folded names below `root`). With `forWrite` the mount's
    // directories and files are made when missing (where the caller may). Returns 0, 6 for an unknown
    // root, 2 for an unknown user below HKU, or the code of a refused store.
    uint32_t route(HKEY root, const std::vector<std::u16string>& folded, bool forWrite, Mount* out);

    // The root keys of other mounts right below the key at `folded` that exist, in any order.
    std::vector<KeyRow> mountedChildren(HKEY root, const std::vector<std::u16string>& folded);

    // Closes every connection (they are made again on use).
    void closeAll();
    // Closes every connection and removes the volatile files of the current places.
    void dropVolatileStores();

    // The current user's name (from the password database, else the decimal user id).
    static std::string currentUserName();

private:
    struct Entry {
        std::shared_ptr<Store> store;
        bool absent = false;
        bool writable = false;
        bool volatileWritable = false;
        bool callerIsOwner = false;
    };
    struct Spec;
    uint32_t open(const Spec& spec, const Places& places, bool forWrite, Mount* out);
    uint32_t openStore(const Spec& spec, const Places& places, bool forWrite, const std::string& mainPath,
                       const std::string& volPath, Entry* out);
    void noticePlaces(const Places& places);

    std::vector<std::pair<std::string, Entry>> cache_;
    std::string placesSeen_;
};

}  // namespace hlx::os::registry
