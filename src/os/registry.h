// The registry stand-in: Windows registry keys and values over SQLite.
//
// The calls keep the shape and the error codes of the Windows registry functions (RegCreateKeyEx,
// RegOpenKeyEx, ...): each returns 0 or a Windows code and never sets the last error. Every call is
// one SQLite transaction, so that several processes read and write the same keys safely. A key handle
// is a 32-bit id from a counter (never an address); the predefined roots keep their Windows values.
//
// Where a key lives is its mount (one database per trust domain, registry_mounts.h): the current
// user's tree (and its volatile part), the local machine's tree (written by its owner only; others get
// 5), the all-users writable "Common" tree, the read-only policy trees and the machine's volatile
// part. A key's rights are the rule of its mount: an access spec passed to a create call is accepted
// and not applied, and setRegistryKeyAccess (access_spec.h) only checks that the caller could change
// them.
//
// Wide text is UTF-16 (char16_t); string data is stored as UTF-16LE. The narrow forms (suffix A)
// convert names and string data with the process ANSI code page and count bytes of that code page.
//
// The calls may be used during static construction and the library entry: nothing here starts a
// thread, and the state is built on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/access_spec.h"
#include "os/registry_roots.h"

namespace hlx::os {

// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS are the roots of registry_roots.h (HKEY_CLASSES_ROOT
// is not provided: 6). The root of the environment-level policy trees that the sibling policy library (policy_library.h)
// reads. Its owner writes them through this root; every other user reads them.
inline constexpr HKEY kHkeyEnvironmentPolicies = 0xFFFFFA93;

namespace reg {

// Access rights (masks of a key handle).
inline constexpr uint32_t kQueryValue = 0x0001;
inline constexpr uint32_t kSetValue = 0x0002;
inline constexpr uint32_t kCreateSubKey = 0x0004;
inline constexpr uint32_t kEnumerateSubKeys = 0x0008;
inline constexpr uint32_t kNotify = 0x0010;
inline constexpr uint32_t kCreateLink = 0x0020;
inline constexpr uint32_t kWow64Key64 = 0x0100;
inline constexpr uint32_t kWow64Key32 = 0x0200;
inline constexpr uint32_t kDelete = 0x00010000;
inline constexpr uint32_t kReadControl = 0x00020000;
inline constexpr uint32_t kWriteDac = 0x00040000;
inline constexpr uint32_t kWriteOwner = 0x00080000;
inline constexpr uint32_t kMaximumAllowed = 0x02000000;
inline constexpr uint32_t kGenericAll = 0x10000000;
inline constexpr uint32_t kGenericExecute = 0x20000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;
inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kRead = 0x00020019;  // KEY_READ
inline constexpr uint32_t kWrite = 0x00020006;  // KEY_WRITE
inline constexpr uint32_t kAllAccess = 0x000F003F;  // KEY_ALL_ACCESS

// Options of regCreateKeyEx.
inline constexpr uint32_t kOptionNonVolatile = 0;
inline constexpr uint32_t kOptionVolatile = 1;

// Dispositions of regCreateKeyEx.
inline constexpr uint32_t kCreatedNewKey = 1;
inline constexpr uint32_t kOpenedExistingKey = 2;

// Value types (any other number is stored and returned as given).
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kSz = 1;
inline constexpr uint32_t kExpandSz = 2;
inline constexpr uint32_t kBinary = 3;
inline constexpr uint32_t kDword = 4;
inline constexpr uint32_t kMultiSz = 7;

}  // namespace reg

// What regQueryInfoKey reports. Lengths are in units of the call's form (16-bit units for the wide
// form, bytes of the ANSI code page for the narrow form), without terminators; data lengths in bytes.
struct RegKeyInfo {
    uint32_t subKeys = 0;
    uint32_t maxSubKeyLength = 0;
    uint32_t maxClassLength = 0;
    uint32_t values = 0;
    uint32_t maxValueNameLength = 0;
    uint32_t maxValueLength = 0;
    uint64_t lastWriteTime = 0;  // 100-ns intervals since 1 January 1601 (a Windows FILETIME)
};

// Rules shared by the calls:
// - Paths are backslash-separated names below `key`; null or "" names `key` itself; one trailing
//   backslash is ignored; an empty name anywhere else gives 161. Names are case-insensitive and keep
//   the case they were created with. Limits: a key name 255 units, a value name 16,383, a class 255,
//   512 levels, data 1 MiB (87 beyond them).
// - A null or empty value name is the key's default (unnamed) value.
// - Every call but regCloseKey checks that the key still exists (1018 when it was deleted) and that
//   the handle grants the right it needs (5 otherwise): query and enumerate values need kQueryValue,
//   sub-key enumeration kEnumerateSubKeys, set and delete value kSetValue, creating a sub-key
//   kCreateSubKey, deleting the key itself kDelete. The info query needs kQueryValue.
// - Size queries: a null data buffer with a size pointer stores the needed size and succeeds; a
//   buffer that is too small gives 234 with the needed size stored (names: the units or bytes needed
//   with the terminator) and nothing written.
// - Invalid handles give 6; null out pointers that the call needs give 87.

// Creates the key and its missing parents with the same class and options, or opens it when it exists
// (unchanged: class and volatility stay as they are). A non-volatile key below a volatile one gives
// 1021. `securityAttributes` is accepted and not applied (see above).
uint32_t regCreateKeyExW(HKEY key, const char16_t* subKey, const char16_t* keyClass, uint32_t options,
                         uint32_t access, const AccessSpec* securityAttributes, HKEY* result,
                         uint32_t* disposition);
uint32_t regCreateKeyExA(HKEY key, const char* subKey, const char* keyClass, uint32_t options,
                         uint32_t access, const AccessSpec* securityAttributes, HKEY* result,
                         uint32_t* disposition);

// Opens an existing key (2 when it does not exist). `options` must be 0.
uint32_t regOpenKeyExW(HKEY key, const char16_t* subKey, uint32_t options, uint32_t access, HKEY* result);
uint32_t regOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t access, HKEY* result);

// Reads a value: type, data and size (each out pointer may be null; data needs size).
uint32_t regQueryValueExW(HKEY key, const char16_t* valueName, uint32_t* type, uint8_t* data,
                          uint32_t* size);
uint32_t regQueryValueExA(HKEY key, const char* valueName, uint32_t* type, uint8_t* data, uint32_t* size);
// regOpenKeyEx of `subKey` for the right to query values, regQueryValueEx and regCloseKey in one
// transaction, with the codes of the first that fails (a stand-in call, for point reads).
uint32_t regQueryValueBelowW(HKEY key, const char16_t* subKey, const char16_t* valueName, uint32_t* type,
                            uint8_t* data, uint32_t* size);
uint32_t regQueryValueBelowA(HKEY key, const char* subKey, const char* valueName, uint32_t* type, uint8_t* data,
                            uint32_t* size);

// Writes a value with exactly the bytes given (`data` may be null only when `size` is 0). The narrow
// form converts the data of types 1, 2 and 7 from the ANSI code page to UTF-16LE.
uint32_t regSetValueExW(HKEY key, const char16_t* valueName, uint32_t type, const uint8_t* data,
                        uint32_t size);
uint32_t regSetValueExA(HKEY key, const char* valueName, uint32_t type, const uint8_t* data, uint32_t size);

// The sub-key at `index` in folded-name order: its name (`nameLength` in: capacity with the
// terminator; out: length without it), optionally its class and last-write time. 259 past the end.
uint32_t regEnumKeyExW(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, char16_t* keyClass,
                       uint32_t* classLength, uint64_t* lastWriteTime);
uint32_t regEnumKeyExA(HKEY key, uint32_t index, char* name, uint32_t* nameLength, char* keyClass,
                       uint32_t* classLength, uint64_t* lastWriteTime);
// The names of all sub-keys, in the order of regEnumKeyEx, read in one transaction: what a loop of
// regEnumKeyEx from index 0 gives while nothing changes the key (a stand-in call, for listings).
uint32_t regEnumKeyNamesW(HKEY key, std::vector<std::u16string>* names);
uint32_t regEnumKeyNamesA(HKEY key, std::vector<std::string>* names);

// The value at `index` in creation order (a value that is set again keeps its place). 259 past the
// end. `name` is required; type, data and size as for regQueryValueEx.
uint32_t regEnumValueW(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type,
                       uint8_t* data, uint32_t* size);
uint32_t regEnumValueA(HKEY key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                       uint8_t* data, uint32_t* size);

// Deletes a key that has no sub-keys (5 when it has some), with its values. An empty `subKey` deletes
// `key` itself (needs kDelete); a predefined root cannot be deleted (5). `subKey` must not be null.
uint32_t regDeleteKeyW(HKEY key, const char16_t* subKey);
uint32_t regDeleteKeyA(HKEY key, const char* subKey);

// Deletes one value (2 when it does not exist).
uint32_t regDeleteValueW(HKEY key, const char16_t* valueName);
uint32_t regDeleteValueA(HKEY key, const char* valueName);

// Counts, maximum lengths, class and last-write time of a key. `keyClass` may be null; when given,
// `classLength` is in: its capacity with the terminator, out: the class length without it.
uint32_t regQueryInfoKeyW(HKEY key, char16_t* keyClass, uint32_t* classLength, RegKeyInfo* info);
uint32_t regQueryInfoKeyA(HKEY key, char* keyClass, uint32_t* classLength, RegKeyInfo* info);

// Closes a handle (6 for one that is not open; a predefined root closes as a no-op).
uint32_t regCloseKey(HKEY key);

// ---- Test hooks ----

// Simulates a restart of the machine: closes this process's connections and removes the volatile
// stores (the current user's and the machine's), so that volatile keys are gone; open handles to
// them give 1018 afterwards.
void registrySimulateRestart();

// Closes this process's connections, as the end of the process would (they are made again on use).
void registryCloseConnections();

// Shortens the busy time-out after which a call that waits for another process's lock gives 170 (0
// restores the 15 s).
void registrySetBusyTimeoutForTesting(uint32_t milliseconds);

// The number of open key handles of this process (for leak checks in tests).
uint32_t registryOpenHandleCount();

}  // namespace hlx::os
