// What the registry primitives and the policy reads share (inside src/config only): the narrow and
// wide forms of the registry calls (Width<PiString> reaches the registry's narrow calls,
// Width<PiWString> its wide calls), and the value reads and the sub-key listing, written once over a
// key that offers query(name, type, data, size) and enumerate(index, name, capacity).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "os/policy_library.h"
#include "os/registry.h"
#include "config/registry_primitives.h"
#include "os/registry_names.h"
#include "os/win_errors.h"
#include "platform/pi_string.h"

namespace hlx::config::detail {

template <typename Text>
struct Width;

template <>
struct Width<PiString> {
    using Char = char;
    static constexpr uint32_t kUnitBytes = 1;
    static const char* keyClass() { return "PexilRegTree_Key"; }
    static const char* backslash() { return "\\"; }
    // Folded for comparisons without regard to case, as the registry compares names.
    static std::u16string folded(const PiString& text) { return hlx::os::registry::fold(text.toWide()); }

    static constexpr auto open = hlx::os::regOpenKeyExA;
    static constexpr auto create = hlx::os::regCreateKeyExA;
    static constexpr auto query = hlx::os::regQueryValueExA;
    static constexpr auto queryBelow = hlx::os::regQueryValueBelowA;
    static constexpr auto set = hlx::os::regSetValueExA;
    static constexpr auto enumKey = hlx::os::regEnumKeyExA;
    static constexpr auto enumKeyNames = hlx::os::regEnumKeyNamesA;
    static constexpr auto enumValue = hlx::os::regEnumValueA;
    static constexpr auto deleteKey = hlx::os::regDeleteKeyA;
    static constexpr auto deleteValue = hlx::os::regDeleteValueA;
    static constexpr auto queryInfo = hlx::os::regQueryInfoKeyA;

    static constexpr uint32_t kPolicyOpen = hlx::os::policy::kOpenOrdinal;
    static constexpr uint32_t kPolicyEnumerate = hlx::os::policy::kEnumerateOrdinal;
    static constexpr uint32_t kPolicyQuery = hlx::os::policy::kQueryOrdinal;
    using PolicyOpen = hlx::os::policy::OpenCall;
    using PolicyEnumerate = hlx::os::policy::EnumerateCall;
    using PolicyQuery = hlx::os::policy::QueryCall;
};

template <>
struct Width<PiWString> {
    using Char = char16_t;
    static constexpr uint32_t kUnitBytes = 2;
    static const char16_t* keyClass() { return u"PexilRegTree_Key"; }
    static const char16_t* backslash() { return u"\\"; }
    static std::u16string folded(const PiWString& text) { return hlx::os::registry::fold(text); }

    static constexpr auto open = hlx::os::regOpenKeyExW;
    static constexpr auto create = hlx::os::regCreateKeyExW;
    static constexpr auto query = hlx::os::regQueryValueExW;
    static constexpr auto queryBelow = hlx::os::regQueryValueBelowW;
    static constexpr auto set = hlx::os::regSetValueExW;
    static constexpr auto enumKey = hlx::os::regEnumKeyExW;
    static constexpr auto enumKeyNames = hlx::os::regEnumKeyNamesW;
    static constexpr auto enumValue = hlx::os::regEnumValueW;
    static constexpr auto deleteKey = hlx::os::regDeleteKeyW;
    static constexpr auto deleteValue = hlx::os::regDeleteValueW;
    static constexpr auto queryInfo = hlx::os::regQueryInfoKeyW;

    static constexpr uint32_t kPolicyOpen = hlx::os::policy::kOpenWideOrdinal;
    static constexpr uint32_t kPolicyEnumerate = hlx::os::policy::kEnumerateWideOrdinal;
    static constexpr uint32_t kPolicyQuery = hlx::os::policy::kQueryWideOrdinal;
    using PolicyOpen = hlx::os::policy::OpenWideCall;
    using PolicyEnumerate = hlx::os::policy::EnumerateWideCall;
    using PolicyQuery = hlx::os::policy::QueryWideCall;
};

uint32_t littleEndian32(const uint8_t* bytes);

// Appends to `list` the key's sub-key names that it does not hold yet (compared without regard to
// case, as the registry compares names). 0 when the listing ended with 259; any other code of the
// enumeration is the result, and the names appended so far stay.
template <typename Text, typename Key>
uint32_t appendSubKeyNames(Key& key, std::vector<Text>& list) {
    std::unordered_set<std::u16string> folded;
    folded.reserve(list.size());
    for (const Text& name : list) folded.insert(Width<Text>::folded(name));
    for (uint32_t index = 0;; ++index) {
        typename Width<Text>::Char name[kSubKeyNameUnits];
        uint32_t length = kSubKeyNameUnits;
        uint32_t rc = key.enumerate(index, name, &length);
        if (rc == hlx::os::err::kNoMoreItems) return 0;
        if (rc != 0) return rc;
        if (length >= kSubKeyNameUnits) return hlx::os::err::kMoreData;  // never past the buffer
        Text text(name, length);
        if (!folded.insert(Width<Text>::folded(text)).second) continue;
        list.push_back(std::move(text));
    }
}

// A REG_SZ value read into a buffer of 2,049 units, up to its first terminator. An empty value
// (length 0) gives 8999, or 0 with an empty text when `emptyIsText`. `out` changes only on success.
template <typename Text, typename Key>
uint32_t readString(Key& key, const Text& name, Text& out, bool emptyIsText) {
    typename Width<Text>::Char buffer[kStringReadUnits];
    uint32_t size = sizeof buffer;
    uint32_t type = 0;
    uint32_t rc = key.query(name, &type, reinterpret_cast<uint8_t*>(buffer), &size);
    if (rc != 0) return rc;
    if (type != hlx::os::reg::kSz || (size == 0 && !emptyIsText)) return kWrongValue;
    if (size > sizeof buffer) return hlx::os::err::kMoreData;  // never trust a length beyond the buffer
    size_t units = size / Width<Text>::kUnitBytes;
    size_t n = 0;
    while (n < units && buffer[n] != 0) ++n;
    out = Text(buffer, n);
    return 0;
}

// A REG_DWORD value (a shorter one reads as its bytes followed by zeros).
template <typename Text, typename Key>
uint32_t readDword(Key& key, const Text& name, uint32_t* out) {
    uint8_t data[4] = {};
    uint32_t size = sizeof data;
    uint32_t type = 0;
    uint32_t rc = key.query(name, &type, data, &size);
    if (rc != 0) return rc;
    if (type != hlx::os::reg::kDword) return kWrongValue;
    if (out != nullptr) *out = littleEndian32(data);
    return 0;
}

// A REG_BINARY value into a caller's buffer of `*length` bytes (out: the value's length). The read's
// own buffer is sized from the stored value (queried first, up to kBinaryReadCap), so that records of
// any length can be read; a value longer than the caller's capacity gives 234 and writes nothing.
template <typename Text, typename Key>
uint32_t readBinary(Key& key, const Text& name, uint8_t* buffer, uint32_t* length) {
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t rc = key.query(name, &type, nullptr, &size);
    if (rc != 0) return rc;
    if (size > kBinaryReadCap) return hlx::os::err::kMoreData;
    std::vector<uint8_t> data(std::max<uint32_t>(size, 1));
    uint32_t got = size;
    rc = key.query(name, &type, data.data(), &got);
    if (rc != 0) return rc;
    if (got > size || got > *length) return hlx::os::err::kMoreData;
    if (type != hlx::os::reg::kBinary) return kWrongValue;
    if (got != 0) std::memcpy(buffer, data.data(), got);
    *length = got;
    return 0;
}

}  // namespace hlx::config::detail
