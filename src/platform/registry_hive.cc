/*
 * Maps a scope number to a registry root, falling back to the current user's.
 */
#include "platform/registry_hive.h"

hlx::os::HKEY hiveFromIndex(uint32_t scope) {
    switch (scope) {
        case 1:
        case 2:
            return hlx::os::kHkeyLocalMachine;
        case 3:
            return hlx::os::kHkeyUsers;
        default:
            return hlx::os::kHkeyCurrentUser;
    }
}
