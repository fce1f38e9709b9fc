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

// The policy verdict of the id (system-wide flag 0): 0 when a policy forbids the function; 1 when none
// does, also when no policy is set, the id has no policy chain, or a policy cannot be read.
HLX_EXPORT uint32_t isPolicyAllowed(uint32_t restrictionId);

// The full check without showing anything: 1 allowed; 0 denied by the host's registration or a
// policy, the denial logged.
HLX_EXPORT uint32_t checkRestrictionQuiet(uint32_t restrictionId);

namespace hlx::admin {

inline constexpr uint32_t kPolicyDenialMessage = 1700;
inline constexpr uint32_t kFunctionUsageDenialMessage = 1703;

// One (category, value) pair: the per-user value decides first (0 restricts, 2 allows outright, any
// other value or none leaves it to the machine); then the machine's value (1 restricts). Returns the
// status (0, or the Windows code of a failed machine read other than 2) and sets *verdict.
uint32_t checkPolicyValue(uint32_t* verdict, const PolicyPair& pair, uint32_t systemWide);

// The id's policy chain, broadest pair first: a pair that fails ends it with verdict 1 and its status,
// a pair that restricts ends it with verdict 0. An id without a chain gives verdict 1, status 0.
uint32_t restrictionTable(uint32_t* verdict, uint32_t restrictionId, uint32_t systemWide);

// The host's function-usage registration (or the mandated configuration value): 0 denied, 1 allowed.
// A query status from 8000 to 8299 counts as a denial, any other failure as none.
uint32_t isAllowed(uint32_t restrictionId);

}  // namespace hlx::admin
