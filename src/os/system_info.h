// The processor architecture (GetNativeSystemInfo) and the groups of the process token
// (GetTokenInformation with TokenGroups), as the administration calls ask for them.
//
// The architecture is the Windows PROCESSOR_ARCHITECTURE value of the machine the process runs on,
// from uname's machine name. The token's groups are given as SID texts: every process has Everyone
// (S-1-1-0), Authenticated Users (S-1-5-11) and Users (S-1-5-32-545); the local Administrators group
// (S-1-5-32-544) stands for root: the effective user root, or membership of a group that grants root
// on Linux systems ("root", "sudo", "wheel", "admin"), as a Windows user in Administrators keeps the
// group (deny-only) in a token that is not elevated. Tests replace either answer through a probe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hlx::os {

inline constexpr uint32_t kProcessorArchitectureIntel = 0;
inline constexpr uint32_t kProcessorArchitectureIa64 = 6;
inline constexpr uint32_t kProcessorArchitectureAmd64 = 9;
inline constexpr uint32_t kProcessorArchitectureIa32OnWin64 = 10;
inline constexpr uint32_t kProcessorArchitectureArm64 = 12;
inline constexpr uint32_t kProcessorArchitectureUnknown = 0xFFFF;

inline constexpr char kAdministratorsSid[] = "S-1-5-32-544";

// False when the facts cannot be had (as when "GetNativeSystemInfo" is missing from "kernel32.dll").
bool getNativeProcessorArchitecture(uint32_t* architecture);

// The SID texts of the token's groups, in order. 0, or the Windows code of the failed read.
uint32_t getTokenGroupSids(std::vector<std::string>* sids);

// Replace the answers (an empty function restores the stand-in's own); each returns the previous probe.
using ArchitectureProbe = std::function<bool(uint32_t*)>;
ArchitectureProbe setArchitectureProbe(ArchitectureProbe probe);
using TokenGroupsProbe = std::function<uint32_t(std::vector<std::string>*)>;
TokenGroupsProbe setTokenGroupsProbe(TokenGroupsProbe probe);

}  // namespace hlx::os
