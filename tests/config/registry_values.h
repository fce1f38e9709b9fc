// Reads and writes values straight through the registry stand-in, so that the configuration tests
// can arrange every tree (the policy trees too: the test process owns its root's machine stores) and
// look at what the key wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "os/registry.h"

namespace hlx::test {

inline constexpr hlx::os::HKEY kCurrentUser = hlx::os::kHkeyCurrentUser;
inline constexpr hlx::os::HKEY kLocalMachine = hlx::os::kHkeyLocalMachine;
inline constexpr hlx::os::HKEY kEnvironmentPolicies = hlx::os::kHkeyEnvironmentPolicies;

// Makes the key when it is absent and stores the bytes unchanged. A failed ASSERT returns from
// this helper only: the calling test is marked as failed but runs on.
inline void putValue(hlx::os::HKEY root, const std::u16string& path, const std::u16string& name,
                     uint32_t type, const std::string& bytes, bool isVolatile = false) {
    hlx::os::HKEY key = 0;
    ASSERT_EQ(
        hlx::os::regCreateKeyExW(root, path.c_str(), u"", isVolatile ? hlx::os::reg::kOptionVolatile : 0,
                                 hlx::os::reg::kAllAccess, nullptr, &key, nullptr),
        0u)
        << std::string(path.begin(), path.end());
    // EXPECT rather than ASSERT, so that a failed write still reaches the close below and leaves
    // no handle open.
    EXPECT_EQ(hlx::os::regSetValueExW(key, name.c_str(), type, reinterpret_cast<const uint8_t*>(bytes.data()),
                                      static_cast<uint32_t>(bytes.size())),
              0u);
    hlx::os::regCloseKey(key);
}

// Writes each unit low byte first and ends with a two-byte terminator: u"A" gives 41 00 00 00. An
// empty text still gives two bytes, so the stored string is never without its terminator.
inline std::string wideBytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

inline void putString(hlx::os::HKEY root, const std::u16string& path, const std::u16string& name,
                      const std::u16string& text) {
    putValue(root, path, name, hlx::os::reg::kSz, wideBytes(text));
}

inline void putDword(hlx::os::HKEY root, const std::u16string& path, const std::u16string& name,
                     uint32_t value) {
    std::string bytes(4, '\0');
    // Lowest byte first, whatever the byte order of the host: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    putValue(root, path, name, hlx::os::reg::kDword, bytes);
}

// Makes a key without any value, for tests in which its mere existence counts.
inline void putKey(hlx::os::HKEY root, const std::u16string& path) {
    hlx::os::HKEY key = 0;
    ASSERT_EQ(hlx::os::regCreateKeyExW(root, path.c_str(), u"", 0, hlx::os::reg::kAllAccess, nullptr, &key,
                                       nullptr),
              0u);
    hlx::os::regCloseKey(key);
}

// The type and bytes of a value, when it exists.
struct StoredValue {
    uint32_t type = 0;
    std::string bytes;
};

inline std::optional<StoredValue> getValue(hlx::os::HKEY root, const std::u16string& path,
                                           const std::u16string& name) {
    // The first query passes no buffer and only learns the size; the second fills the resized
    // string. A missing key, a missing value and a failed read all end as nullopt, and the key is
    // closed before the result is judged.
    hlx::os::HKEY key = 0;
    if (hlx::os::regOpenKeyExW(root, path.c_str(), 0, hlx::os::reg::kQueryValue, &key) != 0)
        return std::nullopt;
    StoredValue value;
    uint32_t size = 0;
    uint32_t rc = hlx::os::regQueryValueExW(key, name.c_str(), &value.type, nullptr, &size);
    if (rc == 0) {
        value.bytes.resize(size);
        rc = hlx::os::regQueryValueExW(key, name.c_str(), &value.type,
                                       reinterpret_cast<uint8_t*>(value.bytes.data()), &size);
    }
    hlx::os::regCloseKey(key);
    if (rc != 0) return std::nullopt;
    return value;
}

// A stored string value (up to its terminator), when there is one.
inline std::optional<std::u16string> getString(hlx::os::HKEY root, const std::u16string& path,
                                               const std::u16string& name) {
    // The stored type is not looked at; any value is read as UTF-16 text.
    std::optional<StoredValue> value = getValue(root, path, name);
    if (!value) return std::nullopt;
    std::u16string text;
    // A last odd byte is ignored, and a value without a terminator is taken to its end.
    for (size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
        // The casts to uint8_t matter where char is signed: a byte E9 would otherwise widen to
        // FFE9 and spoil the high half.
        char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(value->bytes[i]) |
                                              (static_cast<uint8_t>(value->bytes[i + 1]) << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

// Any failure to open counts as absent, not only a missing key.
inline bool keyExists(hlx::os::HKEY root, const std::u16string& path) {
    hlx::os::HKEY key = 0;
    if (hlx::os::regOpenKeyExW(root, path.c_str(), 0, hlx::os::reg::kQueryValue, &key) != 0) return false;
    hlx::os::regCloseKey(key);
    return true;
}

}  // namespace hlx::test
