// Uses the registry stand-in and the policy library from a static constructor, before main, as the
// library's own process-wide objects do: prints the codes it got, then "main" once main runs.
#include <cstdio>
#include <string>

#include "os/module.h"
#include "os/policy_library.h"
#include "os/registry.h"

using namespace hlx::os;

namespace {

struct EarlyUser {
    std::string codes;
    EarlyUser() {
        HKEY key = 0;
        uint32_t rc = regCreateKeyExW(kHkeyCurrentUser, u"Software\\Early", u"PexilRegTree_Key", 0, reg::kAllAccess,
                                      nullptr, &key, nullptr);
        codes += std::to_string(rc);
        const uint8_t one[4] = {1, 0, 0, 0};
        codes += " " + std::to_string(rc == 0 ? regSetValueExW(key, u"v", reg::kDword, one, 4) : rc);
        regCloseKey(key);
        auto open = reinterpret_cast<policy::OpenCall>(
            const_cast<void*>(getProcAddressByOrdinal(policy::kModuleName, policy::kOpenOrdinal)));
        uint32_t handle = 0;
        codes += " " + std::to_string(open != nullptr ? open(policy::kEnvironmentRoot, "Mandates", &handle) : 127u);
    }
};

EarlyUser early;

}  // namespace

int main() {
    std::printf("%s main\n", early.codes.c_str());
    return 0;
}
