// Runs one cached-password operation in a process of its own and prints its results on one line, so
// that tests see records written by one process and read by another (or by another user).
//
//   password_cache set <system> <user> <password> <flag>   -> "<rc>"
//   password_cache get <system> <user>                      -> "<rc> <password> <time>"
//   password_cache logon-set <user> <password>              -> "<rc>"
//   password_cache logon-in-view <hive>                     -> "<rc> <user> <password>"
//   password_cache export <system> <user>                   -> "<rc> <hex of the stored record>"
//   password_cache import <system> <user> <hex>             -> "<rc>"
#include <cstdio>
#include <cstring>
#include <string>

#include "config/pi_co_comm_cfg.h"
#include "os/registry.h"

namespace {

const std::u16string kStamps = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\Communication\\Time Stamps\\";
const char16_t* kRecord = u"Function Admin Timestamp";

std::u16string widen(const char* text) { return PiString(text).toWide(); }

std::u16string placeOf(const char* system, const char* user) { return kStamps + widen(system) + u"\\" + widen(user); }

int exportRecord(const char* system, const char* user) {
    hlx::os::HKEY key = 0;
    uint32_t rc = hlx::os::regOpenKeyExW(hlx::os::kHkeyCurrentUser, placeOf(system, user).c_str(), 0,
                                         hlx::os::reg::kQueryValue, &key);
    uint8_t data[512];
    uint32_t size = sizeof data;
    if (rc == 0) rc = hlx::os::regQueryValueExW(key, kRecord, nullptr, data, &size);
    if (key != 0) hlx::os::regCloseKey(key);
    std::printf("%u ", rc);
    for (uint32_t i = 0; rc == 0 && i < size; ++i) std::printf("%02x", data[i]);
    std::printf("\n");
    return 0;
}

int importRecord(const char* system, const char* user, const char* hex) {
    // Makes the user's key through the class, so that the volatile tree is laid out as it does.
    PiCoCommCfg cfg;
    cfg.setHostCCSID(system, user, 37);
    std::string bytes;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    hlx::os::HKEY key = 0;
    uint32_t rc = hlx::os::regOpenKeyExW(hlx::os::kHkeyCurrentUser, placeOf(system, user).c_str(), 0,
                                         hlx::os::reg::kSetValue, &key);
    if (rc == 0) {
        rc = hlx::os::regSetValueExW(key, kRecord, hlx::os::reg::kBinary, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()));
        hlx::os::regCloseKey(key);
    }
    std::printf("%u\n", rc);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string op = argv[1];
    PiCoCommCfg cfg;
    if (op == "set" && argc == 6) {
        std::printf("%u\n", cfg.setCachedPassword(argv[2], argv[3], argv[4], static_cast<uint32_t>(std::atoi(argv[5]))));
    } else if (op == "get" && argc == 4) {
        char password[PiCoCommCfg::kPasswordCapacity] = {};
        uint32_t time = 0;
        uint32_t rc = cfg.getCachedPassword(argv[2], argv[3], password, &time);
        std::printf("%u %s %u\n", rc, password, time);
    } else if (op == "logon-set" && argc == 4) {
        std::printf("%u\n", cfg.setWindowsLogon(argv[2], argv[3]));
    } else if (op == "logon-in-view" && argc == 3) {
        char user[PiCoCommCfg::kUserNameCapacity] = {};
        char password[PiCoCommCfg::kPasswordCapacity] = {};
        uint32_t rc = cfg.getWindowsLogonInView(argv[2], user, password);
        std::printf("%u %s %s\n", rc, user, password);
    } else if (op == "export" && argc == 4) {
        return exportRecord(argv[2], argv[3]);
    } else if (op == "import" && argc == 5) {
        return importRecord(argv[2], argv[3], argv[4]);
    } else {
        return 2;
    }
    return 0;
}
