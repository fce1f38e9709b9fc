// The registry primitives: every read and write that the configuration store makes in the registry.
//
// Each function takes a scope (the scope number of PiConfigKey: 0 current user, 1 and 2 local machine,
// 3 users, anything else current user; see hiveFromIndex) and a key path below that root, opens the key
// it needs with the least access, does one thing and closes the key. No handle is kept between calls,
// no lock is taken and nothing is traced: the code goes back to the caller. Codes: 0; the registry's
// own code (2 missing, 234 longer than the buffer, 5 refused, ...); 8999 for a value of the wrong type,
// an empty string value, or a failed value deletion; 1010 for a null or empty path given to the tree
// deletion.
//
// Every function has a narrow form (PiString, converted with the process ANSI code page by the
// registry's narrow calls) and a wide form (suffix W, PiWString) that behave alike. A persistence
// flag of 0 makes missing keys volatile; any other value ordinary. Keys made here carry the class
// "PexilRegTree_Key"; missing keys of scope 2 (the all-users writable tree) are made with the
// descriptor of full control for authenticated users and the local system (on the registry stand-in
// the mount's rule gives every user that access, but no user may change another's).
#pragma once

#include <cstdint>
#include <vector>

#include "os/registry_roots.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

namespace hlx::config {

inline constexpr const char* kKeyClass = "PexilRegTree_Key";
inline constexpr const char16_t* kKeyClassW = u"PexilRegTree_Key";

inline constexpr uint32_t kWrongValue = 8999;  // wrong type, empty string, failed value deletion
inline constexpr uint32_t kNoPathToDelete = 1010;

// Read buffers (units of the form, terminator included).
inline constexpr uint32_t kStringReadUnits = 2049;
inline constexpr uint32_t kSubKeyNameUnits = 1025;
// The binary reads size their buffer from the stored value, up to this.
inline constexpr uint32_t kBinaryReadCap = 1024 * 1024;

}  // namespace hlx::config

// Type and size in bytes of a value; the data is not read.
HLX_EXPORT uint32_t regQueryValueInfo(int32_t scope, const PiString& path, const PiString& name, uint32_t* type,
                                      uint32_t* size);
uint32_t regQueryValueInfoW(int32_t scope, const PiWString& path, const PiWString& name, uint32_t* type,
                            uint32_t* size);

// Appends the names of the key's direct sub-keys that the list does not hold yet (compared without
// regard to case). A listing that fails halfway keeps what it appended and returns the code.
HLX_EXPORT uint32_t regAddSubKeyNames(std::vector<PiString>& list, int32_t scope, const PiString& path);
uint32_t regAddSubKeyNamesW(std::vector<PiWString>& list, int32_t scope, const PiWString& path);
// Empties the list, then regAddSubKeyNames.
HLX_EXPORT uint32_t regGetSubKeyNames(std::vector<PiString>& list, int32_t scope, const PiString& path);
uint32_t regGetSubKeyNamesW(std::vector<PiWString>& list, int32_t scope, const PiWString& path);

// A REG_SZ value of at most 2,048 units (234 beyond), non-empty (8999 otherwise: also for other
// types), up to its first terminator. The output is untouched on every failure.
HLX_EXPORT uint32_t regGetString(int32_t scope, const PiString& path, const PiString& name, PiString& out);
uint32_t regGetStringW(int32_t scope, const PiWString& path, const PiWString& name, PiWString& out);

// A REG_DWORD value (8999 for another type; 234 when longer than 4 bytes).
HLX_EXPORT uint32_t regGetDword(int32_t scope, const PiString& path, const PiString& name, uint32_t* out);
uint32_t regGetDwordW(int32_t scope, const PiWString& path, const PiWString& name, uint32_t* out);

// A REG_BINARY value copied whole into `buffer`. `*length` is in: the buffer's capacity in bytes; out:
// the value's length. A value longer than the capacity gives 234 and nothing is written; 8999 for
// another type; 87 for a null length (or a null buffer with a capacity).
HLX_EXPORT uint32_t regGetBinary(int32_t scope, const PiString& path, const PiString& name, uint8_t* buffer,
                                 uint32_t* length);
uint32_t regGetBinaryW(int32_t scope, const PiWString& path, const PiWString& name, uint8_t* buffer,
                       uint32_t* length);

// Writes a value, creating the key (and the missing keys above it) when missing. A string is written
// with its terminator.
HLX_EXPORT uint32_t regSetString(int32_t scope, const PiString& path, const PiString& name, const PiString& text,
                                 int32_t persistence);
uint32_t regSetStringW(int32_t scope, const PiWString& path, const PiWString& name, const PiWString& text,
                       int32_t persistence);
HLX_EXPORT uint32_t regSetDword(int32_t scope, const PiString& path, const PiString& name, uint32_t value,
                                int32_t persistence);
uint32_t regSetDwordW(int32_t scope, const PiWString& path, const PiWString& name, uint32_t value,
                      int32_t persistence);
HLX_EXPORT uint32_t regSetBinary(int32_t scope, const PiString& path, const PiString& name, const uint8_t* data,
                                 uint32_t length, int32_t persistence);
uint32_t regSetBinaryW(int32_t scope, const PiWString& path, const PiWString& name, const uint8_t* data,
                       uint32_t length, int32_t persistence);

// 1 when the key can be opened for reading values, else 0 (not a code).
HLX_EXPORT uint32_t regKeyExists(int32_t scope, const PiString& path);
uint32_t regKeyExistsW(int32_t scope, const PiWString& path);

// Creates the key (and the missing keys above it) when missing.
HLX_EXPORT uint32_t forceKeyExistence(int32_t scope, const PiString& path, int32_t persistence);
uint32_t forceKeyExistenceW(int32_t scope, const PiWString& path, int32_t persistence);

// deleteKeyTree on the scope's root key.
HLX_EXPORT uint32_t removeKeyAndSubKeys(int32_t scope, const PiString& path);
uint32_t removeKeyAndSubKeysW(int32_t scope, const PiWString& path);

// Copies the values and, recursively, the sub-keys of the source key into the target key, which must
// exist (its missing sub-keys are made with the persistence flag). Every value and every level is
// copied, whatever the lengths of names and data; the first failure is the result (the copy may then
// be partial, and the caller must not delete the source).
HLX_EXPORT uint32_t copyKeyAndSubKeys(int32_t sourceScope, const PiString& sourcePath, int32_t targetScope,
                                      const PiString& targetPath, int32_t persistence);
uint32_t copyKeyAndSubKeysW(int32_t sourceScope, const PiWString& sourcePath, int32_t targetScope,
                            const PiWString& targetPath, int32_t persistence);

// Deletes one value; any failure (of the open or of the deletion) gives 8999.
HLX_EXPORT uint32_t regDeleteValue(int32_t scope, const PiString& path, const PiString& name);
uint32_t regDeleteValueW(int32_t scope, const PiWString& path, const PiWString& name);

// Opens or creates the key below `root` with `access` and hands the open handle to the caller, who
// closes it. Scope 2 opens first and creates (with the all-users descriptor) only a missing key.
uint32_t regOpenOrCreateKey(int32_t scope, hlx::os::HKEY root, const PiString& path, uint32_t access,
                            hlx::os::HKEY* key, int32_t persistence);
uint32_t regOpenOrCreateKeyW(int32_t scope, hlx::os::HKEY root, const PiWString& path, uint32_t access,
                             hlx::os::HKEY* key, int32_t persistence);

// Deletes the key below the open `root` with all its sub-keys (1010 for a null or empty path).
HLX_EXPORT uint32_t deleteKeyTree(hlx::os::HKEY root, const char* path);
uint32_t deleteKeyTreeW(hlx::os::HKEY root, const char16_t* path);
