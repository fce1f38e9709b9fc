// Restrictions: whether the current user may use a function of the client, named by a restriction id.
//
// Two authorities are asked in this order: the host's function-usage registration (the sibling
// library "hlxunpls.dll", ordinal 1; for ids 3402, 3602 and 3603 an administrator-mandated
// configuration value instead), then the administrator's policy values below
// "Software\Policies\VYR\Velmora Quenda\Restrictions\". A verdict is 1 when the function is allowed
// and 0 when it is restricted. What cannot be read counts as no restriction. A denial is written to the
// history log under the component "Administration" (message 1700 for a policy, 1703 for the host's
// registration, the function named by the id's display-name message). Nothing is cached: each check
// reads the registry and asks the sibling library anew. Safe from any thread.
#pragma once

#include <cstdint>

#include "config/restriction_table.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

// The policy verdict of the id (system-wide flag 0): 0 when a policy forbids the function; 1 when none
// does, also when no policy is set, the id has no policy chain, or a policy cannot be read.
HLX_EXPORT uint32_t isPolicyAllowed(uint32_t restrictionId);

// The full check without showing anything: 1 allowed; 0 denied by the host's registration or a
// policy, the denial logged.
HLX_EXPORT uint32_t checkRestrictionQuiet(uint32_t restrictionId);

// The policy readers. Category keys and value names are registry names in ASCII; every reader sets
// *verdict (1 allowed, 0 restricted) and returns a status, 0 or a Windows code.
//
// One (category, value) pair below "...\Restrictions\" (and "Global System Information\" with the
// system-wide flag): the per-user value decides first (0 restricts, 2 allows outright, any other
// value or none leaves it to the machine), then the machine's value (only 1 restricts).
HLX_EXPORT uint32_t checkPolicyValue(uint32_t* verdict, const char* category, const char* value, uint32_t systemWide);
// The per-user value below the full key path: *final is 1 when the value 2 allowed outright. Never
// reports a failure (0): what cannot be read leaves the verdict 1, not final.
HLX_EXPORT uint32_t checkUserPolicyValue(uint32_t* verdict, const char* keyPath, const char* value, uint32_t* final);
// The machine's value below the full key path: a missing key or value is status 0, any other failed
// read its code, with the verdict 1.
HLX_EXPORT uint32_t checkMachinePolicyValue(uint32_t* verdict, const char* keyPath, const char* value);
// Two or three pairs in order: a pair that fails ends the chain with verdict 1 and its status, a
// pair that restricts ends it with verdict 0.
HLX_EXPORT uint32_t checkPolicyValuePair(uint32_t* verdict, const char* category1, const char* value1,
                                         const char* category2, const char* value2, uint32_t systemWide);
HLX_EXPORT uint32_t checkPolicyValueTriple(uint32_t* verdict, const char* category1, const char* value1,
                                           const char* category2, const char* value2, const char* category3,
                                           const char* value3, uint32_t systemWide);
// The id's policy chain from the restriction table; an id without a chain gives verdict 1, status 0.
HLX_EXPORT uint32_t restrictionTable(uint32_t* verdict, uint32_t restrictionId, uint32_t systemWide);

// The denial text: message `messageId` of "hlxcomsg.dll" with its first "%1" (only the first)
// replaced by the function's name, the caller's when not null, else the id's display-name message.
// The text is also written to the history log (product Velmora, component "Administration", class 0).
HLX_EXPORT void buildRestrictionMessage(uint32_t messageId, uint32_t restrictionId, PiString& text,
                                        const char* functionName);

namespace hlx::admin {

inline constexpr uint32_t kPolicyDenialMessage = 1700;
inline constexpr uint32_t kFunctionUsageDenialMessage = 1703;

using ::restrictionTable;

// The host's function-usage registration (or the mandated configuration value): 0 denied, 1 allowed.
// A query status from 8000 to 8299 counts as a denial, any other failure as none.
uint32_t isAllowed(uint32_t restrictionId);

// Steps 1 to 3 of every restriction check: the host's registration (a denial there reads no policy
// and is reported with 1703), then the policy (1700). On a denial the text is built and logged
// (buildRestrictionMessage with the caller's function name or null) and, when `text` is given, kept
// there. The verdict.
uint32_t restrictionVerdict(uint32_t restrictionId, const char* functionName, PiString* text);

}  // namespace hlx::admin
