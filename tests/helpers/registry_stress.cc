// Writes and reads registry values from several processes at once (started by the registry tests).
//
//   registry_stress flip <count>         sets HKCU\Stress "Torn" <count> times, alternating two 64 KiB
//                                        values, each made of one repeated byte
//   registry_stress check <count>        reads "Torn" <count> times; exit 1 when a read mixes bytes
//   registry_stress write <id> <count>   creates HKCU\Stress\Shared\S<i % 5> and sets the value
//                                        "p<id>-<i>" = i in HKCU\Stress, for i from 0 to count - 1
// Exit status: 0 on success, 1 for a torn or wrong value, 2 for a failed call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/registry.h"
#include "os/win_errors.h"

using namespace hlx::os;

namespace {

constexpr uint32_t kTornSize = 64 * 1024;

std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

HKEY openStress() {
    HKEY key = 0;
    uint32_t rc = regCreateKeyExW(kHkeyCurrentUser, u"Stress", u"PexilRegTree_Key", 0, reg::kAllAccess, nullptr, &key,
                                  nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "create Stress: %u\n", rc);
        std::exit(2);
    }
    return key;
}

int flip(uint32_t count) {
    HKEY key = openStress();
    std::string data(kTornSize, 'A');
    for (uint32_t i = 0; i < count; ++i) {
        std::memset(data.data(), i % 2 == 0 ? 'A' : 'B', data.size());
        uint32_t rc = regSetValueExW(key, u"Torn", reg::kBinary, reinterpret_cast<const uint8_t*>(data.data()), kTornSize);
        if (rc != 0) {
            std::fprintf(stderr, "set Torn: %u\n", rc);
            return 2;
        }
    }
    regCloseKey(key);
    return 0;
}

int check(uint32_t count) {
    HKEY key = openStress();
    std::string data(kTornSize, '\0');
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size = kTornSize;
        uint32_t rc = regQueryValueExW(key, u"Torn", nullptr, reinterpret_cast<uint8_t*>(data.data()), &size);
        if (rc == err::kFileNotFound) continue;
        if (rc != 0) {
            std::fprintf(stderr, "query Torn: %u\n", rc);
            return 2;
        }
        if (size != kTornSize || data.find_first_not_of(data[0]) != std::string::npos) {
            std::fprintf(stderr, "torn value at read %u\n", i);
            return 1;
        }
        ++seen;
    }
    regCloseKey(key);
    std::printf("%u\n", seen);
    return 0;
}

int write(const std::string& id, uint32_t count) {
    HKEY key = openStress();
    for (uint32_t i = 0; i < count; ++i) {
        HKEY shared = 0;
        std::u16string sub = widen("Shared\\S" + std::to_string(i % 5));
        uint32_t rc = regCreateKeyExW(key, sub.c_str(), u"PexilRegTree_Key", 0, reg::kAllAccess, nullptr, &shared, nullptr);
        if (rc != 0) {
            std::fprintf(stderr, "create %u: %u\n", i, rc);
            return 2;
        }
        regCloseKey(shared);
        uint8_t value[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0};
        rc = regSetValueExW(key, widen("p" + id + "-" + std::to_string(i)).c_str(), reg::kDword, value, 4);
        if (rc != 0) {
            std::fprintf(stderr, "set %u: %u\n", i, rc);
            return 2;
        }
    }
    regCloseKey(key);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "flip") == 0) return flip(static_cast<uint32_t>(std::atoi(argv[2])));
    if (argc >= 3 && std::strcmp(argv[1], "check") == 0) return check(static_cast<uint32_t>(std::atoi(argv[2])));
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0) return write(argv[2], static_cast<uint32_t>(std::atoi(argv[3])));
    std::fprintf(stderr, "usage: registry_stress flip|check <n> | write <id> <n>\n");
    return 2;
}
