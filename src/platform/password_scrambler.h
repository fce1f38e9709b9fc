// PasswordScrambler: the reversible byte transform that keeps passwords out of memory and stored
// values in the clear, and its two 8-byte process keys.
//
// Byte i is scrambled as (byte + key2[i mod 8]) XOR key1[i mod 7], in 8-bit arithmetic (the eighth
// byte of key 1 never takes part); unscrambling reverses both steps. Source and target may be the
// same buffer.
//
// The process keys are the same in every process of one machine, so that a record one process
// stores is read by another, and differ between machines: they are derived (HMAC-SHA-256) from the
// machine's random identity (os/machine_identity.h), never from facts another host can look up. They
// are built on first use, safely from any thread. When the machine has no identity this process can
// read, the keys are random for this process alone: what it stores is then unreadable elsewhere, and
// what others stored is unreadable here, never read with weak keys. The transform protects against
// casual reading only; a stored password's real protection is the access rights of its store.
#pragma once

#include <cstdint>
#include <string_view>

#include "os/win_types.h"

class HLX_EXPORT PasswordScrambler {
public:
    static constexpr uint32_t kKeySize = 8;

    static uint8_t* scramble(const uint8_t* key1, const uint8_t* key2, const uint8_t* source, uint8_t* target,
                             uint32_t length);
    static uint8_t* unscramble(const uint8_t* key1, const uint8_t* key2, const uint8_t* source,
                               uint8_t* target, uint32_t length);

    // The process keys (8 bytes each). Callers pass getKey1() as the first key and getKey2() as the
    // second.
    static const uint8_t* getKey1();
    static const uint8_t* getKey2();
};

namespace hlx::security {

// The two keys that the identity gives: the first 16 bytes of HMAC-SHA-256 keyed by the identity
// over a fixed label, key 1 then key 2.
void deriveScramblerKeys(std::string_view identity, uint8_t key1[PasswordScrambler::kKeySize],
                         uint8_t key2[PasswordScrambler::kKeySize]);

// Whether the process keys came from the machine's identity (false: random for this process).
bool scramblerKeysFromMachine();

}  // namespace hlx::security
