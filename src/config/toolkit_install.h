// The install data of the security toolkit and of the client's secure-sockets components, as the
// install step writes them (tools/hlxinstall, run by "cmake --install"; tests write them for the
// build tree).
//
// All-users values:
//   "Software\VYR\TSQ7\CurrentVersion"  "InstallPath", "LibPath" (the two toolkit libraries lie
//       there), "BinPath" (the command tool), "Version"; all REG_SZ
//   the installed marks of components 16 and 200 (installed_components.h)
//   "Software\VYR\Velmora\CurrentVersion\Secure Sockets"  "DefaultKeyDbPassword" (REG_SZ): the
//       password with which the client's key databases and Java trust stores are created and opened
//       when no other one is known. The code holds no copy of it: without the value there is no
//       default password.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pi_string.h"

namespace hlx::config {

inline constexpr const char* kToolkitKey = "Software\\VYR\\TSQ7\\CurrentVersion";
inline constexpr const char* kSslInstallKey = "Software\\VYR\\Velmora\\CurrentVersion\\Secure Sockets";
inline constexpr const char* kDefaultKeyDbPasswordValue = "DefaultKeyDbPassword";
// The components whose marks the install step writes: the secure-sockets runtime and layer.
inline constexpr uint32_t kSecureSocketsRuntime = 16;
inline constexpr uint32_t kSecureSocketsLayer = 200;

struct ToolkitInstall {
    std::string installPath;
    std::string libPath;
    std::string binPath;
    std::string version;
    std::string defaultKeyDbPassword;  // empty: the value is not written
};

// Writes every value above; the registry's first failing code, else 0.
uint32_t writeToolkitInstall(const ToolkitInstall& install);

// The default key-database password; false (empty) when it is not set.
bool defaultKeyDbPassword(PiString& password);

}  // namespace hlx::config
