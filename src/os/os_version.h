// The Windows version and the process token's elevation, as the library asks for them
// (GetVersionExA, GetTokenInformation with TokenElevationType).
//
// The stand-in reports Windows 10.0: the library runs as on a current Windows. A process is elevated
// (a full token) when its effective user is root; any other process has a default token, as a user of
// a Windows without split tokens. Tests replace either answer through a probe.
#pragma once

#include <cstdint>
#include <functional>

namespace hlx::os {

struct OsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};

// False when the version cannot be read.
bool getVersionEx(OsVersion* version);

// TOKEN_ELEVATION_TYPE values.
inline constexpr uint32_t kTokenElevationTypeDefault = 1;
inline constexpr uint32_t kTokenElevationTypeFull = 2;
inline constexpr uint32_t kTokenElevationTypeLimited = 3;

// The elevation type of the process token; false when the token or its information cannot be read.
bool getTokenElevationType(uint32_t* type);

// Replace the answers (an empty function restores the stand-in's own); each returns the previous probe.
using VersionProbe = std::function<bool(OsVersion*)>;
VersionProbe setVersionProbe(VersionProbe probe);
using ElevationProbe = std::function<bool(uint32_t*)>;
ElevationProbe setElevationProbe(ElevationProbe probe);

}  // namespace hlx::os
