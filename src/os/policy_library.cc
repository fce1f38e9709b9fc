/*
 * Serves policy reads and the function-usage query through a table of ordinals, registered during
 * static construction. Each narrow and wide pair shares one template, which looks at the injected
 * faults and then calls the registry function passed to it. Handles come straight from the
 * registry, so one got from an open goes into enumerate, query and close unchanged. The faults sit
 * in one slot, read by these calls except close.
 */
#include "os/policy_library.h"

#include <mutex>

#include "os/fault_slot.h"
#include "os/init_order.h"
#include "os/module_ordinals.h"
#include "os/registry.h"
#include "os/win_errors.h"

namespace hlx::os::policy {

namespace {

// A function-local static is built on first use, so a call made during static construction finds
// it ready.
FaultSlot<Faults>& faultSlot() {
    static FaultSlot<Faults> slot;
    return slot;
}

Faults currentFaults() { return faultSlot().get(); }

// The arguments are checked before an injected code is returned, so a wrong root gives an invalid
// handle even with openCode set. The handle is written only on success.
template <typename Char, typename Open>
uint32_t openKey(uint32_t root, const Char* path, uint32_t* handle, Open open) {
    if (handle == nullptr) return err::kInvalidParameter;
    if (root != kEnvironmentRoot) return err::kInvalidHandle;
    if (uint32_t code = currentFaults().openCode; code != 0) return code;
    HKEY key = 0;
    uint32_t rc = open(kHkeyEnvironmentPolicies, path, 0, reg::kRead, &key);
    if (rc == 0) *handle = key;
    return rc;
}

template <typename Char, typename Enumerate>
uint32_t enumerate(uint32_t handle, uint32_t index, Char* name, uint32_t* capacity, Enumerate call) {
    Faults f = currentFaults();
    // The sign is tested before the cast, because -1 would become a huge unsigned index. With
    // enumerationFailsAt 2 and a non-zero code, indexes 0 and 1 reach the registry and 2 gives the
    // code.
    if (f.enumerationFailsAt >= 0 && index == static_cast<uint64_t>(f.enumerationFailsAt) && f.enumerationCode != 0) {
        return f.enumerationCode;
    }
    return call(handle, index, name, capacity, nullptr, nullptr, nullptr);
}

template <typename Char, typename Query>
uint32_t query(uint32_t handle, const Char* name, uint32_t* type, uint8_t* data, uint32_t* size, Query call) {
    if (uint32_t code = currentFaults().queryCode; code != 0) return code;
    return call(handle, name, type, data, size);
}

uint32_t openNarrow(uint32_t root, const char* path, uint32_t* handle) { return openKey(root, path, handle, regOpenKeyExA); }
uint32_t openWide(uint32_t root, const char16_t* path, uint32_t* handle) {
    return openKey(root, path, handle, regOpenKeyExW);
}

uint32_t enumerateNarrow(uint32_t handle, uint32_t index, char* name, uint32_t* capacity) {
    return enumerate(handle, index, name, capacity, regEnumKeyExA);
}
uint32_t enumerateWide(uint32_t handle, uint32_t index, char16_t* name, uint32_t* capacity) {
    return enumerate(handle, index, name, capacity, regEnumKeyExW);
}

uint32_t queryNarrow(uint32_t handle, const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
    return query(handle, name, type, data, size, regQueryValueExA);
}
uint32_t queryWide(uint32_t handle, const char16_t* name, uint32_t* type, uint8_t* data, uint32_t* size) {
    return query(handle, name, type, data, size, regQueryValueExW);
}

uint32_t close(uint32_t handle) { return regCloseKey(handle); }

// Leaves the flag untouched when no value is registered or an error is returned, so the caller
// must set it beforehand.
uint32_t functionUsage(const char* identifier, uint32_t* denied) {
    if (identifier == nullptr || denied == nullptr) return err::kInvalidParameter;
    if (uint32_t code = currentFaults().functionUsageCode; code != 0) return code;
    HKEY key = 0;
    uint32_t rc = regOpenKeyExW(kHkeyEnvironmentPolicies, kFunctionUsageKey, 0, reg::kQueryValue, &key);
    if (rc == err::kFileNotFound) return 0;  // no registrations: nothing is denied
    if (rc != 0) return rc;
    uint8_t data[4] = {};
    uint32_t size = sizeof data;
    uint32_t type = 0;
    rc = regQueryValueExA(key, identifier, &type, data, &size);
    // Closed before the result is looked at, so none of the returns below leaves the key open.
    regCloseKey(key);
    if (rc == err::kFileNotFound) return 0;
    if (rc != 0) return rc;
    // Only a four-byte number is accepted. Its bytes are joined lowest first, so 01 00 00 00 gives
    // 1 whatever the host's byte order.
    if (type != reg::kDword || size != 4) return err::kInvalidData;
    *denied = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
              (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    return 0;
}

// The table erases the function types, so a caller must cast each pointer back to the matching
// alias in the header; change a signature in both places.
const OrdinalEntry kEntries[] = {
    {kFunctionUsageOrdinal, "functionUsage", reinterpret_cast<const void*>(&functionUsage)},
    {kOpenOrdinal, "open", reinterpret_cast<const void*>(&openNarrow)},
    {kEnumerateOrdinal, "enumerate", reinterpret_cast<const void*>(&enumerateNarrow)},
    {kCloseOrdinal, "close", reinterpret_cast<const void*>(&close)},
    {kQueryOrdinal, "query", reinterpret_cast<const void*>(&queryNarrow)},
    {kOpenWideOrdinal, "openW", reinterpret_cast<const void*>(&openWide)},
    {kEnumerateWideOrdinal, "enumerateW", reinterpret_cast<const void*>(&enumerateWide)},
    {kQueryWideOrdinal, "queryW", reinterpret_cast<const void*>(&queryWide)},
};

// Registered before every object that may read a policy during static construction.
__attribute__((init_priority(hlx::init::kSiblingModuleTables)))
const OrdinalTableRegistration kRegistration(kModuleName, kEntries, sizeof kEntries / sizeof kEntries[0]);

}  // namespace

void setFaultsForTesting(const Faults& f) {
    faultSlot().set(f);
}

void clearFaultsForTesting() { setFaultsForTesting(Faults{}); }

}  // namespace hlx::os::policy
