/*
 * Opens a path below the policy library's environment root, hands the opened key to the shared
 * read routines and returns their code. The narrow and the wide form of each public function
 * forward to one template, in which Width<Text> selects the character type, call type and ordinal.
 * The read templates build a local PolicyKey, return the code of a failed open at once, and
 * otherwise let the shared routine drive the key. The key's destructor ends the access, so no
 * handle is kept between calls.
 */
#include "config/policy_reads.h"

#include <vector>

#include "config/registry_primitives.h"
#include "config/key_reads.h"
#include "os/module.h"
#include "os/policy_library.h"
#include "os/registry.h"
#include "os/win_errors.h"

namespace {

using hlx::config::kWrongValue;
using hlx::config::detail::Width;
namespace policy = hlx::os::policy;
namespace reg = hlx::os::reg;
namespace err = hlx::os::err;

// Looks the export up again at each call and keeps no pointer. The cast checks nothing, so Call
// has to match the function behind the ordinal; callers test for null before they call.
template <typename Call>
Call entry(uint32_t ordinal) {
    return reinterpret_cast<Call>(const_cast<void*>(hlx::os::getProcAddressByOrdinal(policy::kModuleName, ordinal)));
}

// A key of the policy library, closed through the library when the scope ends, with the two calls
// that the shared reads make.
template <typename Text>
class PolicyKey {
public:
    PolicyKey() = default;
    // Decides by open_, not by the value of handle_, so a key whose open failed is not closed.
    ~PolicyKey() {
        if (!open_) return;
        if (auto close = entry<policy::CloseCall>(policy::kCloseOrdinal)) close(handle_);
    }
    // A copy would hold the same handle and close it a second time.
    PolicyKey(const PolicyKey&) = delete;
    PolicyKey& operator=(const PolicyKey&) = delete;

    // Meant for one call per object: a second successful open would overwrite handle_ and leave
    // the first key unclosed.
    uint32_t open(const Text& path) {
        auto call = entry<typename Width<Text>::PolicyOpen>(Width<Text>::kPolicyOpen);
        if (call == nullptr) return err::kProcNotFound;
        uint32_t rc = call(policy::kEnvironmentRoot, path.c_str(), &handle_);
        open_ = rc == 0;
        return rc;
    }
    // Uses handle_ as it stands, so open must have returned 0 before; the same holds for
    // enumerate.
    uint32_t query(const Text& name, uint32_t* type, uint8_t* data, uint32_t* size) {
        auto call = entry<typename Width<Text>::PolicyQuery>(Width<Text>::kPolicyQuery);
        return call != nullptr ? call(handle_, name.c_str(), type, data, size) : err::kProcNotFound;
    }
    uint32_t enumerate(uint32_t index, typename Width<Text>::Char* name, uint32_t* capacity) {
        auto call = entry<typename Width<Text>::PolicyEnumerate>(Width<Text>::kPolicyEnumerate);
        return call != nullptr ? call(handle_, index, name, capacity) : err::kProcNotFound;
    }

private:
    uint32_t handle_ = 0;
    bool open_ = false;
};

// Appends to what the list already holds; when the open fails, the list is left as it was.
template <typename Text>
uint32_t addSubKeyNames(std::vector<Text>& list, const Text& path) {
    PolicyKey<Text> key;
    uint32_t rc = key.open(path);
    return rc != 0 ? rc : hlx::config::detail::appendSubKeyNames(key, list);
}

// The output must not be the same object as path or name, because it is emptied before either is
// read.
template <typename Text>
uint32_t getString(const Text& path, const Text& name, Text& out) {
    out.clear();  // empty after any failure
    PolicyKey<Text> key;
    uint32_t rc = key.open(path);
    return rc != 0 ? rc : hlx::config::detail::readString(key, name, out, true);
}

template <typename Text>
uint32_t getDword(const Text& path, const Text& name, uint32_t* out) {
    PolicyKey<Text> key;
    uint32_t rc = key.open(path);
    return rc != 0 ? rc : hlx::config::detail::readDword(key, name, out);
}

// A null buffer is accepted only with a length of 0: null with 16 gives kInvalidParameter, null
// with 0 goes on to the read. The test comes before the open, so bad arguments never reach the
// library.
template <typename Text>
uint32_t getBinary(const Text& path, const Text& name, uint8_t* buffer, uint32_t* length) {
    if (length == nullptr || (buffer == nullptr && *length != 0)) return err::kInvalidParameter;
    PolicyKey<Text> key;
    uint32_t rc = key.open(path);
    return rc != 0 ? rc : hlx::config::detail::readBinary(key, name, buffer, length);
}

// Bypasses the shared reads and passes no data buffer, so the value's type is handed on without
// being tested.
template <typename Text>
uint32_t queryValueInfo(const Text& path, const Text& name, uint32_t* type, uint32_t* size) {
    PolicyKey<Text> key;
    uint32_t rc = key.open(path);
    return rc != 0 ? rc : key.query(name, type, nullptr, size);
}

// Any failure to open counts as 0, including a library that cannot be reached, so 0 does not prove
// that the key is missing.
template <typename Text>
uint32_t keyExists(const Text& path) {
    PolicyKey<Text> key;
    return key.open(path) == 0 ? 1 : 0;
}

}  // namespace

uint32_t policyAddSubKeyNames(std::vector<PiString>& list, const PiString& path) { return addSubKeyNames(list, path); }
uint32_t policyAddSubKeyNamesW(std::vector<PiWString>& list, const PiWString& path) {
    return addSubKeyNames(list, path);
}

// Clears before the open, so a failed call leaves an empty list, unlike policyAddSubKeyNames. The
// path must not refer to an element of the list, which the clearing destroys.
uint32_t policyGetSubKeyNames(std::vector<PiString>& list, const PiString& path) {
    list.clear();
    return addSubKeyNames(list, path);
}
uint32_t policyGetSubKeyNamesW(std::vector<PiWString>& list, const PiWString& path) {
    list.clear();
    return addSubKeyNames(list, path);
}

uint32_t policyGetString(const PiString& path, const PiString& name, PiString& out) { return getString(path, name, out); }
uint32_t policyGetStringW(const PiWString& path, const PiWString& name, PiWString& out) {
    return getString(path, name, out);
}

uint32_t policyGetDword(const PiString& path, const PiString& name, uint32_t* out) { return getDword(path, name, out); }
uint32_t policyGetDwordW(const PiWString& path, const PiWString& name, uint32_t* out) {
    return getDword(path, name, out);
}

uint32_t policyGetBinary(const PiString& path, const PiString& name, uint8_t* buffer, uint32_t* length) {
    return getBinary(path, name, buffer, length);
}
uint32_t policyGetBinaryW(const PiWString& path, const PiWString& name, uint8_t* buffer, uint32_t* length) {
    return getBinary(path, name, buffer, length);
}

uint32_t policyQueryValueInfo(int32_t, const PiString& path, const PiString& name, uint32_t* type, uint32_t* size) {
    return queryValueInfo(path, name, type, size);
}
uint32_t policyQueryValueInfoW(int32_t, const PiWString& path, const PiWString& name, uint32_t* type,
                               uint32_t* size) {
    return queryValueInfo(path, name, type, size);
}

uint32_t policyKeyExists(int32_t, const PiString& path) { return keyExists(path); }
uint32_t policyKeyExistsW(int32_t, const PiWString& path) { return keyExists(path); }
