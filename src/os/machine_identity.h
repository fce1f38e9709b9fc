// The machine's random identity, and random bytes from the kernel.
//
// The identity is what keys that every process of one machine must share are derived from: random,
// made once per machine, and no fact that another host can look up (a computer name or an OS build
// is). Without HLX_ROOT it is the text of /etc/machine-id (32 lower-case hexadecimal digits); where
// that is missing or not valid, a random secret that the first process that needs it makes once in the
// machine data directory (places.h), "scrambler-secret", mode 0600. Under HLX_ROOT only the secret
// of the root's machine data directory is used, so that tests never depend on the host.
//
// The secret is published complete (written under a temporary name and linked into place), so that
// processes that race to make it all end up with the one that was published first. A secret that is
// a symbolic link, not a regular file, writable by others or owned by another user than the
// directory's owner (or root) is refused, as is a machine data directory that others may write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hlx::os {

inline constexpr const char* kMachineIdFile = "/etc/machine-id";
inline constexpr const char* kMachineSecretName = "scrambler-secret";

// The identity of this machine as text. 0, or a Windows code when none can be had: 5 when the secret
// is refused or cannot be made (for example a user who may not write the machine data directory and
// finds no secret there), 13 for a secret file that is not one of ours. The caller wipes the text.
uint32_t machineIdentity(std::string* identity);

// The same from explicit places: `machineIdFile` (empty: none), then the secret in `secretDirectory`
// (made there when missing, the directory too, 0755).
uint32_t machineIdentityFrom(const std::string& machineIdFile, const std::string& secretDirectory,
                             std::string* identity);

// Fills the buffer with random bytes from the kernel. 0, or a Windows code.
uint32_t randomBytes(void* buffer, size_t length);

}  // namespace hlx::os
