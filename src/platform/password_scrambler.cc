#include "platform/password_scrambler.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "os/machine_identity.h"
#include "platform/wiped_bytes.h"
#include "service/trace_stream.h"

namespace {

constexpr uint32_t kKeySize = PasswordScrambler::kKeySize;
// Binds the derived keys to this one use of the machine's identity.
constexpr std::string_view kKeyLabel = "Velmora hlxcore PasswordScrambler keys 1";

struct ProcessKeys {
    uint8_t key1[kKeySize];
    uint8_t key2[kKeySize];
    bool fromMachine;
};

ProcessKeys buildKeys() {
    ProcessKeys keys{};
    std::string identity;
    uint32_t rc = hlx::os::machineIdentity(&identity);
    if (rc == 0) {
        hlx::security::deriveScramblerKeys(identity, keys.key1, keys.key2);
        keys.fromMachine = true;
    } else {
        // Without an identity no other process could share the keys anyway; random keys at least
        // never protect anything with a value that someone else can compute.
        if (hlx::os::randomBytes(keys.key1, kKeySize) != 0 || hlx::os::randomBytes(keys.key2, kKeySize) != 0) {
            std::abort();
        }
        keys.fromMachine = false;
        if (dTraceSecurity.isActive()) {
            dTraceSecurity << "sec::buildKeys: no machine identity, rc=" << rc << "; keys of this process only"
                           << std::endl;
        }
    }
    hlx::platform::wipe(identity.data(), identity.size());
    return keys;
}

// Built on first use: the function-local static is initialised once, safely from any thread, and
// before any caller of the keys can read them (whatever the order of static construction).
const ProcessKeys& processKeys() {
    static const ProcessKeys keys = buildKeys();
    return keys;
}

}  // namespace

uint8_t* PasswordScrambler::scramble(const uint8_t* key1, const uint8_t* key2, const uint8_t* source,
                                     uint8_t* target, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        auto t = static_cast<uint8_t>(source[i] + key2[i % 8]);
        target[i] = static_cast<uint8_t>(t ^ key1[i % 7]);
    }
    return target;
}

uint8_t* PasswordScrambler::unscramble(const uint8_t* key1, const uint8_t* key2, const uint8_t* source,
                                       uint8_t* target, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        auto t = static_cast<uint8_t>(source[i] ^ key1[i % 7]);
        target[i] = static_cast<uint8_t>(t - key2[i % 8]);
    }
    return target;
}

const uint8_t* PasswordScrambler::getKey1() { return processKeys().key1; }

const uint8_t* PasswordScrambler::getKey2() { return processKeys().key2; }

namespace hlx::security {

void deriveScramblerKeys(std::string_view identity, uint8_t key1[kKeySize], uint8_t key2[kKeySize]) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const uint8_t* result = HMAC(EVP_sha256(), identity.data(), static_cast<int>(identity.size()),
                                 reinterpret_cast<const uint8_t*>(kKeyLabel.data()), kKeyLabel.size(), digest,
                                 &digestLength);
    if (result == nullptr || digestLength < 2 * kKeySize) std::abort();
    std::memcpy(key1, digest, kKeySize);
    std::memcpy(key2, digest + kKeySize, kKeySize);
    hlx::platform::wipe(digest, sizeof digest);
}

bool scramblerKeysFromMachine() { return processKeys().fromMachine; }

}  // namespace hlx::security
