// Runs registry calls named on the command line and prints the code of each, one per line, so that
// tests can run them in another process (for example as another user).
//
//   registry_probe <op> <root> <path> [<arg>] [; <op> ...]
//   ops: read <root> <path> <name>      query a value (KEY_QUERY_VALUE)
//        dword <root> <path> <name>     query a 4-byte value and print it after the code
//        write <root> <path> <name>     set a 4-byte value (KEY_SET_VALUE, key opened first)
//        create <root> <path>           create (KEY_ALL_ACCESS)
//        createv <root> <path>          create volatile
//        open <root> <path> <hexmask>   open with that mask
//        delete <root> <path>           delete the key
//        enum <root> <path>             print the sub-key names after the code
//        rights <root> <path>           open with KEY_ALL_ACCESS and set the key's access (0666)
//   roots: HKCU, HKLM, HKU, ENV
//   A first argument --busy-ms <n> shortens the busy time-out of the calls to n milliseconds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/registry.h"
#include "os/win_errors.h"

using namespace hlx::os;

namespace {

std::u16string widen(const char* text) {
    std::u16string out;
    for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

HKEY rootOf(const char* name) {
    if (std::strcmp(name, "HKCU") == 0) return kHkeyCurrentUser;
    if (std::strcmp(name, "HKLM") == 0) return kHkeyLocalMachine;
    if (std::strcmp(name, "HKU") == 0) return kHkeyUsers;
    if (std::strcmp(name, "ENV") == 0) return kHkeyEnvironmentPolicies;
    return 0;
}

std::string narrow(const char16_t* text, uint32_t length) {
    std::string out;
    for (uint32_t i = 0; i < length; ++i) out.push_back(static_cast<char>(text[i]));
    return out;
}

uint32_t run(const char* op, HKEY root, const std::u16string& path, const char* arg, std::string* extra) {
    HKEY key = 0;
    uint32_t rc = 0;
    if (std::strcmp(op, "read") == 0) {
        rc = regOpenKeyExW(root, path.c_str(), 0, reg::kQueryValue, &key);
        if (rc != 0) return rc;
        uint32_t size = 0;
        rc = regQueryValueExW(key, widen(arg).c_str(), nullptr, nullptr, &size);
    } else if (std::strcmp(op, "dword") == 0) {
        rc = regOpenKeyExW(root, path.c_str(), 0, reg::kQueryValue, &key);
        if (rc != 0) return rc;
        uint8_t data[4] = {};
        uint32_t size = sizeof data;
        rc = regQueryValueExW(key, widen(arg).c_str(), nullptr, data, &size);
        if (rc == 0) *extra = " " + std::to_string(data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24);
    } else if (std::strcmp(op, "write") == 0) {
        rc = regOpenKeyExW(root, path.c_str(), 0, reg::kSetValue, &key);
        if (rc != 0) return rc;
        uint8_t data[4] = {1, 0, 0, 0};
        rc = regSetValueExW(key, widen(arg).c_str(), reg::kDword, data, 4);
    } else if (std::strcmp(op, "create") == 0 || std::strcmp(op, "createv") == 0) {
        uint32_t options = op[6] == 'v' ? reg::kOptionVolatile : 0;
        rc = regCreateKeyExW(root, path.c_str(), u"PexilRegTree_Key", options, reg::kAllAccess, nullptr, &key, nullptr);
    } else if (std::strcmp(op, "open") == 0) {
        rc = regOpenKeyExW(root, path.c_str(), 0, static_cast<uint32_t>(std::strtoul(arg, nullptr, 16)), &key);
    } else if (std::strcmp(op, "delete") == 0) {
        rc = regDeleteKeyW(root, path.c_str());
    } else if (std::strcmp(op, "rights") == 0) {
        rc = regOpenKeyExW(root, path.c_str(), 0, reg::kAllAccess, &key);
        AccessSpec spec{0, 0666, true};
        if (rc == 0) rc = setRegistryKeyAccess(key, &spec);
    } else if (std::strcmp(op, "enum") == 0) {
        rc = regOpenKeyExW(root, path.c_str(), 0, reg::kEnumerateSubKeys, &key);
        for (uint32_t i = 0; rc == 0; ++i) {
            char16_t name[256];
            uint32_t length = 256;
            uint32_t erc = regEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr);
            if (erc != 0) {
                if (erc != err::kNoMoreItems) rc = erc;
                break;
            }
            *extra += " " + narrow(name, length);
        }
    } else {
        return 0xFFFFFFFF;
    }
    if (key != 0) regCloseKey(key);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    if (argc > 2 && std::strcmp(argv[1], "--busy-ms") == 0) {
        registrySetBusyTimeoutForTesting(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
        i = 3;
    }
    while (i + 2 < argc) {
        const char* op = argv[i];
        HKEY root = rootOf(argv[i + 1]);
        std::u16string path = widen(argv[i + 2]);
        i += 3;
        const char* arg = "";
        if (i < argc && std::strcmp(argv[i], ";") != 0) arg = argv[i++];
        if (i < argc && std::strcmp(argv[i], ";") == 0) ++i;
        std::string extra;
        uint32_t rc = run(op, root, path, arg, &extra);
        std::printf("%u%s\n", rc, extra.c_str());
    }
    return 0;
}
